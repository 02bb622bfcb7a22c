// The File Manager screen and its command loop, from F2 at the banner, on fixture directories.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <regex>

#include "fake_spooler.h"
#include "machine_fixture.h"
#include "manager/current_dir.h"
#include "manager/file_list.h"
#include "platform/bios/keyboard.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::key;
using tq_test::HeadlessMachine;
using tq_test::MachineOptions;

// The bar is compared from window column 6, so character i of this string stands in window column
// 6 + i. The capital A of mArk, at index 1, is therefore at column 7, and the O of dOs, at index
// 67, at column 73. Changing a word or a gap shifts the entries of kLetterColumns after it.
constexpr char kBar[] = "mArk   Copy   Move   Erase   Rename   View   Print   Spec   Dir   dOs";
constexpr int kLetterColumns[] = {7, 13, 20, 27, 35, 44, 51, 59, 66, 73};
// Window columns where the names of a row start, 15 apart. With rows 5 to 20 this makes 16 * 5 =
// 80 names to a page, and the file counts 80, 81, 160 and 161 used below sit on the edges of that
// figure.
constexpr int kColumnX[] = {4, 19, 34, 49, 64};

// Missing parent directories are made first, so a name may hold a path such as "work/report.txt".
// An existing file is replaced. The content goes through fputs and ends at its first NUL byte. The
// ASSERT leaves this function but not the calling test, which goes on with the failure recorded.
void Touch(const fs::path& dir, const std::string& name, const std::string& content = "x") {
  fs::create_directories((dir / name).parent_path());
  FILE* f = std::fopen((dir / name).c_str(), "wb");
  ASSERT_NE(f, nullptr) << name;
  std::fputs(content.c_str(), f);
  std::fclose(f);
}

// Window-relative text of the File Manager (window cell (x, y) is screen cell (x+1, y+1)).
std::string Win(const HeadlessMachine& m, int x, int y, int length) {
  return m.Text(x + 1, y + 1, length);
}
uint8_t WinAttr(const HeadlessMachine& m, int x, int y) {
  return m.Attr(x + 1, y + 1);
}

// The names in the grid of the page on the screen, in order, with their attributes.
struct GridCell {
  // Cut at the first blank. A full 12-character name such as AZZZZZZZ.ZZZ has no blank in its cell
  // and is taken whole.
  std::string name;
  // Attribute of the first character only. 70h can mean a mark or the cursor, so a test that wants
  // to see a mark has to move the cursor off that file first.
  uint8_t attr;
};
// Reads row by row and stops at the first blank cell, so the result has up to 80 entries and its
// index is the file's place on the page. Do not use it on an empty listing: "No Matching Files"
// would be read as the names "No" and "es", because the text runs on into the second column.
std::vector<GridCell> Grid(const HeadlessMachine& m) {
  std::vector<GridCell> cells;
  for (int row = 5; row <= 20; ++row) {
    for (int col : kColumnX) {
      std::string text = Win(m, col, row, 12);
      text = text.substr(0, text.find(' '));
      if (text.empty()) return cells;
      cells.push_back({text, WinAttr(m, col, row)});
    }
  }
  return cells;
}

// The window cell under the hardware cursor and the name there.
struct CursorCell {
  int x, y;
  std::string name;
};
// The name is read from the position of the hardware cursor, not from the highlight, so comparing
// the two shows whether they agree. Screen cell (5, 6) gives window cell (4, 5), the first file of
// a page.
CursorCell Cursor(const HeadlessMachine& m) {
  const int x = m.CursorX() - 1, y = m.CursorY() - 1;
  std::string text = Win(m, x, y, 12);
  return {x, y, text.substr(0, text.find(' '))};
}

// The number is padded to four digits so that byte order and numeric order agree: F0002 comes
// before F0010. File n of the list is thus Fn, and on its page it stands at index (n - 1) % 80.
std::vector<std::string> Names(int count) {
  std::vector<std::string> names;
  char buf[16];
  for (int i = 1; i <= count; ++i) {
    std::snprintf(buf, sizeof buf, "F%04d.TXT", i);
    names.emplace_back(buf);
  }
  return names;
}

