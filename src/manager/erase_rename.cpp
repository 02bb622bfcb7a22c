// Erase of the marked files and rename of the current one.

#include "manager/current_dir.h"
#include "manager/file_list.h"
#include "manager/file_ops.h"
#include "manager/work_progress.h"
#include "platform/dos/dos.h"
#include "screen/console.h"
#include "screen/keys.h"
#include "screen/line_editor.h"
#include "screen/window_stack.h"

namespace manager {

namespace dos = platform::dos;
using namespace screen;

void EraseMarked() {
  HighVideo();
  ClearLineAt(2, 4);
  // The backspace leaves the cursor on the final Y, the answer Enter gives.
  Write("Erase Marked File(s) From Disk (Y/N)? Y\b");
  LowVideo();
  const KeyCode answer = GetKey("\r\x1bYN", true);
  SetCursorVisible(false);
  ClearLineAt(2, 4);
  if (answer != 'Y' && answer != kc::Enter) return;

  uint32_t count = 0;
  for (ListRef p = ListHead; p != 0; p = Entry(p)->Next) count += Entry(p)->Marked ? 1 : 0;
  WorkProgress progress("Erasing", count);
  bool stopped = false;
  for (ListRef p = ListHead; p != 0; p = Entry(p)->Next) {
    const FileEntry* entry = Entry(p);
    if (!entry->Marked) continue;
    // Esc ends the erase between two files; the files erased so far stay erased.
    if (progress.StopAsked()) {
      stopped = true;
      break;
    }
    progress.Next({});
    // The listed names lie in the current directory.
    const std::string name = entry->Name.Str();
    uint16_t attributes = 0;
    if (dos::GetFileAttributes(name, attributes) != dos::kOk) attributes = 0;
    if (attributes & dos::kAttrReadOnly) {
      ShowMessage(2, 4, name + " is Read-Only");
    } else if (dos::DeleteFile(name) != dos::kOk) {
      ShowMessage(2, 4, "ERROR: Unable to Erase " + name);
    }
  }
  progress.Clear();
  if (stopped) ShowMessage(2, 4, "Erase Stopped");
}

void RenameCurrent() {
  const std::string_view name = Entry(CurrentEntry)->Name.View();
  const std::string old_path = ListedFilePath(name);
  ClearLineAt(2, 3);
  // The row shows the whole path, its start cut where it is longer than the row, as the
  // directory line does: written whole it would run on into the row of New Spec.
  Write("Old Spec:  " + CutFromStart(WholeFilePath(name), kCurDirCells));
  GotoXY(2, 4);
  Write("New Spec:");
  // Taken as typed: a bare name stays in the current directory, a path on the same drive
  // moves the file there, as DOS rename does.
  std::string new_path;
  PromptLine(13, 4, 64, new_path);
  if (new_path.empty()) return;
  if (NameExists(old_path, new_path)) {
    ShowMessage(2, 4, "File Already Exists");
    return;
  }
  bool renamed = false;
  {
    SavedAttrScope attributes(old_path);
    renamed = dos::RenameFile(old_path, new_path) == dos::kOk;
    if (renamed) attributes.MovedTo(new_path);
  }
  if (!renamed) ShowMessage(2, 4, "ERROR: Unable to Rename File");
}

}  // namespace manager
