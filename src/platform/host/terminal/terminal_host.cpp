#include "platform/host/terminal/terminal_host.h"

#include <algorithm>
#include <chrono>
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
#include "platform/host/terminal/full_screen_way.h"
#include "platform/host/terminal/input_decoder.h"
#include "platform/host/terminal/locale_charset.h"
#include "platform/host/terminal/presenter.h"
#include "platform/host/terminal/terminal_answers.h"
#include "platform/host/terminal/terminal_caps.h"
#include "platform/host/terminal/terminal_state.h"
#include "platform/host/terminal/tty_io.h"

namespace platform {

namespace {

constexpr int kInputFd = 0;
constexpr int kOutputFd = 1;      // every byte for the terminal, the restore included
constexpr int64_t kFrameMs = 30;  // the display follows screen memory within a frame
constexpr std::chrono::milliseconds kFrame{kFrameMs};
constexpr std::chrono::microseconds kFirstFrame{500};  // see Refresh
// The Linux console tells its lock states only when asked: an idle wait wakes this often for
// them (4 times a second). Nowhere else does an idle wait wake without a cause.
constexpr int kConsoleLockPollMs = 250;
constexpr int kCursorQueryMs = 200;      // how long start-up waits for the terminal's answers
constexpr int64_t kLateReportMs = 2000;  // a report later than this is not waited for any more
constexpr uint8_t kCursorHidden = 0x20;  // INT 10h AH=01h: CH bit 5
constexpr uint16_t kCtrlZ = 0x2C1A;      // the PC's Ctrl-Z: Z's scan code, character 1Ah
// Mouse reporting while a window is up: presses and releases (1000), in the SGR form (1006),
// which has no limit on the cell and cannot be taken for keys.
constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1000l";

// The one cursor report asked for and not yet answered: where a resize moved line mode's rows,
// or a start-up question that was not answered in time and may still be.
class PendingReport {
 public:
  // Asked for at `now`; `row` is the screen row a resize's report is about (-1: none).
  void Ask(InputDecoder& decoder, int64_t now, int row) {
    decoder.ExpectCursorReport(true);
    deadline_ = now + kLateReportMs;
    row_ = row;
  }
  bool Pending(const InputDecoder& decoder) const { return decoder.ExpectingCursorReport(); }
  // Given up on once late: a report after that is Shift-F3 again.
  void Expire(InputDecoder& decoder, int64_t now) {
    if (Pending(decoder) && now > deadline_) Forget(decoder);
  }
  void Forget(InputDecoder& decoder) {
    decoder.ExpectCursorReport(false);
    row_ = -1;
  }
  // The report came: the row offset it shows, when it was a resize's.
  std::optional<int> Answered(const InputEvent& report) {
    const int row = std::exchange(row_, -1);
    if (row < 0) return std::nullopt;
    return report.row - row;
  }

