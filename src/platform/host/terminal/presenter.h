#pragma once
// Turns screen memory and the cursor into the bytes that bring a terminal up to date. It keeps
// what the terminal shows (the front buffer) and sends only cells that differ from it, so a
// frame is one short write. Pure: the bytes go into a string; the host writes them.

#include <array>
#include <cstdint>
#include <string>

#include "platform/bios/bios_data.h"

namespace platform {

// How the terminal sets the cursor's style.
enum class CursorDialect {
  Decscusr,      // CSI n SP q: xterm, tmux, screen, most emulators
  LinuxConsole,  // CSI ? n c
};

// What of the terminal's own repertoire the presenter may use, from terminfo and the locale.
struct TerminalTraits {
  bool utf8 = true;  // the locale's character set; otherwise 7-bit ASCII and `upper_bytes`
  // Where the locale's character set has one byte a character: the byte it has for each code
  // page 437 character 80h-FFh (0 where it has none, which then gets an ASCII stand-in).
  std::array<uint8_t, 128> upper_bytes{};
  // The line-drawing set (smacs, rmacs, acsc); unused when either sequence is empty.
  // enacs, where the entry has it, goes out once before the set is first used and again after
  // the terminal was someone else's: where smacs is SO (screen, tmux) it shifts to G1, which
  // only enacs makes the DEC graphics; without it the frames show as "lqqk".
  std::string enable_line_drawing;
  std::string enter_line_drawing;
  std::string leave_line_drawing;
  std::string line_drawing_map;    // acsc: pairs of a VT100 character and the terminal's
  bool erase_chars = false;        // ech: CSI n X
  bool erase_line = false;         // el: CSI K
  bool back_colour_erase = false;  // bce: erased cells take the current background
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

// The notice shown in full screen while the terminal is too small, one line a string.
struct TooSmallNotice {
  std::string lines[3];
};
TooSmallNotice TooSmallNoticeFor(int rows, int cols);

class Presenter {
 public:
  Presenter(bool colour, CursorDialect dialect, TerminalTraits traits = {});

  // The terminal's size in rows and columns.
  void SetTerminalSize(int rows, int cols);
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // True while a window is shown on a terminal smaller than 80 x 25: the notice is up.
  bool TooSmall() const;

  // Line mode begins: the terminal shows `screen` as far as the program is concerned (cells it
  // has not written hold the shell's text), with screen row 0 on terminal row `row_offset`
  // (negative when the terminal has fewer than 25 rows). Only cells that change from here on
  // are drawn.
  void BeginLine(const ScreenMemory& screen, int row_offset);
  // Line mode on a terminal that did not say where its cursor is: the rows are a guess, so the
  // presenter moves only relative to where it knows the cursor to be.
  void SetRelative(bool relative) { relative_ = relative; }
  // The terminal's cursor stands on screen cell (`row`, `col`) now.
  void SetOutputPosition(int row, int col);
  // Line mode: the screen row the terminal's cursor stands on, as far as it is known (-1 when
  // not); a cursor report taken now tells where that row went.
  int OutputScreenRow() const { return full_screen_ || out_row_ < 0 ? -1 : out_row_ - row_offset_; }
  int OutputScreenCol() const { return full_screen_ || out_row_ < 0 ? -1 : out_col_; }
  // Line mode: the terminal moved its rows (a resize); screen row 0 is now on `row_offset`.
  void SetRowOffset(int row_offset);
  bool full_screen() const { return full_screen_; }
  int row_offset() const { return row_offset_; }
  // Full screen: the screen cell (from 0) that terminal cell (`term_row`, `term_col`) shows;
  // false outside the 80 x 25 screen, in line mode and while the notice is up.
  bool ScreenCellAt(int term_row, int term_col, int& row, int& col) const;

  // Full screen begins on a blank alternate screen: the next frame draws every cell.
  void BeginFullScreen();
  // Full screen on a terminal without an alternate screen: the terminal scrolls the shell's
  // text up, into its scroll-back, and the window opens on fresh rows at the bottom. The
  // cursor stands on screen row `cursor_row` of line mode.
  void BeginFullScreenBelow(int cursor_row, std::string& out);
  // Line mode again after BeginFullScreenBelow: the window stays in the scroll-back and the
  // screen row `cursor_row` is drawn again on a fresh line under it.
  void BeginLineBelow(const ScreenMemory& screen, int cursor_row, std::string& out);
  // Line mode on the fresh line the terminal's cursor stands on, at the start of terminal row
  // `term_row` (after a stop, under what the shell wrote): screen row `cursor_row` is drawn
  // again there, and the rows above it are taken to be shown as they are.
  void BeginLineAt(const ScreenMemory& screen, int cursor_row, int term_row);
  // Full screen over line mode's own rows, where screen memory holds what the terminal shows
  // (read back from the console): the window is drawn over them, and BeginLineOver puts the
  // cells that differ back.
  void BeginFullScreenOver();
  void BeginLineOver();

  // Line mode: screen memory rows 0-24 moved up by `lines`. The terminal follows: the mapping
  // slides down while the terminal has room below it, then the terminal scrolls.
  void ScrollUp(int lines, const ScreenMemory& screen, std::string& out);

  // Appends what brings the terminal to `screen` and `cursor`; nothing when it shows them.
  void Frame(const ScreenMemory& screen, const CursorState& cursor, std::string& out);

  // The terminal's pen, cursor position and cursor style are no longer known (after a child
  // program or a switch of screens); the next frame sets them again.
  void ForgetTerminalState();
  // Everything the terminal shows is unknown: the next frame draws every cell.
  void ForgetContents() { front_.fill(kUnknown); }

 private:
  static constexpr uint32_t kUnknown = 0xFFFFFFFF;
  static constexpr int kCells = kScreenRows * kScreenColumns;

  int TermRow(int row) const { return row + (full_screen_ ? full_offset_ : row_offset_); }
  bool Visible(int row, int col) const;
  void MoveTo(int term_row, int term_col, std::string& out);
  void MoveRelative(int term_row, int term_col, std::string& out);
  void SetPen(uint8_t attr, std::string& out);
  bool CanErase(uint8_t attr) const;
  void AppendGlyph(uint8_t ch, std::string& out);
  void LeaveLineDrawing(std::string& out);
  void Clear(std::string& out);
  void DrawNotice(std::string& out);
  void DrawCursor(const CursorState& cursor, std::string& out);

  bool colour_;
  CursorDialect dialect_;
  TerminalTraits traits_;
  std::array<char, 128> line_drawing_{};  // the terminal's character for each VT100 one
  bool line_drawing_on_ = false;
  bool line_drawing_enabled_ = false;  // enacs sent since the terminal was last ours anew
  int rows_ = kScreenRows;
  int cols_ = kScreenColumns;
  bool full_screen_ = false;
  bool relative_ = false;
  bool notice_shown_ = false;
  bool clear_pending_ = false;            // the terminal may show anything: clear it before drawing
  bool window_on_shell_screen_ = false;   // full screen below or over the shell's text
  int row_offset_ = 0;                    // line mode: the terminal row of screen row 0
  int full_offset_ = 0;                   // full screen: the same
  std::array<uint32_t, kCells> front_{};  // char | attr << 8, or kUnknown

  // What the terminal was last told; -1 when not known.
  int pen_ = -1;
  int out_row_ = -1;  // terminal position where the next character lands
  int out_col_ = -1;  // cols_: after the last column, where the terminal waits to wrap
  int cursor_visible_ = -1;
  int cursor_insert_ = -1;
};

}  // namespace platform
