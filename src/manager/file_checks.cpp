// The checks and the destination prompt that copy and move share.

#include "manager/current_dir.h"
#include "manager/file_ops.h"
#include "platform/dos.h"
#include "screen/console.h"
#include "screen/keys.h"
#include "screen/line_editor.h"
#include "screen/window_stack.h"

namespace manager {

namespace dos = platform::dos;

uint16_t SavedAttr = 0;

bool NameExists(std::string_view path_in) {
  const std::string path(path_in.substr(0, kMaxPath));
  dos::SearchRec search;
  dos::SetDta(&search);
  // Mask 07h: ordinary, read-only, hidden and system files; no directories, no volume label.
  const bool found =
      dos::FindFirst(path, dos::kAttrReadOnly | dos::kAttrHidden | dos::kAttrSystem) == dos::kOk;
  return found && path.find_first_of("*?") == std::string::npos;
}

bool ExceedsFreeSpace(std::string_view path_in, uint8_t drive) {
  const std::string path(path_in.substr(0, kMaxPath));
  bool exceeds = true;
  uint16_t saved = 0;
  const bool have_attr = dos::GetFileAttributes(path, saved) == dos::kOk;
  if (have_attr) (void)dos::SetFileAttributes(path, dos::kAttrArchive);
  // Opened for reading: the size is all that is wanted, and a file this user may only read
  // must still count.
  uint16_t handle = 0;
  if (dos::OpenFile(path, 0, handle) == dos::kOk) {
    int64_t size = 0;
    if (dos::MoveFilePointer(handle, 2, 0, size) == dos::kOk) {
      // 36h answers -1 for an invalid drive, which is below every size: it counts as full.
      exceeds = dos::GetFreeSpace(drive) < size;
    }
    (void)dos::CloseFile(handle);
  }
  if (have_attr) (void)dos::SetFileAttributes(path, saved);
  return exceeds;
}

void AskDestPath(std::string& dest) {
  using namespace screen;
  GotoXY(2, 2);
  Write("Curr Path:");
  ClearLineAt(2, 3);
  Write("Dest Path:");
  dest.clear();
  PromptLine(13, 3, 52, dest);
  SetCursorVisible(false);
  if (!dest.empty() && dest.back() != '\\') dest = (dest + '\\').substr(0, kMaxPath);
}

}  // namespace manager
