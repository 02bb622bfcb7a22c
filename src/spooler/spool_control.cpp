#include "spooler/spool_control.h"

#include <string>

#include "manager/current_dir.h"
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

void DrawCommandBar() {
  GotoXY(25, 22);
  Write("rint   Cancel File   Cancel All");
  HighVideo();
  GotoXY(24, 22);
  WriteChar('P');
  GotoXY(39, 22);
  WriteChar('F');
  GotoXY(53, 22);
  WriteChar('A');
  LowVideo();
}

// P and F: asks for a spec and hands it, completed with CurDir, to PRINT.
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
  static constexpr const char* kLines[] = {
      "",
      " Print - Enter file to spool.",
      "",
      " Cancel File - Delete specific files from",
      "    spool.  DOS wildcard characters can be",
      "    used.",
      "",
      " Cancel All - Cancel all files from spool.",
      "    If printer is not on program may hang",
      "    temporarily before displaying status.",
      "",
      " <Esc> - Exit to File Manager.",
  };
  PushWindow(HelpWindow);
  ClrScr();
  for (const char* line : kLines) WriteLn(line);
  GetKey(std::string(1, '\x1b'), false);
  PopWindow();
}

void SpoolControl() {
  PushWindow(SpoolWindow);
  bool redraw = true;
  SetCursorVisible(false);
  const KeySet key_set = std::string(1, '\0') + "\x1b" + "PFA";
  KeyCode key = 0;
  do {
    if (redraw) {
      ClrScr();
      DrawSpoolQueue(QueueCount);
      DrawCommandBar();
      DrawQueueCount();
    }
    key = GetKey(key_set, true);
    redraw = false;
    switch (key) {
      case 'P':
      case 'F':
        SpecCommand(key);
        redraw = true;
        break;
      case 'A': {
        bool ok = false;
        CancelAllSpool(ok);
        if (!ok) ShowMessage(2, 2, "ERROR Clearing Queue");
        redraw = true;
        break;
      }
      case kc::F1:
        SpoolHelp();
        break;
      default:
        break;
    }
  } while (key != kc::Esc);
  PopWindow();
}

}  // namespace spooler
