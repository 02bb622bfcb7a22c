// The viewer screen: what each page of a file looks like, the keys in memory, the status line
// and legend, the bytes that move the cursor, and what the File Manager gets back.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/dos/dos.h"
#include "screen/keys.h"
#include "viewer/view_file.h"
#include "viewer_machine.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::key;
using tq_test::NumberedLine;
using tq_test::NumberedLines;
using tq_test::Padded;
using tq_test::ViewerMachine;

// Kept as a string of its own because a hex escape takes each hex digit after it: inside one
// literal, \x1a before "11" would be read as a single longer number.
const std::string kZ(1, '\x1a');

// The 24 text rows of the screen.
std::vector<std::string> TextRows(const ViewerMachine& v) {
  std::vector<std::string> rows;
  // Screen rows count from 1, so rows[0] is row 1. Row 25, the status line, is left out; the tests
  // read it through Status().
  for (int y = 1; y <= 24; ++y) rows.push_back(v.Row(y));
  return rows;
}

// `lines` as rows 1 to 24 would show them from the first character, the rest blank.
std::vector<std::string> Page(const std::vector<std::string>& lines) {
  std::vector<std::string> rows;
  rows.reserve(24);
  // The result has 24 rows whatever the input: a short list is completed with blank rows, and
  // lines past the 24th are dropped. Page({"tail"}) is "tail" and 23 blank rows, so text left over
  // from an earlier page makes a comparison fail.
  for (int r = 0; r < 24; ++r)
    rows.push_back(Padded(r < static_cast<int>(lines.size()) ? lines[r] : ""));
  return rows;
}

// A line of `n` characters A, B, C, ... Z, A, ... so that any stretch of it is recognisable.
std::string Alphabet(int n) {
  std::string s;
  // i % 26 starts again at A after Z. Character 10 is J, so a row that begins with J has lost
  // exactly nine characters on the left; the 89th is K (88 % 26 = 10).
  for (int i = 0; i < n; ++i) s += static_cast<char>('A' + i % 26);
  return s;
}

struct PageCase {
  const char* name;
  // A std::string rather than a char pointer, so that a case can carry a NUL. The glyph case gives
  // its length, 11, because a plain literal would end at the NUL after the b.
  std::string content;
  std::vector<uint16_t> keys;     // each typed on its own, before the check
  std::vector<std::string> rows;  // what rows 1 to 24 show (rows not given are blank)
  std::string status;             // row 25 before the legend
};

// GoogleTest finds this through the argument's namespace and prints the case's name instead of the
// raw bytes of the struct. It has to stay in the same namespace as the type.
void PrintTo(const PageCase& c, std::ostream* os) {
  *os << c.name;
}

// Both ends are included: Numbered(25, 25) is one line, which is what page 2 of a 25-line file
// holds.
std::vector<std::string> Numbered(int from, int to) {
  std::vector<std::string> lines;
  for (int n = from; n <= to; ++n) lines.push_back(NumberedLine(n));
  return lines;
}

class PageContentTest : public ::testing::TestWithParam<PageCase> {};

// Type and Check only line up steps; they are played when View runs the viewer at the end. The
// lambda may therefore hold references to locals, and the closing Esc is what lets View return.
TEST_P(PageContentTest, RowsAndStatusLine) {
  const PageCase& c = GetParam();
  ViewerMachine v;
  v.File("f.txt", c.content);
  for (uint16_t k : c.keys) v.m().Type(k);
  v.m()
      .Check([&] {
        EXPECT_EQ(TextRows(v), Page(c.rows));
        EXPECT_EQ(v.Status(), c.status);
      })
      .Type(key::kEsc);
  ASSERT_TRUE(v.View("F.TXT"));
}

