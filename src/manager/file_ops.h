#pragma once
// The commands that change files on disk: erase the marked files, rename the current one, copy
// and move the marked ones into another directory; and the checks they share.

#include <cstdint>
#include <string>
#include <string_view>

namespace manager {

// The attributes of the file a rename, copy or move works on, kept while they are set to
// archive only (20h) and put back afterwards.
extern uint16_t SavedAttr;

// The copy buffer: 65530 bytes, or the pool's largest free block when that is smaller. Below
// this a copy is refused rather than run on a buffer too small to make progress.
inline constexpr uint32_t kCopyBufferSize = 65530;
inline constexpr uint32_t kMinCopyBuffer = 512;

// True when a file (ordinary, read-only, hidden or system) has the name `path`; a name with a
// wildcard never counts as existing.
bool NameExists(std::string_view path);
// True when the file at `path` does not fit in the free space of `drive` (0 = current,
// 1 = A); a file that cannot be opened and a drive that cannot say count as not fitting.
bool ExceedsFreeSpace(std::string_view path, uint8_t drive);
// Asks for the destination directory of a copy or move on rows 2 and 3; `dest` is empty when
// nothing was entered, else it ends in a backslash.
void AskDestPath(std::string& dest);

void EraseMarked();
void RenameCurrent();
void CopyMarked();
void MoveMarked();

}  // namespace manager
