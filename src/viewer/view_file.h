#pragma once
// The viewer screen: the file under the File Manager's cursor, 24 lines a page on the whole
// screen with a status line, paged with the cursor keys until Esc.

#include <cstdint>
#include <string_view>

namespace viewer {

// Shows the file `file_name` (no drive or path: the current directory) until Esc; the screen,
// the window stack and the cursor position are as they were when it returns.
void ViewFile(std::string_view file_name);
// Draws the whole viewer screen for CurrentPage from character `first_column` of each line.
void ShowPage(uint8_t first_column);

}  // namespace viewer
