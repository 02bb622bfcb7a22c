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

// Reads the current drive and directory from DOS into CurDir.
void UpdateCurDir();

}  // namespace manager

namespace manager {

// The full path of a listed file: CurDir followed by `name`. False when that text does not
// fit in a path of 80 characters, since a cut path would name another file.
bool ListedFilePath(std::string_view name, std::string& path);

}  // namespace manager