 private:
  int64_t deadline_ = 0;
  int row_ = -1;
};

// Where the terminal's cursor is, in terminal rows and columns from 0.
struct TerminalPosition {
  int row = 0;
  int col = 0;
  bool known = false;  // reported by the terminal; otherwise a guess
};

// How long a give-back waits for the answers asked for, so they never reach the next program.
constexpr int kAnswerWaitMs = 200;

struct Settings {
  terminal::Capabilities caps;
  bool colour = true;
  bool linux_console = false;  // TERM=linux: the console's cursor styles and key forms
  bool utf8 = true;            // the locale's character set
  // Its characters of bytes 80h-FFh, where it has one byte a character; else UTF-8 is read.
  std::optional<terminal::UpperHalf> charset;
  bool sty = false;             // $STY is set: GNU screen started this shell, or an outer one
  std::string console_screen;   // the Linux console's read-back device; empty when none
  std::string console_unicode;  // and the one of its characters as Unicode
  bool asked = false;           // the start-up questions are out, their answers not yet read
  int esc_delay_ms = kDefaultEscDelayMs;
  bool mouse = true;  // the mouse is reported while a window is up
};

TerminalTraits TraitsOf(const Settings& s) {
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
  t.enter_line_drawing = s.caps.smacs;
  t.leave_line_drawing = s.caps.rmacs;
  t.line_drawing_map = s.caps.acsc;
  t.erase_chars = s.caps.ech;
  t.erase_line = s.caps.el;
  t.back_colour_erase = s.caps.bce;
  return t;
}

void AppendPosition(int row, int col, std::string& out) {
  out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

// The start-up questions, in one round trip: the terminal's keyboard protocol, its modes,
// which terminal it is, and its cursor, whose answer comes last, so the others are in when it
// is. The Linux console is asked only for its cursor.
std::string StartQuestions(bool linux_console) {
  std::string questions;
  if (!linux_console) questions = "\x1b[?u\x1b[?1036$p\x1b[?1049$p\x1b[>c";
  return questions + "\x1b[6n";
}

// The start-up questions written as soon as the terminal is known to be one, so that the
// terminal answers while the rest of the start-up runs (the terminfo entry and the locale
// read, the machine built, the print spooler asked): the banner waits for the answer only if
// it is later than all that. Raw first, so that the answers are not echoed, and the handlers
// first, so that a signal meanwhile gives the terminal back as it was (nothing of TQ's is on
// it yet, so the restore writes nothing). False when the terminal could not be made raw: the
// questions are then asked, and the failure seen, as the host attaches.
bool AskStartQuestions(bool linux_console) {
  terminal::SetRestoreSequences({}, {});
  terminal::InstallHandlers();
  if (!terminal::EnterRawMode(kInputFd, kOutputFd)) return false;
  return terminal::WriteAll(kOutputFd, StartQuestions(linux_console));
}

class TerminalHost final : public Host {
 public:
  explicit TerminalHost(Settings settings)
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

  ~TerminalHost() override {
    // The program did not end through Shutdown (an exception, a return from main).
    if (!shut_down_) terminal::Restore();
  }

  void Attach(Machine& m) override {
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

  void PollKeys(Machine& m, bool idle) override {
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

  int64_t NowMs() override { return terminal::NowMs(); }

  std::optional<uint8_t> LockFlags() override {
    if (progressive_) return progressive_locks_;
    if (!ConsoleLocksReadable()) return std::nullopt;
    auto flags = terminal::ConsoleLockFlags(kInputFd);
    // Not a virtual console after all (TERM=linux over ssh): stop asking.
    if (!flags) console_locks_readable_ = false;
    return flags;
  }

  void Refresh(Machine& m, bool now) override {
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

  void SetPresentation(Machine& m, Presentation presentation) override {
    if (presentation == Presentation::FullScreen) {
      EnterFullScreen(m);
    } else {
      LeaveFullScreen(m);
    }
  }

  void Scrolled(Machine& m, int top, int bottom, int lines) override {
    // The whole screen scrolled while no window is open (text ran off the last row): the
    // terminal scrolls too, so the shell's text above moves with it.
    if (presenter_.full_screen() || top != 0 || bottom != kScreenRows - 1) return;
    presenter_.ScrollUp(lines, m.screen, pending_);
  }

  void Bell() override {
    pending_ += '\a';
    Flush();
  }

  void BeforeChild(Machine& m) override {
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

  void AfterChild(Machine& m) override { Retake(m, Retaken::AfterChild); }

  bool Ending() override { return terminal::EndingSignal() != 0; }

  void Shutdown(Machine& m) override {
    if (shut_down_) return;
    Present(m);
    if (!presenter_.full_screen() && m.bios.cursor_col != 0) {
      // COMMAND.COM starts its prompt on a new line; a POSIX shell does not, so the line end
      // that keeps the prompt off the banner's line is given here.
      pending_ += LineEnd();
      Flush();
    }
    AwaitAnswers();
    terminal::Restore();
    terminal::RemoveHandlers();
    shut_down_ = true;
    // The program went down because it was asked to: it ends as that signal ends a process.
    terminal::EndWithSignal();
  }

 private:
  bool HasAlternateScreen() const {
    return !settings_.caps.smcup.empty() && !settings_.caps.rmcup.empty();
  }

  // A line end for the shell's sake. The plain rendition first: a line feed on the last row
  // scrolls in a line in the background then set, and the shell's next line would be TQ's blue.
  std::string LineEnd() const {
    return (settings_.caps.sgr0.empty() ? std::string("\x1b[0m") : settings_.caps.sgr0) + "\r\n";
  }

  bool ConsoleLocksReadable() const { return settings_.linux_console && console_locks_readable_; }

  // What TQ turns on while it owns the terminal: the keypad's own forms (so keypad Enter is
  // not Ctrl-J), Alt as ESC and the key (so Alt-P is not the byte F0h), bracketed paste (so a
  // pasted line end is no Enter, its letters no commands), and where the terminal speaks it,
  // the progressive keyboard protocol (so a lone Esc needs no delay). A terminal ignores the
  // modes it has not.
  std::string OwnModes() const {
    std::string s = settings_.caps.smkx;
    s += "\x1b[?2004h";
    if (set_meta_) s += "\x1b[?1036h";
    if (progressive_) s += "\x1b[>1u";
    if (MouseReported()) s += kMouseOn;
    return s;
  }

  // The mouse is the terminal's own (its selection, its wheel) except while a window is up.
  bool MouseReported() const { return MouseWanted() && presenter_.full_screen(); }
  // GNU screen (4.9) with mouse reporting on holds a lone Esc back until the next key comes:
  // there the mouse stays screen's, and Esc works.
  bool MouseWanted() const { return settings_.mouse && !under_screen_; }

  // And what gives the terminal back: each of those off again, the cursor as it was, and last
  // the plain rendition. Leaving the alternate screen brings back the pen of the moment it was
  // entered (DECSC keeps it), TQ's colours; what the shell writes next must not be in them.
  std::string GiveBackModes() const {
    std::string s;
    if (progressive_) s += "\x1b[<u";
    if (set_meta_) s += "\x1b[?1036l";
    // Off whether or not a window is up: a signal's restore does not know.
    if (MouseWanted()) s += kMouseOff;
    s += "\x1b[?2004l";
    s += settings_.caps.rmkx;
    s += cursor_restore_;
    s += settings_.caps.sgr0.empty() ? "\x1b[0m" : settings_.caps.sgr0;
    return s;
  }

  // The alternate screen keeps its own keyboard protocol stack: pushed there too, and popped
  // before it is left.
  std::string EnterAlternate() const {
    return settings_.caps.smcup + (progressive_ ? "\x1b[>1u" : "");
  }
  std::string LeaveAlternate() const {
    return (progressive_ ? "\x1b[<u" : "") + settings_.caps.rmcup;
  }

  void TakeTerminal() {
    if (!terminal::EnterRawMode(kInputFd, kOutputFd)) {
      terminal::NoteHangUp();
      return;
    }
    OwnTerminal();
  }

  // The terminal is raw: our modes on, and the restore that turns them off again.
  void OwnTerminal() {
    terminal::SetRestoreSequences(GiveBackModes(),
                                  way_ ? way_->LeaveAtGiveBack() : LeaveAlternate());
    pending_ += OwnModes();
  }

  enum class Retaken { AfterChild, AfterStop };

  // The terminal was someone else's for a while: raw mode and our modes again, and a window
  // drawn afresh from screen memory. A child program writes for the program, as a DOS one
  // moves the BIOS cursor: line mode goes on at the terminal's cursor. A shell that wrote
  // while TQ was stopped did not: line mode goes on from a fresh line under its text, now or
  // when the window closes, and the BIOS cursor stays the program's.
  void Retake(Machine& m, Retaken why) {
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

  // Line mode under what another program wrote: the row of the program's cursor (the banner)
  // is written again on a fresh line, so the shell's text is never written over and the prompt
  // after TQ comes under it. `left_row` and `left_col`: where TQ left the terminal's cursor, -1
  // when that does not count.
  void BeginOnFreshLine(const Machine& m, int left_row, int left_col) {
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

  void TakeReport(const InputEvent& report) {
    if (auto offset = report_.Answered(report)) {
      // The terminal moved its rows on the resize; the cursor shows where to.
      line_offset_ = *offset;
      presenter_.SetRowOffset(line_offset_);
    }
  }

  // Before the terminal goes to another program: the answer to a question asked is waited for
  // (a little while), so that it is not typed into that program; the restore's flush then
  // throws away whatever else is left.
  void AwaitAnswers() {
    const int64_t until = terminal::NowMs() + kAnswerWaitMs;
    while (report_.Pending(decoder_) && !terminal::TerminalGone()) {
      const int64_t left = until - terminal::NowMs();
      if (left <= 0) break;
      const terminal::WaitResult r =
          terminal::WaitForInput(kInputFd, static_cast<int>(left), terminal::WakeFd());
      if (r == terminal::WaitResult::HungUp) {
        terminal::NoteHangUp();
        break;
      }
      if (r == terminal::WaitResult::Woken) terminal::DrainWake();
      if (r != terminal::WaitResult::Input) continue;
      std::vector<InputEvent> events;
      if (!ReadInput(events)) break;
      for (const InputEvent& event : events) {
        if (event.kind == InputEvent::Kind::CursorReport) TakeReport(event);
      }
    }
    report_.Forget(decoder_);
  }

  void HandleSignals(Machine& m) {
    if (terminal::TakeContinued()) Retake(m, Retaken::AfterStop);
    if (terminal::TakeResize()) OnResize(m);
  }

  // A mouse event at a terminal cell, for the screen cell under it; nothing outside the
  // window's 80 x 25 cells, nothing in line mode (a report on its way as the window closed).
  void TakeMouse(const InputEvent& event) {
    int row = 0;
    int col = 0;
    if (!MouseWanted() || !presenter_.ScreenCellAt(event.row, event.col, row, col)) return;
    MouseEvent mouse = event.mouse;
    mouse.row = static_cast<uint8_t>(row + 1);
    mouse.col = static_cast<uint8_t>(col + 1);
    PushMouse(mouse);
  }

  void TakeKey(uint16_t word) {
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

  // The answers to the start-up questions, asked now unless they went out before the host was
  // made. A terminal that does not answer is not asked again: the presenter then moves only
  // relative to the cursor.
  TerminalAnswers Probe() {
    TerminalAnswers answers;
    if (std::exchange(settings_.asked, false)) {
      decoder_.ExpectCursorReport(true);
      answers = CollectAnswers();
    } else {
      answers = Ask(StartQuestions(settings_.linux_console));
    }
    if (!answers.cursor) relative_ = true;
    return answers;
  }

  TerminalPosition PositionFrom(const TerminalAnswers& answers) const {
    const int rows = presenter_.rows();
    if (!answers.cursor) return {rows - 1, 0, false};
    return {std::clamp(answers.cursor->row, 0, rows - 1), std::max(answers.cursor->col, 0), true};
  }

  // What the start-up answers decide: the modes TQ turns on, and how a window takes the screen.
  std::unique_ptr<FullScreenWay> ChooseFromAnswers(const Machine& m,
                                                   const TerminalAnswers& answers) {
    if (answers.keyboard_protocol) {
      progressive_ = true;
      decoder_.SetProgressiveKeys(true);
    }
    // Not set already (1, 3). The Linux console sends Alt as ESC and the key already, and has
    // no such mode.
    const int meta = answers.meta_sends_escape;
    set_meta_ = !settings_.linux_console && meta != 1 && meta != 3;
    if (!HasAlternateScreen()) return BelowShellText();
    // GNU screen by its answer; $STY only where the terminal does not say which it is ($STY
    // is lost under su -, and stays set in a terminal started from inside screen).
    under_screen_ =
        answers.terminal_id >= 0 ? answers.terminal_id == kTerminalIdGnuScreen : settings_.sty;
    // Not known or always reset; or GNU screen, which does not answer and with its altscreen
    // setting off ignores the alternate screen.
    const int alternate = answers.alternate_screen;
    if (alternate == 0 || alternate == 4 ||
        (alternate < 0 && under_screen_ && !relative_ && !AlternateScreenWorks(m))) {
      return BelowShellText();
    }
    return AlternateScreen(EnterAlternate(), LeaveAlternate());
  }

  // Tries the alternate screen where the terminal does not say whether it has one: entering
  // it saves the cursor and leaving puts it back, so a cursor moved in between returns to
  // where it was only where the switch took place.
  bool AlternateScreenWorks(const Machine& m) {
    const int row = m.bios.cursor_row + line_offset_;
    const int col = m.bios.cursor_col;
    const int probe_row = row == 0 ? 1 : 0;
    std::string probe = settings_.caps.smcup;
    AppendPosition(probe_row, 0, probe);
    probe += settings_.caps.rmcup;
    probe += "\x1b[6n";
    // Back to where the cursor was, should the switch not have put it there.
    AppendPosition(row, col, probe);
    std::optional<InputEvent> report = AskCursor(probe);
    return report && report->row == row && report->col == col;
  }

  // Writes `questions`, which end with a cursor query, and collects their answers.
  TerminalAnswers Ask(const std::string& questions) {
    decoder_.ExpectCursorReport(true);
    pending_ += questions;
    Flush();
    return CollectAnswers();
  }

  // Waits up to kCursorQueryMs for the answers to questions written, which end with a cursor
  // query; keys typed meanwhile are kept for the machine.
  TerminalAnswers CollectAnswers() {
    TerminalAnswers answers =
        ReadAnswers(decoder_, kInputFd, kCursorQueryMs, [this](const InputEvent& event) {
          if (event.kind == InputEvent::Kind::Key) {
            early_keys_.push_back(event.key);
          } else if (event.kind == InputEvent::Kind::Paste) {
            if (!presenter_.TooSmall() && !event.text.empty()) PushPaste(event.text);
          } else if (event.kind == InputEvent::Kind::Mouse) {
            TakeMouse(event);
          } else if (event.kind == InputEvent::Kind::LockState) {
            progressive_locks_ = static_cast<uint8_t>(event.key);
          }
        });
    if (answers.hung_up) terminal::NoteHangUp();
    // A report that comes later is swallowed, not taken for keys.
    if (!answers.cursor) report_.Ask(decoder_, terminal::NowMs(), -1);
    return answers;
  }

  std::optional<InputEvent> AskCursor(const std::string& questions) {
    return Ask(questions).cursor;
  }

  // Where the terminal's cursor is (DSR 6, after `questions`). A terminal that does not answer
  // is not asked again: the cursor is taken to be at the start of the last row, and the
  // presenter then moves only relative to it.
  TerminalPosition TerminalCursor(const std::string& questions) {
    if (relative_) return PositionFrom({});
    const TerminalAnswers answers = Ask(questions + "\x1b[6n");
    if (!answers.cursor) relative_ = true;
    return PositionFrom(answers);
  }

  // Maps screen memory onto the terminal's rows so that the BIOS cursor is where the
  // terminal's is, `at`.
  void MapLineModeAt(Machine& m, const TerminalPosition& at) {
    line_offset_ = LineOffset(at.row, presenter_.rows());
    m.bios.cursor_row = static_cast<uint8_t>(std::clamp(at.row - line_offset_, 0, kScreenRows - 1));
    m.bios.cursor_col = static_cast<uint8_t>(std::clamp(at.col, 0, kScreenColumns - 1));
  }

  void BeginLineAtCursor(const Machine& m) {
    presenter_.SetRelative(relative_);
    presenter_.BeginLine(m.screen, line_offset_);
    if (relative_) presenter_.SetOutputPosition(m.bios.cursor_row, m.bios.cursor_col);
  }

  // Line mode's rows: on a terminal of 25 rows or fewer, screen row 24 is the terminal's last
  // row (rows above the terminal's top are not shown). On a taller one the 25 rows end at the
  // bottom too, unless the cursor is higher up: then screen row 0 is the cursor's row, and the
  // rows slide down as the program's text scrolls, until they reach the bottom.
  static int LineOffset(int term_row, int rows) {
    if (rows <= kScreenRows) return rows - kScreenRows;
    return std::min(term_row, rows - kScreenRows);
  }

  void OpenFullScreen(const Machine& m) { way_->Open(presenter_, m.bios.cursor_row, pending_); }

  void EnterFullScreen(Machine& m) {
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

  void LeaveFullScreen(Machine& m) {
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

  CursorState Cursor(const Machine& m) const {
    CursorState c;
    c.row = m.bios.cursor_row;
    c.col = m.bios.cursor_col;
    c.visible = (m.bios.cursor_start & kCursorHidden) == 0;
    c.insert = (m.bios.cursor_start & 0x1F) < normal_start_;
    return c;
  }

  void Present(Machine& m) {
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

  // A terminal that has gone is written nothing more; one that refuses a write has gone, and
  // the machine goes down from here.
  void Flush() {
    if (pending_.empty()) return;
    const bool written = !terminal::TerminalGone() && terminal::WriteAll(kOutputFd, pending_);
    pending_.clear();
    if (!written) terminal::NoteHangUp();
  }

  // Reads what has arrived and decodes it; false when nothing had.
  bool ReadInput(std::vector<InputEvent>& events) {
    input_.clear();
    const terminal::ReadResult read = terminal::ReadAvailable(kInputFd, input_);
    if (read.hung_up) terminal::NoteHangUp();
    if (read.bytes == 0) return false;
    decoder_.Feed(input_, terminal::NowMs(), events);
    return true;
  }

  void UpdateSize() {
    const terminal::Size size = terminal::WindowSize(kOutputFd).value_or(terminal::Size{});
    presenter_.SetTerminalSize(size.rows, size.cols);
  }

  void OnResize(Machine& m) {
    const int row = presenter_.OutputScreenRow();  // the size change forgets it
    UpdateSize();
    if (presenter_.full_screen()) {
      resized_in_full_screen_ = true;
      Present(m);
      return;
    }
    AskWhereRowWent(row);
  }

  // Line mode after a resize: the terminal may have moved its rows. Ask for the cursor, which
  // stands on screen row `row`, before anything moves it; the answer arrives with the keys.
  void AskWhereRowWent(int row) {
    if (row < 0 || relative_) return;
    pending_ += "\x1b[6n";
    Flush();
    report_.Ask(decoder_, terminal::NowMs(), row);
  }

  Settings settings_;
  InputDecoder decoder_;
  Presenter presenter_;
  std::unique_ptr<FullScreenWay> way_;
  std::string cursor_restore_;
  std::string pending_;  // bytes of the frame being built
  std::vector<uint8_t> input_;
  std::vector<uint16_t> early_keys_;  // typed before the machine was installed
  int normal_start_ = 6;
  int line_offset_ = 0;
  // When screen memory first changed after a frame.
  std::optional<std::chrono::steady_clock::time_point> unshown_since_;
  bool working_ = false;  // a frame was sent since the program last waited
  PendingReport report_;
  bool resized_in_full_screen_ = false;
  int row_at_alternate_ = -1;  // the normal screen's cursor when the window opened
  int col_at_alternate_ = -1;
  bool relative_ = false;  // the terminal does not report its cursor
  // How line mode begins at the next frame after a window closed: under it, or on a fresh
  // line; AsItWas when it goes on as it is.
  LineAfterWindow line_start_ = LineAfterWindow::AsItWas;
  bool console_locks_readable_ = true;
  bool progressive_ = false;  // the progressive keyboard protocol is pushed
  std::optional<uint8_t> progressive_locks_;
  bool set_meta_ = false;      // meta-sends-escape is ours to turn on and off
  bool under_screen_ = false;  // GNU screen, as its answer (or else $STY) says
  bool shut_down_ = false;
};

bool NoColorRequested() {
  // NO_COLOR: present and not empty.
  const char* value = std::getenv("NO_COLOR");
  return value && *value;
}

}  // namespace

std::optional<TerminalStart> StartTerminal() {
  if (!terminal::IsTerminal(kInputFd, kOutputFd)) return std::nullopt;
  TerminalStart start;
  start.term = std::getenv("TERM");
  start.linux_console = start.term && std::strncmp(start.term, "linux", 5) == 0;
  start.console_screen = terminal::ConsoleScreenDevice(kOutputFd);
  if (start.console_screen.empty()) start.asked = AskStartQuestions(start.linux_console);
  return start;
}

std::unique_ptr<Host> MakeTerminalHost(const TerminalStart& start, MachineConfig& config) {
  Settings settings;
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
