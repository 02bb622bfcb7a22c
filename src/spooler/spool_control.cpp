#include "spooler/spool_control.h"

#include <optional>
#include <string>

#include "manager/current_dir.h"
#include "screen/command_table.h"
#include "screen/console.h"
#include "screen/keys.h"
#include "screen/line_editor.h"
#include "screen/window_stack.h"
#include "spooler/print_spooler.h"

namespace spooler {

using namespace screen;

uint8_t QueueCount = 0;

namespace {

constexpr int kFirstQueueRow = 4;
constexpr int kRowsPerPage = 16;

// The count in the top line, ending at column 77: " 5 Files"; where files are queued past the
// 32 the queue table holds, "32 of 40 Files", so that A, which cancels them too, surprises no one.
void DrawQueueCount() {
  if (QueuedFiles > QueueCount) {
    const std::string text =
        std::to_string(QueueCount) + " of " + std::to_string(QueuedFiles) + " Files";
    GotoXY(78 - static_cast<int>(text.size()), 1);
    Write(text);
    return;
  }
  GotoXY(70, 1);
  WriteNumber(QueueCount, 2);
  Write(" Files");
}

// P and F: ask for a spec and hand it, completed with CurDir, to PRINT.
void SpecCommand(KeyCode key) {
  GotoXY(2, 2);
  Write("File Spec:");
  std::string spec;
  PromptLine(13, 2, 64, spec);
  SetCursorVisible(false);
  if (spec.empty()) return;
  // A spec without a backslash is taken to be in the current directory, at any depth.
  const std::string path =
      spec.find('\\') == std::string::npos ? manager::WholeFilePath(spec) : spec;
  bool ok = false;
  if (key == 'P') {
    SubmitToSpool(path, ok);
    if (!ok) ShowMessage(2, 2, "ERROR Submitting File to Queue");
  } else {
    RemoveFromSpool(path, ok);
    if (!ok) ShowMessage(2, 2, "Error Deleting File(s) From Queue");
  }
}

void PrintCommand() {
  SpecCommand('P');
}
void CancelFileCommand() {
  SpecCommand('F');
}
void CancelAllCommand() {
  bool ok = false;
  CancelAllSpool(ok);
  if (!ok) ShowMessage(2, 2, "ERROR Clearing Queue");
}

// The bar's words stand three blanks apart from column 24 of row 22, their letters in high
// intensity; the help panel lists the commands in the same order, an empty line before each.
constexpr int kBarX = 24;
constexpr int kBarY = 22;
constexpr int kBarGap = 3;
constexpr Command kCommands[] = {
    {.action = PrintCommand,
     .word = "Print",
     .letter = 'P',
     .help = {"Enter file to spool."},
     .redraws = true},
    {.action = CancelFileCommand,
     .word = "Cancel File",
     .letter = 'F',
     .help = {"Delete specific files from", "    spool.  DOS wildcard characters can be",
              "    used."},
     .redraws = true},
    {.action = CancelAllCommand,
     .word = "Cancel All",
     .letter = 'A',
     .help = {"Cancel all files from spool.", "    If printer is not on program may hang",
              "    temporarily before displaying status."},
     .redraws = true},
    {.keys = {kc::Esc}, .label = "<Esc>", .help = {"Exit to File Manager."}, .closes = true},
    {.keys = {kc::F1}, .action = SpoolHelp, .keeps_screen = true},
};
static_assert(WellFormed(kCommands));

// A left press on a word of the command bar runs its command; every other event does nothing.
const Command* CommandClicked(const MouseEvent& event) {
  // The window cell (x, y) of the full-screen framed window is screen cell (x + 1, y + 1).
  if (event.button != MouseEvent::Button::Left || event.action != MouseEvent::Action::Press ||
      event.row - 1 != kBarY) {
    return nullptr;
  }
  return CommandAtBarColumn(kCommands, kBarX, kBarGap, event.col - 1);
}

void DrawCommandBar() {
  GotoXY(kBarX, kBarY);
  Write(BarText(kCommands, kBarGap));
  HighVideo();
  for (const BarWord& word : BarLayout(kCommands, kBarX, kBarGap)) {
    GotoXY(word.letter_column, kBarY);
    WriteChar(static_cast<uint8_t>(word.command->letter));
  }
  LowVideo();
}

}  // namespace

void DrawSpoolQueue(uint8_t& count) {
  SpoolQueue queue{};
  bool ok = false;
  ReadSpoolQueue(queue, ok);
  int row = kFirstQueueRow;
  if (!ok) {
    ShowMessage(2, 3, "ERROR Reading Queue");
    count = 0;
    return;
  }
  GotoXY(2, 3);
  HighVideo();
  Write("QUEUE");
  LowVideo();
  int i = 1;
  for (; i <= static_cast<int>(queue.size()) && queue[i - 1][0] != 0; ++i) {
    // Tested only once a 17th entry exists, so exactly 16 entries list without a pause. The row is
    // then 4 + 16 = 20, where "More" appears. The table's 32 slots fill two pages at most, so one
    // pause is enough.
    if (i == kRowsPerPage + 1) {
      ShowMessage(2, row, "More");
      for (int r = kFirstQueueRow; r < kFirstQueueRow + kRowsPerPage; ++r) {
        GotoXY(1, r);
        ClrEol();
      }
      row = kFirstQueueRow;
    }
    GotoXY(2, row);
    for (const uint8_t ch : queue[i - 1]) {
      if (ch == 0) break;
      WriteChar(ch);
    }
    ++row;
  }
  GotoXY(2, row);
  HighVideo();
  Write("END OF QUEUE");
  LowVideo();
  count = static_cast<uint8_t>(i - 1);
}

void SpoolHelp() {
  const auto lines = HelpLines(kCommands, {.blank_before = true});
  ShowHelpPanel(HelpWindow, lines, true);
}

void SpoolControl() {
  PushWindow(SpoolWindow);
  bool redraw = true;
  SetCursorVisible(false);
  const KeySet key_set = KeySetOf(kCommands);
  const Command* command = nullptr;
  do {
    if (redraw) {
      ClrScr();
      DrawSpoolQueue(QueueCount);
      DrawCommandBar();
      DrawQueueCount();
    }
    std::optional<MouseEvent> mouse;
    const KeyCode key = GetKey(key_set, true, nullptr, &mouse);
    command = mouse ? CommandClicked(*mouse) : FindCommand(kCommands, key);
    redraw = false;
    if (command == nullptr) continue;
    if (command->action != nullptr) command->action();
    redraw = command->redraws;
  } while (command == nullptr || !command->closes);
  PopWindow();
}

}  // namespace spooler
