// DOS names without a disk: wildcard matching, name parsing, aliases, host names in a
// character set of one byte a character, path splitting, and the errno table.

#include "platform/dos/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_dir_names.h"
#include "platform/dos/dos_errors.h"

namespace {

using namespace platform::dos;

bool Matches(const std::string& pattern, const std::string& name) {
  FcbName p, n;
  EXPECT_TRUE(ToFcbName(pattern, true, p)) << pattern;
  EXPECT_TRUE(ToFcbName(name, false, n)) << name;
  return FcbMatches(p, n);
}

TEST(DosWildcards, MatchLikeFcbs) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*", "README", true},
      {"*", "A.TXT", false},  // "*" is "????????" with a blank extension
      {"*.*", "README", true},
      {"*.*", "A.TXT", true},
      {"*.", "README", true},
      {"*.", "A.TXT", false},
      {"*ABC.TXT", "XYZ.TXT", true},  // what follows '*' in its part is ignored
      {"A*Z.T*Q", "ABC.TXT", true},
      {"A?", "A", true},  // '?' also matches an absent character
      {"A?", "AB", true},
      {"A?", "ABC", false},
      {"?", "AB", false},
      {"???", "AB", true},
      {"*.TXT", "a.txt", true},  // names are matched without regard to case
      {"*.TXT", "A.TX", false},
      {"*.T?", "A.TX", true},
      {"*.T?", "A.T", true},
      {"*.?", "A", true},
      {"README.TXT", "README.TXT", true},
      {"README.TXT", "README.TX", false},
      {"READ*", "README.TXT", false},
      {"READ*.*", "README.TXT", true},
      {"LONGFILENAME.TXT", "LONGFILE.TXT", true},  // cut to 8.3 as DOS cuts it
      {"*.TXTX", "A.TXT", true},
      {"?????????", "ABCDEFGH", true},
      {"A.*", "A", true},
      {"A.*", "AB", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Matches(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  }
}

TEST(DosNames, ParseComponents) {
  struct Case {
    const char* text;
    bool wildcards;
    bool ok;
    const char* fcb;  // the 11 bytes when ok
  };
  const Case cases[] = {
      {"readme.txt", false, true, "README  TXT"},
      {"A", false, true, "A          "},
      {"A.", false, true, "A          "},
      {"LONGFILENAME.TEXT", false, true, "LONGFILETEX"},
      {"~$!#%&'()-@^_`{}.X", false, true, "~$!#%&'(X  "},
      {"*.*", true, true, "???????????"},
      {"AB*.C*", true, true, "AB??????C??"},
      {"*.*", false, false, ""},
      {"A?", false, false, ""},
      {"", false, false, ""},
      {".TXT", false, false, ""},
      {"A.B.C", false, false, ""},
      {"A B", false, false, ""},
      {"A+B", false, false, ""},
      {"A<B", false, false, ""},
      {"A|B.TXT", true, false, ""},
      {"A\"B", false, false, ""},
      // Bytes of the code page's upper half are name characters; its lower-case letters have
      // capitals (82h e-acute -> 90h), its other characters stay as they are.
      {"\x82T\xE9", false, true, "\x90T\xE9        "},
      {"caf\x82.txt", false, true, "CAF\x90    TXT"},
  };
  for (const Case& c : cases) {
    FcbName name;
    const bool ok = ToFcbName(c.text, c.wildcards, name);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (ok && c.ok) {
      EXPECT_EQ(std::string(name.begin(), name.end()), c.fcb) << c.text;
    }
  }
  FcbName name;
  ASSERT_TRUE(ToFcbName("read.me", false, name));
  EXPECT_EQ(FcbToText(name), "READ.ME");
  ASSERT_TRUE(ToFcbName("readme", false, name));
  EXPECT_EQ(FcbToText(name), "README");
}

// Aliases of a whole directory: `names` as the host has them, `dos` what each is shown as.
TEST(DosNames, AliasesOfADirectory) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> dos;
  };
  const Case cases[] = {
      {{"readme.txt", "COMMAND.COM"}, {"README.TXT", "COMMAND.COM"}},
      {{"Long File Name.txt"}, {"LONGFI~1.TXT"}},
      {{"longfilename.txt", "longfilealso.txt"}, {"LONGFI~2.TXT", "LONGFI~1.TXT"}},
      // Readme and README: the one already in upper case keeps the name, the other is aliased.
      {{"Readme", "README"}, {"README~1", "README"}},
      {{"Readme", "readme"}, {"README", "README~1"}},
      {{"archive.tar.gz"}, {"ARCHIV~1.GZ"}},
      {{"a.b.c.d"}, {"ABC~1.D"}},
      {{".bashrc", ".config"}, {"BASHRC~1", "CONFIG~1"}},
      {{"report.html"}, {"REPORT~1.HTM"}},
      {{"a+b=c.txt"}, {"A_B_C~1.TXT"}},
      {{"x."}, {"X~1"}},
      // UTF-8 whose characters code page 437 holds is a DOS name in that code page.
      {{"\xC3\xA9t\xC3\xA9.txt"}, {"\x90T\x90.TXT"}},
      {{"Caf\xC3\xA9.txt", "CAF\xC3\x89.TXT"}, {"CAF\x90~1.TXT", "CAF\x90.TXT"}},
      {{"\xC3\xBC"}, {"\x9A"}},
      // Characters outside it, and bytes that are no UTF-8, take an alias.
      {{"\xE6\x97\xA5\xE6\x9C\xAC.txt"}, {"__~1.TXT"}},
      {{"\xE9t\xE9.txt"}, {"_T_~1.TXT"}},
      {{"caf\xC3.txt"}, {"CAF_~1.TXT"}},
      {{"na\xC3\xAFve long name.txt"}, {"NA\x8BVEL~1.TXT"}},
      // A real file that looks like an alias keeps its name; the alias goes elsewhere.
      {{"LONGFI~1.TXT", "longfilename.txt"}, {"LONGFI~1.TXT", "LONGFI~2.TXT"}},
      {{"abcdefghijkl"}, {"ABCDEF~1"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> sorted = c.names;
    std::sort(sorted.begin(), sorted.end());
    const std::vector<std::string> assigned = AssignDosNames(sorted);
    for (size_t i = 0; i < c.names.size(); ++i) {
      const size_t at =
          static_cast<size_t>(std::find(sorted.begin(), sorted.end(), c.names[i]) - sorted.begin());
      EXPECT_EQ(assigned[at], c.dos[i]) << c.names[i];
    }
  }
}

TEST(DosNames, AliasesStayUniqueAndValidPastNine) {
  std::vector<std::string> names;
  names.reserve(150);
  for (int i = 0; i < 150; ++i) names.push_back("a long name " + std::to_string(1000 + i) + ".txt");
  std::sort(names.begin(), names.end());
  const std::vector<std::string> dos = AssignDosNames(names);
  std::vector<std::string> unique = dos;
  std::sort(unique.begin(), unique.end());
  EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end());
  EXPECT_EQ(dos[0], "ALONGN~1.TXT");
  EXPECT_EQ(dos[9], "ALONG~10.TXT");
  EXPECT_EQ(dos[99], "ALON~100.TXT");
  for (const std::string& name : dos) {
    FcbName fcb;
    EXPECT_TRUE(ToFcbName(name, false, fcb)) << name;
    EXPECT_EQ(PlainDosName(name, kUtf8Names), name);
  }
}