// Tests put their files on drive C, queue keys and checks on m_, starting with their own F2, and
// call Run() last. The queued lambdas execute inside RunProgram, after the keys before them, so
// whatever they capture by reference must still be alive then.
class ManagerTest : public ::testing::Test {
 protected:
  explicit ManagerTest(MachineOptions options = {}) : m_(std::move(options)) {}
  void Files(const std::vector<std::string>& names) {
    for (const auto& n : names) Touch(m_.drive_c(), n);
  }
  // F2, the steps the test adds, then Esc out of the manager and the banner.
  void Run() {
    // The first Esc closes the manager and the second the banner. A test must therefore leave the
    // manager at its command loop, with no prompt or help panel open that would take one of them.
    m_.Type(key::kEsc).Type(key::kEsc);
    EXPECT_EQ(m_.RunProgram(), 0);
  }
  HeadlessMachine m_;
};

TEST_F(ManagerTest, PageLayoutOnAColourScreen) {
  // Created out of order and in lower case, so the grid below also shows the sorting and the
  // upper-casing.
  Files({"c.txt", "a.txt", "b.txt"});
  m_.Type(key::kF2).Check([&] {
    // Row 1: free bytes from column 2, the count at column 69.
    std::string top = Win(m_, 1, 1, 78);
    EXPECT_TRUE(std::regex_search(top, std::regex("^ [0-9]+ Bytes Free ")));
    // The number is right-aligned in three cells, 69 to 71, and " Files" follows in 72 to 77.
    EXPECT_EQ(Win(m_, 69, 1, 9), "  3 Files");
    EXPECT_EQ(Win(m_, 1, 2, 16), " Directory: C:\\ ");
    EXPECT_EQ(Win(m_, 1, 3, 16), " File Spec: *.* ");
    EXPECT_EQ(Win(m_, 1, 4, 78), std::string(78, ' '));  // "Reading Directory ..." is gone
    EXPECT_EQ(Win(m_, 6, 22, 69), kBar);
    EXPECT_EQ(Win(m_, 1, 21, 78), std::string(78, ' '));
    EXPECT_EQ(Win(m_, 1, 23, 78), std::string(78, ' '));
    // Names: the cursor cell in 70h, the others as DrawPage wrote them, in 07h.
    EXPECT_EQ(Win(m_, 4, 5, 5), "A.TXT");
    EXPECT_EQ(Win(m_, 19, 5, 5), "B.TXT");
    EXPECT_EQ(Win(m_, 34, 5, 5), "C.TXT");
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(WinAttr(m_, 4 + i, 5), 0x70);
      EXPECT_EQ(WinAttr(m_, 19 + i, 5), 0x07);
      EXPECT_EQ(WinAttr(m_, 34 + i, 5), 0x07);
    }
    EXPECT_EQ(WinAttr(m_, 9, 5), 0x17);  // a cell after a name
    // Headings and bar in the normal attribute; the command letters in high intensity, P
    // only with a spooler.
    EXPECT_EQ(WinAttr(m_, 2, 2), 0x17);
    EXPECT_EQ(WinAttr(m_, 6, 22), 0x17);
    for (int col : kLetterColumns) {
      // High intensity is bit 08h of the attribute: 17h becomes 1Fh here, and 07h becomes 0Fh on a
      // monochrome screen. Column 51 is the P of Print, which stays at 17h because this machine is
      // set up without a spooler.
      EXPECT_EQ(WinAttr(m_, col, 22), col == 51 ? 0x17 : 0x1F) << "column " << col;
    }
    EXPECT_EQ(WinAttr(m_, 8, 22), 0x17);
    // The hardware cursor is visible on the first character of the cursor cell.
    EXPECT_EQ(m_.CursorX(), 5);
    EXPECT_EQ(m_.CursorY(), 6);
    EXPECT_EQ(m_.CursorShape(), 0x0607);
    // The frame.
    EXPECT_EQ(m_.Text(34, 1, 14), " File Manager ");
    EXPECT_EQ(m_.Attr(1, 25), 0x07);
  });
  Run();
}

