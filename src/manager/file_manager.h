#pragma once

namespace manager {

// The File Manager, popped up over the current screen; returns after Esc with its window
// popped.
void RunFileManager();

}  // namespace manager
