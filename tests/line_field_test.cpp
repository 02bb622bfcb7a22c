// The line editor's field as a state: keys in, the field's text, its cursor, whether the edit
// ended and which cells are to be written again out. No screen, no keyboard.

#include "screen/line_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine_fixture.h"

namespace {

using namespace screen;

// A key as GetKey gives it to the field: its KeyCode, and whether it is an ordinary key's
// character.
struct Key {
  KeyCode code;
  // Needed because codes overlap: 199 is both the Home key and the character C7h, and the field
  // must move for one and type the other.
  bool character;
};
// Used with codes below 128 only, so it does not matter whether char is signed.
Key Ch(char c) {
  return {static_cast<KeyCode>(c), true};
}
Key Ext(KeyCode code) {
  return {code, false};
}
// Enter, Esc and Backspace count as characters (13, 27 and 8), unlike the cursor keys; the field
// picks them out by code.
const Key kEnter{kc::Enter, true};
const Key kEsc{kc::Esc, true};
const Key kBackspace{kc::Backspace, true};

// One run of keys on a fresh field, with the state expected after the last of them.
struct FieldCase {
  const char* name;
  const char* text;
  int width;
  // Holds for the whole run; the field itself keeps no insert mode but is told with each key.
  bool insert;
  std::vector<Key> keys;
  // Cells without text hold '_', so the length equals the width: "ABC" in 5 cells is "ABC__". The
  // exception is Esc at position 1, which leaves an empty string.
  const char* field_after;  // the field's text after the keys
  // Counted from 1. The highest value is width + 1, just past the last cell, where typed
  // characters are dropped.
  int pos_after;
  bool done;
  // What lies left of the cursor, not the whole text: "AXCD__" with the cursor at 3 gives "AX".
  const char* result;
  // Cells from `from` up to but not including `to`, counted from 1. {2, 3} is cell 2 alone, {1, 9}
  // a whole field of 8, and {0, 0} means nothing is to be written.
  FieldChange last_change;  // what the last key gave to write again
};

// gtest finds this by argument-dependent lookup, so it must stay in the same namespace as
// FieldCase. Without it a failing case would be shown as raw bytes instead of its name.
void PrintTo(const FieldCase& c, std::ostream* os) {
  *os << c.name;
}

class FieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldTest, KeysGiveTextCursorAndCellsToWrite) {
  const FieldCase& c = GetParam();
  // The field upper-cases characters by the machine's DOS case map.
  tq_test::HeadlessMachine m;
  // The field starts filled up with '_' and with the cursor at 1, whatever the length of the text.
  LineField field = StartField(c.text, c.width);
  FieldChange change;
  // Each key overwrites `change`, so the ranges given by earlier keys go unchecked; a case that is
  // about a range has to put its key last.
  for (const Key& k : c.keys) change = EditKey(field, k.code, k.character, c.insert);
  EXPECT_EQ(field.text, c.field_after);
  EXPECT_EQ(field.pos, c.pos_after);
  EXPECT_EQ(field.done, c.done);
  // Asked in unfinished edits too: the result depends on the cursor alone and does not wait for
  // `done`.
  EXPECT_EQ(FieldResult(field), c.result);
  EXPECT_EQ(change.from, c.last_change.from);
  EXPECT_EQ(change.to, c.last_change.to);
}

