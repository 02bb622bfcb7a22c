// The line editor, prompts and messages: keys in, field and value out.

#include "screen/line_editor.h"

#include <gtest/gtest.h>

#include "machine_fixture.h"
#include "platform/bios/keyboard.h"
#include "screen/console.h"
#include "screen/keys.h"
#include "screen/window_stack.h"

namespace {

using namespace screen;
namespace key = platform::key;
using tq_test::HeadlessMachine;

// A width of 0 gives an empty string, and text as long as the width gets no fill at all. "ABC" at
// width 6 takes three fill characters, while "ABCDEFG" at width 4 loses its last three letters.
TEST(FitField, PadsOrCuts) {
  struct Case {
    const char* text;
    char fill;
    int width;
    const char* expected;
  };
  const Case cases[] = {
      {"ABC", '_', 6, "ABC___"}, {"ABCDEFG", ' ', 4, "ABCD"}, {"", ' ', 3, "   "},
      {"ABC", '_', 0, ""},       {"ABC", '_', 3, "ABC"},      {"", '_', 1, "_"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FitField(c.text, c.fill, c.width), c.expected)
        << c.text << " / " << c.fill << " / " << c.width;
  }
}

// The cast to an unsigned byte comes first, so that a character above 7Fh is not sign-extended
// into the high byte of the key code.
uint16_t K(char c) {
  return key::ForChar(static_cast<uint8_t>(c));
}

// One edit from its starting value to its three outcomes. The expected value is what a caller ends
// up holding: an edit that gives an empty result leaves the starting value in place.
struct EditCase {
  const char* name;
  const char* value;
  int width;
  // The list must end the edit by itself. If the editor asks for one more key, the script runs out
  // and Run returns false.
  std::vector<uint16_t> keys;  // Enter (or Esc Esc) ends the edit
  const char* expected_value;
  const char* field_after_edit;  // what EditLine left in the field, fill included
  // Counted from 1 at the field's first cell. It can reach width + 1, where the cursor stands just
  // behind the last cell.
  int cursor_after_edit;         // field position when the edit ended
};

// Named in test output by its description instead of its raw bytes.
void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.name;
}

class EditTest : public ::testing::TestWithParam<EditCase> {};

// The machine is built first because its constructor installs it for the code under test; only
// then are the keys, console and screen set up. Field and cursor are captured inside the body,
// right after EditLine returns.
TEST_P(EditTest, KeysGiveTheFieldAndTheValue) {
  const EditCase& c = GetParam();
  HeadlessMachine m;
  ResetKeys();
  InitConsole();
  InitScreen();
  constexpr int kX = 13, kY = 3;
  std::string field_at_end;
  int pos_at_end = 0;
  std::string value = c.value;
  std::string result;
  // The whole list goes in as a single script step, unlike the insert test, which adds one step
  // for each key.
  m.Type(c.keys);
  ASSERT_TRUE(m.Run([&] {
    // EditLine takes a field already fitted to its width and leaves its answer in a separate
    // string, so the starting value stays available for the comparison below.
    EditLine(kX, kY, c.width, FitField(value, '_', c.width), result);
    field_at_end = m.Text(kX, kY, c.width);
    // Turns the screen column into a field position. With the field at column 13, a cursor at
    // column 16 is position 4, which is width + 1 for a field of three cells.
    pos_at_end = m.CursorX() - kX + 1;
  })) << c.name;
  // An empty result means that the old value stays. This is why pressing Enter at position 1
  // expects "*.*" and not an empty string.
  if (!result.empty()) value = result;
  EXPECT_EQ(value, c.expected_value) << c.name;
  EXPECT_EQ(field_at_end, c.field_after_edit) << c.name;
  EXPECT_EQ(pos_at_end, c.cursor_after_edit) << c.name;
}

const uint16_t kEnter = key::kEnter;
const uint16_t kEsc = key::kEsc;