// PgDn in the one-page cases shows that there is no further page to go to. In the tab case a tab
// met in column 9 goes on to 17, so both B and C stand in column 17; seen from column 10 they have
// seven blanks before them. In the 08h case the first two bytes find the cursor in column 1 and
// leave it there, and the third moves it back onto b, which c then replaces: "ac".
INSTANTIATE_TEST_SUITE_P(
    Files, PageContentTest,
    ::testing::Values(
        PageCase{"an empty file is one empty page", "", {}, {}, "F.TXT  Page: 1 of 1"},
        PageCase{"24 lines are one page",
                 NumberedLines(24),
                 {key::kPgDn},
                 Numbered(1, 24),
                 "F.TXT  Page: 1 of 1"},
        PageCase{"a 25th line makes page 2, completed with empty lines",
                 NumberedLines(25),
                 {key::kPgDn},
                 Numbered(25, 25),
                 "F.TXT  Page: 2 of 2"},
        PageCase{"the last line without a CR is still read",
                 NumberedLines(24) + "tail",
                 {key::kPgDn},
                 {"tail"},
                 "F.TXT  Page: 2 of 2"},
        PageCase{"no final CR: the same count as with one",
                 NumberedLines(23) + "L00024",
                 {key::kPgDn},
                 Numbered(1, 24),
                 "F.TXT  Page: 1 of 1"},
        PageCase{"a Ctrl-Z mid-line ends the text and the pages",
                 NumberedLines(10) + "L000" + kZ + "11\r\n" + NumberedLines(40),
                 {key::kPgDn},
                 [] {
                   // Ten full lines and the four characters before the Ctrl-Z. If the text went on
                   // past it there would be 51 lines, 3 pages, and PgDn would leave this one.
                   auto rows = Numbered(1, 10);
                   rows.emplace_back("L000");
                   return rows;
                 }(),
                 "F.TXT  Page: 1 of 1"},
        PageCase{"CR alone ends a line, CR CR LF is a line and an empty line",
                 "one\rtwo\r\r\nthree\r\n",
                 {},
                 {"one", "two", "", "three"},
                 "F.TXT  Page: 1 of 1"},
        PageCase{"LF alone ends a line, LF CR is a line and an empty line",
                 "a\nb\nc\r\nd\n\re\n",
                 {},
                 {"a", "b", "c", "d", "", "e"},
                 "F.TXT  Page: 1 of 1"},
        PageCase{"LF-ended lines make pages",
                 [] {
                   std::string text;
                   for (int n = 1; n <= 30; ++n) text += NumberedLine(n) + "\n";
                   return text;
                 }(),
                 {key::kPgDn},
                 Numbered(25, 30),
                 "F.TXT  Page: 2 of 2"},
        PageCase{"UTF-8 text shows its code page 437 glyphs",
                 "Caf\xc3\xa9 cr\xc3\xa8me\n\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 "
                 "\xe2\x82\xac\xf0\x9f\x98\x80\n",
                 {},
                 {"Caf\x82 cr\x8ame", "\xc9\xcd\xbb \xfe\xfe"},
                 "F.TXT  Page: 1 of 1"},
        PageCase{"code page 437 box drawing stays box drawing",
                 "\xc9\xcd\xbb\r\n\xba \xba\r\n\xc8\xcd\xbc\r\n",
                 {},
                 {"\xc9\xcd\xbb", "\xba \xba", "\xc8\xcd\xbc"},
                 "F.TXT  Page: 1 of 1"},
        PageCase{"Right counts UTF-8 characters, not bytes",
                 "\xef\xbb\xbf" +
                     [] {
                       std::string s;
                       // Nine characters of two bytes each fill columns 1 to 9, so the view from
                       // the 10th character begins with the A of Alphabet. The byte order mark
                       // before them must take no column, or the last of the nine would still
                       // show.
                       for (int i = 0; i < 9; ++i) s += "\xc3\xa9";
                       return s;
                     }() +
                     Alphabet(100) + "\n",
                 {key::kRight},
                 {Alphabet(80)},
                 "F.TXT  Page: 1 of 1"},
        PageCase{"tabs go to columns 9, 17, ... and Right shows from the 10th",
                 "\tA\tB\n12345678\tC\n",
                 {key::kRight},
                 {"       B", "       C"},
                 "F.TXT  Page: 1 of 1"},
        PageCase{"a 200-character line shows 80 and the next line follows its CR LF",
                 Alphabet(200) + "\r\nnext\r\n",
                 {},
                 {Alphabet(80), "next"},
                 "F.TXT  Page: 1 of 1"},
        PageCase{"Right shows characters 10 to 89; the 90th and the rest are gone",
                 Alphabet(200) + "\r\nnext\r\n",
                 {key::kRight},
                 {Alphabet(89).substr(9)},
                 "F.TXT  Page: 1 of 1"},
        PageCase{"a tab goes to column 9; NUL and bytes from 80h are glyphs in their cells",
                 std::string("a\tb\0c\x80\xff\x1b\x7f\r\n", 11),
                 {},
                 {std::string("a       b\0c\x80\xff\x1b\x7f", 15)},
                 "F.TXT  Page: 1 of 1"},
        PageCase{"08h steps back one column and never past column 1",
                 "\b\bab\bc\r\nxy\r\n",
                 {},
                 {"ac", "xy"},
                 "F.TXT  Page: 1 of 1"}),
    tq_test::CaseName<PageCase>);

