// File names in the user's character set: where the locale has one byte a character
// (ISO-8859-1, CP1252), a host name "caf\xE9" is the DOS name CAFÉ, and the names TQ makes are
// written in that set's bytes; where it is UTF-8, as before. Keys are typed as the terminal
// gives them, in code page 437 (the locale's E9h arrives as 82h).

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <optional>

#include "manager/current_dir.h"
#include "manager_screen.h"
#include "platform/dos/dos.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::key;
namespace dos = platform::dos;
using namespace tq_test;
using platform::host::UpperHalf;
using Names = std::vector<std::string>;

// ISO-8859-1: bytes 80h-FFh are U+0080-U+00FF.
UpperHalf Latin1() {
  UpperHalf upper{};
  for (size_t i = 0; i < upper.size(); ++i) upper[i] = static_cast<char32_t>(0x80 + i);
  return upper;
}

// CP1252: ISO-8859-1 but for 80h-9Fh, where five bytes are no character.
UpperHalf Cp1252() {
  UpperHalf upper = Latin1();
  constexpr char32_t k80[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
  };
  for (size_t i = 0; i < 32; ++i) upper[i] = k80[i];
  return upper;
}

enum class Charset { Utf8, Latin1, Cp1252 };

const char* NameOf(Charset charset) {
  switch (charset) {
    case Charset::Utf8:
      return "UTF-8";
    case Charset::Latin1:
      return "ISO-8859-1";
    case Charset::Cp1252:
      return "CP1252";
  }
  return "";
}

// `text` with its bytes from 80h up as \xNN, for a test's name.
std::string Escaped(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
      continue;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", b);
    out += hex;
  }
  return out;
}

MachineOptions On(Charset charset, MachineOptions options = {}) {
  if (charset == Charset::Latin1) options.file_name_charset = Latin1();
  if (charset == Charset::Cp1252) options.file_name_charset = Cp1252();
  return options;
}

// ---- Listing ----

struct ListCase {
  Charset charset;
  std::string host;    // the one file of the directory
  std::string listed;  // its DOS name on the page
  std::string row_21;  // the host name behind an alias, in code page 437; empty for none
};
void PrintTo(const ListCase& c, std::ostream* os) {
  *os << NameOf(c.charset) << " " << Escaped(c.host);
}

class LocaleListing : public ::testing::TestWithParam<ListCase> {};

