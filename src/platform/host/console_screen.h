#pragma once
// The Linux virtual console's screen, read back through its vcsa device: four bytes (rows,
// columns, cursor column, cursor row), then every cell as a character and a PC attribute byte,
// the layout of the PC's own screen memory.

#include <cstdint>
#include <span>
#include <string>

#include "platform/bios_data.h"

namespace platform {

struct ConsoleScreen {
  int cursor_row = 0;  // in screen memory, from 0
  int cursor_col = 0;
  int row_offset = 0;  // the console row of screen memory's row 0
};

// Puts the console rows that screen memory stands for into `screen`: the 25 rows that end at
// the bottom, or that start at the cursor's row on a taller console whose cursor is higher up
// (as line mode maps them). False, and `screen` untouched, when `bytes` is not such a screen.
bool ParseConsoleScreen(std::span<const uint8_t> bytes, ScreenMemory& screen, ConsoleScreen& out);
// The same from the device (or a file) at `path`. The characters of vcsa are the console
// font's own positions, code page 437 only with the PC's font; where `unicode_path` (the
// matching vcsu device: each cell a 32-bit Unicode character, rows and columns as in vcsa)
// can be read, each cell's character is taken from it, as code page 437, wherever the code
// page has it.
bool ReadConsoleScreen(const std::string& path, ScreenMemory& screen, ConsoleScreen& out,
                       const std::string& unicode_path = {});
// Puts the characters of a vcsu read-back (`cells`, `rows` x `cols`, native byte order) into
// `screen` where code page 437 has them, with the row mapping of `mapped`.
void ApplyConsoleUnicode(std::span<const uint8_t> cells, int rows, int cols,
                         const ConsoleScreen& mapped, ScreenMemory& screen);

}  // namespace platform