// In these cases the result is what stands left of the cursor when Enter is pressed, fill
// included. In the case with three Rights, a and b move the cursor to 3 and the Rights to 6, so
// the result is the five cells "AB___". Many cases press End before Enter for this reason: it puts
// the cursor behind the last character that is not fill, so the whole text is returned. Without
// it, "ZBC__" with the cursor at 2 gives just "Z".
INSTANTIATE_TEST_SUITE_P(
    Keys, EditTest,
    ::testing::Values(
        EditCase{"Enter at once keeps the value", "*.*", 12, {kEnter}, "*.*", "*.*_________", 1},
        EditCase{
            "End then Enter keeps it", "*.*", 12, {key::kEnd, kEnter}, "*.*", "*.*_________", 4},
        EditCase{
            "overwrite a then Enter gives A", "*.*", 12, {K('a'), kEnter}, "A", "A.*_________", 2},
        EditCase{"fill left of the cursor is part of the result",
                 "",
                 6,
                 {K('a'), K('b'), key::kRight, key::kRight, key::kRight, kEnter},
                 "AB___",
                 "AB____",
                 6},
        EditCase{"Esc elsewhere clears, Esc again ends empty",
                 "*.*",
                 12,
                 {key::kEnd, kEsc, kEsc},
                 "*.*",
                 "____________",
                 1},
        EditCase{"Esc at position 1 leaves the field", "AB", 4, {kEsc}, "AB", "AB__", 1},
        EditCase{"Esc clears, then typing starts afresh",
                 "OLD",
                 5,
                 {key::kEnd, kEsc, K('n'), kEnter},
                 "N",
                 "N____",
                 2},
        EditCase{"printable keys ignored at Width + 1",
                 "ABC",
                 3,
                 {key::kEnd, K('x'), key::kDel, kEnter},
                 "ABC",
                 "ABC",
                 4},
        EditCase{"a key typed into the last cell is taken",
                 "AB",
                 3,
                 {key::kEnd, K('x'), kEnter},
                 "ABX",
                 "ABX",
                 4},
        EditCase{"Backspace at Width + 1 removes the last character",
                 "ABC",
                 3,
                 {key::kEnd, key::kBackspace, kEnter},
                 "AB",
                 "AB_",
                 3},
        EditCase{"Backspace at position 1 is ignored",
                 "ABC",
                 3,
                 {key::kBackspace, key::kEnd, kEnter},
                 "ABC",
                 "ABC",
                 4},
        EditCase{"Backspace in the middle closes the gap",
                 "ABCD",
                 6,
                 {key::kRight, key::kRight, key::kBackspace, key::kEnd, kEnter},
                 "ACD",
                 "ACD___",
                 4},
        EditCase{"Del removes under the cursor",
                 "ABCD",
                 6,
                 {key::kRight, key::kDel, key::kEnd, kEnter},
                 "ACD",
                 "ACD___",
                 4},
        EditCase{"Ctrl-End fills from the cursor",
                 "ABCDEF",
                 8,
                 {key::kRight, key::kRight, key::kCtrlEnd, key::kEnd, kEnter},
                 "AB",
                 "AB______",
                 3},
        EditCase{"Home goes to the start",
                 "ABC",
                 5,
                 {key::kEnd, key::kHome, K('z'), kEnter},
                 "Z",
                 "ZBC__",
                 2},
        EditCase{"Left stops at 1, Right at Width + 1",
                 "AB",
                 3,
                 {key::kLeft, key::kRight, key::kRight, key::kRight, key::kRight, kEnter},
                 "AB_",
                 "AB_",
                 4},
        EditCase{"End on an all-fill field goes to 1",
                 "",
                 4,
                 {key::kRight, key::kEnd, kEnter},
                 "",
                 "____",
                 1},
        EditCase{"a typed _ is taken for fill by End",
                 "",
                 5,
                 {K('a'), K('_'), key::kHome, key::kEnd, kEnter},
                 "A",
                 "A____",
                 2},
        EditCase{"lower case is upper-cased",
                 "",
                 6,
                 {K('d'), K('i'), K('r'), kEnter},
                 "DIR",
                 "DIR___",
                 4},
        EditCase{"Ctrl-Left to the start of the word before",
                 "AB CD EF",
                 10,
                 {key::kEnd, key::kCtrlLeft, K('x'), key::kEnd, kEnter},
                 "AB CD XF",
                 "AB CD XF__",
                 9},
        EditCase{"Ctrl-Left twice",
                 "AB CD EF",
                 10,
                 {key::kEnd, key::kCtrlLeft, key::kCtrlLeft, K('x'), key::kEnd, kEnter},
                 "AB XD EF",
                 "AB XD EF__",
                 9},
        EditCase{"Ctrl-Right to the next word",
                 "AB CD EF",
                 10,
                 {key::kCtrlRight, K('x'), key::kEnd, kEnter},
                 "AB XD EF",
                 "AB XD EF__",
                 9},
        EditCase{"Ctrl-Right past the end stops after the text",
                 "AB CD",
                 10,
                 {key::kCtrlRight, key::kCtrlRight, kEnter},
                 "AB CD",
                 "AB CD_____",
                 6},
        EditCase{"Ctrl-Right takes a trailing _ for fill",
                 "AB_",
                 6,
                 {key::kCtrlRight, kEnter},
                 "AB",
                 "AB____",
                 3},
        EditCase{"ignored keys: Tab, Up, F1, control characters, extended keys whose codes are "
                 "characters' (Alt-Q as 90h, F11 as 85h)",
                 "AB",
                 4,
                 {key::kTab, key::kUp, key::kF1, key::kPgDn, key::ForChar(1), 0x1000, 0x8500,
                  key::kEnd, kEnter},
                 "AB",
                 "AB__",
                 3},
        EditCase{"characters beyond ASCII are typed, in upper case as DOS gives it: e acute "
                 "to 90h, u umlaut to 9Ah; a circumflex has no capital and stays",
                 "",
                 5,
                 {0x0082, 0x0081, 0x0083, kEnter},
                 "\x90\x9A\x83",
                 "\x90\x9A\x83__",
                 4},
        EditCase{"a typed character whose code is an editing key's (C7h, Home's) is typed",
                 "ABC",
                 5,
                 {key::kEnd, 0x00C7, kEnter},
                 "ABC\xC7",
                 "ABC\xC7_",
                 5}));

