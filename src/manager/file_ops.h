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
// The free space of the disk that holds the directory a copy or move command writes to. It is
// asked of DOS (7303h) for the command's first file and kept for the files after it, less the
// clusters their copies took, so that a command of many small files does not ask once a file.
// It is asked again once a timer tick has passed since (so the figure is never older than
// about 55 ms), and before any file is judged not to fit on a figure kept: "Disk Full" is only
// ever told on the disk's own answer of that moment. A disk that another program fills within
// the tick is told by the short write, as any disk that fills while a file is copied.
class FreeSpace {
 public:
  explicit FreeSpace(std::string_view dest);
  // True when `need` bytes do not fit; a disk that cannot say counts as full.
  bool Exceeds(uint64_t need);
  // A copy of `bytes` bytes was made on the disk: the clusters it takes are gone.
  void Took(uint64_t bytes);

 private:
  void Ask();

  std::string dest_;
  bool asked_ = false;
  bool answered_ = false;  // the disk said how much it has
  bool kept_ = false;      // the figure is the last answer less copies made since
  uint64_t free_ = 0;
  uint64_t cluster_ = 1;
  uint32_t asked_tick_ = 0;
};

// True when the file open as `handle` does not fit in the free space of the disk the copy goes
// to (see FreeSpace); a file that says it is empty (a kernel file, made up as it is read)
// counts as fitting. The file is measured as it was when the copy opened it, the size the copy
// reads to; a file with holes needs only the room its bytes take on its disk. `size`: that
// size; `need`: the room.
bool ExceedsFreeSpace(uint16_t handle, FreeSpace& space, uint64_t& size, uint64_t& need);
// Asks for the destination directory of a copy or move on rows 2 and 3; `dest` is empty when
// nothing was entered, else it ends in a backslash.
void AskDestPath(std::string& dest);

void EraseMarked();
void RenameCurrent();
void CopyMarked();
void MoveMarked();

}  // namespace manager
