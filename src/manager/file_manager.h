#pragma once
// The File Manager screen: the listing in five columns, the cursor, the command bar and the
// command loop.

#include <array>
#include <cstdint>
#include <string>

#include "screen/keys.h"

namespace manager {

extern std::string FileSpec;  // at most 12 characters; "*.*" at each pop-up
extern int16_t PageFirst;
extern int16_t PageLast;
extern int16_t CurrentPos;
extern uint8_t CursorCol;  // 1 to 5
extern uint8_t CursorRow;  // 5 to 20
extern uint8_t CursorX;
extern screen::KeyCode ManagerKey;
inline constexpr std::array<uint8_t, 6> ColumnX = {0, 4, 19, 34, 49, 64};  // index 1 to 5

// The File Manager, popped up over the current screen; returns after Esc with its window
// popped.
void RunFileManager();
// Opens the window, reads the current directory and the listing.
void OpenManager();
// Reads the listing again and draws page 1 with the cursor on the first file.
void ReloadList();
// Draws the whole window for the page that starts at `first_pos`.
void DrawPage(int16_t first_pos);
void ShowHelp();

}  // namespace manager