// In a character set of one byte a character, each letter of the code page that the set has
// is written in its byte and read back as the DOS name it came from; the others cannot be
// written. ISO-8859-1 is Unicode's first 256 characters.
TEST(DosNames, ASingleByteCharsetsLettersGoThereAndBack) {
  platform::host::UpperHalf upper{};
  for (size_t i = 0; i < upper.size(); ++i) upper[i] = static_cast<char32_t>(0x80 + i);
  const NameCharset latin1(upper);
  int written = 0;
  for (int c = 0x80; c <= 0xFF; ++c) {
    const std::string dos_name = {'X', DosUpper(static_cast<char>(c))};
    const char32_t glyph = platform::cp437::ToUnicode(static_cast<uint8_t>(DosLower(dos_name[1])));
    const std::string host_name = NewHostName(dos_name, latin1);
    if (glyph > 0xFF) {
      EXPECT_EQ(host_name, "") << std::hex << c;
      continue;
    }
    ++written;
    EXPECT_EQ(host_name, std::string({'x', static_cast<char>(glyph)})) << std::hex << c;
    EXPECT_EQ(PlainDosName(host_name, latin1), dos_name) << std::hex << c;
  }
  EXPECT_GT(written, 0);
  // A set with the Greek beta and no sharp s: E1h, which is both on the PC, is the beta's byte.
  platform::host::UpperHalf greek{};
  greek[0xE2 - 0x80] = U'\u03B2';
  greek[0xC1 - 0x80] = U'\u0391';  // capital alpha: no letter of the code page
  const NameCharset greek_names(greek);
  EXPECT_EQ(NewHostName("\xE1", greek_names), "\xE2");
  EXPECT_EQ(PlainDosName("\xE2", greek_names), "\xE1");
  EXPECT_EQ(PlainDosName("\xC1", greek_names), "");
  EXPECT_EQ(MakeAlias("\xC1\xE2\xFF.txt", 1, greek_names), "_\xE1_~1.TXT");
}

