// The checks and the destination prompt that copy and move share.

#include "manager/current_dir.h"
#include "manager/file_ops.h"
#include "platform/dos/dos.h"
#include "screen/console.h"
#include "screen/keys.h"
#include "screen/line_editor.h"
#include "screen/window_stack.h"

namespace manager {

namespace dos = platform::dos;

SavedAttrScope::SavedAttrScope(std::string path) : path_(std::move(path)) {
  have_ = dos::GetFileAttributes(path_, saved_) == dos::kOk;
  if (have_) (void)dos::SetFileAttributes(path_, dos::kAttrArchive);
}

SavedAttrScope::~SavedAttrScope() {
  if (have_) (void)dos::SetFileAttributes(path_, saved_);
}

bool NameExists(std::string_view source_in, std::string_view target_in) {
  const std::string target(target_in.substr(0, kMaxPath));
  if (target.find_first_of("*?") != std::string::npos) return false;
  return dos::NameTaken(source_in.substr(0, kMaxPath), target);
}

bool ExceedsFreeSpace(std::string_view path_in, std::string_view dest_in) {
  const std::string path(path_in.substr(0, kMaxPath));
  // Opened for reading, and the file's attributes left alone: the size is all that is wanted,
  // and a file this user may only read must still count.
  uint16_t handle = 0;
  if (dos::OpenFile(path, 0, handle) != dos::kOk) return true;
  bool exceeds = false;
  int64_t size = 0;
  // A file that cannot say its size (the kernel's own, under /proc and /sys) is copied to its
  // end; a disk that fills meanwhile is told by the short write.
  if (dos::MoveFilePointer(handle, 2, 0, size) == dos::kOk) {
    // 7303h: the disk the copy goes to, which on C: need not be that of the current directory.
    dos::ExtFreeSpace space;
    exceeds = dos::GetExtendedFreeSpace(dest_in.substr(0, kMaxPath), space) != dos::kOk ||
              space.FreeBytes() < static_cast<uint64_t>(size);
  }
  (void)dos::CloseFile(handle);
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
