// Copy and move of the marked files into a destination directory.

#include <algorithm>
#include <cstdint>
#include <optional>

#include "manager/current_dir.h"
#include "manager/file_list.h"
#include "manager/file_ops.h"
#include "manager/work_progress.h"
#include "platform/dos/dos.h"
#include "platform/pool.h"
#include "screen/line_editor.h"

namespace manager {

namespace dos = platform::dos;
using screen::ShowMessage;

namespace {

// The drive letter a path names, upper case; the current drive's without a colon.
char DriveLetterOf(const std::string& path) {
  if (path.size() < 2 || path[1] != ':') {
    return static_cast<char>('A' + dos::GetCurrentDrive());
  }
  return path[0] >= 'a' && path[0] <= 'z' ? static_cast<char>(path[0] - 32) : path[0];
}

// Source and target of one listed file; false (and the user told) when the target does not
// fit in a path, since a cut path names another file. The source is named relative to the
// current directory where its full path would not fit.
bool PathsOf(std::string_view name, const std::string& dest, std::string& source,
             std::string& target) {
  target = dest;
  target += name;
  source = ListedFilePath(name);
  if (target.size() > kMaxPath) {
    ShowMessage(2, 4, "ERROR: Path Too Long");
    return false;
  }
  return true;
}

// CopyBuffer: a block of the pool for as long as a command copies.
class CopyBuffer {
 public:
  CopyBuffer() : heap_(platform::TheHeap()) {
    size_ = std::min(kCopyBufferSize, heap_.MaxAvail());
    ref_ = size_ < kMinCopyBuffer ? 0 : heap_.Alloc(size_);
  }
  ~CopyBuffer() {
    if (ref_ != 0) heap_.Free(ref_, size_);
  }
  CopyBuffer(const CopyBuffer&) = delete;
  CopyBuffer& operator=(const CopyBuffer&) = delete;
  bool ok() const { return ref_ != 0; }
  uint8_t* data() { return heap_.At(ref_); }
  uint16_t size() const { return static_cast<uint16_t>(size_); }

