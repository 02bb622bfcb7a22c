#pragma once
// CurDir: the text of the current drive and directory, always ending in a backslash.

#include <string>
#include <string_view>

namespace manager {

inline constexpr size_t kMaxPath = 80;

extern std::string CurDir;
// False when the current directory's text was longer than CurDir holds: CurDir then shows a
// cut text that names no directory, and nothing may put it in front of a file name.
extern bool CurDirComplete;

// The cells that "Directory: " leaves for the directory on its row: columns 13 to 78, up to
// the frame.
inline constexpr size_t kCurDirCells = 66;
// What row 2 shows after "Directory: ": CurDir when it fits the row; a longer directory shows
// the end of its whole text, its start cut and marked by « (code page 437 AEh).
extern std::string CurDirShown;
inline constexpr char kCutStartGlyph = '\xAE';

// Reads the current drive and directory from DOS into CurDir and CurDirShown.
void UpdateCurDir();

}  // namespace manager

namespace manager {

// The full path of a listed file: CurDir followed by `name`. False when that text does not
// fit in a path of 80 characters, since a cut path would name another file.
bool ListedFilePath(std::string_view name, std::string& path);

}  // namespace manager
