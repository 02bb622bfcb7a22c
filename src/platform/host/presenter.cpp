#include "platform/host/presenter.h"

#include <algorithm>

#include "platform/host/cp437.h"

namespace platform {

namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, light grey) against ANSI's
// (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(int n, std::string& out) {
  char digits[12];
  int len = 0;
  do {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out += digits[--len];
}

// A monochrome adapter shows black on black as nothing at all.
bool MonoInvisible(uint8_t attr) {
  return (attr & 0x77) == 0;
}

}  // namespace

std::string SgrFor(uint8_t attr, bool colour) {
  const int fg = attr & 0x07;
  const int bg = (attr >> 4) & 0x07;
  const bool bright = (attr & 0x08) != 0;
  std::string out = "\x1b[";
  if (colour) {
    // Bit 7 (blink on a PC) is not shown.
    AppendNumber((bright ? 90 : 30) + kAnsiOfPc[fg], out);
    out += ';';
    AppendNumber(40 + kAnsiOfPc[bg], out);
  } else {
    // The monochrome adapter: a lit background is reverse video (70h), foreground 1 on
    // black is underlined (01h), bit 3 is high intensity; colours are the terminal's own.
    out += '0';
    if (bright) out += ";1";
    if (bg != 0) {
      out += ";7";
    } else if (fg == 1) {
      out += ";4";
    }
  }
  out += 'm';
  return out;
}

void Presenter::SetTerminalSize(int rows, int cols) {
  rows = std::max(rows, 1);
  cols = std::max(cols, 1);
  if (rows == rows_ && cols == cols_) return;
  rows_ = rows;
  cols_ = cols;
  out_row_ = out_col_ = -1;
  if (full_screen_) {
    // Terminals keep, cut or move the old contents on a resize: start again from blank.
    clear_pending_ = true;
    front_.fill(kUnknown);
  }
}

void Presenter::BeginLine(const ScreenMemory& screen, int row_offset) {
  full_screen_ = false;
  notice_shown_ = false;
  clear_pending_ = false;
  row_offset_ = row_offset;
  for (int i = 0; i < kCells; ++i) front_[i] = screen[2 * i] | (screen[2 * i + 1] << 8);
  pen_ = -1;
  out_row_ = out_col_ = -1;
}

void Presenter::BeginLineRepaint(int row_offset) {
  full_screen_ = false;
  notice_shown_ = false;
  clear_pending_ = true;
  row_offset_ = row_offset;
  front_.fill(kUnknown);
  pen_ = -1;
  out_row_ = out_col_ = -1;
}

void Presenter::SetRowOffset(int row_offset) {
  if (full_screen_) return;
  row_offset_ = row_offset;
  out_row_ = out_col_ = -1;
}

void Presenter::BeginFullScreen() {
  full_screen_ = true;
  notice_shown_ = false;
  clear_pending_ = true;
  row_offset_ = 0;
  front_.fill(kUnknown);
  pen_ = -1;
  out_row_ = out_col_ = -1;
}

void Presenter::ForgetTerminalState() {
  pen_ = -1;
  out_row_ = out_col_ = -1;
  cursor_visible_ = -1;
  cursor_insert_ = -1;
}

bool Presenter::Visible(int row, int col) const {
  const int term_row = full_screen_ ? row : row + row_offset_;
  return term_row >= 0 && term_row < rows_ && col < cols_;
}

void Presenter::MoveTo(int term_row, int term_col, std::string& out) {
  if (term_row == out_row_ && term_col == out_col_) return;
  if (term_row == out_row_ && term_col > out_col_ && out_col_ >= 0) {
    // Forward on the same row: CUF is shorter than a full position.
    out += "\x1b[";
    if (term_col - out_col_ > 1) AppendNumber(term_col - out_col_, out);
    out += 'C';
  } else {
    out += "\x1b[";
    AppendNumber(term_row + 1, out);
    out += ';';
    AppendNumber(term_col + 1, out);
    out += 'H';
  }
  out_row_ = term_row;
  out_col_ = term_col;
}

void Presenter::Clear(std::string& out) {
  out += "\x1b[0m\x1b[H\x1b[2J";
  pen_ = -1;
  out_row_ = out_col_ = 0;
  clear_pending_ = false;
}