TEST(ManagerMono, PageLayoutOnAMonochromeScreen) {
  MachineOptions options;
  options.video_mode = 7;
  HeadlessMachine m(std::move(options));
  Touch(m.drive_c(), "one.txt");
  Touch(m.drive_c(), "two.txt");
  m.Type(key::kF2)
      .Type(key::ForChar('a'))
      .Type(key::kRight)
      .Check([&] {
        // The cursor has moved on to the second file, so the 70h here can come only from the mark.
        EXPECT_EQ(WinAttr(m, 4, 5), 0x70);   // marked
        EXPECT_EQ(WinAttr(m, 19, 5), 0x70);  // cursor
        EXPECT_EQ(WinAttr(m, 2, 2), 0x07);
        EXPECT_EQ(WinAttr(m, 7, 22), 0x0F);
        EXPECT_EQ(m.Attr(34, 1), 0x0F);
        EXPECT_EQ(m.CursorShape(), 0x0B0C);  // the start-up shape of a monochrome BIOS
      })
      .Type(key::kLeft)
      .Check([&] { EXPECT_EQ(WinAttr(m, 19, 5), 0x07); })  // unmarked, written as normal text
      .Type(key::kEsc)
      .Type(key::kEsc);
  EXPECT_EQ(m.RunProgram(), 0);
}

TEST_F(ManagerTest, NamesAreInByteOrder) {
  // Lower-case host names make the place of _a.txt telling: '_' (5Fh) sorts before 'a' (61h) but
  // after 'Z' (5Ah), so it comes last only if the upper-case names are compared. '.' (2Eh) is
  // below the letters, which puts A.B before AB.TXT and AB.TXT before ABC.TXT.
  Files({"_a.txt", "z.txt", "1.txt", "abc.txt", "ab.txt", "read.me", "read", "a", "a.b", "b",
         "azzzzzzz.zzz"});
  m_.Type(key::kF2).Check([&] {
    std::vector<std::string> names;
    for (const auto& c : Grid(m_)) names.push_back(c.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"1.TXT", "A", "A.B", "AB.TXT", "ABC.TXT", "AZZZZZZZ.ZZZ",
                                        "B", "READ", "READ.ME", "Z.TXT", "_A.TXT"}));
  });
  Run();
}

TEST_F(ManagerTest, HiddenSystemFilesAndDirectoriesAreNotListedReadOnlyFilesAre) {
  // The directory is made through the file inside it. That file must not show up either, since the
  // listing covers one directory and not the tree below it.
  Files({"plain.txt", ".hidden", "locked.txt", "subdir/inner.txt"});
  fs::permissions(m_.drive_c() / "locked.txt", fs::perms::owner_write, fs::perm_options::remove);
  // A FIFO is neither a regular file nor a directory, and stands for the system file of the test's
  // name.
  ASSERT_EQ(mkfifo((m_.drive_c() / "pipe").c_str(), 0600), 0);
  m_.Type(key::kF2).Check([&] {
    std::vector<std::string> names;
    for (const auto& c : Grid(m_)) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"LOCKED.TXT", "PLAIN.TXT"}));
    // The count covers the listed files alone, not the entries that were passed over.
    EXPECT_EQ(Win(m_, 69, 1, 9), "  2 Files");
  });
  Run();
}

TEST_F(ManagerTest, AnEmptyListing) {
  // The root then holds one directory and no file, which gives an empty listing on a disk that is
  // not empty.
  Touch(m_.drive_c(), "sub/file.txt");
  m_.Type(key::kF2)
      .Check([&] {
        EXPECT_EQ(Win(m_, 4, 5, 17), "No Matching Files");
        EXPECT_EQ(Win(m_, 69, 1, 9), "  0 Files");
        EXPECT_EQ(m_.CursorX(), 5);  // on the N
        EXPECT_EQ(m_.CursorY(), 6);
      })
      .Type({key::kRight, key::kDown, key::ForChar('a'), key::kPgDn, key::ForChar('v'),
             key::Alt('p'), key::ForChar('r'), key::ForChar('e')})
      .Check([&] {
        EXPECT_EQ(Win(m_, 4, 5, 17), "No Matching Files");
        // Still the normal attribute: neither the cursor nor the mark key highlights the message
        // as if it were a file.
        EXPECT_EQ(WinAttr(m_, 4, 5), 0x17);
        // The erase question puts the cursor at window column 40, so a cursor still on the N also
        // shows that no such question is waiting.
        EXPECT_EQ(m_.CursorX(), 5);
      });
  Run();
}