// Ins turns on insert mode and Right moves to position 2. The x pushes B and C one cell right and
// D out of the four-cell field, giving "AXBC". End then goes to position 5, so that Enter returns
// all four characters.
TEST(EditInsert, InsertModeShiftsRightAndDropsTheLastCell) {
  HeadlessMachine m;
  ResetKeys();
  InitConsole();
  InitScreen();
  std::string value = "ABCD";
  // One key at a time: the insert flag is read only while no key is waiting.
  for (uint16_t k : {key::kIns, key::kRight, K('x'), key::kEnd, key::kEnter}) m.Type(k);
  ASSERT_TRUE(m.Run([&] { PromptLine(13, 3, 4, value); }));
  EXPECT_EQ(value, "AXBC");
  // The field has no fill left in it, so the blanking that PromptLine does afterwards changes
  // nothing here.
  EXPECT_EQ(m.Text(13, 3, 4), "AXBC");
}

TEST(PromptLine, ShowsTheValueWithFillWhileEditingAndBlanksAfter) {
  HeadlessMachine m;
  ResetKeys();
  InitConsole();
  InitScreen();
  std::string value = "*.*";
  // The check is queued ahead of Enter, so it sees the screen during the edit, before PromptLine
  // replaces the fill with blanks.
  m.Check([&] {
     EXPECT_EQ(m.Text(13, 3, 12), "*.*_________");
     EXPECT_EQ(m.CursorX(), 13);
     EXPECT_EQ(m.CursorY(), 3);
     // The high byte is the cursor's start line and the low byte its end line, here 6 and 7.
     EXPECT_EQ(m.CursorShape(), 0x0607);  // shown while it waits
   }).Type(key::kEnter);
  ASSERT_TRUE(m.Run([&] { PromptLine(13, 3, 12, value); }));
  // Enter came at position 1, so the edit itself gave an empty result and the value is the one
  // passed in.
  EXPECT_EQ(value, "*.*");
  EXPECT_EQ(m.Text(13, 3, 12), "*.*         ");
  // The field covers columns 13 to 24, and 13 + 12 = 25.
  EXPECT_EQ(m.CursorX(), 25);  // just after the field
  EXPECT_TRUE(screen::CursorVisible);
}

