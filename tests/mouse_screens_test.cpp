// The mouse on the screens: clicks on the File Manager's names and command bar, the wheel, the
// help panels, the spool screen's bar and the viewer's wheel. Events at absolute screen cells,
// as the terminal host gives them; the framed windows' cell (x, y) is screen cell (x + 1, y + 1).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_spooler.h"
#include "machine_fixture.h"
#include "manager_screen.h"
#include "platform/bios/keyboard.h"
#include "viewer/view_text.h"
#include "viewer_machine.h"

namespace {

namespace key = platform::key;
using Button = platform::MouseEvent::Button;
using Action = platform::MouseEvent::Action;
using tq_test::FakeSpooler;
using tq_test::HeadlessMachine;
using tq_test::Line;
using tq_test::MachineOptions;
using tq_test::Touch;
using tq_test::Win;
using tq_test::WinAttr;

// Window columns where the grid's names begin, 15 apart. Entry 0 is a filler so that columns can
// be counted from 1.
constexpr int kColumnX[] = {0, 4, 19, 34, 49, 64};

platform::MouseEvent At(int col, int row, Button button = Button::Left,
                        Action action = Action::Press, int clicks = 1) {
  platform::MouseEvent event;
  event.col = static_cast<uint8_t>(col);
  event.row = static_cast<uint8_t>(row);
  event.button = button;
  event.action = action;
  event.clicks = static_cast<uint8_t>(clicks);
  return event;
}
// The screen cell of the first character of the grid's cell in column `col` (1 to 5) of window
// row `row` (5 to 20), `offset` cells into it.
platform::MouseEvent OnName(int col, int row, Button button = Button::Left, int offset = 0,
                            Action action = Action::Press, int clicks = 1) {
  // Adding 1 to each turns window cells into screen cells: OnName(3, 5) is screen cell (35, 6).
  // Offsets 0 to 11 are on the name's cell, 12 is the first blank after it.
  return At(kColumnX[col] + 1 + offset, row + 1, button, action, clicks);
}
// Window column `x` of the command bar, on window row 22.
platform::MouseEvent OnBar(int x, Button button = Button::Left) {
  return At(x + 1, 23, button);
}

// The name under the hardware cursor, in the File Manager's grid.
std::string UnderCursor(const HeadlessMachine& m) {
  // This relies on the cursor standing on the first character of a name. A name that fills all 12
  // cells has no blank, and substr then keeps the whole text.
  std::string text = m.Text(m.CursorX(), m.CursorY(), 12);
  return text.substr(0, text.find(' '));
}
// The names of the grid in 70h but the one under the cursor: the marked ones.
std::vector<std::string> Highlighted(const HeadlessMachine& m) {
  std::vector<std::string> names;
  for (int row = 5; row <= 20; ++row) {
    for (int col = 1; col <= 5; ++col) {
      std::string text = Win(m, kColumnX[col], row, 12);
      text = text.substr(0, text.find(' '));
      // The grid is filled row by row without gaps, so the first empty cell is the end of the
      // listing.
      if (text.empty()) return names;
      // The name under the cursor is shown in 70h whether marked or not, so its colour tells
      // nothing. A test must move the cursor off a name before it looks for its mark here.
      const bool cursor = m.CursorY() == row + 1 && m.CursorX() == kColumnX[col] + 1;
      if (!cursor && WinAttr(m, kColumnX[col], row) == 0x70) names.push_back(text);
    }
  }
  return names;
}

// Twelve files, A.TXT to L.TXT: A to E on row 5, F to J on row 6, K and L on row 7.
void TwelveFiles(const HeadlessMachine& m) {
  // Touch writes a single "x" by default, so each of these files is one page long in the viewer.
  for (char c = 'a'; c <= 'l'; ++c) Touch(m.drive_c() / (std::string(1, c) + ".txt"));
}

// One list of events given to a File Manager that has just opened with the cursor on A.TXT, and
// what is expected after them.
struct GridCase {
  const char* name;
  std::vector<platform::MouseEvent> events;
  const char* cursor_after;
  std::vector<std::string> marked;  // highlighted once the cursor has gone on to L.TXT
};

// GoogleTest finds this by the argument's type, so it must stay in the namespace of GridCase; a
// failing case is then reported by its name.
void PrintTo(const GridCase& c, std::ostream* os) {
  *os << c.name;
}

class GridMouseTest : public ::testing::TestWithParam<GridCase> {};

TEST_P(GridMouseTest, TheCursorAndTheMarksAfterTheEvents) {
  const GridCase& c = GetParam();
  HeadlessMachine m;
  TwelveFiles(m);
  // The events are one step, so the check runs at the next wait after the program has read them
  // all. The lambdas hold references to c and m, which is fine because RunProgram runs them before
  // this function returns.
  m.Type(key::kF2).Mouse(c.events).Check([&] {
    EXPECT_EQ(UnderCursor(m), c.cursor_after);
    // UnderCursor reads screen cells but WinAttr takes window cells, hence the 1 taken off each
    // coordinate.
    EXPECT_EQ(WinAttr(m, m.CursorX() - 1, m.CursorY() - 1), 0x70);
  });
  // L.TXT is the twelfth file, in column 2 of row 7. Moving there uncovers the mark, if there is
  // one, on the name the cursor was on.
  m.Mouse({OnName(2, 7)}).Check([&] {
    EXPECT_EQ(UnderCursor(m), "L.TXT");
    EXPECT_EQ(Highlighted(m), c.marked);
  });
  // The first Esc leaves the File Manager, the second ends the program at the banner.
  m.Type({key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Events, GridMouseTest,
    ::testing::Values(
        GridCase{"a left press on a name puts the cursor there", {OnName(3, 5)}, "C.TXT", {}},
        GridCase{"a press and its release",
                 {OnName(2, 6), OnName(2, 6, Button::Left, 0, Action::Release)},
                 "G.TXT",
                 {}},
        GridCase{"the last of a cell's twelve columns is on its name",
                 {OnName(2, 5, Button::Left, 11)},
                 "B.TXT",
                 {}},
        GridCase{"the blanks between two cells are on none",
                 {OnName(2, 5, Button::Left, 12)},
                 "A.TXT",
                 {}},
        GridCase{"a cell past the last file is on none", {OnName(3, 7)}, "A.TXT", {}},
        GridCase{"a row below the grid is on none", {OnName(1, 21)}, "A.TXT", {}},
        GridCase{"a right press puts the cursor there and marks the name",
                 {OnName(2, 6, Button::Right)},
                 "G.TXT",
                 {"G.TXT"}},
        GridCase{"a second right press unmarks it",
                 {OnName(2, 6, Button::Right), OnName(2, 6, Button::Right)},
                 "G.TXT",
                 {}},
        GridCase{"right presses on two names mark both",
                 {OnName(5, 5, Button::Right), OnName(1, 6, Button::Right)},
                 "F.TXT",
                 {"E.TXT", "F.TXT"}},
        GridCase{"the middle button and a lone release do nothing",
                 {OnName(3, 5, Button::Middle), OnName(4, 5, Button::Left, 0, Action::Release)},
                 "A.TXT",
                 {}},
        GridCase{"the wheel moves the cursor a row down",
                 {At(40, 12, Button::WheelDown), At(40, 12, Button::WheelDown)},
                 "K.TXT",
                 {}},
        GridCase{"and back up",
                 {At(40, 12, Button::WheelDown), At(40, 12, Button::WheelUp)},
                 "A.TXT",
                 {}},
        GridCase{"the wheel does not go below the last row",
                 {OnName(4, 6), At(1, 1, Button::WheelDown)},
                 "I.TXT",
                 {}},
        GridCase{"two presses on two names within the time are no double click",
                 {OnName(2, 5), OnName(2, 5, Button::Left, 0, Action::Release),
                  OnName(3, 5, Button::Left, 0, Action::Press, 2)},
                 "C.TXT",
                 {}}));

TEST(ManagerMouse, ADoubleClickOnANameViewsItAndTheScreenComesBackAfterward) {
  HeadlessMachine m;
  TwelveFiles(m);
  // Replaces the "x" that TwelveFiles wrote with a text the viewer can be recognised by.
  Touch(m.drive_c() / "c.txt", "the text of c\r\n");
  std::vector<uint8_t> before;
  // The single click comes first so that the saved screen already has the cursor on C.TXT. Without
  // it the screens before and after the viewer would differ by the cursor's move.
  m.Type(key::kF2)
      .Mouse({OnName(3, 5)})
      .Check([&] { before = m.Screen(); })
      .DoubleClick(kColumnX[3] + 1, 6)
      .Check([&] {
        EXPECT_EQ(m.Text(1, 1, 13), "the text of c");
        // The two blanks at the end are part of the test: they rule out a longer page count such
        // as "1 of 10".
        EXPECT_EQ(m.Text(1, 25, 21), "C.TXT  Page: 1 of 1  ");
      })
      .Type(key::kEsc)
      .Check([&] { EXPECT_EQ(m.Screen(), before); })
      .Type({key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
}

// A click count of 2 in the event is not enough to open the viewer: the press before it must have
// been on the name too.
TEST(ManagerMouse, ADoubleClickWhoseFirstPressWasOffTheNamesDoesNotView) {
  HeadlessMachine m;
  TwelveFiles(m);
  // The first press on the bar's blanks, the second on the name under the cursor.
  m.Type(key::kF2)
      .Mouse({OnBar(2), OnBar(2, Button::Left), OnName(1, 5, Button::Left, 0, Action::Press, 2)})
      .Check([&] {
        EXPECT_EQ(m.Text(34, 1, 14), " File Manager ");
        EXPECT_EQ(UnderCursor(m), "A.TXT");
      })
      .Type({key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
}

// A click on a word of the command bar runs its command, as its letter does.
struct BarCase {
  const char* name;
  int column;  // window column on row 22
  // Whether the machine is given a spooler; Print depends on it.
  bool spooler;
  std::function<void(const HeadlessMachine&)> check;
  // Empty where the click is expected to do nothing, as the File Manager is then still in front.
  std::vector<uint16_t> keys_out;  // back to the File Manager
};

void PrintTo(const BarCase& c, std::ostream* os) {
  *os << c.name;
}

class BarMouseTest : public ::testing::TestWithParam<BarCase> {};

TEST_P(BarMouseTest, AClickOnAWordRunsItsCommand) {
  const BarCase& c = GetParam();
  // Declared before the machine, and so destroyed after it, because the spooler inside the machine
  // is given its address.
  FakeSpooler::Log log;
  MachineOptions options;
  if (c.spooler) options.spooler = std::make_unique<FakeSpooler>(&log);
  HeadlessMachine m(std::move(options));
  TwelveFiles(m);
  // The cursor is first put on B.TXT, so a command that took the first file instead of the current
  // one would be noticed.
  m.Type(key::kF2).Mouse({OnName(2, 5), OnBar(c.column)}).Check([&] { c.check(m); });
  m.Type(c.keys_out);
  // The title is checked before the last two Escs, so keys_out must have closed what the command
  // opened and no more.
  m.Check([&] { EXPECT_EQ(m.Text(34, 1, 14), " File Manager "); }).Type({key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
}

// The check for clicks that must do nothing: the press on B.TXT has moved the cursor, but no
// screen was opened and no other name is marked.
const auto kInManager = [](const HeadlessMachine& m) {
  EXPECT_EQ(m.Text(34, 1, 14), " File Manager ");
  EXPECT_EQ(UnderCursor(m), "B.TXT");
  EXPECT_EQ(Highlighted(m), std::vector<std::string>{});
};

// The columns test the edges of the words. "mArk" takes window columns 6 to 9, so 9 is its last
// letter and 10 the first blank after it. "Dir" takes 66 to 68. Underscores in a field show that
// it is open for typing: the file spec reads "*.*" followed by nine of them, and the empty
// directory field is 64 of them.
INSTANTIATE_TEST_SUITE_P(
    Words, BarMouseTest,
    ::testing::Values(
        BarCase{"Spec, on its first letter, opens the spec field",
                59,
                false,
                [](const HeadlessMachine& m) { EXPECT_EQ(Win(m, 13, 3, 12), "*.*_________"); },
                {key::kEsc}},
        BarCase{
            "Dir, on its last letter, asks for the directory",
            68,
            false,
            [](const HeadlessMachine& m) { EXPECT_EQ(Win(m, 13, 2, 64), std::string(64, '_')); },
            {key::kEsc}},
        BarCase{"mArk, off its highlighted letter, marks the current file",
                9,
                false,
                [](const HeadlessMachine& m) {
                  EXPECT_EQ(UnderCursor(m), "B.TXT");
                  EXPECT_EQ(WinAttr(m, 19, 5), 0x70);
                },
                {key::kLeft}},
        BarCase{
            "View views the current file",
            44,
            false,
            [](const HeadlessMachine& m) { EXPECT_EQ(m.Text(1, 25, 19), "B.TXT  Page: 1 of 1"); },
            {key::kEsc}},
        BarCase{"Print opens the spool screen where there is a spooler",
                51,
                true,
                [](const HeadlessMachine& m) { EXPECT_EQ(m.Text(33, 1, 15), " Spool Control "); },
                {key::kEsc}},
        BarCase{"Print does nothing without one", 51, false, kInManager, {}},
        BarCase{"the blanks between two words do nothing", 10, false, kInManager, {}},
        BarCase{"a column past the last word does nothing", 76, false, kInManager, {}}));

// The new drive has no files. The presses on the grid and on View find nothing to act on, and
// Spec, last in the same step, still opens its field. The three Escs close the field, the File
// Manager and the banner.
TEST(ManagerMouse, OnAnEmptyListingTheBarWorksAndTheGridDoesNothing) {
  HeadlessMachine m;
  m.Type(key::kF2)
      .Mouse({OnName(1, 5), OnName(1, 5, Button::Right), OnBar(44), OnBar(59)})
      .Check([&] {
        EXPECT_EQ(Win(m, 4, 5, 17), "No Matching Files");
        EXPECT_EQ(Win(m, 13, 3, 12), "*.*_________");
      })
      .Type({key::kEsc, key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
}

TEST(ManagerMouse, ARightButtonOnTheBarDoesNothing) {
  HeadlessMachine m;
  TwelveFiles(m);
  m.Type(key::kF2)
      .Mouse({OnBar(59, Button::Right), OnBar(7, Button::Right)})
      .Check([&] {
        // Blanks after "*.*" instead of underscores mean the field was not opened, though column
        // 59 is the first letter of Spec.
        EXPECT_EQ(Win(m, 13, 3, 12), "*.*         ");
        EXPECT_EQ(Highlighted(m), std::vector<std::string>{});
      })
      .Type({key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
}

// Both help panels close on a click of any button anywhere; the wheel and releases leave them.
TEST(HelpMouse, AClickClosesEitherPanelAndTheScreenUnderItComesBack) {
  // Six runs, each on a machine of its own: two panels by three buttons.
  for (const bool spool : {false, true}) {
    for (const Button button : {Button::Left, Button::Right, Button::Middle}) {
      SCOPED_TRACE(std::string(spool ? "spool help, " : "manager help, ") +
                   std::to_string(static_cast<int>(button)));
      FakeSpooler::Log log;
      MachineOptions options;
      // Given for the manager's panel too, although only the spool screen needs it to open.
      options.spooler = std::make_unique<FakeSpooler>(&log);
      HeadlessMachine m(std::move(options));
      TwelveFiles(m);
      std::vector<uint8_t> before;
      m.Type(key::kF2);
      if (spool) m.Type('p');
      // The screen is saved before F1. The check after the wheel and the release finds the panel
      // still open, and the click that closes it is at (1, 1), away from the panel's title, to
      // show that the place does not matter.
      m.Check([&] { before = m.Screen(); })
          .Type(key::kF1)
          .Mouse({At(40, 15, Button::WheelDown), At(40, 15, Button::WheelUp),
                  At(40, 15, Button::Left, Action::Release)})
          .Check([&] { EXPECT_EQ(m.Text(38, 8, 6), " Help "); })
          .Mouse({At(1, 1, button)})
          .Check([&] { EXPECT_EQ(m.Screen(), before); })
          .Type({key::kEsc, key::kEsc});
      // The spool screen lies over the File Manager and needs one Esc more.
      if (spool) m.Type(key::kEsc);
      EXPECT_EQ(m.RunProgram(), 0);
    }
  }
}

// A machine whose spooler already has two files in its queue. The log is declared before the
// machine so that it outlives the spooler using it.
struct SpoolWithQueue {
  FakeSpooler::Log log;
  FakeSpooler* fake = nullptr;
  std::unique_ptr<HeadlessMachine> m;
  SpoolWithQueue() {
    MachineOptions options;
    auto spooler = std::make_unique<FakeSpooler>(&log);
    // Taken before the spooler is moved into the options; it is good only while the machine lives,
    // since the machine then owns the spooler.
    fake = spooler.get();
    for (const char* t : {"C:\\A.TXT", "C:\\B.TXT"}) spooler->Add(t);
    options.spooler = std::move(spooler);
    m = std::make_unique<HeadlessMachine>(std::move(options));
  }
};

TEST(SpoolMouse, AClickOnAWordOfTheBarRunsItsCommandAndNothingElseDoes) {
  SpoolWithQueue s;
  HeadlessMachine& m = *s.m;
  // Set by the first check, once the spool screen is up, and compared in the second.
  int reads = 0;
  // "Print" from column 24, "Cancel File" from 32, "Cancel All" from 46 of row 22.
  m.Type({key::kF2, 'p'})
      .Check([&] { reads = s.log.queue_reads; })
      .Mouse({At(30, 23), At(45, 23), At(58, 23), At(47, 23, Button::Right),
              At(48, 23, Button::Left, Action::Release), At(40, 10, Button::WheelDown), At(3, 5)})
      .Check([&] {
        // The first batch has only events that must be ignored. Screen columns 30, 45 and 58 are
        // window columns 29, 44 and 57, in the blanks after each of the three words. Columns 47
        // and 48 are on "Cancel All", but with the right button and with a release. An unchanged
        // count of queue reads shows that no command ran.
        EXPECT_EQ(s.log.queue_reads, reads) << "nothing was redrawn";
        EXPECT_EQ(Line(m, 4), "C:\\A.TXT");
      })
      .Mouse({At(56, 23)})
      .Check([&] {
        // Screen column 56 is window column 55, the last letter of "Cancel All" (46 to 55). Both
        // files are gone, not just the first.
        EXPECT_TRUE(s.fake->queue.empty());
        EXPECT_EQ(Line(m, 4), "END OF QUEUE");
      })
      .Mouse({At(25, 23)})
      .Check([&] { EXPECT_EQ(Line(m, 2), "File Spec: " + std::string(64, '_')); })
      .Type(key::kEsc)
      .Mouse({At(43, 23)})
      .Check([&] { EXPECT_EQ(Line(m, 2), "File Spec: " + std::string(64, '_')); })
      .Type({key::kEsc, key::kEsc, key::kEsc, key::kEsc});
  // The last four Escs close the spec field opened by "Cancel File", the spool screen, the File
  // Manager and the banner.
  EXPECT_EQ(m.RunProgram(), 0);
}

}  // namespace

namespace {

using tq_test::NumberedLine;
using tq_test::NumberedLines;
using tq_test::Padded;
using tq_test::ViewerMachine;

// A turn of the viewer: notches of the wheel (down when positive), or a key.
struct Turn {
  // One of the two fields is set and the other left at 0; Script tests each for 0.
  int notches = 0;
  uint16_t key = 0;
};
Turn Notches(int n) {
  return {n, 0};
}
Turn Press(uint16_t k) {
  return {0, k};
}

void Script(ViewerMachine& v, const std::vector<Turn>& turns) {
  for (const Turn& t : turns) {
    // Each notch is a step of its own, so the viewer handles one before it gets the next. A
    // negative count turns the wheel up as many times.
    for (int i = 0; i < (t.notches < 0 ? -t.notches : t.notches); ++i) {
      v.m().Wheel(t.notches > 0, 40, 12);
    }
    if (t.key != 0) v.m().Type(t.key).Locks(0);
  }
}

struct WheelCase {
  const char* name;
  std::vector<Turn> turns;
  // Lines are counted from 1, as NumberedLine takes them.
  int top;     // the line on row 1
  int bottom;  // the line on row 24, 0 for a blank row
  int page;    // on the status line
};

void PrintTo(const WheelCase& c, std::ostream* os) {
  *os << c.name;
}

class ViewerWheelTest : public ::testing::TestWithParam<WheelCase> {};

// Three pages of 24 lines and half a fourth.
TEST_P(ViewerWheelTest, TheLinesShownAfterTheTurns) {
  const WheelCase& c = GetParam();
  ViewerMachine v;
  v.File("w.txt", NumberedLines(84));
  Script(v, c.turns);
  v.m().Check([&] {
    EXPECT_EQ(v.Row(1), Padded(NumberedLine(c.top)));
    EXPECT_EQ(v.Row(24), c.bottom == 0 ? std::string(80, ' ') : Padded(NumberedLine(c.bottom)));
    EXPECT_EQ(v.Status(), "W.TXT  Page: " + std::to_string(c.page) + " of 4");
  });
  // The whole script, with the Esc that ends the viewer, must be queued before View starts it.
  v.m().Type(key::kEsc);
  ASSERT_TRUE(v.View("W.TXT"));
}

INSTANTIATE_TEST_SUITE_P(
    Turns, ViewerWheelTest,
    ::testing::Values(
        WheelCase{"a notch down scrolls three lines", {Notches(1)}, 4, 27, 1},
        WheelCase{"eight notches reach the next page's first line", {Notches(8)}, 25, 48, 2},
        WheelCase{
            "a notch up comes back over the page's edge", {Notches(8), Notches(-1)}, 22, 45, 1},
        WheelCase{"up at the first line does nothing", {Notches(-2)}, 1, 24, 1},
        WheelCase{"down stops at the last page's first line", {Notches(40)}, 73, 0, 4},
        WheelCase{"after the wheel PgDn goes on to the next page's first line",
                  {Notches(1), Press(key::kPgDn)},
                  25,
                  48,
                  2},
        WheelCase{"after the wheel Up first shows the page from its first line",
                  {Notches(9), Press(key::kUp)},
                  25,
                  48,
                  2},
        WheelCase{"PgDn near the end stops at the last page's first line",
                  {Notches(2), Press(key::kPgDn), Press(key::kPgDn), Press(key::kPgDn)},
                  73,
                  0,
                  4},
        WheelCase{"Home and End drop them", {Notches(1), Press(key::kEnd)}, 73, 0, 4},
        WheelCase{"and Home", {Notches(10), Press(key::kHome)}, 1, 24, 1}));

TEST(ViewerWheel, ClicksDoNothingAndTheShiftToColumnTenStays) {
  ViewerMachine v;
  v.File("w.txt", NumberedLines(84, 20));
  std::vector<uint8_t> shifted;
  // The screen after the shift to the right, which the clicks must leave exactly as it is.
  v.m().Type(key::kRight).Locks(0).Check([&] { shifted = v.m().Screen(); });
  v.m()
      .Mouse({At(5, 5), At(5, 5, Button::Left, Action::Release), At(9, 9, Button::Right)})
      .Check([&] { EXPECT_EQ(v.m().Screen(), shifted); })
      .Wheel(true, 1, 1)
      .Check([&] { EXPECT_EQ(v.Row(1), Padded(NumberedLine(4, 20).substr(9))); })
      .Type(key::kEsc);
  ASSERT_TRUE(v.View("W.TXT"));
}

// The pool that holds exactly `capacity` pages before the viewer turns to a window of them (as
// the reading tests work it out).
uint32_t PoolForCapacity(int capacity) {
  // Each page more adds 2200 bytes and the rest is fixed: for 10 pages the sum is 43236.
  return 4000 + 4000 + 4096 + 10240 + 2200 * (capacity - 1) + 1100;
}

TEST(ViewerWheel, InAWindowOfPagesTheWheelReadsThePagesItNeedsAcrossTheWindowsEdges) {
  MachineOptions options;
  options.heap_size = PoolForCapacity(10);
  ViewerMachine v(std::move(options));
  // 50 pages, far more than the 10 that the pool holds, so the viewer has to work with a window of
  // them.
  v.File("w.txt", NumberedLines(24 * 50));
  // Makes sure the pool is small enough for this test to mean anything. A failed ASSERT here
  // leaves only the lambda; the script goes on.
  v.m().Check([&] { ASSERT_TRUE(viewer::Viewer.Windowed); });
  // Page 10 is the window's last: a notch down needs page 11 below it.
  for (int i = 0; i < 9; ++i) v.m().Type(key::kPgDn).Locks(0);
  v.m().Wheel(true, 1, 1).Check([&] {
    EXPECT_EQ(v.Row(1), Padded(NumberedLine(220)));
    EXPECT_EQ(v.Row(24), Padded(NumberedLine(243)));
    EXPECT_EQ(v.Status(), "W.TXT  Page: 10 of 50");
  });
  // Back to the top of page 6, the first of the window read around page 11, then over its edge.
  v.m().Wheel(false, 1, 1);
  for (int i = 0; i < 4; ++i) v.m().Type(key::kUp).Locks(0);
  v.m()
      .Check([&] {
        // Confirms that page 6 is the first one held; otherwise the next notch would not cross the
        // window's edge.
        EXPECT_EQ(viewer::Viewer.FirstBuffered, 6);
        EXPECT_EQ(v.Row(1), Padded(NumberedLine(121)));
      })
      .Wheel(false, 1, 1)
      .Check([&] {
        EXPECT_EQ(v.Row(1), Padded(NumberedLine(118)));
        EXPECT_EQ(v.Row(24), Padded(NumberedLine(141)));
        EXPECT_EQ(v.Status(), "W.TXT  Page: 5 of 50");
      })
      .Type(key::kEsc);
  ASSERT_TRUE(v.View("W.TXT"));
}

}  // namespace
