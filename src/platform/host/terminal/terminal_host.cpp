#include "platform/host/terminal/terminal_host.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/cp437.h"
#include "platform/host/terminal/console_screen.h"
#include "platform/host/terminal/terminal_host_class.h"
#include "platform/host/terminal/tty_io.h"

namespace platform {

namespace {

TerminalTraits TraitsOf(const TerminalSettings& s) {
  TerminalTraits t;
  t.utf8 = s.utf8;
  if (s.charset) {
    // Each code page 437 character that the locale's character set has, as its byte there.
    for (int ch = 0x80; ch <= 0xFF; ++ch) {
      const char32_t glyph = cp437::ToUnicode(static_cast<uint8_t>(ch));
      for (int b = 0; b < 128; ++b) {
        if ((*s.charset)[b] == glyph) {
          t.upper_bytes[ch - 0x80] = static_cast<uint8_t>(0x80 + b);
          break;
        }
      }
    }
  }
  t.enable_line_drawing = s.caps.enacs;
  t.enter_line_drawing = s.caps.smacs;
  t.leave_line_drawing = s.caps.rmacs;
  t.line_drawing_map = s.caps.acsc;
  t.erase_chars = s.caps.ech;
  t.erase_line = s.caps.el;
  t.back_colour_erase = s.caps.bce;
  return t;
}

bool NoColorRequested() {
  // NO_COLOR: present and not empty.
  const char* value = std::getenv("NO_COLOR");
  return value && *value;
}

}  // namespace

TerminalHost::TerminalHost(TerminalSettings settings)
    : settings_(std::move(settings)),
      decoder_(settings_.esc_delay_ms),
      presenter_(settings_.colour,
                 settings_.linux_console ? CursorDialect::LinuxConsole : CursorDialect::Decscusr,
                 TraitsOf(settings_)) {
  // Back to the terminal's own cursor: its default style (DECSCUSR 0, or the console's
  // default size), then visible.
  cursor_restore_ = settings_.linux_console ? "\x1b[?0c" : "\x1b[0 q";
  cursor_restore_ += settings_.caps.cnorm.empty() ? "\x1b[?25h" : settings_.caps.cnorm;
  // terminfo's key strings decide first; the built-in forms fill in what it leaves out.
  decoder_.SetTerminfoKeys(settings_.caps.keys);
  decoder_.SetLinuxConsole(settings_.linux_console);
  if (settings_.charset) decoder_.SetSingleByteCharset(*settings_.charset);
}

TerminalHost::~TerminalHost() {
  // The program did not end through Shutdown (an exception, a return from main).
  if (!shut_down_) terminal::Restore();
}

void TerminalHost::Attach(Machine& m) {
  terminal::SetRestoreSequences(GiveBackModes(), LeaveAlternate());
  terminal::InstallHandlers();
  // Raw already where the start-up questions went out before.
  if (!settings_.asked && !terminal::EnterRawMode(kInputFd, kOutputFd)) terminal::EndOnHangUp();
  // The start-up shape is the normal one; a shape that starts higher is insert mode's.
  normal_start_ = m.bios.cursor_start & 0x1F;
  UpdateSize();

  ConsoleScreen console;
  if (!settings_.console_screen.empty() &&
      ReadConsoleScreen(settings_.console_screen, m.screen, console, settings_.console_unicode)) {
    // Screen memory is the console's own screen: what a window covers comes back exactly.
    way_ = OverConsole();
    line_offset_ = console.row_offset;
    m.bios.cursor_row = static_cast<uint8_t>(console.cursor_row);
    m.bios.cursor_col = static_cast<uint8_t>(console.cursor_col);
  } else {
    const TerminalAnswers answers = Probe();
    MapLineModeAt(m, PositionFrom(answers));
    way_ = ChooseFromAnswers(m, answers);
  }
  // Raw already: the modes and the restore that fit the answers. They go out with the
  // first frame, in the same write: a terminal multiplexer reads and parses each write in a
  // pass of its own, and the first screen shows a pass sooner.
  OwnTerminal();
  BeginLineAtCursor(m);
}

void TerminalHost::PollKeys(Machine& m, bool idle) {
  HandleSignals(m);
  // Nothing comes from a terminal that has gone; the machine answers Esc meanwhile.
  if (terminal::TerminalGone()) return;
  std::vector<InputEvent> events;
  if (idle) {
    // Waiting for a key: block until input, a signal or the end of an open Esc comes.
    int wait = -1;
    if (auto deadline = decoder_.Deadline()) {
      wait = static_cast<int>(std::clamp<int64_t>(*deadline - terminal::NowMs(), 0, INT_MAX));
    }
    if (ConsoleLocksReadable())
      wait = wait < 0 ? kConsoleLockPollMs : std::min(wait, kConsoleLockPollMs);
    switch (terminal::WaitForInput(kInputFd, wait, terminal::WakeFd())) {
      case terminal::WaitResult::HungUp:
        terminal::NoteHangUp();
        return;
      case terminal::WaitResult::Input:
        if (!ReadInput(events)) {
          // Readable, yet nothing to read: the other side of the terminal is gone.
          terminal::NoteHangUp();
          return;
        }
        break;
      case terminal::WaitResult::Woken:
        terminal::DrainWake();
        HandleSignals(m);
        break;
      case terminal::WaitResult::TimedOut:
        decoder_.Tick(terminal::NowMs(), events);
        break;
    }
  } else if (!ReadInput(events)) {
    decoder_.Tick(terminal::NowMs(), events);
  }
  report_.Expire(decoder_, terminal::NowMs());
  for (uint16_t word : early_keys_) TakeKey(word);
  early_keys_.clear();
  for (const InputEvent& event : events) {
    if (event.kind == InputEvent::Kind::Key) {
      TakeKey(event.key);
    } else if (event.kind == InputEvent::Kind::Paste) {
      if (!presenter_.TooSmall() && !event.text.empty()) PushPaste(event.text);
    } else if (event.kind == InputEvent::Kind::Mouse) {
      TakeMouse(event);
    } else if (event.kind == InputEvent::Kind::CursorReport) {
      TakeReport(event);
    } else if (event.kind == InputEvent::Kind::LockState) {
      progressive_locks_ = static_cast<uint8_t>(event.key);
    }
    // Answers to the start-up questions that come after it gave up on them change nothing.
  }
}

std::optional<uint8_t> TerminalHost::LockFlags() {
  if (progressive_) return progressive_locks_;
  if (!ConsoleLocksReadable()) return std::nullopt;
  auto flags = terminal::ConsoleLockFlags(kInputFd);
  // Not a virtual console after all (TERM=linux over ssh): stop asking.
  if (!flags) console_locks_readable_ = false;
  return flags;
}

void TerminalHost::Refresh(Machine& m, bool now) {
  HandleSignals(m);
  if (!now) {
    // While the program works, the display lags screen memory by at most a frame, and a
    // screen that the next one replaces within that frame is never sent. Work that starts
    // after a wait shows its first frame half a millisecond after its first change: what it
    // draws first (a cleared screen before the page drawn right after it) is not sent, and
    // what follows is on the terminal at once, not a frame later.
    const auto t = std::chrono::steady_clock::now();
    if (!unshown_since_) unshown_since_ = t;
    if (t - *unshown_since_ < (working_ ? kFrame : kFirstFrame)) return;
    working_ = true;
    // Work that writes nothing to the terminal (a long copy) must still see it go: the line
    // is looked at once a frame, and a terminal that has gone ends the work now.
    if (!terminal::TerminalGone() &&
        terminal::WaitForInput(kInputFd, 0) == terminal::WaitResult::HungUp) {
      terminal::NoteHangUp();
    }
  } else {
    working_ = false;
  }
  Present(m);
}

void TerminalHost::SetPresentation(Machine& m, Presentation presentation) {
  if (presentation == Presentation::FullScreen) {
    EnterFullScreen(m);
  } else {
    LeaveFullScreen(m);
  }
}

void TerminalHost::Scrolled(Machine& m, int top, int bottom, int lines) {
  // The whole screen scrolled while no window is open (text ran off the last row): the
  // terminal scrolls too, so the shell's text above moves with it.
  if (presenter_.full_screen() || top != 0 || bottom != kScreenRows - 1) return;
  presenter_.ScrollUp(lines, m.screen, pending_);
}

void TerminalHost::Bell() {
  pending_ += '\a';
  Flush();
}

void TerminalHost::TakeMouse(const InputEvent& event) {
  int row = 0;
  int col = 0;
  if (!MouseWanted() || !presenter_.ScreenCellAt(event.row, event.col, row, col)) return;
  MouseEvent mouse = event.mouse;
  mouse.row = static_cast<uint8_t>(row + 1);
  mouse.col = static_cast<uint8_t>(col + 1);
  PushMouse(mouse);
}

void TerminalHost::TakeKey(uint16_t word) {
  if (word == kCtrlZ) {
    // Ctrl-Z stops TQ where any program of the terminal would stop on it; no screen takes
    // it as a key.
    terminal::StopAsSuspendKey();
    return;
  }
  // While the notice that the terminal is too small shows, a key would act on a screen
  // nobody sees: only Esc, which backs out of every screen and changes no file, gets through.
  if (presenter_.TooSmall() && word != key::kEsc) return;
  if (settings_.linux_console && ConsoleShiftMatters(word)) {
    // The console sends Ctrl-Left as Left: its shift state, read now, tells them apart.
    if (auto shift = terminal::ConsoleShiftState(kInputFd)) word = WithConsoleShift(word, *shift);
  }
  PushKey(word);
}

void TerminalHost::MapLineModeAt(Machine& m, const TerminalPosition& at) {
  line_offset_ = LineOffset(at.row, presenter_.rows());
  m.bios.cursor_row = static_cast<uint8_t>(std::clamp(at.row - line_offset_, 0, kScreenRows - 1));
  m.bios.cursor_col = static_cast<uint8_t>(std::clamp(at.col, 0, kScreenColumns - 1));
}

void TerminalHost::BeginLineAtCursor(const Machine& m) {
  presenter_.SetRelative(relative_);
  presenter_.BeginLine(m.screen, line_offset_);
  if (relative_) presenter_.SetOutputPosition(m.bios.cursor_row, m.bios.cursor_col);
}

int TerminalHost::LineOffset(int term_row, int rows) {
  if (rows <= kScreenRows) return rows - kScreenRows;
  return std::min(term_row, rows - kScreenRows);
}

void TerminalHost::EnterFullScreen(Machine& m) {
  if (presenter_.full_screen()) return;
  // What line mode has not shown yet belongs to the normal screen.
  Present(m);
  line_offset_ = presenter_.row_offset();
  // The terminal keeps this cursor for the normal screen and puts it back on leaving.
  row_at_alternate_ = presenter_.OutputScreenRow();
  col_at_alternate_ = presenter_.OutputScreenCol();
  OpenFullScreen(m);
  // A terminal taken back with the window up turns it on with the other modes.
  if (MouseWanted()) pending_ += kMouseOn;
}

void TerminalHost::LeaveFullScreen(Machine& m) {
  if (!presenter_.full_screen()) return;
  // The banner's line leaves the mouse to the terminal, before the window goes.
  if (MouseWanted()) pending_ += kMouseOff;
  const LineAfterWindow next = way_->Close(presenter_, pending_);
  switch (next) {
    case LineAfterWindow::AsItWas:
      // Line mode goes on from the normal screen as the terminal gives it back.
      presenter_.BeginLine(m.screen, line_offset_);
      if (relative_ && row_at_alternate_ >= 0) {
        presenter_.SetOutputPosition(row_at_alternate_, col_at_alternate_);
      }
      if (resized_in_full_screen_) {
        // The normal screen was resized under the window: find out where its rows went.
        resized_in_full_screen_ = false;
        AskWhereRowWent(row_at_alternate_);
      }
      break;
    case LineAfterWindow::Drawn:
      break;
    case LineAfterWindow::UnderWindow:
    case LineAfterWindow::FreshLine:
      // The cursor it starts from is found where it stands then; a resize's rows with it.
      resized_in_full_screen_ = false;
      line_start_ = next;
      break;
  }
  // The window's cursor is still set; the next frame comes when the program has put the
  // cursor back where it was, so the terminal's cursor never moves in between.
}

CursorState TerminalHost::Cursor(const Machine& m) const {
  CursorState c;
  c.row = m.bios.cursor_row;
  c.col = m.bios.cursor_col;
  c.visible = (m.bios.cursor_start & kCursorHidden) == 0;
  c.insert = (m.bios.cursor_start & 0x1F) < normal_start_;
  return c;
}

void TerminalHost::Present(Machine& m) {
  unshown_since_.reset();
  switch (std::exchange(line_start_, LineAfterWindow::AsItWas)) {
    case LineAfterWindow::UnderWindow:
      presenter_.BeginLineBelow(m.screen, m.bios.cursor_row, pending_);
      line_offset_ = presenter_.row_offset();
      break;
    case LineAfterWindow::FreshLine:
      // Leaving the alternate screen put the cursor back where the window found it, unless
      // the shell wrote meanwhile.
      BeginOnFreshLine(m, row_at_alternate_, col_at_alternate_);
      break;
    default:
      break;
  }
  presenter_.Frame(m.screen, Cursor(m), pending_);
  Flush();
}

void TerminalHost::Flush() {
  if (pending_.empty()) return;
  const bool written = !terminal::TerminalGone() && terminal::WriteAll(kOutputFd, pending_);
  pending_.clear();
  if (!written) terminal::NoteHangUp();
}

bool TerminalHost::ReadInput(std::vector<InputEvent>& events) {
  input_.clear();
  const terminal::ReadResult read = terminal::ReadAvailable(kInputFd, input_);
  if (read.hung_up) terminal::NoteHangUp();
  if (read.bytes == 0) return false;
  decoder_.Feed(input_, terminal::NowMs(), events);
  return true;
}

void TerminalHost::UpdateSize() {
  const terminal::Size size = terminal::WindowSize(kOutputFd).value_or(terminal::Size{});
  presenter_.SetTerminalSize(size.rows, size.cols);
}

std::unique_ptr<Host> MakeTerminalHost(const TerminalStart& start, MachineConfig& config) {
  TerminalSettings settings;
  settings.linux_console = start.linux_console;
  settings.console_screen = start.console_screen;
  settings.asked = start.asked;
  settings.caps = terminal::LoadCapabilities(start.term, kOutputFd);
  // A terminal without a terminfo entry is taken to be a colour one, as nearly all are now.
  const bool has_colours = !settings.caps.found || settings.caps.colors >= 8;
  settings.colour = has_colours && !NoColorRequested();
  // The program's own locale stays "C".
  settings.utf8 = terminal::LocaleIsUtf8();
  if (!settings.utf8) settings.charset = terminal::LocaleSingleByteCharset();
  const char* sty = std::getenv("STY");
  settings.sty = sty && *sty;
  settings.console_unicode = terminal::ConsoleUnicodeDevice(kOutputFd);
  settings.esc_delay_ms = EscDelayFromEnvironment(std::getenv("ESCDELAY"));
  settings.mouse = start.mouse;
  config.video_mode = settings.colour ? 3 : 7;
  return std::make_unique<TerminalHost>(std::move(settings));
}

}  // namespace platform
