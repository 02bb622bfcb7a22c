#pragma once
// One table of commands per screen. A row holds all there is to a command: its keys, what it
// does, its word on the command bar with the highlighted letter, and its lines in the help
// panel. A screen's KeySet, the bar's letter columns and the help text are made from its table,
// so a command cannot be half added.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "screen/keys.h"

namespace screen {

struct Command {
  // The KeyCodes that run it besides its letter (extended keys, Esc); 0 for none.
  std::array<KeyCode, 2> keys{};
  // What it does; none where the screen's loop does it (Esc, which leaves).
  void (*action)() = nullptr;
  // Its word on the command bar; empty when it is not on the bar.
  std::string_view word{};
  // The highlighted letter of `word`, which is also its key (upper case, the screens
  // upper-case what is typed); 0 for none.
  char letter = 0;
  // Its name in the help panel, where that is not `word`.
  std::string_view label{};
  // Its text in the help panel, with the lines it runs on to; empty when it is not listed.
  std::array<std::string_view, 3> help{};
  // Acts only while a file is under the cursor.
  bool needs_files = false;
  // Acts only while PRINT is installed; its letter is lit only then.
  bool needs_spooler = false;
  // The screen is drawn again after it.
  bool redraws = false;
  // It opens a panel that gives the screen back as it was when it closes.
  bool keeps_screen = false;
  // It leaves the screen.
  bool closes = false;
};

using CommandTable = std::span<const Command>;

// Whether `key` runs `command`.
constexpr bool RunsCommand(const Command& command, KeyCode key) {
  if (key == 0) return false;
  if (command.letter != 0 && key == static_cast<KeyCode>(command.letter)) return true;
  for (const KeyCode k : command.keys) {
    if (k == key) return true;
  }
  return false;
}
// Whether a table is whole: each letter an upper-case one that stands in its word on the bar,
// and no key runs two rows. Each screen asserts it of its table when it is compiled.
constexpr bool WellFormed(CommandTable table) {
  for (size_t i = 0; i < table.size(); ++i) {
    const Command& row = table[i];
    if (row.letter != 0) {
      if (row.letter < 'A' || row.letter > 'Z') return false;
      if (row.word.find(row.letter) == std::string_view::npos) return false;
    }
    for (size_t j = i + 1; j < table.size(); ++j) {
      if (RunsCommand(table[j], static_cast<KeyCode>(row.letter))) return false;
      for (const KeyCode k : row.keys) {
        if (RunsCommand(table[j], k)) return false;
      }
    }
  }
  return true;
}
// The row of `key`, or null.
const Command* FindCommand(CommandTable table, KeyCode key);
// The KeySet that takes the table's keys: the character of each ordinary key, and 0 when a
// row has an extended key (which takes them all: the screen passes over the others).
KeySet KeySetOf(CommandTable table);

// A word of the command bar where it stands, in window columns.
struct BarWord {
  int first = 0;          // the word's first column
  int last = 0;           // its last
  int letter_column = 0;  // the column of its highlighted letter; 0 when it has none
  const Command* command = nullptr;
};
// The bar's words in table order, `gap` blanks apart, the first at column `x`.
std::vector<BarWord> BarLayout(CommandTable table, int x, int gap);
// The bar's text: the words, `gap` blanks apart.
std::string BarText(CommandTable table, int gap);
// The command whose word holds window column `column` of the bar laid out at `x`, or null.
const Command* CommandAtBarColumn(CommandTable table, int x, int gap, int column);

// How a screen's help panel sets out a command: " label - text", the label padded to
// `label_width`, and an empty line before each command where `blank_before`.
struct HelpStyle {
  size_t label_width = 0;
  bool blank_before = false;
};
// The help panel's lines for the table's listed commands, in table order.
std::vector<std::string> HelpLines(CommandTable table, HelpStyle style);

// A help panel's table: Esc closes it.
extern const CommandTable HelpPanelCommands;
// Shows `lines` in the help window `window`, each on its own row from the top (a line end after
// the last too where `end_last_line`), the cursor hidden; waits for Esc or a click of any mouse
// button (not the wheel) and gives the screen back.
void ShowHelpPanel(uint8_t window, std::span<const std::string> lines, bool end_last_line);

}  // namespace screen