struct MoveCase {
  const char* name;
  int files;
  std::vector<uint16_t> keys;
  // For index i on the page, counted from 0, x is kColumnX[i % 5] and y is 5 + i / 5.
  int cursor_x, cursor_y;  // window cell
  const char* under_cursor;
};

// Named in test output by its description instead of its raw bytes.
void PrintTo(const MoveCase& c, std::ostream* os) {
  *os << c.name;
}

// Each case builds its own machine and directory, so no cursor position or mark carries over from
// one case to the next.
class CursorRulesTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(CursorRulesTest, ListKeysMoveTheCursorAsTheRulesSay) {
  const MoveCase& c = GetParam();
  HeadlessMachine m;
  for (const auto& n : Names(c.files)) Touch(m.drive_c(), n);
  m.Type(key::kF2);
  for (uint16_t k : c.keys) m.Type(k);
  m.Check([&] {
     const CursorCell cell = Cursor(m);
     EXPECT_EQ(cell.x, c.cursor_x) << c.name;
     EXPECT_EQ(cell.y, c.cursor_y) << c.name;
     EXPECT_EQ(cell.name, c.under_cursor) << c.name;
     EXPECT_EQ(WinAttr(m, cell.x, cell.y), 0x70) << c.name;
     // Exactly one highlighted cell: the cursor.
     int highlighted = 0;
     // No case presses the mark key, so a second cell in 70h would be one the cursor left without
     // restoring it.
     for (const auto& g : Grid(m)) highlighted += g.attr == 0x70;
     EXPECT_EQ(highlighted, 1) << c.name;
   })
      .Type(key::kEsc)
      .Type(key::kEsc);
  EXPECT_EQ(m.RunProgram(), 0) << c.name;
}

// The expected cells follow from 5 names a row and 80 a page. File 200 has index 199, which is
// index 39 of the third page: row 5 + 39 / 5 = 12 and column 39 % 5 = 4, window column 64. In the
// two long Down cases 15 steps lead from row 5 to row 20. The two further Downs of the 80-file
// case do nothing, and in the 81-file case four Rights reach F0080 while the fifth stays there
// instead of turning the page.
INSTANTIATE_TEST_SUITE_P(
    Moves, CursorRulesTest,
    ::testing::Values(
        MoveCase{"right wraps to the next row",
                 7,
                 {key::kRight, key::kRight, key::kRight, key::kRight, key::kRight},
                 4,
                 6,
                 "F0006.TXT"},
        MoveCase{"left wraps to the end of the row above",
                 7,
                 {key::kDown, key::kLeft},
                 64,
                 5,
                 "F0005.TXT"},
        MoveCase{
            "down on a column with a file below", 7, {key::kRight, key::kDown}, 19, 6, "F0007.TXT"},
        MoveCase{"down on a column without a file below does nothing",
                 7,
                 {key::kRight, key::kRight, key::kDown},
                 34,
                 5,
                 "F0003.TXT"},
        MoveCase{"up on row 5 does nothing", 7, {key::kUp}, 4, 5, "F0001.TXT"},
        MoveCase{"up from row 6", 12, {key::kDown, key::kRight, key::kUp}, 19, 5, "F0002.TXT"},
        MoveCase{"left on the first file does nothing", 7, {key::kLeft}, 4, 5, "F0001.TXT"},
        MoveCase{"left on the first file of page 2 does nothing",
                 81,
                 {key::kPgDn, key::kLeft},
                 4,
                 5,
                 "F0081.TXT"},
        MoveCase{"a reload from row 6 puts the cursor on the first file",
                 12,
                 {key::kDown, key::kRight, key::ForChar('s'), key::kEnter},
                 4,
                 5,
                 "F0001.TXT"},
        MoveCase{"right on the last file does nothing",
                 7,
                 {key::kDown, key::kRight, key::kRight, key::kRight},
                 19,
                 6,
                 "F0007.TXT"},
        MoveCase{"other keys do nothing",
                 7,
                 {key::kRight, key::F(10), key::kIns, key::kDel},
                 19,
                 5,
                 "F0002.TXT"},
        MoveCase{"End goes to the last file, on its page", 200, {key::kEnd}, 64, 12, "F0200.TXT"},
        MoveCase{"Home from the last page", 200, {key::kEnd, key::kHome}, 4, 5, "F0001.TXT"},
        MoveCase{"End on the page that holds the last file", 7, {key::kEnd}, 19, 6, "F0007.TXT"},
        MoveCase{
            "Home on the first page", 7, {key::kEnd, key::kLeft, key::kHome}, 4, 5, "F0001.TXT"},
        MoveCase{"End with a full last page", 160, {key::kEnd}, 64, 20, "F0160.TXT"},
        MoveCase{"80 files: PgDn does nothing", 80, {key::kRight, key::kPgDn}, 19, 5, "F0002.TXT"},
        MoveCase{"80 files: down to the last row",
                 80,
                 {key::kDown, key::kDown, key::kDown, key::kDown, key::kDown, key::kDown,
                  key::kDown, key::kDown, key::kDown, key::kDown, key::kDown, key::kDown,
                  key::kDown, key::kDown, key::kDown, key::kDown, key::kDown},
                 4,
                 20,
                 "F0076.TXT"},
        MoveCase{"81 files: PgDn shows the one file of page 2",
                 81,
                 {key::kRight, key::kPgDn},
                 4,
                 5,
                 "F0081.TXT"},
        MoveCase{"81 files: PgDn, PgUp back to the first file",
                 81,
                 {key::kRight, key::kPgDn, key::kPgUp},
                 4,
                 5,
                 "F0001.TXT"},
        MoveCase{"PgUp on page 1 does nothing", 81, {key::kRight, key::kPgUp}, 19, 5, "F0002.TXT"},
        MoveCase{"161 files: the third page",
                 161,
                 {key::kPgDn, key::kPgDn, key::kPgDn},
                 4,
                 5,
                 "F0161.TXT"},
        MoveCase{"right does not turn the page",
                 81,
                 {key::kDown,  key::kDown,  key::kDown, key::kDown, key::kDown,  key::kDown,
                  key::kDown,  key::kDown,  key::kDown, key::kDown, key::kDown,  key::kDown,
                  key::kDown,  key::kDown,  key::kDown, key::F(10), key::kRight, key::kRight,
                  key::kRight, key::kRight, key::kRight},
                 64,
                 20,
                 "F0080.TXT"}));

