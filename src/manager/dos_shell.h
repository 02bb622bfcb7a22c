#pragma once
// The dOs command: the DOS command interpreter named by COMSPEC, run with the File Manager
// taken down, and the environment lookup that finds it.

#include <string>
#include <string_view>

namespace manager {

// The value of the environment variable `name` (cut to 80 characters), compared byte for byte
// with the block's names; at most 128 characters; empty when there is none.
std::string GetEnvVar(std::string_view name);
// Pops the File Manager, frees the FileList and runs the interpreter; returns when it ends,
// with no window open. The command loop then opens the File Manager again over the screen the
// interpreter left, listing the directory it left.
void DosShell();

}  // namespace manager