TEST(ViewerScreen, LayoutAttributesLegendAndHiddenCursor) {
  ViewerMachine v;
  v.File("notes.txt", NumberedLines(60));
  v.m()
      .Check([&] {
        const auto& m = v.m();
        // 60 lines are two pages of 24 and a third of 12. The text is 23 characters long, so
        // column 23 is its last digit.
        EXPECT_EQ(v.Status(), "NOTES.TXT  Page: 1 of 3");
        // Code page 437 26, 24, 25, 27: the arrows right, up, down and left.
        EXPECT_EQ(m.Text(54, 25, 23), "\x1a\x18\x19\x1b <Home> <End> <Esc>");
        // The four columns after the legend, two of which show '#' and 'C' while Num Lock and Caps
        // Lock are on. No lock is set here, so they are blank.
        EXPECT_EQ(m.Text(77, 25, 4), "    ");
        EXPECT_EQ(m.Text(1, 24, 6), "L00024");
        // 1Fh is bright white on blue and 17h light grey on blue. The bright columns are both ends
        // of the file name, the last digit of the page count and both ends of the legend (54 to
        // 76); the others lie in the gap between them and after the legend.
        for (int x : {1, 9, 23, 54, 76}) EXPECT_EQ(m.Attr(x, 25), 0x1F) << "column " << x;
        for (int x : {28, 53, 77, 80}) EXPECT_EQ(m.Attr(x, 25), 0x17) << "column " << x;
        EXPECT_EQ(m.Attr(1, 1), 0x17);
        EXPECT_EQ(m.Attr(80, 24), 0x17);
        // The high byte of the BIOS cursor shape holds the start scan line, and its bit 5, 2000h
        // in the whole word, turns the cursor off.
        EXPECT_EQ(m.CursorShape() & 0x2000, 0x2000) << "the cursor is hidden";
      })
      .Type(key::kEsc);
  ASSERT_TRUE(v.View("NOTES.TXT"));
}

TEST(ViewerScreen, MonochromeAdapterUsesItsOwnAttributes) {
  tq_test::MachineOptions options;
  // Mode 7 is the BIOS monochrome text mode. It has to be set before the machine is built from
  // these options.
  options.video_mode = 7;
  ViewerMachine v(std::move(options));
  v.File("a.txt", "text\r\n");
  v.m()
      .Check([&] {
        // 07h is normal and 0Fh bright text: the colour pair 17h and 1Fh without the blue
        // background.
        EXPECT_EQ(v.m().Attr(1, 1), 0x07);
        EXPECT_EQ(v.m().Attr(1, 25), 0x0F);
        EXPECT_EQ(v.m().Attr(54, 25), 0x0F);
      })
      .Type(key::kEsc);
  ASSERT_TRUE(v.View("A.TXT"));
}