void Presenter::DrawNotice(std::string& out) {
  Clear(out);
  std::string text = kTooSmallNotice;
  if (static_cast<int>(text.size()) > cols_) text.resize(cols_);
  out += text;
  out_row_ = out_col_ = -1;
  out += "\x1b[?25l";
  cursor_visible_ = 0;
  notice_shown_ = true;
  front_.fill(kUnknown);
}

void Presenter::ScrollUp(int lines, const ScreenMemory& screen, std::string& out) {
  if (full_screen_ || lines <= 0) return;
  lines = std::min(lines, kScreenRows);
  // Room below the mapped rows: the mapping slides down into it before the terminal scrolls.
  const int room = std::max(0, rows_ - kScreenRows - row_offset_);
  const int slide = std::min(lines, room);
  row_offset_ += slide;
  if (const int scroll = lines - slide; scroll > 0) {
    // The lines a terminal scrolls in take the current background: reset it first.
    out += "\x1b[0m";
    pen_ = -1;
    MoveTo(rows_ - 1, 0, out);
    out.append(scroll, '\n');  // a line feed on the bottom row scrolls (no OPOST: no CR)
  }
  std::move(front_.begin() + lines * kScreenColumns, front_.end(), front_.begin());
  // The rows that came in are blank on the terminal and blank in screen memory.
  for (int i = (kScreenRows - lines) * kScreenColumns; i < kCells; ++i) {
    front_[i] = screen[2 * i] | (screen[2 * i + 1] << 8);
  }
}

void Presenter::Frame(const ScreenMemory& screen, const CursorState& cursor, std::string& out) {
  if (full_screen_ && (rows_ < kScreenRows || cols_ < kScreenColumns)) {
    if (!notice_shown_) DrawNotice(out);
    return;
  }
  if (notice_shown_ || clear_pending_) {
    notice_shown_ = false;
    Clear(out);
    front_.fill(kUnknown);
  }
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenColumns; ++col) {
      const int i = row * kScreenColumns + col;
      const uint8_t ch = screen[2 * i];
      const uint8_t attr = screen[2 * i + 1];
      const uint32_t cell = ch | (attr << 8);
      if (front_[i] == cell) continue;
      front_[i] = cell;
      if (!Visible(row, col)) continue;
      MoveTo(full_screen_ ? row : row + row_offset_, col, out);
      if (pen_ != attr) {
        // The terminal's pen may carry bold or reverse from before; mono SGRs reset anyway.
        if (pen_ == -1 && colour_) out += "\x1b[0m";
        out += SgrFor(attr, colour_);
        pen_ = attr;
      }
      cp437::AppendUtf8(!colour_ && MonoInvisible(attr) ? ' ' : ch, out);
      // After the last column the terminal waits to wrap: its position is not a cell.
      if (++out_col_ >= cols_) out_row_ = out_col_ = -1;
    }
  }
  DrawCursor(cursor, out);
}

void Presenter::DrawCursor(const CursorState& cursor, std::string& out) {
  const int term_row = full_screen_ ? cursor.row : cursor.row + row_offset_;
  const int term_col = std::min(cursor.col, cols_ - 1);
  const bool on_screen = cursor.row >= 0 && cursor.row < kScreenRows && term_row >= 0 &&
                         term_row < rows_ && cursor.col >= 0;
  if (!cursor.visible || !on_screen) {
    if (cursor_visible_ != 0) out += "\x1b[?25l";
    cursor_visible_ = 0;
    return;
  }
  if (cursor_insert_ != static_cast<int>(cursor.insert)) {
    // Insert mode's taller cursor: a block where the terminal has only block, underline and
    // bar (DECSCUSR 2 steady block, 4 steady underline); the Linux console has a lower half
    // (4) and an underline (2).
    if (dialect_ == CursorDialect::LinuxConsole) {
      out += cursor.insert ? "\x1b[?4c" : "\x1b[?2c";
    } else {
      out += cursor.insert ? "\x1b[2 q" : "\x1b[4 q";
    }
    cursor_insert_ = cursor.insert;
  }
  MoveTo(term_row, term_col, out);
  if (cursor_visible_ != 1) out += "\x1b[?25h";
  cursor_visible_ = 1;
}

}  // namespace platform