TEST(DosNames, SplitPaths) {
  struct Case {
    const char* text;
    bool ok;
    char drive;
    bool rooted;
    bool trailing;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"", true, 0, false, false, {}},
      {"A.TXT", true, 0, false, false, {"A.TXT"}},
      {"c:", true, 'C', false, false, {}},
      {"c:\\", true, 'C', true, false, {}},
      {"C:\\DOS\\A.TXT", true, 'C', true, false, {"DOS", "A.TXT"}},
      {"d:sub/x.txt", true, 'D', false, false, {"sub", "x.txt"}},
      {"/usr/bin", true, 0, true, false, {"usr", "bin"}},
      {"..\\..\\X", true, 0, false, false, {"..", "..", "X"}},
      {"SUB\\", true, 0, false, true, {"SUB"}},
      // DOS skips an empty part and the blanks after a name.
      {"A\\\\B", true, 0, false, false, {"A", "B"}},
      {"C:\\\\SUB", true, 'C', true, false, {"SUB"}},
      {"*.TXT ", true, 0, false, false, {"*.TXT"}},
      {"SUB \\NOEXT  ", true, 0, false, false, {"SUB", "NOEXT"}},
      {"1:\\X", false, 0, false, false, {}},
  };
  for (const Case& c : cases) {
    DosPath path;
    EXPECT_EQ(ParseDosPath(c.text, path), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(path.drive, c.drive) << c.text;
    EXPECT_EQ(path.rooted, c.rooted) << c.text;
    EXPECT_EQ(path.trailing_separator, c.trailing) << c.text;
    EXPECT_EQ(path.parts, c.parts) << c.text;
  }
  DosPath path;
  ASSERT_TRUE(ParseDosPath(std::string_view("A.TXT\0junk", 10), path));
  EXPECT_EQ(path.parts, std::vector<std::string>{"A.TXT"});
}

TEST(DosErrors, ErrnoTable) {
  struct Case {
    int error;
    uint16_t code;
  };
  const Case cases[] = {
      {0, kOk},
      {ENOENT, kFileNotFound},
      {ENOTDIR, kPathNotFound},
      {ENAMETOOLONG, kPathNotFound},
      {EACCES, kAccessDenied},
      {EPERM, kAccessDenied},
      {EISDIR, kAccessDenied},
      {ENOTEMPTY, kAccessDenied},
      {EMFILE, kTooManyOpenFiles},
      {EBADF, kInvalidHandle},
      {ENOMEM, kNotEnoughMemory},
      {EXDEV, kNotSameDevice},
      {EEXIST, kFileExists},
      {EROFS, kWriteProtect},
      {EIO, kGeneralFailure},
      {ECONNRESET, kAccessDenied},  // anything unlisted is a refusal
  };
  for (const Case& c : cases) EXPECT_EQ(DosErrorFromErrno(c.error), c.code) << c.error;
}

}  // namespace
