// The terminal handed to a child program (the O shell) or to the shell of a stop, and taken back.

#include <algorithm>

#include "platform/host/terminal/terminal_host_class.h"
#include "platform/host/terminal/terminal_state.h"
#include "platform/host/terminal/tty_io.h"

namespace platform {

void TerminalHost::BeforeChild(Machine& m) {
  Present(m);
  AwaitAnswers();
  if (!presenter_.full_screen() && m.bios.cursor_col != 0) {
    // COMMAND.COM starts on a new line; a POSIX shell would put its prompt right after the
    // text at the cursor. Nothing more to do should it fail: the restore follows anyway.
    (void)terminal::WriteAll(kOutputFd, LineEnd());
  }
  // The child writes where the program left the cursor, in the window or not.
  if (presenter_.full_screen() && way_->OpensUnderCursor()) {
    terminal::SetAlternateScreenActive(false);
  }
  terminal::Restore();
}

void TerminalHost::Retake(Machine& m, Retaken why) {
  // Where TQ left the terminal's cursor: a continue that finds it there had nothing written.
  const int left_row = presenter_.OutputScreenRow();
  const int left_col = presenter_.OutputScreenCol();
  TakeTerminal();
  terminal::TakeResize();
  presenter_.ForgetTerminalState();
  UpdateSize();
  const bool full = m.presentation == Presentation::FullScreen;
  if (full && way_->StaysThroughGiveBack()) {
    presenter_.ForgetContents();
    Present(m);
    return;
  }
  Flush();
  if (why == Retaken::AfterChild) {
    MapLineModeAt(m, TerminalCursor({}));
    BeginLineAtCursor(m);
    if (full) {
      line_offset_ = presenter_.row_offset();
      OpenFullScreen(m);
    }
  } else if (!full) {
    BeginOnFreshLine(m, left_row, left_col);
  } else {
    if (way_->OpensUnderCursor()) {
      // The window opens under the shell's text, from the row its cursor is on.
      const TerminalPosition at = TerminalCursor({});
      presenter_.SetRelative(relative_);
      line_offset_ = at.row - m.bios.cursor_row;
      presenter_.BeginLine(m.screen, line_offset_);
    }
    way_->ReopenedAfterStop();
    OpenFullScreen(m);
  }
  Present(m);
}

void TerminalHost::BeginOnFreshLine(const Machine& m, int left_row, int left_col) {
  const TerminalPosition at = TerminalCursor({});
  presenter_.SetRelative(relative_);
  if (at.known && left_row >= 0 && at.row == left_row + line_offset_ && at.col == left_col) {
    // Nothing was written meanwhile: line mode goes on where it was.
    presenter_.BeginLine(m.screen, line_offset_);
    return;
  }
  int row = at.row;
  pending_ += "\x1b[0m";  // a line the terminal scrolls in takes the current background
  if (!at.known) {
    // Where the cursor is is not known: at least at the start of its line.
    pending_ += '\r';
  } else if (at.col != 0) {
    pending_ += "\r\n";
    row = std::min(row + 1, presenter_.rows() - 1);
  }
  presenter_.BeginLineAt(m.screen, m.bios.cursor_row, row);
  line_offset_ = presenter_.row_offset();
}

}  // namespace platform