TEST_F(ManagerTest, SecondPageShowsOnlyItsFiles) {
  Files(Names(81));
  m_.Type(key::kF2).Type(key::kPgDn).Check([&] {
    const auto grid = Grid(m_);
    ASSERT_EQ(grid.size(), 1u);
    EXPECT_EQ(grid[0].name, "F0081.TXT");
    // The first page had F0002.TXT here, so blanks show that the turn cleared the old names.
    EXPECT_EQ(Win(m_, 19, 5, 12), std::string(12, ' '));
    // The count is of the whole listing, not of the page shown.
    EXPECT_EQ(Win(m_, 69, 1, 9), " 81 Files");
  });
  Run();
}

TEST_F(ManagerTest, MarksToggleSurvivePageTurnsAndHelpAndGoAfterAReload) {
  // 85 files put five on page 2, so the cursor has a neighbour there to move to and grid[1] exists
  // on both pages.
  Files(Names(85));
  m_.Type(key::kF2)
      .Type({key::ForChar('a'), key::kRight, key::ForChar('A'), key::ForChar('A'), key::kRight})
      .Check([&] {
        const auto grid = Grid(m_);
        EXPECT_EQ(grid[0].attr, 0x70);  // marked
        // 17h against 07h tells a cell that was highlighted and restored from one that has not
        // been touched since its page was drawn.
        EXPECT_EQ(grid[1].attr, 0x17);  // marked twice: unmarked, written back as normal text
        EXPECT_EQ(grid[2].attr, 0x70);  // the cursor
        EXPECT_EQ(grid[3].attr, 0x07);  // as DrawPage wrote it
      })
      .Type({key::kPgDn, key::ForChar('a'), key::kPgUp})
      .Check([&] {
        const auto grid = Grid(m_);
        EXPECT_EQ(grid[0].attr, 0x70);  // marked, and the cursor
        // Turning the page draws the names afresh, so the 17h this cell had before is 07h again.
        EXPECT_EQ(grid[1].attr, 0x07);
      })
      .Type({key::kRight, key::kRight, key::kF1, key::kEsc})
      .Check([&] { EXPECT_EQ(Grid(m_)[0].attr, 0x70); })
      .Type({key::kPgDn})
      .Check([&] { EXPECT_EQ(Grid(m_)[0].attr, 0x70); })  // page 2's mark, under the cursor
      .Type({key::kRight, key::kLeft})
      .Check([&] { EXPECT_EQ(Grid(m_)[1].attr, 0x17); })
      .Type({key::kPgUp, key::ForChar('s'), key::kEnter})  // Spec: the listing is read again
      .Check([&] {
        for (const auto& g : Grid(m_)) {
          // The first file is left out because the cursor covers it with 70h whether it is marked
          // or not. The Right after this check uncovers it, and 17h then shows that its mark is
          // gone.
          if (g.name != "F0001.TXT") {
            EXPECT_EQ(g.attr, 0x07) << g.name;
          }
        }
        EXPECT_EQ(Cursor(m_).name, "F0001.TXT");
      })
      .Type({key::kRight})
      .Check([&] { EXPECT_EQ(Grid(m_)[0].attr, 0x17); });
  Run();
}

