// Copy and move of the marked files into a destination directory.

#include "manager/current_dir.h"
#include "manager/file_list.h"
#include "manager/file_ops.h"
#include "platform/dos/dos.h"
#include "platform/pool.h"
#include "screen/line_editor.h"

namespace manager {

namespace dos = platform::dos;
using screen::ShowMessage;

namespace {

// The drive a destination names: A = 1, B = 2, ...; 0 (the current drive) without a colon.
uint8_t DriveOf(const std::string& dest) {
  if (dest.size() < 2 || dest[1] != ':') return 0;
  const char letter = dest[0] >= 'a' && dest[0] <= 'z' ? static_cast<char>(dest[0] - 32) : dest[0];
  return static_cast<uint8_t>(letter - 64);
}

// Source and target of one listed file; false (and the user told) when either does not fit
// in a path, since a cut path names another file.
bool PathsOf(std::string_view name, const std::string& dest, std::string& source,
             std::string& target) {
  target = dest;
  target += name;
  if (!ListedFilePath(name, source) || target.size() > kMaxPath) {
    ShowMessage(2, 4, "ERROR: Path Too Long");
    return false;
  }
  return true;
}

enum class CopyResult { Done, Failed, DiskFull };

// Copies the open source into the open target through `buffer`. A short write is a full disk,
// as DOS reports one.
CopyResult CopyData(uint16_t source, uint16_t target, uint8_t* buffer, uint16_t size) {
  for (;;) {
    uint16_t got = 0;
    if (dos::ReadFile(source, buffer, size, got) != dos::kOk) return CopyResult::Failed;
    if (got == 0) return CopyResult::Done;
    uint16_t put = 0;
    if (dos::WriteFile(target, buffer, got, put) != dos::kOk) return CopyResult::Failed;
    if (put < got) return CopyResult::DiskFull;
  }
}

// Copies the open source into a new target. A copy that does not complete leaves no target
// behind.
CopyResult CopyFile(uint16_t source, const std::string& target_path, uint8_t* buffer,
                    uint16_t size) {
  uint16_t target = 0;
  // 5Bh: a file that appeared since the check for an existing name is never truncated.
  if (dos::CreateNewFile(target_path, 0, target) != dos::kOk) return CopyResult::Failed;
  CopyResult result = CopyData(source, target, buffer, size);
  // Data a close could not store is as lost as a failed write.
  if (dos::CloseFile(target) != dos::kOk && result == CopyResult::Done) result = CopyResult::Failed;
  if (result != CopyResult::Done) (void)dos::DeleteFile(target_path);
  return result;
}

}  // namespace

void CopyMarked() {
  std::string dest;
  AskDestPath(dest);
  if (dest.empty()) return;
  const uint8_t drive = DriveOf(dest);

  platform::Heap& heap = platform::TheHeap();
  const uint32_t size = std::min(kCopyBufferSize, heap.MaxAvail());
  const platform::PoolRef copy_buffer = size < kMinCopyBuffer ? 0 : heap.Alloc(size);
  if (copy_buffer == 0) {
    ShowMessage(2, 4, "Not Enough Memory");
    return;
  }
  uint8_t* buffer = heap.At(copy_buffer);

  for (PoolRef p = ListHead; p != 0; p = Entry(p)->Next) {
    if (!Entry(p)->Marked) continue;
    const std::string name = Entry(p)->Name.Str();
    std::string source, target;
    if (!PathsOf(name, dest, source, target)) continue;
    if (NameExists(target)) {
      ShowMessage(2, 4, target + " Already Exists");
      continue;
    }
    if (dos::GetFileAttributes(source, SavedAttr) != dos::kOk) SavedAttr = 0;
    (void)dos::SetFileAttributes(source, dos::kAttrArchive);
    // The source is opened before the free-space test, which counts a file it cannot open as
    // one that does not fit: a source that cannot be read is no full disk.
    uint16_t handle = 0;
    // Read access is all a copy needs; asking for more fails on a file this user may only read.
    if (dos::OpenFile(source, 0, handle) != dos::kOk) {
      (void)dos::SetFileAttributes(source, SavedAttr);
      ShowMessage(2, 4, "ERROR: Unable to Copy " + name);
      continue;
    }
    if (ExceedsFreeSpace(source, drive)) {
      (void)dos::CloseFile(handle);
      (void)dos::SetFileAttributes(source, SavedAttr);
      ShowMessage(2, 4, "Disk Full");
      break;
    }
    const CopyResult result = CopyFile(handle, target, buffer, static_cast<uint16_t>(size));
    (void)dos::CloseFile(handle);
    (void)dos::SetFileAttributes(source, SavedAttr);
    if (result == CopyResult::DiskFull) {
      ShowMessage(2, 4, "Disk Full");
      break;
    }
    if (result == CopyResult::Failed) ShowMessage(2, 4, "ERROR: Unable to Copy " + name);
  }
  heap.Free(copy_buffer, size);
}

void MoveMarked() {
  std::string dest;
  AskDestPath(dest);
  if (dest.empty()) return;
  for (PoolRef p = ListHead; p != 0; p = Entry(p)->Next) {
    if (!Entry(p)->Marked) continue;
    std::string source, target;
    if (!PathsOf(Entry(p)->Name.View(), dest, source, target)) continue;
    if (NameExists(target)) {
      ShowMessage(2, 4, target + " Already Exists");
      continue;
    }
    if (dos::GetFileAttributes(source, SavedAttr) != dos::kOk) SavedAttr = 0;
    (void)dos::SetFileAttributes(source, dos::kAttrArchive);
    // A move is a DOS rename: across drives it fails (11h).
    if (dos::RenameFile(source, target) == dos::kOk) {
      (void)dos::SetFileAttributes(target, SavedAttr);
    } else {
      (void)dos::SetFileAttributes(source, SavedAttr);
      ShowMessage(2, 4, "Unable to Move " + source);
    }
  }
}

}  // namespace manager
