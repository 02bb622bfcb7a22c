#pragma once
// Turns screen memory and the cursor into the bytes that bring a terminal up to date. It keeps
// what the terminal shows (the front buffer) and sends only cells that differ from it, so a
// frame is one short write. Pure: the bytes go into a string; the host writes them.

#include <array>
#include <cstdint>
#include <string>

#include "platform/bios_data.h"

namespace platform {

// How the terminal sets the cursor's style.
enum class CursorDialect {
  Decscusr,      // CSI n SP q: xterm, tmux, screen, most emulators
  LinuxConsole,  // CSI ? n c
};

struct CursorState {
  int row = 0;  // screen memory position, from 0
  int col = 0;
  bool visible = true;
  bool insert = false;  // the taller insert-mode shape
};

// The attribute byte's SGR sequence: PC colours on a colour adapter, normal, bright, underline
// and reverse on a monochrome one.
std::string SgrFor(uint8_t attr, bool colour);

class Presenter {
 public:
  Presenter(bool colour, CursorDialect dialect) : colour_(colour), dialect_(dialect) {}

  // The terminal's size in rows and columns.
  void SetTerminalSize(int rows, int cols);
  int rows() const { return rows_; }
  int cols() const { return cols_; }

  // Line mode begins: the terminal shows `screen` as far as the program is concerned (cells it
  // has not written hold the shell's text), with screen row 0 on terminal row `row_offset`
  // (negative when the terminal has fewer than 25 rows). Only cells that change from here on
  // are drawn.
  void BeginLine(const ScreenMemory& screen, int row_offset);
  // Line mode begins on a terminal whose contents are not known (it had no alternate screen to
  // go back from): the next frame clears it and draws every cell.
  void BeginLineRepaint(int row_offset);
  // Line mode: the screen row the terminal's cursor stands on, as far as it is known (-1 when
  // not); a cursor report taken now tells where that row went.
  int OutputScreenRow() const { return full_screen_ || out_row_ < 0 ? -1 : out_row_ - row_offset_; }
  // Line mode: the terminal moved its rows (a resize); screen row 0 is now on `row_offset`.
  void SetRowOffset(int row_offset);
  // Full screen begins on a blank alternate screen: the next frame draws every cell.
  void BeginFullScreen();
  bool full_screen() const { return full_screen_; }
  int row_offset() const { return row_offset_; }

  // Line mode: screen memory rows 0-24 moved up by `lines`. The terminal follows: the mapping
  // slides down while the terminal has room below it, then the terminal scrolls.
  void ScrollUp(int lines, const ScreenMemory& screen, std::string& out);

  // Appends what brings the terminal to `screen` and `cursor`; nothing when it shows them.
  void Frame(const ScreenMemory& screen, const CursorState& cursor, std::string& out);

  // The terminal's pen, cursor position and cursor style are no longer known (after a child
  // program or a switch of screens); the next frame sets them again.
  void ForgetTerminalState();

  // The text shown in full screen while the terminal is too small.
  static constexpr const char* kTooSmallNotice = "TQ needs an 80 x 25 terminal";

 private:
  static constexpr uint32_t kUnknown = 0xFFFFFFFF;
  static constexpr int kCells = kScreenRows * kScreenColumns;

  bool Visible(int row, int col) const;
  void MoveTo(int term_row, int term_col, std::string& out);
  void Clear(std::string& out);
  void DrawNotice(std::string& out);
  void DrawCursor(const CursorState& cursor, std::string& out);

  bool colour_;
  CursorDialect dialect_;
  int rows_ = kScreenRows;
  int cols_ = kScreenColumns;
  bool full_screen_ = false;
  bool notice_shown_ = false;
  bool clear_pending_ = false;  // the terminal may show anything: clear it before drawing
  int row_offset_ = 0;
  std::array<uint32_t, kCells> front_{};  // char | attr << 8, or kUnknown

  // What the terminal was last told; -1 when not known.
  int pen_ = -1;
  int out_row_ = -1;  // terminal position where the next character lands
  int out_col_ = -1;
  int cursor_visible_ = -1;
  int cursor_insert_ = -1;
};

}  // namespace platform
