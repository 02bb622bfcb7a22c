#pragma once
// The two commands that change what is listed: the file spec and the current directory.

namespace manager {

// Edits FileSpec in place on row 3; an empty entry keeps it, and a spec that names a drive or
// directory is refused.
void ChangeFileSpec();
// Asks for a directory on row 2, with an optional drive, until one can be entered or the entry
// is empty; CurDir names the current directory afterwards.
void ChangeDir();

}  // namespace manager