TEST_P(LocaleListing, AHostNameIsShownByItsDosNameOrAnAlias) {
  const ListCase& c = GetParam();
  HeadlessMachine m(On(c.charset));
  Touch(m.drive_c() / c.host);
  m.Type(key::kF2).Check([&] {
    EXPECT_EQ(Listed(m), Names{c.listed});
    EXPECT_EQ(Line(m, 21), c.row_21);
  });
  // The name found by what the screen shows: its attributes are the file's.
  m.Check([&] {
    uint16_t attributes = 0;
    EXPECT_EQ(dos::GetFileAttributes(c.listed, attributes), dos::kOk);
    EXPECT_EQ(attributes, dos::kAttrArchive);
  });
  m.Type({key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Names, LocaleListing,
    ::testing::Values(
        // Code page 437 holds É (90h) and ï (8Bh, which has no capital there).
        ListCase{Charset::Latin1, "caf\xE9", "CAF\x90", ""},
        ListCase{Charset::Latin1, "na\xEFve.txt", "NA\x8BVE.TXT", ""},
        ListCase{Charset::Latin1,
                 "stra\xDF"
                 "e.txt",
                 "STRA\xE1"
                 "E.TXT",
                 ""},
        // A lower-case letter whose capital the code page lacks: the name differs but for
        // case, so it is still the file's own.
        ListCase{Charset::Latin1, "\xE0.txt", "\x85.TXT", ""},
        // ¤ is no character of code page 437.
        ListCase{Charset::Latin1, "\xA4uro.txt", "_URO~1.TXT", "?uro.txt"},
        // The UTF-8 bytes of é are two characters here, Ã and ©, neither of them in the code
        // page.
        ListCase{Charset::Latin1, "caf\xC3\xA9", "CAF__~1", "caf??"},
        ListCase{Charset::Latin1, "\xE0 la carte.txt", "\x85LACAR~1.TXT", "\x85 la carte.txt"},
        ListCase{Charset::Cp1252, "caf\xE9", "CAF\x90", ""},
        // 83h is ƒ, 9Fh of the code page; 81h is no character of CP1252.
        ListCase{Charset::Cp1252, "\x83.txt", "\x9F.TXT", ""},
        ListCase{Charset::Cp1252, "x\x81y.txt", "X_Y~1.TXT", "x?y.txt"},
        // In UTF-8 the same é is its two bytes, and the byte E9h alone is none.
        ListCase{Charset::Utf8, "caf\xC3\xA9", "CAF\x90", ""},
        ListCase{Charset::Utf8, "caf\xE9", "CAF_~1", "caf?"}));

// ---- Names TQ makes ----

struct RenameCase {
  Charset charset;
  std::string typed;    // the new spec, code page 437
  std::string message;  // empty: none
  Names on_disk;        // host names afterwards
};
void PrintTo(const RenameCase& c, std::ostream* os) {
  *os << NameOf(c.charset) << " " << Escaped(c.typed);
}

class LocaleRename : public ::testing::TestWithParam<RenameCase> {};

TEST_P(LocaleRename, TheNewNameIsWrittenInTheHostsBytes) {
  const RenameCase& c = GetParam();
  TwoDrives t(On(c.charset));
  Touch(t.C() / "a.txt", "alpha");
  t.m.Type(key::kF2);
  t.Enter('r', c.typed);
  if (!c.message.empty()) {
    t.ExpectMessage(c.message);
  } else {
    t.m.Check([&] { EXPECT_EQ(Listed(t.m), Names{c.typed}); });
  }
  t.Finish();
  EXPECT_EQ(HostNames(t.C()), c.on_disk);
}

INSTANTIATE_TEST_SUITE_P(
    NewNames, LocaleRename,
    ::testing::Values(
        RenameCase{Charset::Latin1, "CAF\x90.TXT", "", {"caf\xE9.txt"}},
        RenameCase{Charset::Cp1252, "\x9F.TXT", "", {"\x83.txt"}},
        RenameCase{Charset::Utf8, "CAF\x90.TXT", "", {"caf\xC3\xA9.txt"}},
        // ░ has no byte in ISO-8859-1: no file gets a name the user's locale shows as another.
        RenameCase{Charset::Latin1, "\xB0.TXT", "ERROR: Unable to Rename File", {"a.txt"}},
        RenameCase{Charset::Utf8, "\xB0.TXT", "", {"\xE2\x96\x91.txt"}}));

// A copy into a directory named in ISO-8859-1, typed as its DOS name: each copy keeps its
// source's host name there, and a file made there by its DOS name alone (5Bh) gets the
// locale's bytes.
TEST(LocaleCopy, IntoADirectoryNamedInTheLocaleTheCopyKeepsItsHostName) {
  TwoDrives t(On(Charset::Latin1));
  Touch(t.C() / "caf\xE9.txt", "coffee");
  Touch(t.C() / "plain.txt", "plain");
  fs::create_directory(t.C() / "d\xE9j\xE0");
  t.m.Type(key::kF2);
  t.Mark({1, 2}, 2);
  t.Enter('c', "d\x82j\x85");
  t.m.Check([&] {
    EXPECT_EQ(Listed(t.m), (Names{"CAF\x90.TXT", "PLAIN.TXT"}));
    uint16_t handle = 0;
    ASSERT_EQ(dos::CreateNewFile("D\x90J\x85\\NOUVEAU\x90.TXT", 0, handle), dos::kOk);
    ASSERT_EQ(dos::CloseFile(handle), dos::kOk);
  });
  t.Finish();
  EXPECT_EQ(HostNames(t.C() / "d\xE9j\xE0"),
            (Names{"caf\xE9.txt", "nouveau\xE9.txt", "plain.txt"}));
  EXPECT_EQ(Slurp(t.C() / "d\xE9j\xE0" / "caf\xE9.txt"), "coffee");
}

// ---- Directories ----

struct DirCase {
  Charset charset;
  std::string host_dir;  // below C:'s root
  std::string typed;     // at D, code page 437
  std::string cur_dir;   // row 2 afterwards
};
void PrintTo(const DirCase& c, std::ostream* os) {
  *os << NameOf(c.charset) << " " << Escaped(c.host_dir);
}

class LocaleChangeDir : public ::testing::TestWithParam<DirCase> {};

TEST_P(LocaleChangeDir, DLeadsIntoTheDirectoryAndCurDirNamesIt) {
  const DirCase& c = GetParam();
  HeadlessMachine m(On(c.charset));
  Touch(m.drive_c() / c.host_dir / "inside.txt");
  Touch(m.drive_c() / "top.txt");
  m.Type({key::kF2, key::ForChar('d')}).TypeText(c.typed).Type(key::kEnter).Check([&] {
    EXPECT_EQ(Line(m, 2), "Directory: " + c.cur_dir);
    EXPECT_EQ(Listed(m), Names{"INSIDE.TXT"});
  });
  m.Type({key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Dirs, LocaleChangeDir,
    ::testing::Values(
        DirCase{Charset::Latin1, "r\xE9sum\xE9", "r\x82sum\x82", "C:\\R\x90SUM\x90\\"},
        DirCase{Charset::Latin1, "r\xE9p/d\xE9j\xE0", "r\x82p\\d\x82j\x85",
                "C:\\R\x90P\\D\x90J\x85\\"},
        DirCase{Charset::Latin1, "\xA4sous", "_SOUS~1", "C:\\_SOUS~1\\"},
        DirCase{Charset::Utf8, "r\xC3\xA9sum\xC3\xA9", "r\x82sum\x82", "C:\\R\x90SUM\x90\\"}));

// ---- A child ----

// The DOS shell starts in the host directory behind CurDir, and the directory it leaves, named
// in the locale, is CurDir afterwards.
TEST(LocaleShell, TheShellStartsInTheHostDirectoryAndWhereItLeavesIsCurDir) {
  TempDir scratch;
  const fs::path where = scratch.path() / "where";
  const fs::path commands = scratch.path() / "commands";
  std::ofstream(commands) << "pwd -P > '" << where.string() << "'\ncd ../caf\xE9\nexit\n";
  MachineOptions options = On(Charset::Latin1);
  options.start_dir = "r\xE9p";
  options.configure_dos = [&](platform::DosConfig& config) {
    const fs::path sh = fs::canonical("/bin/sh");
    config.drives['E'] = sh.parent_path().string();
    std::string comspec = "COMSPEC=E:\\";
    for (char ch : sh.filename().string()) comspec += static_cast<char>(std::toupper(ch));
    config.environment = {comspec, "PATH=/usr/bin:/bin", "PS1="};
    config.use_process_environment = false;
    config.child_input = commands.string();
  };
  HeadlessMachine m(std::move(options));
  Touch(m.drive_c() / "r\xE9p" / "here.txt");
  Touch(m.drive_c() / "caf\xE9" / "there.txt");
  m.Type(key::kF2)
      .Check([&] { EXPECT_EQ(Line(m, 2), "Directory: C:\\R\x90P\\"); })
      .Type(key::ForChar('o'))
      .Check([&] {
        EXPECT_EQ(m.host().children, 1);
        EXPECT_EQ(Line(m, 2), "Directory: C:\\CAF\x90\\");
        EXPECT_EQ(Listed(m), Names{"THERE.TXT"});
      });
  m.Type({key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
  EXPECT_EQ(Slurp(where), fs::canonical(m.drive_c() / "r\xE9p").string() + "\n");
}

// ---- Deep directories ----

// A current directory of 131 characters, every part of it named in ISO-8859-1: the commands name
// files relative to it, through the DOS names of the way there.
TEST(LocaleDeepDirectory, RAndCWorkInADirectoryPastEightyCharacters) {
  std::string deep, deep_dos = "C:\\";
  for (int i = 0; i < 14; ++i) {
    deep += "r\xE9pertoi/";
    deep_dos += "R\x90PERTOI\\";
  }
  deep += "z";
  deep_dos += "Z\\";
  MachineOptions options = On(Charset::Latin1);
  options.start_dir = deep;
  TwoDrives t(std::move(options));
  Touch(t.C() / deep / "caf\xE9.txt", "coffee");
  fs::create_directories(t.C() / deep / "d\xE9j\xE0");
  t.m.Type(key::kF2).Check([&] {
    ASSERT_EQ(deep_dos.size(), 131u);
    EXPECT_EQ(manager::CurDirWhole, deep_dos);
    EXPECT_EQ(Listed(t.m), Names{"CAF\x90.TXT"});
  });
  t.Enter('r', "TH\x90.TXT");
  t.m.Check([&] { EXPECT_EQ(Listed(t.m), Names{"TH\x90.TXT"}); });
  t.Mark({1}, 1);
  t.Enter('c', "D\x90J\x85");
  t.m.Check([&] { EXPECT_EQ(Line(t.m, 4), "") << "no message"; });
  t.Finish();
  EXPECT_EQ(HostNames(t.C() / deep), (Names{"d\xE9j\xE0", "th\xE9.txt"}));
  EXPECT_EQ(Slurp(t.C() / deep / "d\xE9j\xE0" / "th\xE9.txt"), "coffee");
}

}  // namespace