TEST_F(ManagerTest, ACountOfAThousandFilesWidensTheFieldToTheLeft) {
  Files(Names(1000));
  // " Files" ends where it ends for three digits; the fourth digit takes the cell before.
  m_.Type(key::kF2).Check([&] { EXPECT_EQ(Win(m_, 67, 1, 12), " 1000 Files "); });
  Run();
}

TEST_F(ManagerTest, HelpPanelShowsItsLinesAndGivesTheScreenBack) {
  // The cursor is moved to B.TXT before the help opens, so a cursor put back on the first file
  // would be noticed. B.TXT is also the last file, so the Right at the end leaves it there.
  Files({"a.txt", "b.txt"});
  std::vector<uint8_t> before_help;
  const char* lines[] = {" mArk   - Mark files to Copy, Move or Erase",
                         " Copy   - Copy marked files",
                         " Move   - Move marked files",
                         " Erase  - Erase marked files",
                         " Rename - Rename current file",
                         " View   - View current file",
                         " Print  - Use DOS 3.xx print spooler (PRINT",
                         "    must be installed before starting TQ)",
                         " Alt-P  - Send current file to print spool",
                         " Spec   - Change File Spec",
                         " Dir    - Change Directories",
                         " dOs    - Exit temporarily to DOS",
                         " Home   - First file, End - Last file",
                         " <Esc>  - EXIT"};
  m_.Type(key::kF2)
      .Type(key::kRight)
      .Check([&] { before_help = m_.Screen(); })
      .Type(key::kF1)
      .Check([&] {
        EXPECT_EQ(m_.Text(38, 8, 6), " Help ");
        // 218 and 217 are the top left and bottom right corners in the PC character set. The frame
        // from (18, 8) to (63, 23) leaves 44 columns and 14 rows inside, the size compared below.
        EXPECT_EQ(m_.Char(18, 8), 218);
        EXPECT_EQ(m_.Char(63, 23), 217);
        for (int i = 0; i < 14; ++i) {
          std::string expected = lines[i];
          // Padded to the full inner width, so remains of the manager's screen to the right of a
          // short line would fail the comparison.
          expected.resize(44, ' ');
          EXPECT_EQ(m_.Text(19, 9 + i, 44), expected) << "line " << i + 1;
        }
        EXPECT_EQ(m_.CursorShape() & 0x2000, 0x2000);  // hidden
      })
      .Type({key::kF1, key::ForChar('x'), key::kEnter, key::kDown})
      .Check([&] { EXPECT_EQ(m_.Text(38, 8, 6), " Help "); })
      .Type(key::kEsc)
      .Check([&] {
        EXPECT_EQ(m_.Screen(), before_help);
        EXPECT_EQ(Cursor(m_).name, "B.TXT");
      })
      .Type(key::kRight)  // the loop goes on from the same cursor
      .Check([&] { EXPECT_EQ(Cursor(m_).name, "B.TXT"); });
  Run();
}

