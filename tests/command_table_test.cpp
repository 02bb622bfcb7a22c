// A screen's table of commands and what is made from it: the KeySet, the bar's words and
// letter columns, the command under a column of the bar, the help panel's lines.

#include "screen/command_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace screen;

void Nothing() {}

// A small screen: two words on the bar, a command that is only a key, one only in the help.
constexpr Command kTable[] = {
    {.action = Nothing, .word = "mArk", .letter = 'A', .help = {"Mark it"}},
    {.keys = {kc::Up, kc::PgUp}, .action = Nothing},
    {.action = Nothing, .word = "Cancel File", .letter = 'F', .help = {"All of it", "  and more"}},
    {.keys = {kc::Esc}, .label = "<Esc>", .help = {"Leave"}, .closes = true},
    {.keys = {kc::F1}, .action = Nothing},
};

TEST(CommandTable, TheKeySetTakesEachLetterEscAndOneZeroForAllExtendedKeys) {
  const KeySet set = KeySetOf(kTable);
  EXPECT_EQ(set.size(), 4u) << "one 0 for Up, PgUp and F1";
  for (const char ch : {'A', 'F', '\x1b', '\0'}) {
    EXPECT_NE(set.find(ch), KeySet::npos) << static_cast<int>(ch);
  }
  EXPECT_EQ(KeySetOf(HelpPanelCommands), std::string(1, '\x1b'));
}

TEST(CommandTable, AKeyFindsItsRowByLetterOrByKey) {
  struct Case {
    KeyCode key;
    const Command* row;
  };
  const Case cases[] = {
      {'A', &kTable[0]},     {kc::Up, &kTable[1]}, {kc::PgUp, &kTable[1]}, {'F', &kTable[2]},
      {kc::Esc, &kTable[3]}, {kc::F1, &kTable[4]}, {'a', nullptr},         {'C', nullptr},
      {kc::Down, nullptr},   {0, nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(FindCommand(kTable, c.key), c.row) << int{c.key};
}

TEST(CommandTable, TheBarLaysItsWordsOutAndAColumnFindsTheWordOverIt) {
  EXPECT_EQ(BarText(kTable, 3), "mArk   Cancel File");
  const auto words = BarLayout(kTable, 6, 3);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].first, 6);
  EXPECT_EQ(words[0].last, 9);
  EXPECT_EQ(words[0].letter_column, 7);
  EXPECT_EQ(words[1].first, 13);
  EXPECT_EQ(words[1].last, 23);
  EXPECT_EQ(words[1].letter_column, 20);
  struct Case {
    int column;
    const Command* row;
  };
  const Case cases[] = {{5, nullptr},  {6, &kTable[0]},  {9, &kTable[0]},  {10, nullptr},
                        {12, nullptr}, {13, &kTable[2]}, {23, &kTable[2]}, {24, nullptr}};
  for (const auto& c : cases)
    EXPECT_EQ(CommandAtBarColumn(kTable, 6, 3, c.column), c.row) << c.column;
}

// Rows that would leave a command half made: a letter missing from its word, a lower-case
// letter (the screens upper-case what is typed), a key of two rows.
constexpr Command kLetterNotInWord[] = {{.word = "Copy", .letter = 'X'}};
constexpr Command kLowerCaseLetter[] = {{.word = "mArk", .letter = 'r'}};
constexpr Command kKeyTwice[] = {{.keys = {kc::F1}}, {.keys = {kc::Up, kc::F1}}};
constexpr Command kLetterAsAKey[] = {{.word = "Copy", .letter = 'C'}, {.keys = {'C'}}};
static_assert(!WellFormed(kLetterNotInWord));
static_assert(!WellFormed(kLowerCaseLetter));
static_assert(!WellFormed(kKeyTwice));
static_assert(!WellFormed(kLetterAsAKey));

TEST(CommandTable, HelpLinesListTheRowsWithHelpInTheScreensStyle) {
  static_assert(WellFormed(kTable));
  EXPECT_EQ(HelpLines(kTable, {.label_width = 6}),
            (std::vector<std::string>{" mArk   - Mark it", " Cancel File - All of it", "  and more",
                                      " <Esc>  - Leave"}));
  EXPECT_EQ(HelpLines(kTable, {.blank_before = true}),
            (std::vector<std::string>{"", " mArk - Mark it", "", " Cancel File - All of it",
                                      "  and more", "", " <Esc> - Leave"}));
}

}  // namespace
