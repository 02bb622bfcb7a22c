#include "platform/host/terminal/presenter.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/host/terminal/ascii_glyphs.h"

namespace platform {

namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, light grey) against ANSI's
// (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// Shorter runs of blanks are sent as blanks: an erase and the move past it cost about this.
constexpr int kMinEraseRun = 8;
constexpr uint32_t kPlainBlank = ' ' | (0x07 << 8);

void AppendNumber(int n, std::string& out) {
  char digits[12];
  int len = 0;
  do {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out += digits[--len];
}

// CSI n `final`, with n left out when it is 1.
void AppendCsiCount(int n, char final_byte, std::string& out) {
  out += "\x1b[";
  if (n != 1) AppendNumber(n, out);
  out += final_byte;
}

// A monochrome adapter shows black on black as nothing at all.
bool MonoInvisible(uint8_t attr) {
  return (attr & 0x77) == 0;
}

bool IsBlank(uint8_t ch) {
  return ch == ' ' || ch == 0;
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

TooSmallNotice TooSmallNoticeFor(int rows, int cols) {
  TooSmallNotice notice;
  notice.lines[0] = "TQ needs a terminal of at least 80 x 25.";
  notice.lines[1] = "This one is " + std::to_string(cols) + " x " + std::to_string(rows) + ".";
  notice.lines[2] = "Esc goes back.";
  return notice;
}

Presenter::Presenter(bool colour, CursorDialect dialect, TerminalTraits traits)
    : colour_(colour), dialect_(dialect), traits_(std::move(traits)) {
  if (traits_.enter_line_drawing.empty() || traits_.leave_line_drawing.empty()) {
    traits_.line_drawing_map.clear();
  }
  const std::string& map = traits_.line_drawing_map;
  for (size_t i = 0; i + 1 < map.size(); i += 2) {
    const auto vt100 = static_cast<unsigned char>(map[i]);
    const auto shown = static_cast<unsigned char>(map[i + 1]);
    // Only 7-bit characters go to such a terminal.
    if (vt100 < 128 && shown > 0x20 && shown < 0x7F)
      line_drawing_[vt100] = static_cast<char>(shown);
  }
}

void Presenter::SetTerminalSize(int rows, int cols) {
  rows = std::max(rows, 1);
  cols = std::max(cols, 1);
  if (rows == rows_ && cols == cols_) return;
  rows_ = rows;
  cols_ = cols;
  // Relative moves go on from the best guess; absolute ones are set afresh.
  if (!relative_ || full_screen_) out_row_ = out_col_ = -1;
  if (full_screen_) {
    // Terminals keep, cut or move the old contents on a resize: start again from blank.
    clear_pending_ = true;
    // A window on the shell's screen stays at its bottom.
    full_offset_ = window_on_shell_screen_ ? std::max(0, rows_ - kScreenRows) : 0;
    front_.fill(kUnknown);
  }
}

bool Presenter::TooSmall() const {
  return full_screen_ && (rows_ < kScreenRows || cols_ < kScreenColumns);
}

bool Presenter::ScreenCellAt(int term_row, int term_col, int& row, int& col) const {
  if (!full_screen_ || TooSmall()) return false;
  // A window below the shell's text stands on the terminal's last 25 rows.
  row = term_row - full_offset_;
  col = term_col;
  return row >= 0 && row < kScreenRows && col >= 0 && col < kScreenColumns;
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

void Presenter::SetOutputPosition(int row, int col) {
  out_row_ = TermRow(row);
  out_col_ = col;
}

void Presenter::SetRowOffset(int row_offset) {
  if (full_screen_) return;
  row_offset_ = row_offset;
  out_row_ = out_col_ = -1;
}

void Presenter::BeginFullScreen() {
  full_screen_ = true;
  window_on_shell_screen_ = false;
  notice_shown_ = false;
  clear_pending_ = true;
  full_offset_ = 0;
  front_.fill(kUnknown);
  pen_ = -1;
  out_row_ = out_col_ = -1;
}

void Presenter::BeginFullScreenBelow(int cursor_row, std::string& out) {
  // The rows a terminal scrolls in take the current background: reset it first.
  out += "\x1b[0m";
  pen_ = -1;
  int lines = kScreenRows;
  if (relative_ || cursor_row < 0) {
    // Where the cursor is is not known: from the bottom row, 25 fresh rows.
    out += "\r\x1b[999B";
  } else {
    // Just enough rows scroll away that the cursor's row is above the window.
    const int term_row = cursor_row + row_offset_;
    lines = std::max(0, term_row + kScreenRows + 1 - rows_);
    out_row_ = out_col_ = -1;
    MoveTo(rows_ - 1, 0, out);
  }
  out.append(lines, '\n');
  full_screen_ = true;
  window_on_shell_screen_ = true;
  notice_shown_ = false;
  clear_pending_ = false;
  full_offset_ = std::max(0, rows_ - kScreenRows);
  front_.fill(kUnknown);
  out_row_ = rows_ - 1;
  out_col_ = 0;
}

void Presenter::BeginLineBelow(const ScreenMemory& screen, int cursor_row, std::string& out) {
  out += "\x1b[0m";
  pen_ = -1;
  // A fresh line under the window: the last row, and a line feed that scrolls it up.
  MoveTo(rows_ - 1, 0, out);
  out += '\n';
  BeginLineAt(screen, cursor_row, rows_ - 1);
}

void Presenter::BeginLineAt(const ScreenMemory& screen, int cursor_row, int term_row) {
  full_screen_ = false;
  notice_shown_ = false;
  clear_pending_ = false;
  row_offset_ = term_row - cursor_row;
  for (int i = 0; i < kCells; ++i) front_[i] = screen[2 * i] | (screen[2 * i + 1] << 8);
  // Of the cursor's row, what the program wrote is drawn again; the rest is left blank.
  for (int col = 0; col < kScreenColumns; ++col)
    front_[cursor_row * kScreenColumns + col] = kPlainBlank;
  pen_ = -1;
  out_row_ = term_row;
  out_col_ = 0;
}

void Presenter::BeginFullScreenOver() {
  full_screen_ = true;
  window_on_shell_screen_ = true;
  notice_shown_ = false;
  clear_pending_ = false;
  full_offset_ = std::max(0, row_offset_);
  // The front buffer still holds what the terminal shows: only the window's cells are drawn.
}

void Presenter::BeginLineOver() {
  full_screen_ = false;
  notice_shown_ = false;
  clear_pending_ = false;
  row_offset_ = full_offset_;
}

void Presenter::ForgetTerminalState() {
  pen_ = -1;
  out_row_ = out_col_ = -1;
  cursor_visible_ = -1;
  cursor_insert_ = -1;
  line_drawing_on_ = false;
  line_drawing_enabled_ = false;
}

bool Presenter::Visible(int row, int col) const {
  const int term_row = TermRow(row);
  return term_row >= 0 && term_row < rows_ && col < cols_;
}

void Presenter::MoveTo(int term_row, int term_col, std::string& out) {
  if (term_row == out_row_ && term_col == out_col_) return;
  if (relative_ && !full_screen_ && out_row_ >= 0 && out_col_ >= 0) {
    MoveRelative(term_row, term_col, out);
    return;
  }
  if (term_row == out_row_ && term_col > out_col_ && out_col_ >= 0 && out_col_ < cols_) {
    // Forward on the same row: CUF is shorter than a full position.
    AppendCsiCount(term_col - out_col_, 'C', out);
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

void Presenter::MoveRelative(int term_row, int term_col, std::string& out) {
  if (out_col_ >= cols_) {
    // Waiting to wrap after the last column: a carriage return leaves the row as it is.
    out += '\r';
    out_col_ = 0;
  }
  if (term_row < out_row_) AppendCsiCount(out_row_ - term_row, 'A', out);
  if (term_row > out_row_) AppendCsiCount(term_row - out_row_, 'B', out);
  if (term_col != out_col_) {
    if (term_col == 0) {
      out += '\r';
    } else if (term_col > out_col_) {
      AppendCsiCount(term_col - out_col_, 'C', out);
    } else {
      AppendCsiCount(out_col_ - term_col, 'D', out);
    }
  }
  out_row_ = term_row;
  out_col_ = term_col;
}

void Presenter::SetPen(uint8_t attr, std::string& out) {
  // Bit 7 (blink) is not shown: attributes that differ only there share a pen.
  attr &= 0x7F;
  if (pen_ == attr) return;
  if (colour_ && pen_ >= 0) {
    // Foreground and background are set apart: only the one that changes is sent.
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    const bool fg_changes = fg != (pen_ & 0x0F);
    const bool bg_changes = bg != ((pen_ >> 4) & 0x07);
    out += "\x1b[";
    if (fg_changes) AppendNumber((fg & 0x08 ? 90 : 30) + kAnsiOfPc[fg & 0x07], out);
    if (fg_changes && bg_changes) out += ';';
    if (bg_changes) AppendNumber(40 + kAnsiOfPc[bg], out);
    out += 'm';
    pen_ = attr;
    return;
  }
  // The terminal's pen may carry bold or reverse from before; mono SGRs reset anyway.
  if (pen_ == -1 && colour_) out += "\x1b[0m";
  out += SgrFor(attr, colour_);
  pen_ = attr;
}

bool Presenter::CanErase(uint8_t attr) const {
  if (!traits_.erase_chars && !traits_.erase_line) return false;
  // Erased cells take the background only on a terminal with bce; on a monochrome adapter a
  // blank shows nothing unless it is reverse or underlined.
  if (colour_) return traits_.back_colour_erase;
  return (attr & 0x70) == 0 && (attr & 0x07) != 1;
}

void Presenter::AppendGlyph(uint8_t ch, std::string& out) {
  if (traits_.utf8) {
    cp437::AppendUtf8(ch, out);
    return;
  }
  char shown = 0;
  if (ch < 0x20 || ch >= 0x7F) {
    if (const char vt100 = cp437::LineDrawingOf(ch)) shown = line_drawing_[vt100];
  }
  if (shown) {
    if (!line_drawing_enabled_) out += traits_.enable_line_drawing;
    line_drawing_enabled_ = true;
    if (!line_drawing_on_) out += traits_.enter_line_drawing;
    line_drawing_on_ = true;
    out += shown;
    return;
  }
  LeaveLineDrawing(out);
  if (ch >= 0x80 && traits_.upper_bytes[ch - 0x80]) {
    out += static_cast<char>(traits_.upper_bytes[ch - 0x80]);
    return;
  }
  out += cp437::AsciiStandIn(ch);
}

void Presenter::LeaveLineDrawing(std::string& out) {
  if (!line_drawing_on_) return;
  out += traits_.leave_line_drawing;
  line_drawing_on_ = false;
}

void Presenter::Clear(std::string& out) {
  pen_ = -1;
  clear_pending_ = false;
  if (window_on_shell_screen_) {
    // The shell's text above the window is not TQ's to erase: from the window's row down.
    out += "\x1b[0m";
    out_row_ = out_col_ = -1;
    MoveTo(full_offset_, 0, out);
    out += "\x1b[J";
    return;
  }
  out += "\x1b[0m\x1b[H\x1b[2J";
  out_row_ = out_col_ = 0;
}

void Presenter::DrawNotice(std::string& out) {
  Clear(out);
  const TooSmallNotice notice = TooSmallNoticeFor(rows_, cols_);
  for (int line = 0; line < 3 && line < rows_; ++line) {
    std::string text = notice.lines[line];
    if (static_cast<int>(text.size()) > cols_) text.resize(cols_);
    out_row_ = out_col_ = -1;
    MoveTo(full_offset_ + line, 0, out);
    out += text;
  }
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
  if (TooSmall()) {
    if (!notice_shown_) DrawNotice(out);
    return;
  }
  if (notice_shown_ || clear_pending_) {
    notice_shown_ = false;
    Clear(out);
    front_.fill(kUnknown);
  }
  auto cell_at = [&screen](int i) -> uint32_t { return screen[2 * i] | (screen[2 * i + 1] << 8); };
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenColumns; ++col) {
      const int i = row * kScreenColumns + col;
      const uint8_t ch = screen[2 * i];
      const uint8_t attr = screen[2 * i + 1];
      const uint32_t cell = cell_at(i);
      if (front_[i] == cell) continue;
      if (!Visible(row, col)) {
        front_[i] = cell;
        continue;
      }
      if (IsBlank(ch) && CanErase(attr)) {
        // A run of blanks in one attribute is erased by the terminal instead of written.
        int end = col;
        const int last = std::min(kScreenColumns, cols_) - 1;
        while (end < last && IsBlank(screen[2 * (i + end + 1 - col)]) &&
               screen[2 * (i + end + 1 - col) + 1] == attr) {
          ++end;
        }
        const int run = end - col + 1;
        // Erase to the end of the line only where the line ends with the screen's row: in
        // line mode a wider terminal holds the shell's text beyond it.
        const bool to_line_end = traits_.erase_line && end == cols_ - 1;
        if (run >= kMinEraseRun && (to_line_end || traits_.erase_chars)) {
          MoveTo(TermRow(row), col, out);
          SetPen(attr, out);
          LeaveLineDrawing(out);
          if (to_line_end) {
            out += "\x1b[K";
          } else {
            AppendCsiCount(run, 'X', out);
          }
          for (int k = col; k <= end; ++k)
            front_[row * kScreenColumns + k] = cell_at(row * kScreenColumns + k);
          col = end;
          continue;
        }
      }
      front_[i] = cell;
      MoveTo(TermRow(row), col, out);
      SetPen(attr, out);
      AppendGlyph(!colour_ && MonoInvisible(attr) ? ' ' : ch, out);
      // After the last column the terminal waits to wrap.
      ++out_col_;
    }
  }
  LeaveLineDrawing(out);
  DrawCursor(cursor, out);
}

void Presenter::DrawCursor(const CursorState& cursor, std::string& out) {
  const int term_row = TermRow(cursor.row);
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