// Inserting X at 2 into "ABCD__" shifts cells 2 to 6, hence {2, 7}, and the last fill cell drops
// out. In a full field text drops out: X and Y typed into "ABCD" push out D, then C. Backspace at
// 3 removes cell 2 and closes the gap from the right, so it rewrites from 2 to the end. Ctrl-End
// at 3 changes cells 3 to 8 but reports {1, 9}. Esc past position 1 clears the field and goes on;
// at position 1 it ends the edit. Ctrl-Right over "AB  CD" passes cells 1 to 3 and stops on the
// second blank.
INSTANTIATE_TEST_SUITE_P(
    Keys, FieldTest,
    ::testing::Values(FieldCase{"overwrite writes one cell",
                                "ABCD",
                                6,
                                false,
                                {Ext(kc::Right), Ch('X')},
                                "AXCD__",
                                3,
                                false,
                                "AX",
                                {2, 3}},
                      FieldCase{"insert shifts right and writes to the end",
                                "ABCD",
                                6,
                                true,
                                {Ext(kc::Right), Ch('X')},
                                "AXBCD_",
                                3,
                                false,
                                "AX",
                                {2, 7}},
                      FieldCase{"insert into a full field drops the last cell",
                                "ABCD",
                                4,
                                true,
                                {Ch('X'), Ch('Y')},
                                "XYAB",
                                3,
                                false,
                                "XY",
                                {2, 5}},
                      FieldCase{"insert at Width + 1 is ignored",
                                "ABC",
                                3,
                                true,
                                {Ext(kc::End), Ch('X')},
                                "ABC",
                                4,
                                false,
                                "ABC",
                                {0, 0}},
                      FieldCase{"insert into the last cell replaces nothing beyond it",
                                "AB",
                                3,
                                true,
                                {Ext(kc::Right), Ext(kc::Right), Ch('X')},
                                "ABX",
                                4,
                                false,
                                "ABX",
                                {3, 4}},
                      FieldCase{"a move writes nothing",
                                "ABC",
                                5,
                                false,
                                {Ext(kc::Right), Ext(kc::CtrlRight)},
                                "ABC__",
                                4,
                                false,
                                "ABC",
                                {0, 0}},
                      FieldCase{"Backspace writes from the cell it moved to",
                                "ABCD",
                                6,
                                false,
                                {Ext(kc::Right), Ext(kc::Right), kBackspace},
                                "ACD___",
                                2,
                                false,
                                "A",
                                {2, 7}},
                      FieldCase{"Del writes from the cursor",
                                "ABCD",
                                6,
                                false,
                                {Ext(kc::Right), Ext(kc::Del)},
                                "ACD___",
                                2,
                                false,
                                "A",
                                {2, 7}},
                      FieldCase{"Ctrl-End writes the whole field",
                                "ABCDEF",
                                8,
                                false,
                                {Ext(kc::Right), Ext(kc::Right), Ext(kc::CtrlEnd)},
                                "AB______",
                                3,
                                false,
                                "AB",
                                {1, 9}},
                      FieldCase{"Esc past position 1 clears and writes the whole field",
                                "ABC",
                                4,
                                false,
                                {Ext(kc::End), kEsc},
                                "____",
                                1,
                                false,
                                "",
                                {1, 5}},
                      FieldCase{"Esc at position 1 ends empty and writes nothing",
                                "ABC",
                                4,
                                false,
                                {kEsc},
                                "",
                                1,
                                true,
                                "",
                                {0, 0}},
                      FieldCase{"Enter ends with what lies left of the cursor",
                                "ABC",
                                5,
                                false,
                                {Ext(kc::Right), Ext(kc::Right), kEnter},
                                "ABC__",
                                3,
                                true,
                                "AB",
                                {0, 0}},
                      FieldCase{"keys after the end change nothing",
                                "ABC",
                                5,
                                false,
                                {kEnter, Ch('X'), Ext(kc::End)},
                                "ABC__",
                                1,
                                true,
                                "",
                                {0, 0}},
                      FieldCase{"an extended key whose code is a character's is no character",
                                "AB",
                                4,
                                false,
                                {Ext(0x90), Ext(0x85), Ext(kc::F1)},
                                "AB__",
                                1,
                                false,
                                "",
                                {0, 0}},
                      FieldCase{
                          "an Alt-keypad character with Home's code is typed, in upper case by DOS",
                          "",
                          4,
                          false,
                          {{kc::Home, true}, {0x82, true}},
                          "\xC7\x90__",
                          3,
                          false,
                          "\xC7\x90",
                          {2, 3}},
                      FieldCase{"control characters other than 8, 13 and 27 are ignored",
                                "AB",
                                4,
                                false,
                                {Ch('\t'), Ch('\x01'), Ch('\x7f')},
                                "AB__",
                                1,
                                false,
                                "",
                                {0, 0}},
                      FieldCase{"Ctrl-Left over blanks and fill to the word before",
                                "AB  CD",
                                9,
                                false,
                                {Ext(kc::End), Ext(kc::CtrlLeft), Ext(kc::CtrlLeft)},
                                "AB  CD___",
                                1,
                                false,
                                "",
                                {0, 0}},
                      FieldCase{"Ctrl-Right from 1 passes the word and the one blank after it",
                                "AB  CD",
                                9,
                                false,
                                {Ext(kc::CtrlRight)},
                                "AB  CD___",
                                4,
                                false,
                                "AB ",
                                {0, 0}},
                      FieldCase{"Ctrl-Right in a full field without blanks stops at Width + 1",
                                "ABCD",
                                4,
                                false,
                                {Ext(kc::CtrlRight)},
                                "ABCD",
                                5,
                                false,
                                "ABCD",
                                {0, 0}}));

// TypeChar is called directly here, past the handling of control keys in EditKey.
TEST(FieldPaste, APasteIsTypedOneCharacterAtATimeAndWhatDoesNotFitIsLost) {
  tq_test::HeadlessMachine m;
  LineField field = StartField("", 4);
  // The cast keeps a character above 7Fh from turning negative where char is signed.
  for (const char c : std::string("ab.cdef")) TypeChar(field, static_cast<uint8_t>(c), false);
  // Four cells take a, b, the dot and c, upper-cased; d, e and f arrive with the cursor at 5,
  // which is width + 1, and are dropped without an error.
  EXPECT_EQ(field.text, "AB.C");
  EXPECT_EQ(field.pos, 5);
  EXPECT_EQ(FieldResult(field), "AB.C");
}

}  // namespace
