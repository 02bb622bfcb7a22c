#pragma once
// The commands that change files on disk: erase the marked files, rename the current one, copy
// and move the marked ones into another directory; and the checks they share.

#include <cstdint>
#include <string>
#include <string_view>

namespace manager {

// The attributes of the file a rename or move works on: saved and set to archive only (20h)
// while the object lives, put back on the file wherever it then is on every way out. When they
// cannot be read the file is left alone.
class SavedAttrScope {
 public:
  explicit SavedAttrScope(std::string path);
  ~SavedAttrScope();
  SavedAttrScope(const SavedAttrScope&) = delete;
  SavedAttrScope& operator=(const SavedAttrScope&) = delete;
  // The file now has this name: the attributes go back there.
  void MovedTo(std::string path) { path_ = std::move(path); }
  // The file is gone: nothing goes back, least of all to another file given its name since.
  void Gone() { have_ = false; }

 private:
  std::string path_;
  uint16_t saved_ = 0;
  bool have_ = false;
};

// The copy buffer: 65530 bytes, or the pool's largest free block when that is smaller. Below
// this a copy is refused rather than run on a buffer too small to make progress.
inline constexpr uint32_t kCopyBufferSize = 65530;
inline constexpr uint32_t kMinCopyBuffer = 512;

// True when the file that a copy, move or rename of `source` makes at `target` finds its name
// taken there: the host name it would get, or its own DOS name (ordinary, read-only, hidden or
// system files; no subdirectory). A name with a wildcard never counts as existing.
bool NameExists(std::string_view source, std::string_view target);
// True when the file open as `handle` does not fit in the free space of the disk that holds the
// directory `dest`; a disk that cannot say counts as not fitting, a file that says it is empty
// (a kernel file, made up as it is read) as fitting. The file is measured as it was when the
// copy opened it, the size the copy reads to; a file with holes needs only the room its bytes
// take on its disk. `size`: that size.
bool ExceedsFreeSpace(uint16_t handle, std::string_view dest, uint64_t& size);
// Asks for the destination directory of a copy or move on rows 2 and 3; `dest` is empty when
// nothing was entered, else it ends in a backslash.
void AskDestPath(std::string& dest);

void EraseMarked();
void RenameCurrent();
void CopyMarked();
void MoveMarked();

}  // namespace manager
