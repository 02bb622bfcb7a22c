/*
 * Turns a console's read-back into screen memory of fixed size. ReadConsoleScreen gathers the
 * bytes, and ParseConsoleScreen checks them against their own header before it writes a cell, then
 * copies the window of rows it chose and reports where that window and the cursor lie.
 */
#include "platform/host/console_screen.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace platform {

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
  // With 50 rows and the cursor on row 40 the offset is 25; on row 10 it is 10, showing rows 10 to
  // 34. With 20 rows it is -5, and the top five rows stay blank.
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
  // A console wider than screen memory can have its cursor past the last column; it is held there.
  out.cursor_col = std::clamp(x, 0, kScreenColumns - 1);
  return true;
}

bool ReadConsoleScreen(const std::string& path, ScreenMemory& screen, ConsoleScreen& out) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // At most 255 x 255 cells and the header.
  std::vector<uint8_t> bytes(4 + 255 * 255 * 2);
  size_t got = 0;
  // One read may return less than asked, so reading goes on to the end, an error or a full buffer.
  while (got < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  // The parser judges completeness by size, so the unread zero tail must go.
  bytes.resize(got);
  return ParseConsoleScreen(bytes, screen, out);
}

}  // namespace platform