 private:
  platform::Heap& heap_;
  uint32_t size_ = 0;
  PoolRef ref_ = 0;
};

enum class CopyResult { Done, Failed, Unreadable, DiskFull, Exists, Stopped };

// Copies the open source into the open target, to the source's size `size` (0 when it says it
// is empty: then to its end). Each piece goes file to file in the
// kernel where the host can, else through `buffer`; a short write is a full disk, as DOS
// reports one. Esc stops it between two pieces.
CopyResult CopyData(uint16_t source, uint16_t target, uint64_t size, CopyBuffer& buffer,
                    WorkProgress& progress) {
  uint64_t done = 0;
  for (;;) {
    if (progress.StopAsked()) return CopyResult::Stopped;
    // The rest of the file: each call moves a piece of it, as much as the platform moves in
    // a moment.
    uint32_t want = UINT32_MAX;
    if (size > 0) {
      if (done >= size) return CopyResult::Done;
      want = static_cast<uint32_t>(std::min<uint64_t>(want, size - done));
    }
    uint32_t got = 0;
    uint32_t put = 0;
    if (dos::CopyFileData(source, target, want, buffer.data(), buffer.size(), got, put) !=
        dos::kOk) {
      return CopyResult::Failed;
    }
    // Short of the size it had: a source cut meanwhile, which the check at the end tells.
    if (got == 0) return CopyResult::Done;
    if (put < got) return CopyResult::DiskFull;
    done += got;
    progress.Moved(done);
  }
}

// Copies the file at `source` to the new file `target`, on the disk whose free space `space`
// keeps, the source's attributes left alone. The target takes its name only once every byte is
// stored and it is closed (5Bh, 3Eh); any failure before discards it (41h on the file being made),
// so that nothing is ever left under its name but a complete copy. `as_move`: the target gets the
// source's date and time and its read-only attribute, as a move; a copy is made with none (5Bh
// with CX = 0), so that the copy of a read-only file is not read-only.
CopyResult CopyFile(const std::string& source, const std::string& target, FreeSpace& space,
                    CopyBuffer& buffer, bool as_move, WorkProgress& progress) {
  uint16_t attributes = 0;
  if (as_move && dos::GetFileAttributes(source, attributes) != dos::kOk) {
    return CopyResult::Unreadable;
  }
  uint16_t in = 0;
  // Read access is all a copy needs; asking for more fails on a file this user may only read.
  if (dos::OpenFile(source, 0, in) != dos::kOk) return CopyResult::Unreadable;
  uint16_t out = 0;
  const uint16_t created = dos::CreateNewFile(target, attributes & dos::kAttrReadOnly, out);
  if (created != dos::kOk) {
    (void)dos::CloseFile(in);
    return created == dos::kFileExists ? CopyResult::Exists : CopyResult::Failed;
  }
  uint64_t size = 0;
  uint64_t need = 0;
  const bool exceeds = ExceedsFreeSpace(in, space, size, need);
  progress.Sized(size);
  CopyResult result = exceeds ? CopyResult::DiskFull : CopyData(in, out, size, buffer, progress);
  // A source cut short, grown or written while it was read: what was read is no copy of it.
  bool unchanged = false;
  if (result == CopyResult::Done &&
      (dos::FileUnchangedSinceOpen(in, unchanged) != dos::kOk || !unchanged)) {
    result = CopyResult::Failed;
  }
  if (result == CopyResult::Done && as_move) {
    uint16_t stamp_date = 0;
    uint16_t stamp_time = 0;
    if (dos::GetFileDateTime(in, stamp_date, stamp_time) != dos::kOk ||
        dos::SetFileDateTime(out, stamp_date, stamp_time) != dos::kOk) {
      result = CopyResult::Failed;
    }
  }
  (void)dos::CloseFile(in);
  if (result != CopyResult::Done) (void)dos::DeleteFile(target);
  const uint16_t closed = dos::CloseFile(out);
  // Data a close could not store is as lost as a failed write; a name taken meanwhile is an
  // existing file.
  if (closed != dos::kOk && result == CopyResult::Done) {
    result = closed == dos::kFileExists ? CopyResult::Exists : CopyResult::Failed;
  }
  if (result == CopyResult::Done) space.Took(need);
  return result;
}

// Moves `source` to `target` by a copy, for a rename that cannot cross from one file system of
// the drive to another: the source is erased only once its copy is complete and has its name;
// should it not go, the copy goes and the source stays as it was.
CopyResult MoveByCopy(const std::string& source, const std::string& target, FreeSpace& space,
                      std::optional<CopyBuffer>& buffer, WorkProgress& progress) {
  if (!buffer) buffer.emplace();
  if (!buffer->ok()) return CopyResult::Failed;
  const CopyResult result = CopyFile(source, target, space, *buffer, true, progress);
  if (result != CopyResult::Done) return result;
  {
    // Read-only only now, for the erase: the copy read a source left as it was.
    SavedAttrScope attributes(source);
    if (dos::DeleteFile(source) == dos::kOk) {
      attributes.Gone();
      return CopyResult::Done;
    }
  }
  // The copy is ours, whatever its attributes say.
  (void)dos::SetFileAttributes(target, dos::kAttrArchive);
  (void)dos::DeleteFile(target);
  return CopyResult::Failed;
}

// The number of marked files, for "k of n".
uint32_t MarkedCount() {
  uint32_t count = 0;
  for (ListRef p = ListHead; p != 0; p = Entry(p)->Next) count += Entry(p)->Marked ? 1 : 0;
  return count;
}

}  // namespace

void CopyMarked() {
  std::string dest;
  AskDestPath(dest);
  if (dest.empty()) return;

  CopyBuffer buffer;
  if (!buffer.ok()) {
    ShowMessage(2, 4, "Not Enough Memory");
    return;
  }
  WorkProgress progress("Copying", MarkedCount());
  FreeSpace space(dest);
  bool stopped = false;
  for (ListRef p = ListHead; p != 0 && !stopped; p = Entry(p)->Next) {
    if (!Entry(p)->Marked) continue;
    if (progress.StopAsked()) {
      stopped = true;
      break;
    }
    const std::string name = Entry(p)->Name.Str();
    std::string source, target;
    if (!PathsOf(name, dest, source, target)) continue;
    progress.Next(source);
    // The create answers whether the target's name is taken (5Bh judges it as NameExists
    // does, by the host name it would make and the DOS name), so each name is looked up once;
    // only a source that cannot be read is asked about apart, a taken name being told first.
    CopyResult result = CopyFile(source, target, space, buffer, false, progress);
    if (result == CopyResult::Unreadable) {
      result = NameExists(source, target) ? CopyResult::Exists : CopyResult::Failed;
    }
    if (result == CopyResult::DiskFull) {
      progress.Clear();
      ShowMessage(2, 4, "Disk Full");
      break;
    }
    stopped = result == CopyResult::Stopped;
    if (result == CopyResult::Exists) ShowMessage(2, 4, target + " Already Exists");
    if (result == CopyResult::Failed) ShowMessage(2, 4, "ERROR: Unable to Copy " + name);
  }
  // The row is blank before the command's last word.
  progress.Clear();
  if (stopped) ShowMessage(2, 4, "Copy Stopped");
}

void MoveMarked() {
  std::string dest;
  AskDestPath(dest);
  if (dest.empty()) return;
  std::optional<CopyBuffer> buffer;  // only for a move that must copy
  WorkProgress progress("Moving", MarkedCount());
  FreeSpace space(dest);
  bool stopped = false;
  for (ListRef p = ListHead; p != 0 && !stopped; p = Entry(p)->Next) {
    if (!Entry(p)->Marked) continue;
    if (progress.StopAsked()) {
      stopped = true;
      break;
    }
    std::string source, target;
    if (!PathsOf(Entry(p)->Name.View(), dest, source, target)) continue;
    progress.Next(source);
    if (NameExists(source, target)) {
      ShowMessage(2, 4, target + " Already Exists");
      continue;
    }
    CopyResult result = CopyResult::Failed;
    uint16_t renamed = dos::kOk;
    {
      SavedAttrScope attributes(source);
      renamed = dos::RenameFile(source, target);
      if (renamed == dos::kOk) {
        attributes.MovedTo(target);
        result = CopyResult::Done;
      }
    }
    // A move is a DOS rename. Across drives it fails (11h); within one drive it fails so only
    // between two of its file systems, which a copy crosses.
    if (renamed == dos::kNotSameDevice && DriveLetterOf(source) == DriveLetterOf(target)) {
      result = MoveByCopy(source, target, space, buffer, progress);
    }
    if (result == CopyResult::Stopped) {
      stopped = true;
    } else if (result == CopyResult::Exists) {
      ShowMessage(2, 4, target + " Already Exists");
    } else if (result != CopyResult::Done) {
      ShowMessage(2, 4, "Unable to Move " + source);
    }
  }
  progress.Clear();
  if (stopped) ShowMessage(2, 4, "Move Stopped");
}

}  // namespace manager
