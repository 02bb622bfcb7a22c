// The File Manager's row 21: the host name behind the alias under the cursor; and a current
// directory too long for row 2, shown by its end.

#include <gtest/gtest.h>

#include "manager/current_dir.h"
#include "manager_screen.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::key;
using namespace tq_test;

struct HostNameCase {
  const char* name;
  std::string host;   // the one file of the directory
  std::string shown;  // row 21 from column 2, blanks at the end taken off
};
void PrintTo(const HostNameCase& c, std::ostream* os) {
  *os << c.name;
}

class HostNameRow : public ::testing::TestWithParam<HostNameCase> {};

TEST_P(HostNameRow, ShowsTheHostNameBehindAnAliasInTheNormalAttribute) {
  const HostNameCase& c = GetParam();
  for (const uint8_t mode : {3, 7}) {
    MachineOptions options;
    options.video_mode = mode;
    HeadlessMachine m(std::move(options));
    Touch(m.drive_c() / c.host);
    m.Type(key::kF2).Check([&] {
      std::string row = Win(m, 2, 21, 77);
      row.erase(row.find_last_not_of(' ') + 1);
      EXPECT_EQ(row, c.shown) << int{mode};
      const uint8_t normal = mode == 7 ? 0x07 : 0x17;
      for (int x = 1; x <= 78; ++x) ASSERT_EQ(WinAttr(m, x, 21), normal) << x;
      EXPECT_EQ(Win(m, 1, 21, 1), " ");
    });
    m.Type({key::kEsc, key::kEsc});
    EXPECT_EQ(m.RunProgram(), 0);
  }
}

const std::string k77 = std::string(60, 'x') + " long name .txt";  // 75 characters
INSTANTIATE_TEST_SUITE_P(
    Names, HostNameRow,
    ::testing::Values(
        HostNameCase{"an alias", "Quarterly report.txt", "Quarterly report.txt"},
        HostNameCase{"a name that is its DOS name", "plain.txt", ""},
        HostNameCase{"a name that is its DOS name but for case", "Mixed.Txt", ""},
        HostNameCase{"code page 437 letters", "Caf\xC3\xA9 notes.txt", "Caf\x82 notes.txt"},
        HostNameCase{"letters the code page lacks", "\xE6\x97\xA5\xE6\x9C\xAC report.txt",
                     "?? report.txt"},
        HostNameCase{"bytes that are no UTF-8", "bad\xFF\xFE name.txt", "bad?? name.txt"},
        // A control code is a glyph: it moves nothing, rings nothing.
        HostNameCase{"control codes", "tab\there\a.txt", "tab\there\a.txt"},
        HostNameCase{"a name with two dots", "two dots..txt", "two dots..txt"},
        HostNameCase{"77 characters fit to the frame", k77 + "ab", k77 + "ab"},
        HostNameCase{"78 are cut at the frame", k77 + "abc", k77 + "a\xAF"}));

TEST(HostNameRow, OnlyRow21ChangesAndItFollowsTheCursor) {
  HeadlessMachine m;
  Touch(m.drive_c() / "Quarterly report.txt");
  Touch(m.drive_c() / "zebra.txt");
  std::vector<uint8_t> on_alias, on_plain;
  m.Type(key::kF2)
      .Check([&] {
        EXPECT_EQ(Line(m, 21), "Quarterly report.txt");
        on_alias = m.Screen();
      })
      .Type(key::kRight)
      .Check([&] {
        EXPECT_EQ(Line(m, 21), "");
        on_plain = m.Screen();
      })
      .Type(key::kLeft)
      .Check([&] { EXPECT_EQ(Line(m, 21), "Quarterly report.txt"); })
      .Type({key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
  // Screen memory is 80 x 25 cells of character and attribute: what differs is row 21 of the
  // window (screen row 22) and the two cursor cells of the first grid row.
  ASSERT_EQ(on_alias.size(), on_plain.size());
  for (size_t i = 0; i < on_alias.size(); ++i) {
    const int y = static_cast<int>(i / 160) + 1, x = static_cast<int>(i % 160) / 2 + 1;
    const bool cursor_cells = (x >= 5 && x < 5 + 12) || (x >= 20 && x < 20 + 9);
    if (y == 22 || (y == 6 && cursor_cells)) continue;
    ASSERT_EQ(on_alias[i], on_plain[i]) << "screen cell " << x << ", " << y;
  }
}

struct LongDirCase {
  const char* name;
  std::string dir;  // below C:'s root, host names
  std::string shown;
};
void PrintTo(const LongDirCase& c, std::ostream* os) {
  *os << c.name;
}

class LongCurDir : public ::testing::TestWithParam<LongDirCase> {};

TEST_P(LongCurDir, ShowsTheEndOfTheDirectoryWithinTheRow) {
  const LongDirCase& c = GetParam();
  MachineOptions options;
  options.start_dir = c.dir;
  HeadlessMachine m(std::move(options));
  Touch(m.drive_c() / c.dir / "file.txt");
  auto row_2_and_3 = [&] {
    EXPECT_EQ(Win(m, 2, 2, 77), "Directory: " + c.shown + std::string(66 - c.shown.size(), ' '));
    // Nothing runs over the frame into row 3.
    EXPECT_EQ(Win(m, 1, 3, 12), " File Spec: ");
  };
  m.Type(key::kF2).Check(row_2_and_3);
  // D with an empty entry writes the directory again.
  m.Type({key::ForChar('d'), key::kEnter}).Check(row_2_and_3);
  m.Type({key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
}

const std::string k7Dirs = "aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff/gggggggg";
INSTANTIATE_TEST_SUITE_P(
    Lengths, LongCurDir,
    ::testing::Values(
        LongDirCase{"66 characters fit", k7Dirs,
                    "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\"},
        LongDirCase{
            "67 show their end", "aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff/gggggg.gg",
            "\xAE\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGG.GG\\"},
        // Longer than CurDir holds: the end of the whole directory, not of the cut CurDir.
        LongDirCase{"84 show the end of the whole directory", k7Dirs + "/hhhhhhhh/iiiiiiii",
                    "\xAE"
                    "B\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\HHHHHHHH\\IIIIIIII\\"}));

}  // namespace