TEST_F(ManagerTest, EscGivesTheScreenBackAndASecondPopUpStartsAfresh) {
  Files(Names(90));
  // The screen pattern and cursor are set before the program starts, so the banner comes up over
  // known content. The BIOS fields count from 0: row 24 is the row CursorY reports as 25.
  tq_test::FillScreenPattern(m_.machine());
  m_.machine().bios.cursor_row = 24;
  m_.machine().bios.cursor_col = 0;
  std::vector<uint8_t> banner_screen;
  m_.Check([&] { banner_screen = m_.Screen(); })
      .Type(key::kF2)
      .Type({key::ForChar('a'), key::kPgDn, key::kRight})
      .Type(key::kEsc)
      .Check([&] {
        EXPECT_EQ(m_.Screen(), banner_screen);
        EXPECT_EQ(m_.CursorX(), 50);
        EXPECT_EQ(m_.CursorY(), 25);
      })
      .Type(key::kF2)
      .Check([&] {
        // The first pop-up was left on page 2 at F0082.TXT with F0001.TXT marked. Page, cursor and
        // file spec all start over.
        EXPECT_EQ(Cursor(m_).name, "F0001.TXT");
        EXPECT_EQ(Win(m_, 1, 3, 16), " File Spec: *.* ");
        const auto grid = Grid(m_);
        // 90 files, so the first page is full.
        ASSERT_EQ(grid.size(), 80u);
        EXPECT_EQ(grid[1].attr, 0x07);
      });
  Run();
}

