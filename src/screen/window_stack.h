#pragma once
// The screen layer: the adapter's screen memory and normal colours, the window definitions, framed
// windows, the stack of saved screens and direct writes into screen memory.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/heap.h"

namespace screen {

enum WindowId : uint8_t {
  SpoolWindow = 1,
  ManagerWindow = 2,
  PlainWindow = 3,
  HelpWindow = 4,
  // The File Manager's help panel: HelpWindow one row taller, for the line of Home and End.
  ManagerHelpWindow = 5,
};

struct WindowDef {
  uint8_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;  // outer rectangle, frame included, absolute
  bool Framed = false;
  std::string Title;  // at most 15 characters
};

struct WindowStackEntry {
  uint8_t Id = 0;
  uint8_t SavedX = 0, SavedY = 0;  // cursor within the text window current before the push
  platform::PoolRef SavedScreen = 0;
  // Used instead of the pool when the pool cannot give the 4000 bytes, so that a push over a
  // very large listing still opens its window and gives the screen back.
  bool UsesSpare = false;
};

inline constexpr uint16_t kMonoSegment = 0xB000;
inline constexpr uint16_t kColourSegment = 0xB800;
inline constexpr int kScreenBytes = 4000;
inline constexpr int kMaxDepth = 4;

struct ScreenState {
  uint16_t VideoSegment = kMonoSegment;
  uint8_t* ScreenMemory = nullptr;
  std::array<WindowDef, 6> WindowDefs{};
  WindowDef CurrentWindow;
  std::array<WindowStackEntry, 5> WindowStack{};
  uint8_t WindowDepth = 0;
  // Pushes refused because the stack was full; each is matched by a pop that does nothing.
  uint8_t RefusedPushes = 0;
};

extern ScreenState Screen;

// The normal text attribute of the adapter: 07h monochrome, 17h colour.
uint8_t NormalAttr();

// Start-up: video detection, the start-up cursor shape, Ctrl-Break check off, the window
// definitions and the exit hook that puts the cursor shape back.
void InitScreen();
void DetectVideo();
void DefineWindow(uint8_t id, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, bool framed,
                  std::string_view title);
// Draws the window's frame and title (if framed) and makes its interior the text window.
void SelectWindow(uint8_t id);
// Saves the whole screen and the cursor, then selects window `id`. The interior is not cleared.
void PushWindow(uint8_t id);
// Puts back the screen and cursor saved by the last push and selects the window below.
void PopWindow();
// Stores `count` characters of `text` from absolute cell (x, y) on, each as character + attr
// (attribute in the high byte); runs on across the row end; the cursor is not moved.
void WriteDirect(int x, int y, int count, uint16_t attr, std::string_view text);
// Moves the cursor to (x, y) of the text window and clears from there to its right edge.
void ClearLineAt(uint8_t x, uint8_t y);
void RestoreCursorAtExit();

}  // namespace screen
