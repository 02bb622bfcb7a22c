/*
 * Turns a console dump (a four-byte header of rows, columns, cursor x and y, then character and
 * attribute pairs) into screen memory and a cursor position. ReadConsoleScreen parses the dump
 * first, then may overlay characters from a second dump of Unicode code points. The overlay
 * depends on the row offset the parse stored, so that order is fixed.
 */
#include "platform/host/terminal/console_screen.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/cp437.h"
#include "platform/host/host_fs.h"

namespace platform {

// On false, neither `screen` nor `out` has been touched: the size check comes before the first
// write. Bytes beyond the last cell are ignored.
bool ParseConsoleScreen(std::span<const uint8_t> bytes, ScreenMemory& screen, ConsoleScreen& out) {
  if (bytes.size() < 4) return false;
  const int rows = bytes[0];
  const int cols = bytes[1];
  const int x = bytes[2];
  const int y = bytes[3];
  if (rows == 0 || cols == 0 || bytes.size() < 4 + static_cast<size_t>(rows) * cols * 2) {
    return false;
  }
  // The rows map as line mode maps them: the bottom 25, or from the cursor's row down.
  const int offset = rows <= kScreenRows ? rows - kScreenRows : std::min(y, rows - kScreenRows);
  // With 50 console rows and y = 40 the offset is min(40, 25) = 25 and the cursor lands on screen
  // row 15. With 24 rows it is -1, so screen row 0 has no console row and is filled with blanks.
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenColumns; ++col) {
      const int console_row = row + offset;
      uint8_t ch = ' ';
      uint8_t attr = 0x07;
      if (console_row >= 0 && console_row < rows && col < cols) {
        const size_t at = 4 + (static_cast<size_t>(console_row) * cols + col) * 2;
        ch = bytes[at];
        attr = bytes[at + 1];
      }
      screen[(row * kScreenColumns + col) * 2] = ch;
      screen[(row * kScreenColumns + col) * 2 + 1] = attr;
    }
  }
  out.row_offset = offset;
  out.cursor_row = std::clamp(y - offset, 0, kScreenRows - 1);
  out.cursor_col = std::clamp(x, 0, kScreenColumns - 1);
  return true;
}

namespace {

// Up to `limit` bytes of the device at `path`, as the bytes they are.
std::vector<uint8_t> ReadUpTo(const std::string& path, size_t limit) {
  const std::string bytes = host::ReadFileUpTo(path, limit);
  return {bytes.begin(), bytes.end()};
}

}  // namespace

// Replaces characters only; attributes stay as parsed. `rows` and `cols` must be those of the dump
// that gave `mapped`.
void ApplyConsoleUnicode(std::span<const uint8_t> cells, int rows, int cols,
                         const ConsoleScreen& mapped, ScreenMemory& screen) {
  for (int row = 0; row < kScreenRows; ++row) {
    const int console_row = row + mapped.row_offset;
    if (console_row < 0 || console_row >= rows) continue;
    for (int col = 0; col < kScreenColumns && col < cols; ++col) {
      const size_t at = (static_cast<size_t>(console_row) * cols + col) * 4;
      if (at + 4 > cells.size()) return;
      char32_t code = 0;
      // Copied rather than cast, as the byte buffer promises no alignment for char32_t; the code
      // point is in host byte order.
      std::memcpy(&code, cells.data() + at, 4);
      uint8_t ch = 0;
      if (code >= 0x20 && code < 0x7F) {
        ch = static_cast<uint8_t>(code);
      } else if (auto upper = cp437::UpperFromUnicode(code)) {
        ch = *upper;
      } else {
        continue;  // not in the code page: the font's own byte stays
      }
      screen[(row * kScreenColumns + col) * 2] = ch;
    }
  }
}

bool ReadConsoleScreen(const std::string& path, ScreenMemory& screen, ConsoleScreen& out,
                       const std::string& unicode_path) {
  // At most 255 x 255 cells and the header.
  const std::vector<uint8_t> bytes = ReadUpTo(path, 4 + 255 * 255 * 2);
  if (!ParseConsoleScreen(bytes, screen, out)) return false;
  if (!unicode_path.empty()) {
    const int rows = bytes[0];
    const int cols = bytes[1];
    const std::vector<uint8_t> cells = ReadUpTo(unicode_path, static_cast<size_t>(rows) * cols * 4);
    // A short or failed read skips the overlay, and the parsed characters still count as success.
    if (cells.size() == static_cast<size_t>(rows) * cols * 4) {
      ApplyConsoleUnicode(cells, rows, cols, out, screen);
    }
  }
  return true;
}

}  // namespace platform
