/*
 * Carries out the INT 10h services on the state held in TheMachine(): the calls change its BIOS
 * bytes and text cells, and the host shows them when KeyWaiting asks it to refresh. A mode change
 * and a scroll also report activity, which the cursor calls do not.
 */
#include <cstring>

#include "platform/bios/bios.h"
#include "platform/machine.h"

namespace platform {

void ResetTextMode(uint8_t mode, BiosData& bios, ScreenMemory& screen) {
  bios.video_mode = mode;
  for (int i = 0; i < kScreenBytes; i += 2) {
    screen[i] = ' ';
    screen[i + 1] = 0x07;
  }
  bios.cursor_row = bios.cursor_col = 0;
  // Monochrome cells are 14 scan lines high, colour ones 8: the underline is the last two.
  if (mode == 7) {
    bios.cursor_start = 0x0B;
    bios.cursor_end = 0x0C;
  } else {
    bios.cursor_start = 0x06;
    bios.cursor_end = 0x07;
  }
}

}  // namespace platform

namespace platform::bios {

// Hands out the live cells: a write through this pointer changes the screen without passing
// NoteActivity.
uint8_t* ScreenMemory() {
  return TheMachine().screen.data();
}
uint8_t& VideoModeByte() {
  return TheMachine().bios.video_mode;
}
uint8_t& KeyboardFlags() {
  return TheMachine().bios.keyboard_flags;
}

void SetVideoMode(uint8_t mode) {
  Machine& m = TheMachine();
  ResetTextMode(mode, m.bios, m.screen);
  NoteActivity();
}

void SetCursorShape(uint8_t start, uint8_t end) {
  BiosData& b = TheMachine().bios;
  b.cursor_start = start;
  b.cursor_end = end;
}

void SetCursorPosition(uint8_t row, uint8_t col) {
  BiosData& b = TheMachine().bios;
  b.cursor_row = row;
  b.cursor_col = col;
}

CursorInfo ReadCursor() {
  const BiosData& b = TheMachine().bios;
  return {b.cursor_start, b.cursor_end, b.cursor_row, b.cursor_col};
}

void ScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
              uint8_t right) {
  Machine& m = TheMachine();
  // Only the far edges are clipped; a top or left beyond the screen then exceeds them and the call
  // does nothing.
  if (bottom >= kScreenRows) bottom = kScreenRows - 1;
  if (right >= kScreenColumns) right = kScreenColumns - 1;
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  // With lines equal to the height the move loop below runs zero times and every row is blanked.
  if (lines == 0 || lines > height) lines = static_cast<uint8_t>(height);
  const int width_bytes = (right - left + 1) * 2;
  // Goes downwards so that each source row is read before it is overwritten. With top 5, bottom 20
  // and 1 line, rows 6 to 20 move to 5 to 19 and row 20 is blanked.
  for (int row = top; row + lines <= bottom; ++row) {
    std::memmove(&m.screen[(row * kScreenColumns + left) * 2],
                 &m.screen[((row + lines) * kScreenColumns + left) * 2], width_bytes);
  }
  for (int row = bottom - lines + 1; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) {
      m.screen[(row * kScreenColumns + col) * 2] = ' ';
      m.screen[(row * kScreenColumns + col) * 2 + 1] = attr;
    }
  }
  if (m.host) m.host->Scrolled(m, top, bottom, lines);
  NoteActivity();
}

void Beep() {
  Machine& m = TheMachine();
  if (m.host) m.host->Bell();
}

}  // namespace platform::bios
