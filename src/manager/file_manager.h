#pragma once
// The File Manager screen: the listing in five columns, the cursor, the command bar and the
// command loop.

#include <array>
#include <cstdint>
#include <string>

#include "manager/file_list.h"
#include "screen/keys.h"

namespace manager {

extern std::string FileSpec;  // at most 12 characters; "*.*" at each pop-up
// The cursor is one entry of the list, CurrentEntry; SetCursor sets it and every figure below
// follows from it. Read them; never set them on their own.
// Positions are 32-bit, as the list's are.
extern int32_t PageFirst;   // Position of the first entry of the page that holds the cursor
extern int32_t PageLast;    // and of its last
extern int32_t CurrentPos;  // Position of CurrentEntry; 1 with an empty list
extern uint8_t CursorCol;   // 1 to 5
extern uint8_t CursorRow;   // 5 to 20
extern uint8_t CursorX;     // window column of the cursor cell: ColumnX[CursorCol]
extern screen::KeyCode ManagerKey;
inline constexpr std::array<uint8_t, 6> ColumnX = {0, 4, 19, 34, 49, 64};  // index 1 to 5

// The File Manager, popped up over the current screen; returns after Esc with its window
// popped.
void RunFileManager();
// Opens the window, reads the current directory and the listing.
void OpenManager();
// Puts the cursor on `entry` of the list (0 with an empty list: the first cell of page 1) and
// works out CurrentEntry, CurrentPos, the page and the cell from it. Draws nothing.
void SetCursor(ListRef entry);
// Reads the listing again and draws page 1 with the cursor on the first file.
void ReloadList();
// Draws the whole window for the page that starts at `first_pos` (the cursor's, PageFirst).
void DrawPage(int32_t first_pos);
void ShowHelp();

}  // namespace manager
