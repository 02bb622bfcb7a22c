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
// The whole text of the current drive and directory, of any length, ending in a backslash:
// what CurDir would be without its bound of 80 characters. Linux directories are often deeper.
extern std::string CurDirWhole;

// The cells that "Directory: " leaves for the directory on its row: columns 13 to 78, up to
// the frame.
inline constexpr size_t kCurDirCells = 66;
// What row 2 shows after "Directory: ": CurDir when it fits the row; a longer directory shows
// the end of its whole text, its start cut and marked by « (code page 437 AEh).
extern std::string CurDirShown;
inline constexpr char kCutStartGlyph = '\xAE';

// Reads the current drive and directory from DOS into CurDir, CurDirWhole and CurDirShown.
void UpdateCurDir();
// `text` as it fits in `cells` cells: whole when it fits, else its end, its start cut and
// marked by «.
std::string CutFromStart(std::string_view text, size_t cells);

}  // namespace manager

namespace manager {

// The path a command names a listed file by: CurDir followed by `name` while that fits in a
// path of 80 characters; beyond, `name` alone, relative to the current directory (the listed
// one), since a cut path would name another file.
std::string ListedFilePath(std::string_view name);
// CurDirWhole followed by `name`: the whole DOS path of a listed file, of any length.
std::string WholeFilePath(std::string_view name);

}  // namespace manager