TEST(ManagerMemory, AListingTheHostRefusesMemoryForIsCutAndSaysSo) {
  MachineOptions options;
  // Room for exactly 100 entries, a third of the 300 files made below. Tying the limit to sizeof
  // keeps the expected count at 100 if FileEntry changes size.
  options.list_store_limit = 100 * sizeof(manager::FileEntry);
  HeadlessMachine m(std::move(options));
  for (const auto& n : Names(300)) Touch(m.drive_c(), n);
  m.Type(key::kF2)
      .Check([&] {
        EXPECT_EQ(Win(m, 1, 4, 56), " Not Enough Memory - Listing Incomplete -- Press Any Key");
        EXPECT_EQ(WinAttr(m, 2, 4), 0x1F);
      })
      .Type(key::ForChar('x'))
      .Check([&] {
        EXPECT_EQ(Win(m, 1, 4, 78), std::string(78, ' '));
        EXPECT_EQ(Win(m, 69, 1, 9), "100 Files");
        // The list holds the first names in order, numbered without gaps.
        int32_t n = 0;
        // The list is walked while the manager is still open. Head, links, positions, FileCount
        // and tail must agree after the cut, with the last link ending at entry 100 and not
        // leading on to an entry that found no room.
        for (auto p = manager::ListHead; p; p = manager::Entry(p)->Next) {
          ++n;
          EXPECT_EQ(manager::Entry(p)->Position, n);
        }
        EXPECT_EQ(static_cast<uint32_t>(n), manager::FileCount);
        EXPECT_EQ(manager::Entry(manager::ListTail)->Position, 100);
      })
      .Type({key::kPgDn, key::kF1})
      .Check([&] { EXPECT_EQ(m.Text(38, 8, 6), " Help "); })
      .Type({key::kEsc, key::kPgUp, key::ForChar('a')})
      .Check([&] { EXPECT_EQ(Cursor(m).name, "F0001.TXT"); })
      .Type({key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
}

TEST(ManagerSpooler, PIsHighlightedAndAltPSubmitsTheCurrentFile) {
  // The spooler writes to this log through a pointer. It is declared before the machine so that it
  // is destroyed after it, and it can still be read once the program has ended.
  tq_test::FakeSpooler::Log log;
  MachineOptions options;
  options.start_dir = "work";
  auto spooler = std::make_unique<tq_test::FakeSpooler>(&log);
  // Kept because ownership moves into the machine with the options. The pointer is good for as
  // long as m lives, and the checks use it to change the spooler's answer halfway through the run.
  tq_test::FakeSpooler* fake = spooler.get();
  options.spooler = std::move(spooler);
  HeadlessMachine m(std::move(options));
  Touch(m.drive_c(), "work/report.txt");
  Touch(m.drive_c(), "work/second.txt");
  m.Type(key::kF2)
      .Check([&] {
        EXPECT_EQ(WinAttr(m, 51, 22), 0x1F);
        EXPECT_EQ(Win(m, 1, 2, 20), " Directory: C:\\WORK\\");
      })
      .Type({key::ForChar('a'), key::kRight, key::Alt('p')})
      .Check([&] {
        // REPORT.TXT is marked and the cursor is on SECOND.TXT: Alt-P goes by the cursor, ignores
        // marks, and submits the full path.
        EXPECT_EQ(log.submitted, std::vector<std::string>{"C:\\WORK\\SECOND.TXT"});
        EXPECT_EQ(Grid(m)[0].attr, 0x70);  // marks stay
        // Set from within the run, so the first Alt-P has already been accepted and the next one
        // is turned down.
        fake->refuse = true;
      })
      .Type(key::Alt('p'))
      .Check(
          [&] { EXPECT_EQ(Win(m, 1, 4, 48), " ERROR Submitting File to Spool -- Press Any Key"); })
      .Type(key::kF1)  // any key
      .Check([&] {
        EXPECT_EQ(Win(m, 1, 4, 78), std::string(78, ' '));
        EXPECT_EQ(Cursor(m).name, "SECOND.TXT");
      });
  m.Type(key::kEsc).Type(key::kEsc);
  EXPECT_EQ(m.RunProgram(), 0);
}

TEST(ManagerSpooler, WithoutASpoolerPAndAltPDoNothing) {
  tq_test::FakeSpooler::Log log;
  MachineOptions options;
  auto spooler = std::make_unique<tq_test::FakeSpooler>(&log);
  // Set before the machine takes the spooler over: one is present but answers that it is not
  // installed.
  spooler->installed = false;
  options.spooler = std::move(spooler);
  HeadlessMachine m(std::move(options));
  Touch(m.drive_c(), "a.txt");
  std::vector<uint8_t> before;
  m.Type(key::kF2)
      .Check([&] { before = m.Screen(); })
      .Type({key::Alt('p'), key::ForChar('p')})
      .Check([&] {
        // The whole screen is compared, so a message, a moved cursor highlight or a changed mark
        // would all be caught.
        EXPECT_EQ(m.Screen(), before);
        EXPECT_TRUE(log.submitted.empty());
      })
      .Type({key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
}

TEST(ManagerSpooler, DosBeforeThreeHasNoSpooler) {
  tq_test::FakeSpooler::Log log;
  MachineOptions options;
  // The spooler is left as FakeSpooler sets it up, so the DOS version is what keeps P at 17h and
  // Alt-P without effect here.
  options.dos_version = {2, 11};
  options.spooler = std::make_unique<tq_test::FakeSpooler>(&log);
  HeadlessMachine m(std::move(options));
  Touch(m.drive_c(), "a.txt");
  m.Type(key::kF2)
      .Check([&] { EXPECT_EQ(WinAttr(m, 51, 22), 0x17); })
      .Type({key::Alt('p'), key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
  EXPECT_TRUE(log.submitted.empty());
}

TEST(ManagerPaths, ADirectoryTooLongForCurDirIsShownCutAndPrintedByItsWholePath) {
  tq_test::FakeSpooler::Log log;
  MachineOptions options;
  const std::string deep =
      "aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff/gggggggg/hhhhhhhh/iiiiiiii";
  options.start_dir = deep;
  options.spooler = std::make_unique<tq_test::FakeSpooler>(&log);
  HeadlessMachine m(std::move(options));
  Touch(m.drive_c(), deep + "/file.txt");
  m.Type(key::kF2)
      .Check([&] {
        // C:\ and 81 characters of path: cut to 80.
        EXPECT_EQ(manager::CurDir.size(), 80u);
        // Name k, counted from 0, starts at index 3 + 9 * k. The H's fill 66 to 73 and the I's
        // start at 75, so the cut at 80 keeps five of the eight I's.
        EXPECT_EQ(manager::CurDir.substr(72), "HH\\IIIII");
        // The listing still comes from the real directory although the path shown for it is cut.
        EXPECT_EQ(Grid(m)[0].name, "FILE.TXT");
      })
      .Type(key::Alt('p'))
      .Check([&] { EXPECT_EQ(Win(m, 1, 4, 42), std::string(42, ' ')); })
      .Type({key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
  // A path built from CurDir would lack the last three I's and name a directory that does not
  // exist. The submitted one has to be complete.
  EXPECT_EQ(log.submitted, std::vector<std::string>{
                               "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\"
                               "GGGGGGGG\\HHHHHHHH\\IIIIIIII\\FILE.TXT"});
}

}  // namespace
