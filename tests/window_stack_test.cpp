// Window frames, the stack of saved screens and direct writes, on a headless machine.

#include "screen/window_stack.h"

#include <gtest/gtest.h>

#include "machine_fixture.h"
#include "platform/bios.h"
#include "screen/console.h"
#include "screen/keys.h"

namespace {

using namespace screen;
using tq_test::HeadlessMachine;
using tq_test::MachineOptions;

// Each test gets a new fixture object, so screen, heap and host counters start fresh. m_ is built
// before the constructor body runs, so the machine already exists when ResetKeys, InitConsole and
// InitScreen set up the shared Console and Screen state on it.
class WindowStackTest : public ::testing::Test {
 protected:
  explicit WindowStackTest(uint8_t mode = 3) : m_(MakeOptions(mode)) {
    ResetKeys();
    InitConsole();
    InitScreen();
  }
  static MachineOptions MakeOptions(uint8_t mode) {
    MachineOptions o;
    o.video_mode = mode;
    return o;
  }
  HeadlessMachine m_;
};

// Coordinates are 1-based screen cells and include the frame. title_x is the column of the title's
// leading blank, because the padding blanks belong to the title and carry title_attr too.
struct FrameCase {
  uint8_t mode;
  uint8_t id;
  int x1, y1, x2, y2;
  int title_x;
  const char* title;
  uint8_t side_attr, title_attr;
};

// Named in test output by its description instead of its raw bytes.
void PrintTo(const FrameCase& c, std::ostream* os) {
  *os << c.title;
}

class FrameTest : public ::testing::TestWithParam<FrameCase> {};

// The video mode comes from the parameter, so the machine is built here and not in a fixture. The
// pattern goes in before the push, so any cell the frame should leave alone can be compared with
// its old content.
TEST_P(FrameTest, FrameTitleAndAttributesAreWhereTheyBelong) {
  const FrameCase c = GetParam();
  MachineOptions options;
  options.video_mode = c.mode;
  HeadlessMachine m(std::move(options));
  ResetKeys();
  InitConsole();
  InitScreen();
  tq_test::FillScreenPattern(m.machine());
  const auto before = m.Screen();

  PushWindow(c.id);

  EXPECT_EQ(m.Char(c.x1, c.y1), 218);
  EXPECT_EQ(m.Char(c.x2, c.y1), 191);
  EXPECT_EQ(m.Attr(c.x1, c.y1), c.side_attr);
  EXPECT_EQ(m.Char(c.x1 + 1, c.y1), 196);
  EXPECT_EQ(m.Text(c.title_x, c.y1, static_cast<int>(strlen(c.title))), c.title);
  for (int i = 0; i < static_cast<int>(strlen(c.title)); ++i) {
    EXPECT_EQ(m.Attr(c.title_x + i, c.y1), c.title_attr) << "title cell " << i;
  }
  // The cells on both sides of the title must still be border, which catches a title that is
  // shifted or padded too widely.
  EXPECT_EQ(m.Char(c.title_x - 1, c.y1), 196);
  EXPECT_EQ(m.Char(c.title_x + static_cast<int>(strlen(c.title)), c.y1), 196);
  for (int y = c.y1 + 1; y < c.y2; ++y) {
    EXPECT_EQ(m.Char(c.x1, y), 179) << "row " << y;
    EXPECT_EQ(m.Char(c.x2, y), 179) << "row " << y;
    EXPECT_EQ(m.Attr(c.x2, y), c.side_attr) << "row " << y;
  }
  EXPECT_EQ(m.Char(c.x1, c.y2), 192);
  EXPECT_EQ(m.Char(c.x2, c.y2), 217);
  // The bottom row is expected in 0x07 in every case, even where the sides are 0x17.
  for (int x = c.x1; x <= c.x2; ++x) EXPECT_EQ(m.Attr(x, c.y2), 0x07) << "bottom cell " << x;
  for (int x = c.x1 + 1; x < c.x2; ++x) EXPECT_EQ(m.Char(x, c.y2), 196);

  // The interior still shows the old screen, and the cursor is at (1, 1) of the text window.
  for (int y = c.y1 + 1; y < c.y2; ++y) {
    for (int x = c.x1 + 1; x < c.x2; ++x) {
      // A cell takes two bytes, character first and attribute second. For Help, cell (19, 9) gives
      // (8 * 80 + 18) * 2 = 1316, with its attribute at 1317.
      const int offset = ((y - 1) * 80 + x - 1) * 2;
      ASSERT_EQ(m.Char(x, y), before[offset]) << x << "," << y;
      ASSERT_EQ(m.Attr(x, y), before[offset + 1]) << x << "," << y;
    }
  }
  // CursorX and CursorY count from the screen corner, WhereX and WhereY from the text window, so
  // the same position reads differently in the two pairs.
  EXPECT_EQ(m.CursorX(), c.x1 + 1);
  EXPECT_EQ(m.CursorY(), c.y1 + 1);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
  // Outside the frame nothing changed.
  if (c.id == HelpWindow) {
    // These two cells touch the Help frame from outside: one left of its top left corner, one
    // right of its bottom right corner. The full-screen windows have no outside to check.
    EXPECT_EQ(m.Char(17, 8), before[((8 - 1) * 80 + 16) * 2]);
    EXPECT_EQ(m.Char(64, 22), before[((22 - 1) * 80 + 63) * 2]);
  }
}

// Titles are centred over the full frame width. " Help " has 6 characters in 46 columns, so 20
// cells go before it and it starts at 18 + 20 = 38. Between modes 3 and 7 the attributes differ,
// but the positions do not.
INSTANTIATE_TEST_SUITE_P(
    Windows, FrameTest,
    ::testing::Values(FrameCase{3, ManagerWindow, 1, 1, 80, 25, 34, " File Manager ", 0x17, 0x1F},
                      FrameCase{3, SpoolWindow, 1, 1, 80, 25, 33, " Spool Control ", 0x17, 0x1F},
                      FrameCase{3, HelpWindow, 18, 8, 63, 22, 38, " Help ", 0x17, 0x1F},
                      FrameCase{7, ManagerWindow, 1, 1, 80, 25, 34, " File Manager ", 0x07, 0x0F},
                      FrameCase{7, HelpWindow, 18, 8, 63, 22, 38, " Help ", 0x07, 0x0F}));

// The Wind fields are 0-based, hence the + 1. The frame covers columns 18 to 63 and rows 8 to 22,
// which leaves 19 to 62 and 9 to 21 inside it.
TEST_F(WindowStackTest, HelpWindowTextAreaIs44By13FromCell19_9) {
  PushWindow(HelpWindow);
  EXPECT_EQ(Console.WindMinX + 1, 19);
  EXPECT_EQ(Console.WindMinY + 1, 9);
  EXPECT_EQ(Console.WindMaxX - Console.WindMinX + 1, 44);
  EXPECT_EQ(Console.WindMaxY - Console.WindMinY + 1, 13);
}

TEST_F(WindowStackTest, NestedPushesComeBackInReverseOrderWithScreenAndCursor) {
  tq_test::FillScreenPattern(m_.machine());
  GotoXY(33, 12);
  const auto dos_screen = m_.Screen();

  PushWindow(ManagerWindow);
  ClrScr();
  Write("manager text");
  // The cursor is moved off its position after the text, so the later check shows that the pop
  // restores it and does not merely leave it at a default.
  GotoXY(10, 7);
  const auto manager_screen = m_.Screen();

  PushWindow(HelpWindow);
  ClrScr();
  Write("help text");
  EXPECT_EQ(Screen.WindowDepth, 2);

  PopWindow();
  EXPECT_EQ(m_.Screen(), manager_screen);
  EXPECT_EQ(WhereX(), 10);
  EXPECT_EQ(WhereY(), 7);
  EXPECT_EQ(Console.WindMinX, 1);  // the manager's interior is the text window again
  EXPECT_EQ(Console.WindMaxY, 23);

  PopWindow();
  EXPECT_EQ(m_.Screen(), dos_screen);
  EXPECT_EQ(m_.CursorX(), 33);
  EXPECT_EQ(m_.CursorY(), 12);
  EXPECT_EQ(Screen.WindowDepth, 0);
  EXPECT_EQ(Console.WindMinX, 0);
  EXPECT_EQ(Console.WindMaxX, 79);
  // With both windows popped, the whole heap must be free again; a saved screen that was not
  // released would show up here.
  EXPECT_EQ(m_.machine().heap.MemAvail(), m_.machine().heap.Size());
}

// Four calls may produce just two presentation changes: one when the depth leaves 0 and one when
// it returns there.
TEST_F(WindowStackTest, PushAndPopSwitchThePresentationAtDepthZeroOnly) {
  PushWindow(ManagerWindow);
  PushWindow(HelpWindow);
  PopWindow();
  PopWindow();
  using platform::Presentation;
  EXPECT_EQ(m_.host().presentations,
            (std::vector<Presentation>{Presentation::FullScreen, Presentation::Line}));
}

TEST_F(WindowStackTest, PopRedrawsTheFrameBelowAndRemovesAnIndicator) {
  PushWindow(ManagerWindow);
  PushWindow(HelpWindow);
  // Both cells lie on the manager's frame, outside the Help window, and are written after Help's
  // push saved the screen. The "X" lands on the "M" of the title, which starts at column 34.
  WriteDirect(77, 25, 1, 0x7000, "#");
  WriteDirect(40, 1, 1, 0x7000, "X");
  PopWindow();
  // The saved screen had the plain frame; the frame is drawn once more over it.
  EXPECT_EQ(m_.Char(77, 25), 196);
  EXPECT_EQ(m_.Attr(77, 25), 0x07);
  EXPECT_EQ(m_.Text(34, 1, 14), " File Manager ");
}

// Ordinary console output into the last cell of a full-screen window would wrap and scroll, so the
// frame has to reach (80, 25) without that side effect.
TEST_F(WindowStackTest, FullScreenFrameDoesNotScroll) {
  tq_test::FillScreenPattern(m_.machine());
  const auto before = m_.Screen();
  PushWindow(ManagerWindow);
  // Row 2 still holds the old row 2 inside the frame: nothing moved up.
  for (int x = 2; x <= 79; ++x) ASSERT_EQ(m_.Char(x, 2), before[(80 + x - 1) * 2]) << x;
  EXPECT_EQ(m_.Char(1, 1), 218);
  EXPECT_EQ(m_.Char(80, 25), 217);
}

TEST_F(WindowStackTest, WriteDirectRunsOnAcrossTheRowEndAndLeavesCursorAndAttribute) {
  GotoXY(5, 5);
  const uint8_t attr = Console.TextAttr;
  // Columns 78 to 80 take "ABC" and the rest continues at column 1 of row 4. The attribute sits in
  // the high byte, so 0x7000 shows as 0x70.
  WriteDirect(78, 3, 5, 0x7000, "ABCDE");
  EXPECT_EQ(m_.Text(78, 3, 3), "ABC");
  EXPECT_EQ(m_.Text(1, 4, 2), "DE");
  EXPECT_EQ(m_.Attr(1, 4), 0x70);
  EXPECT_EQ(m_.CursorX(), 5);
  EXPECT_EQ(m_.CursorY(), 5);
  EXPECT_EQ(Console.TextAttr, attr);
}

TEST_F(WindowStackTest, WriteDirectPastTheLastCellStopsAtTheEndOfScreenMemory) {
  // The write starts at byte (24 * 80 + 78) * 2 = 3996 of a 4000-byte screen, so there is room for
  // two cells.
  WriteDirect(79, 25, 4, 0x0700, "WXYZ");
  EXPECT_EQ(m_.Text(79, 25, 2), "WX");
}

TEST_F(WindowStackTest, SelectingIdZeroOrAtDepthZeroGivesTheWholeScreenWithoutFrame) {
  tq_test::FillScreenPattern(m_.machine());
  const auto before = m_.Screen();
  SelectWindow(ManagerWindow);  // depth 0
  EXPECT_EQ(m_.Screen(), before);
  EXPECT_EQ(Console.WindMaxX, 79);
  PushWindow(ManagerWindow);
  // Id 0 selects the whole screen even though a window is still on the stack; the limits become 0
  // to 79 and 0 to 24.
  SelectWindow(0);
  EXPECT_EQ(Console.WindMinX, 0);
  EXPECT_EQ(Console.WindMaxY, 24);
}

// Four levels is the limit. A refused push leaves depth and screen alone, yet it still has to be
// remembered, so that callers can pair each push with a pop without losing a real level.
TEST_F(WindowStackTest, AFifthPushIsRefusedAndItsPopKeepsTheStackIntact) {
  tq_test::FillScreenPattern(m_.machine());
  const auto dos_screen = m_.Screen();
  PushWindow(ManagerWindow);
  PushWindow(SpoolWindow);
  PushWindow(HelpWindow);
  PushWindow(PlainWindow);
  ClrScr();
  Write("fourth");
  const auto fourth = m_.Screen();
  PushWindow(HelpWindow);
  EXPECT_EQ(Screen.WindowDepth, 4);
  EXPECT_EQ(m_.Screen(), fourth);
  PopWindow();  // matches the refused push
  EXPECT_EQ(m_.Screen(), fourth);
  for (int i = 0; i < 4; ++i) PopWindow();
  EXPECT_EQ(m_.Screen(), dos_screen);
  PopWindow();  // nothing left to pop
  EXPECT_EQ(m_.Screen(), dos_screen);
  EXPECT_EQ(Screen.WindowDepth, 0);
}

// A screen needs 80 * 25 * 2 = 4000 bytes, so the first push leaves 96 in the pool and the second
// must keep its copy elsewhere.
TEST(WindowStackMemory, APushThePoolCannotServeStillSavesAndRestoresTheScreen) {
  MachineOptions options;
  options.heap_size = 4096;
  HeadlessMachine m(std::move(options));
  ResetKeys();
  InitConsole();
  InitScreen();
  tq_test::FillScreenPattern(m.machine());
  const auto dos_screen = m.Screen();
  PushWindow(ManagerWindow);  // 4000 of the 4096 bytes
  ClrScr();
  const auto manager_screen = m.Screen();
  PushWindow(HelpWindow);  // the pool has no 4000 bytes left
  ClrScr();
  Write("help");
  PopWindow();
  EXPECT_EQ(m.Screen(), manager_screen);
  PopWindow();
  EXPECT_EQ(m.Screen(), dos_screen);
  // The full pool size must be back: the first copy is returned, and the copy kept elsewhere must
  // not be credited to the pool.
  EXPECT_EQ(m.machine().heap.MemAvail(), 4096u);
}

TEST_F(WindowStackTest, ClearLineAtBlanksToTheWindowEdgeInTheCurrentAttribute) {
  PushWindow(ManagerWindow);
  ClrScr();
  GotoXY(1, 4);
  // Exactly 78 cells fill window row 4, which is screen row 5, and the cursor wraps to the next
  // row.
  Write(std::string(78, 'x'));
  // Window column 10 is screen column 11, so columns 2 to 10 keep nine x's and 11 to 79 become 69
  // blanks. The cursor ends at the given position.
  ClearLineAt(10, 4);
  EXPECT_EQ(m_.Text(2, 5, 9), "xxxxxxxxx");
  EXPECT_EQ(m_.Text(11, 5, 69), std::string(69, ' '));
  EXPECT_EQ(m_.Attr(79, 5), 0x17);
  EXPECT_EQ(m_.Char(80, 5), 179);  // the frame stays
  EXPECT_EQ(WhereX(), 10);
  EXPECT_EQ(WhereY(), 4);
}

TEST_F(WindowStackTest, ConsoleWritesWrapAndScrollInsideTheWindow) {
  PushWindow(HelpWindow);
  ClrScr();
  GotoXY(1, 13);
  // The wrap happens as soon as the 44th character is written, not at the next one, so the text
  // moves up to screen row 20 and row 21 is blank.
  Write(std::string(44, 'a'));  // fills the last row and scrolls
  EXPECT_EQ(m_.Text(19, 20, 44), std::string(44, 'a'));
  EXPECT_EQ(m_.Text(19, 21, 44), std::string(44, ' '));
  EXPECT_EQ(WhereY(), 13);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(m_.Char(18, 21), 179);  // the frame did not move
  EXPECT_EQ(m_.Char(18, 22), 192);
}

TEST_F(WindowStackTest, ConsoleControlCharacters) {
  GotoXY(10, 3);
  // Backspace only steps left without erasing; the "Z" then overwrites the "b".
  Write("ab\x08Z");
  EXPECT_EQ(m_.Text(10, 3, 2), "aZ");
  Write("\r");
  EXPECT_EQ(WhereX(), 1);
  // At column 1 a backspace stays put and does not go to the previous row.
  Write("\x08");
  EXPECT_EQ(WhereX(), 1);
  Write("\n");
  EXPECT_EQ(WhereY(), 4);
  EXPECT_EQ(WhereX(), 1);
  // The bell reaches the host and leaves the cell at the cursor blank.
  Write("\x07");
  EXPECT_EQ(m_.host().bells, 1);
  EXPECT_EQ(m_.Char(1, 4), ' ');
  // The second argument is a minimum width: 42 is padded on the left to five cells, while -123456
  // needs seven and is written in full despite the 3.
  WriteNumber(42, 5);
  EXPECT_EQ(m_.Text(1, 4, 5), "   42");
  WriteNumber(-123456, 3);
  EXPECT_EQ(m_.Text(6, 4, 7), "-123456");
}

}  // namespace
