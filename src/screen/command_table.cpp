/*
 * Turns a screen's command table into what the screen needs: the set of keys GetKey accepts, the
 * row a key runs, the bar's text and hit areas, and the help panel's lines. Rows are read in table
 * order, and an empty word or an empty first help line keeps a row off the bar or out of the help.
 * Results point into the table rather than copying rows, so the table must outlive them. The help
 * panel reads its own keys through the same functions.
 */
#include "screen/command_table.h"

#include <optional>

#include "screen/console.h"
#include "screen/window_stack.h"

namespace screen {

namespace {

// A KeyCode of 128 or more is an extended key's (scan code + 128), which GetKey tests as the
// character 0.
constexpr KeyCode kFirstExtended = 128;

constexpr Command kHelpPanel[] = {{.keys = {kc::Esc}, .closes = true}};

// A press of a button; the wheel and releases are no clicks.
bool IsClick(const MouseEvent& event) {
  return event.action == MouseEvent::Action::Press && event.button != MouseEvent::Button::WheelUp &&
         event.button != MouseEvent::Button::WheelDown;
}

}  // namespace

const CommandTable HelpPanelCommands = kHelpPanel;

// The first matching row wins; key 0 matches no row, so a mouse event's KeyCode finds nothing.
const Command* FindCommand(CommandTable table, KeyCode key) {
  for (const Command& command : table) {
    if (RunsCommand(command, key)) return &command;
  }
  return nullptr;
}

KeySet KeySetOf(CommandTable table) {
  KeySet set;
  const auto add = [&set](KeyCode key) {
    // Extended keys all collapse to one character: F1 (187) and Up (200) both become 0, which is
    // added once.
    const char ch = key >= kFirstExtended ? '\0' : static_cast<char>(key);
    if (set.find(ch) == KeySet::npos) set.push_back(ch);
  };
  for (const Command& command : table) {
    for (const KeyCode k : command.keys) {
      // An unused key slot holds 0; adding it would make the set accept every extended key.
      if (k != 0) add(k);
    }
    if (command.letter != 0) add(static_cast<KeyCode>(command.letter));
  }
  return set;
}

// With x = 2 and gap = 2, a four-letter word takes columns 2 to 5 and the next starts at 8.
// BarText must be given the same gap, or clicks miss the words drawn.
std::vector<BarWord> BarLayout(CommandTable table, int x, int gap) {
  std::vector<BarWord> words;
  int column = x;
  for (const Command& command : table) {
    if (command.word.empty()) continue;
    BarWord word;
    word.first = column;
    word.last = column + static_cast<int>(command.word.size()) - 1;
    const size_t at =
        command.letter != 0 ? command.word.find(command.letter) : std::string_view::npos;
    if (at != std::string_view::npos) word.letter_column = column + static_cast<int>(at);
    word.command = &command;
    words.push_back(word);
    column = word.last + 1 + gap;
  }
  return words;
}

std::string BarText(CommandTable table, int gap) {
  std::string text;
  for (const Command& command : table) {
    if (command.word.empty()) continue;
    if (!text.empty()) text.append(static_cast<size_t>(gap), ' ');
    text += command.word;
  }
  return text;
}

const Command* CommandAtBarColumn(CommandTable table, int x, int gap, int column) {
  for (const BarWord& word : BarLayout(table, x, gap)) {
    if (column >= word.first && column <= word.last) return word.command;
  }
  return nullptr;
}

std::vector<std::string> HelpLines(CommandTable table, HelpStyle style) {
  std::vector<std::string> lines;
  for (const Command& command : table) {
    if (command.help[0].empty()) continue;
    if (style.blank_before) lines.emplace_back();
    std::string first = " ";
    first += command.label.empty() ? command.word : command.label;
    // The extra 1 is the leading blank: at width 6, " Quit" is padded to 7. A longer label is not
    // cut.
    if (first.size() < style.label_width + 1) first.resize(style.label_width + 1, ' ');
    first += " - ";
    first += command.help[0];
    lines.push_back(std::move(first));
    for (size_t i = 1; i < command.help.size() && !command.help[i].empty(); ++i) {
      lines.emplace_back(command.help[i]);
    }
  }
  return lines;
}

void ShowHelpPanel(uint8_t window, std::span<const std::string> lines, bool end_last_line) {
  PushWindow(window);
  ClrScr();
  SetCursorVisible(false);
  for (size_t i = 0; i < lines.size(); ++i) {
    Write(lines[i]);
    // A line end on the window's bottom row would scroll the first line away.
    if (end_last_line || i + 1 < lines.size()) WriteLn();
  }
  const KeySet keys = KeySetOf(HelpPanelCommands);
  for (;;) {
    std::optional<MouseEvent> mouse;
    const KeyCode key = GetKey(keys, false, nullptr, &mouse);
    // Wheel turns and button releases also end GetKey, so the loop waits again on them.
    if (mouse ? IsClick(*mouse) : FindCommand(HelpPanelCommands, key) != nullptr) break;
  }
  PopWindow();
}

}  // namespace screen