// The value has 16 characters and the field 8. Esc at position 1 ends the edit at once, and the
// value must keep all 16: writing the fitted field back would cut it to "ABCDEFGH".
TEST(PromptLine, AnEmptyResultLeavesTheValueAndALongValueIsShownCut) {
  HeadlessMachine m;
  ResetKeys();
  InitConsole();
  InitScreen();
  std::string value = "ABCDEFGHIJKLMNOP";
  m.Type({key::kEsc});
  ASSERT_TRUE(m.Run([&] { PromptLine(5, 2, 8, value); }));
  EXPECT_EQ(value, "ABCDEFGHIJKLMNOP");
  // Nine cells are read for a field of eight; the blank at the end shows that the long value did
  // not run past the field.
  EXPECT_EQ(m.Text(5, 2, 9), "ABCDEFGH ");
}

TEST(ShowMessage, ShowsInHighIntensityWaitsForAnyKeyAndClearsTheLine) {
  // Both character keys and extended keys are tried, as either kind must end the wait.
  const uint16_t any_keys[] = {key::ForChar('x'), key::kUp, key::kF1, key::kEnter};
  for (uint16_t any : any_keys) {
    HeadlessMachine m;
    ResetKeys();
    InitConsole();
    InitScreen();
    // With this window on the stack, positions given to ShowMessage are relative to it: (2, 4) in
    // the window is (3, 5) on the screen. The checks through the machine use screen positions,
    // WhereX and WhereY window positions.
    PushWindow(ManagerWindow);
    ClrScr();
    const std::string shown = "ERROR Submitting File to Spool -- Press Any Key";
    m.Check([&] {
       EXPECT_EQ(m.Text(3, 5, static_cast<int>(shown.size())), shown);
       // 1Fh is the normal attribute 17h with the intensity bit 08h added.
       EXPECT_EQ(m.Attr(3, 5), 0x1F);
       // The message has 47 characters and ends at column 49, so the attribute at column 79 can
       // come only from clearing the line.
       EXPECT_EQ(m.Attr(79, 5), 0x1F);  // cleared in high intensity first
     }).Type(any);
    ASSERT_TRUE(m.Run([&] { ShowMessage(2, 4, "ERROR Submitting File to Spool"); }));
    EXPECT_EQ(m.Text(3, 5, 77), std::string(77, ' '));
    EXPECT_EQ(m.Attr(3, 5), 0x17);
    EXPECT_EQ(m.Char(2, 5), ' ');
    // The cursor is back where the message began, so a caller can go on writing there.
    EXPECT_EQ(WhereX(), 2);
    EXPECT_EQ(WhereY(), 4);
    // The key that ended the wait must be used up, or the next prompt would take it as its first
    // key.
    EXPECT_TRUE(m.machine().key_buffer.empty());
    // The high intensity is for the message alone; later output must use the normal attribute
    // again.
    EXPECT_EQ(Console.TextAttr, 0x17);
  }
}

// Of the 90 characters 80 are shown, which fills row 1 exactly. The suffix is not part of the cut:
// its 17 characters follow in full on row 2.
TEST(ShowMessage, CutsTheMessageTo80Characters) {
  HeadlessMachine m;
  ResetKeys();
  InitConsole();
  InitScreen();
  const std::string msg(90, 'm');
  m.Check([&] {
     EXPECT_EQ(m.Text(1, 1, 80), std::string(80, 'm'));
     EXPECT_EQ(m.Text(1, 2, 17), " -- Press Any Key");
   }).Type(key::kEsc);
  ASSERT_TRUE(m.Run([&] { ShowMessage(1, 1, msg); }));
}

}  // namespace