// Keys over a file of three pages, all of it in memory. Lines are long enough for Right to show.
struct KeyCase {
  const char* name;
  std::vector<uint16_t> before;  // typed one by one first
  uint16_t key;
  int page;          // on the screen after `key`
  int first_column;  // 1 or 10
  bool drawn;        // `key` drew the screen again
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

class ViewerKeysTest : public ::testing::TestWithParam<KeyCase> {};

// 47 characters: the number takes six, a blank follows, then 40 letters. From the 10th character a
// row starts with C, the number is out of view and the rows of each page read alike, so after
// Right it is the status line that tells the pages apart.
std::string KeyLine(int n) {
  return NumberedLine(n) + " " + Alphabet(40);
}

TEST_P(ViewerKeysTest, PageAndColumnAfterTheKey) {
  const KeyCase& c = GetParam();
  ViewerMachine v;
  std::string text;
  // 72 lines fill three pages exactly, so row 24 of the last page still holds a line.
  for (int n = 1; n <= 72; ++n) text += KeyLine(n) + "\r\n";
  v.File("k.txt", text);
  // These keys are played before the mark is set, so the redraws they cause cannot take it away;
  // what happens to it is the work of c.key alone.
  for (uint16_t k : c.before) v.m().Type(k);
  // A mark in screen memory that only a redraw takes away.
  v.m().Check([&] { v.m().machine().screen[(11 * 80 + 79) * 2] = '#'; }).Type(c.key);
  v.m()
      .Check([&] {
        EXPECT_EQ(v.Status(), "K.TXT  Page: " + std::to_string(c.page) + " of 3");
        for (int r : {1, 24}) {
          const std::string line = KeyLine(24 * (c.page - 1) + r);
          EXPECT_EQ(v.Row(r), Padded(line.substr(c.first_column - 1))) << "row " << r;
        }
        // The marked cell, row 12 and column 80, lies at byte (11 * 80 + 79) * 2 = 1918, two bytes
        // to a cell. No line reaches column 80, so a redraw leaves a blank there and an ignored
        // key leaves the '#'.
        EXPECT_EQ(v.m().Char(80, 12), c.drawn ? ' ' : '#');
      })
      .Type(key::kEsc);
  ASSERT_TRUE(v.View("K.TXT"));
}

// Paging keeps the shift made by Right, while Home and End drop it. Several of the ignored keys
// are tried from page 2 or from the shifted view, where an unwanted jump to the start would show.
INSTANTIATE_TEST_SUITE_P(
    InMemory, ViewerKeysTest,
    ::testing::Values(
        KeyCase{"Down moves one page", {}, key::kDown, 2, 1, true},
        KeyCase{"PgDn moves one page", {key::kDown}, key::kPgDn, 3, 1, true},
        KeyCase{"Down on the last page draws it again", {key::kEnd}, key::kDown, 3, 1, true},
        KeyCase{"PgDn on the last page draws it again", {key::kEnd}, key::kPgDn, 3, 1, true},
        KeyCase{"Up moves one page", {key::kEnd}, key::kUp, 2, 1, true},
        KeyCase{"PgUp moves one page", {key::kEnd, key::kUp}, key::kPgUp, 1, 1, true},
        KeyCase{"Up on page 1 draws it again", {}, key::kUp, 1, 1, true},
        KeyCase{"PgUp on page 1 draws it again", {}, key::kPgUp, 1, 1, true},
        KeyCase{"End goes to the last page", {}, key::kEnd, 3, 1, true},
        KeyCase{"Home goes to page 1", {key::kEnd}, key::kHome, 1, 1, true},
        KeyCase{"Right shows from the 10th character", {}, key::kRight, 1, 10, true},
        KeyCase{"Right again draws again", {key::kRight}, key::kRight, 1, 10, true},
        KeyCase{"Left shows from the 1st character", {key::kRight}, key::kLeft, 1, 1, true},
        KeyCase{"Right, then PgDn keeps the shift", {key::kRight}, key::kPgDn, 2, 10, true},
        KeyCase{"Right, then Up keeps the shift", {key::kEnd, key::kRight}, key::kUp, 2, 10, true},
        KeyCase{
            "Right, then End goes back to the 1st character", {key::kRight}, key::kEnd, 3, 1, true},
        KeyCase{"Right, then Home goes back to the 1st character",
                {key::kEnd, key::kRight},
                key::kHome,
                1,
                1,
                true},
        KeyCase{"F1 does nothing", {key::kDown}, key::kF1, 2, 1, false},
        KeyCase{"Ins does nothing", {key::kDown}, key::kIns, 2, 1, false},
        KeyCase{"Del does nothing", {key::kRight}, key::kDel, 1, 10, false},
        KeyCase{"Ctrl-Right does nothing", {}, key::kCtrlRight, 1, 1, false},
        KeyCase{"Alt-X does nothing", {}, key::Alt('x'), 1, 1, false},
        KeyCase{"a letter is swallowed", {key::kDown}, key::ForChar('j'), 2, 1, false},
        KeyCase{"Enter is swallowed", {}, key::kEnter, 1, 1, false},
        KeyCase{"Space is swallowed", {}, key::ForChar(' '), 1, 1, false}),
    tq_test::CaseName<KeyCase>);

TEST(ViewerScreen, RightOverShortLinesShowsEmptyRowsAndLeftBringsThemBack) {
  ViewerMachine v;
  v.File("short.txt", "123456789\r\nabc\r\n\r\n0123456789\r\n");
  v.m()
      .Type(key::kRight)
      .Check([&] {
        // The first line has nine characters, so nothing of it is left from the 10th on. rows
        // counts from 0, so rows[3] is the fourth line.
        std::vector<std::string> rows(24, Padded(""));
        rows[3] = Padded("9");  // the only line with a 10th character
        EXPECT_EQ(TextRows(v), rows);
        EXPECT_EQ(v.Status(), "SHORT.TXT  Page: 1 of 1");
      })
      .Type(key::kLeft)
      .Check([&] {
        EXPECT_EQ(TextRows(v), Page({"123456789", "abc", "", "0123456789"}));
      })
      .Type(key::kEsc);
  ASSERT_TRUE(v.View("SHORT.TXT"));
}

TEST(ViewerScreen, BellBytesRingEachTimeThePageIsDrawn) {
  ViewerMachine v;
  // The literal is split after the first \x07 because b is a hex digit too: \x07b would be the one
  // character 7Bh.
  v.File("bell.txt",
         "a\x07"
         "b\x07\r\nc\r\n");
  int before = 0;
  v.m()
      .Check([&] {
        EXPECT_EQ(v.bells(), 2);
        EXPECT_EQ(v.Row(1), Padded("ab"));  // a bell takes no cell
        // The count after the first drawing. Down brings it from 2 to 4, and F1, which draws
        // nothing, must leave it at 4.
        before = v.bells();
      })
      .Type(key::kDown)  // the last page drawn again
      .Check([&] { EXPECT_EQ(v.bells(), before + 2); })
      .Type(key::kF1)  // nothing drawn
      .Check([&] { EXPECT_EQ(v.bells(), before + 2); })
      .Type(key::kEsc);
  ASSERT_TRUE(v.View("BELL.TXT"));
}

// A file of "x" and LF over and over: every LF ends a line, so nothing moves the cursor and
// the status line stays on row 25.
TEST(ViewerScreen, LineFeedsNeverScrollTheStatusLineIntoTheText) {
  ViewerMachine v;
  std::string text;
  // 100 lines are four full pages and a fifth with 4 lines.
  for (int i = 0; i < 100; ++i) text += "x\n";
  v.File("scroll.txt", text);
  v.m()
      .Check([&] {
        EXPECT_EQ(TextRows(v), Page(std::vector<std::string>(24, "x")));
        EXPECT_EQ(v.Status(), "SCROLL.TXT  Page: 1 of 5");
      })
      .Type(key::kEnd)
      .Check([&] {
        EXPECT_EQ(TextRows(v), Page(std::vector<std::string>(4, "x")));
        EXPECT_EQ(v.Status(), "SCROLL.TXT  Page: 5 of 5");
      })
      .Type(key::kEsc);
  ASSERT_TRUE(v.View("SCROLL.TXT"));
}

TEST(ViewerScreen, IndicatorFillIsBlankWhileViewingAndTheFrameLineAfterwards) {
  ViewerMachine v;
  v.File("a.txt", "text\r\n");
  v.m()
      .Locks(platform::kFlagNumLock | platform::kFlagCapsLock)
      .Check([&] {
        EXPECT_EQ(v.m().Char(77, 25), '#');
        EXPECT_EQ(v.m().Char(78, 25), 'C');
      })
      .Locks(0)
      .Check([&] {
        // Switching the locks off makes the indicators fill their cells again, here with the blank
        // that suits the status line.
        EXPECT_EQ(v.m().Char(77, 25), ' ');
        EXPECT_EQ(v.m().Char(78, 25), ' ');
      })
      .Type(key::kEsc);
  ASSERT_TRUE(v.View("A.TXT"));
  // The fill is shared with the File Manager, whose frame runs through the same cells. Without the
  // line character C4h put back, the next lock switched off there would leave a gap in the frame.
  EXPECT_EQ(screen::IndicatorFill, std::string(1, '\xc4'));
}

// The File Manager's screen before V, and after the viewer's Esc, cell for cell; the listing
// is not read again (a file made while viewing is not listed afterwards).
TEST(ViewerFromManager, VShowsTheCurrentFileAndEscGivesTheSameScreenBack) {
  // Here the whole program runs, from the File Manager's start to its exit, and not the viewer
  // alone.
  tq_test::HeadlessMachine m;
  std::ofstream(m.drive_c() / "first.txt") << "first file\r\n";
  std::ofstream(m.drive_c() / "second.txt", std::ios::binary) << NumberedLines(30);
  std::vector<uint8_t> manager_screen;
  uint16_t manager_cursor = 0;
  // F2 and Right make the second file the current one, which the viewer's status line confirms
  // below.
  m.Type(key::kF2)
      .Type(key::kRight)
      .Check([&] {
        // Taken immediately before V, as the state that Esc must bring back. The cursor is packed
        // into one word, column in the high byte and row in the low one.
        manager_screen = m.Screen();
        manager_cursor = static_cast<uint16_t>(m.CursorX() << 8 | m.CursorY());
      })
      .Type(key::ForChar('v'))
      .Check([&] {
        EXPECT_EQ(m.Text(1, 1, 6), "L00001");
        EXPECT_EQ(m.Text(1, 25, 24), "SECOND.TXT  Page: 1 of 2");
        // Created while the viewer is open: a listing read again after Esc would take it in and no
        // longer match the saved screen.
        std::ofstream(m.drive_c() / "made.txt") << "x";
      })
      .Type({key::kPgDn, key::kRight, key::kEnd})
      .Type(key::kEsc)
      .Check([&] {
        EXPECT_EQ(m.Screen(), manager_screen);
        EXPECT_EQ(static_cast<uint16_t>(m.CursorX() << 8 | m.CursorY()), manager_cursor);
        EXPECT_EQ(m.CursorShape(), 0x0607) << "the File Manager shows its cursor again";
      })
      .Locks(platform::kFlagNumLock)
      .Locks(0)
      .Check([&] { EXPECT_EQ(m.Char(77, 25), 0xC4) << "the frame's line where Num Lock went off"; })
      .Type(key::kEsc)
      .Type(key::kEsc);
  EXPECT_EQ(m.RunProgram(), 0);
}

TEST(ViewerFailure, AFileThatCannotBeOpenedGivesTheScreenBackAtOnce) {
  ViewerMachine v;
  // Fails the test if it is ever played, which takes a viewer that asks for a key.
  v.m().Check([] { ADD_FAILURE() << "the viewer waited for a key"; }).AsTripwire();
  // Measured before the manager's window is opened. That window is still open at the end, so the
  // final figure is expected to be lower by its 4000 bytes, 80 * 25 cells of two bytes.
  const uint32_t free_before = v.m().machine().heap.MemAvail();
  std::vector<uint8_t> before;
  ASSERT_TRUE(v.m().Run([&] {
    tq_test::OpenManagerWindow();
    // Saved after the window is opened, so that the comparison is with the File Manager's screen
    // and not the one under it.
    before = v.m().Screen();
    viewer::ViewFile("GONE.TXT");
  }));
  EXPECT_EQ(v.m().Screen(), before);
  EXPECT_EQ(v.bells(), 0);
  EXPECT_EQ(screen::IndicatorFill, std::string(1, '\xc4'));
  EXPECT_EQ(v.m().machine().heap.MemAvail(), free_before - 4000) << "only the manager's window";
}

// The viewer only reads: the file's permissions, and so its DOS attributes, are the same while
// it is viewed as before, and nothing is written to its inode (its change time stays), also
// when DOS refused to open it. A TQ cut off while viewing leaves nothing to put back.
TEST(ViewerFailure, TheFileIsReadAndNeverChanged) {
  struct Case {
    const char* name;
    mode_t mode;
    // False makes the test use up the DOS handles first, so that the viewer's own open is refused.
    bool handles_free;
  };
  for (const Case& c : {Case{"read-only", 0444, true}, Case{"writable", 0640, true},
                        Case{"read-only, no handle free", 0444, false}}) {
    SCOPED_TRACE(c.name);
    ViewerMachine v;
    v.File("locked.txt", "read only\r\n");
    const fs::path path = v.m().drive_c() / "locked.txt";
    // Has to come before the first stat, because chmod itself moves the change time.
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // Called while the file is on the screen and again after the viewer has closed. ASSERT_EQ
    // inside a lambda leaves only the lambda, so the test goes on after a failure here.
    auto unchanged = [&] {
      struct stat now {};
      ASSERT_EQ(::stat(path.c_str(), &now), 0);
      EXPECT_EQ(now.st_mode, before.st_mode);
      // Any chmod moves the change time, even one that sets the old mode again. Comparing it to
      // the nanosecond therefore also catches attributes that were changed and put back, which
      // st_mode alone would miss.
      EXPECT_EQ(now.st_ctim.tv_sec, before.st_ctim.tv_sec);
      EXPECT_EQ(now.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    };
    if (c.handles_free) {
      v.m()
          .Check([&] {
            EXPECT_EQ(v.Row(1), Padded("read only"));
            unchanged();
          })
          .Type(key::kEsc);
    } else {
      uint16_t handle = 0;
      // Opens the file over and over until DOS refuses, and keeps the handles open on purpose:
      // closing one would let the viewer in. No Esc is typed on this path, since a refused open
      // leaves no viewer to close.
      while (platform::dos::OpenFile("LOCKED.TXT", 0, handle) == platform::dos::kOk) {
      }
    }
    ASSERT_TRUE(v.View("LOCKED.TXT"));
    unchanged();
  }
}

TEST(ViewerMemory, EverythingTakenFromThePoolIsGivenBack) {
  ViewerMachine v;
  // 960 lines, 40 pages, so that End and Home have a long way to go between them.
  v.File("big.txt", NumberedLines(24 * 40));
  uint32_t free_before = 0;
  v.m().Type(key::kEnd).Type(key::kHome).Type(key::kEsc);
  ASSERT_TRUE(v.m().Run([&] {
    tq_test::OpenManagerWindow();
    // Measured with the manager's window already open, so the viewer has to give back everything
    // and no 4000 bytes are taken off.
    free_before = v.m().machine().heap.MemAvail();
    viewer::ViewFile("BIG.TXT");
  }));
  EXPECT_EQ(v.m().machine().heap.MemAvail(), free_before);
  // MaxAvail is the largest free block. That it equals the total shows the free memory is in one
  // piece again, with no block left behind to split it.
  EXPECT_EQ(v.m().machine().heap.MaxAvail(), free_before);
}

// When the pool cannot hold the read buffer and two pages, the viewer does not open: the
// screen stays as it was and the file is not touched.
TEST(ViewerMemory, APoolTooSmallForTwoPagesLeavesTheManagerScreenAlone) {
  tq_test::MachineOptions options;
  // 15296 bytes in all. After the windows, the buffer and one page of 2200 there are 1000 left,
  // too few for a second page.
  options.heap_size = 4000 + 4000 + 4096 + 2200 + 1000;  // two windows, TextBuf, one page
  ViewerMachine v(std::move(options));
  v.File("locked.txt", "text\r\n");
  const fs::path path = v.m().drive_c() / "locked.txt";
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  v.m().Check([] { ADD_FAILURE() << "the viewer waited for a key"; }).AsTripwire();
  std::vector<uint8_t> before;
  uint32_t free_before = 0;
  ASSERT_TRUE(v.m().Run([&] {
    tq_test::OpenManagerWindow();
    before = v.m().Screen();
    // Whatever the viewer managed to take before it ran short must be back in the pool when it
    // returns, so this figure has to come out the same.
    free_before = v.m().machine().heap.MemAvail();
    viewer::ViewFile("LOCKED.TXT");
  }));
  EXPECT_EQ(v.m().Screen(), before);
  EXPECT_EQ(v.m().machine().heap.MemAvail(), free_before);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions, which must still be
  // the read-only ones set above.
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

}  // namespace
