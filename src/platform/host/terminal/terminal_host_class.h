#pragma once
// The host of the real program, as a class: screen memory shown on the terminal the program
// was started in, keys read from it. Its concerns live in files of their own:
//   terminal_host.cpp       screen memory to the terminal, keys and mouse from it, the rows
//   terminal_modes.cpp      the modes TQ owns and gives back, the end
//   terminal_questions.cpp  the start-up questions and the cursor reports
//   terminal_child.cpp      the terminal handed to a child program and taken back
//   terminal_signals.cpp    continue and resize, noted by the handlers of terminal_state

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/terminal/full_screen_way.h"
#include "platform/host/terminal/input_decoder.h"
#include "platform/host/terminal/locale_charset.h"
#include "platform/host/terminal/presenter.h"
#include "platform/host/terminal/terminal_answers.h"
#include "platform/host/terminal/terminal_caps.h"
#include "platform/host/terminal/terminal_state.h"
#include "platform/host/terminal/tty_io.h"
#include "platform/machine.h"

namespace platform {

// The terminal: keys are read from standard input, every byte for it, the restore included, goes
// to standard output.
inline constexpr int kInputFd = 0;
inline constexpr int kOutputFd = 1;

// What the terminal and the user's settings are, as the host is made.
struct TerminalSettings {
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

// Where the terminal's cursor is, in terminal rows and columns from 0.
struct TerminalPosition {
  int row = 0;
  int col = 0;
  bool known = false;  // reported by the terminal; otherwise a guess
};

// The one cursor report asked for and not yet answered: where a resize moved line mode's rows,
// or a start-up question that was not answered in time and may still be.
class PendingReport {
 public:
  static constexpr int64_t kLateReportMs = 2000;  // a report later than this is not waited for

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

// The start-up questions, in one round trip, for the terminal kind given.
std::string StartQuestions(bool linux_console);

class TerminalHost final : public Host {
 public:
  explicit TerminalHost(TerminalSettings settings);
  ~TerminalHost() override;

  // Host (terminal_host.cpp, but for the child's and the end's).
  void Attach(Machine& m) override;
  void PollKeys(Machine& m, bool idle) override;
  int64_t NowMs() override { return terminal::NowMs(); }
  std::optional<uint8_t> LockFlags() override;
  // File names are in the locale's character set, as the terminal's bytes are.
  std::optional<host::UpperHalf> FileNameCharset() const override { return settings_.charset; }
  void Refresh(Machine& m, bool now) override;
  void SetPresentation(Machine& m, Presentation presentation) override;
  void Scrolled(Machine& m, int top, int bottom, int lines) override;
  void Bell() override;
  void BeforeChild(Machine& m) override;  // terminal_child.cpp
  void AfterChild(Machine& m) override { Retake(m, Retaken::AfterChild); }
  bool Ending() override { return terminal::EndingSignal() != 0; }
  void Shutdown(Machine& m) override;  // terminal_modes.cpp

 private:
  static constexpr int64_t kFrameMs = 30;  // the display follows screen memory within a frame
  static constexpr std::chrono::milliseconds kFrame{kFrameMs};
  static constexpr std::chrono::microseconds kFirstFrame{500};  // see Refresh
  // The Linux console tells its lock states only when asked: an idle wait wakes this often for
  // them (4 times a second). Nowhere else does an idle wait wake without a cause.
  static constexpr int kConsoleLockPollMs = 250;
  static constexpr int kCursorQueryMs = 200;  // how long start-up waits for the terminal's answers
  // How long a give-back waits for the answers asked for, so they never reach the next program.
  static constexpr int kAnswerWaitMs = 200;
  static constexpr uint8_t kCursorHidden = 0x20;  // INT 10h AH=01h: CH bit 5
  static constexpr uint16_t kCtrlZ = 0x2C1A;      // the PC's Ctrl-Z: Z's scan code, character 1Ah
  // Mouse reporting while a window is up: presses and releases (1000), in the SGR form (1006),
  // which has no limit on the cell and cannot be taken for keys.
  static constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1006h";
  static constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1000l";

  // --- Screen memory to the terminal, keys and the mouse from it (terminal_host.cpp) ---

  // A mouse event at a terminal cell, for the screen cell under it; nothing outside the
  // window's 80 x 25 cells, nothing in line mode (a report on its way as the window closed).
  void TakeMouse(const InputEvent& event);
  void TakeKey(uint16_t word);
  bool ConsoleLocksReadable() const { return settings_.linux_console && console_locks_readable_; }
  // Reads what has arrived and decodes it; false when nothing had.
  bool ReadInput(std::vector<InputEvent>& events);
  // Maps screen memory onto the terminal's rows so that the BIOS cursor is where the
  // terminal's is, `at`.
  void MapLineModeAt(Machine& m, const TerminalPosition& at);
  void BeginLineAtCursor(const Machine& m);
  // Line mode's rows: on a terminal of 25 rows or fewer, screen row 24 is the terminal's last
  // row (rows above the terminal's top are not shown). On a taller one the 25 rows end at the
  // bottom too, unless the cursor is higher up: then screen row 0 is the cursor's row, and the
  // rows slide down as the program's text scrolls, until they reach the bottom.
  static int LineOffset(int term_row, int rows);
  void OpenFullScreen(const Machine& m) { way_->Open(presenter_, m.bios.cursor_row, pending_); }
  void EnterFullScreen(Machine& m);
  void LeaveFullScreen(Machine& m);
  CursorState Cursor(const Machine& m) const;
  void Present(Machine& m);
  // A terminal that has gone is written nothing more; one that refuses a write has gone, and
  // the machine goes down from here.
  void Flush();
  void UpdateSize();

  // --- The modes TQ owns and gives back (terminal_modes.cpp) ---

  bool HasAlternateScreen() const;
  // A line end for the shell's sake. The plain rendition first: a line feed on the last row
  // scrolls in a line in the background then set, and the shell's next line would be TQ's blue.
  std::string LineEnd() const;
  // What TQ turns on while it owns the terminal: the keypad's own forms (so keypad Enter is
  // not Ctrl-J), Alt as ESC and the key (so Alt-P is not the byte F0h), bracketed paste (so a
  // pasted line end is no Enter, its letters no commands), and where the terminal speaks it,
  // the progressive keyboard protocol (so a lone Esc needs no delay), and while a window is up
  // the mouse. A terminal ignores the modes it has not.
  std::string OwnModes() const;
  // The mouse is the terminal's own (its selection, its wheel) except while a window is up.
  bool MouseReported() const { return MouseWanted() && presenter_.full_screen(); }
  // GNU screen (4.9) with mouse reporting on holds a lone Esc back until the next key comes:
  // there the mouse stays screen's, and Esc works.
  bool MouseWanted() const { return settings_.mouse && !under_screen_; }
  // And what gives the terminal back: each of those off again, the cursor as it was, and last
  // the plain rendition. Leaving the alternate screen brings back the pen of the moment it was
  // entered (DECSC keeps it), TQ's colours; what the shell writes next must not be in them.
  std::string GiveBackModes() const;
  // The alternate screen keeps its own keyboard protocol stack: pushed there too, and popped
  // before it is left.
  std::string EnterAlternate() const;
  std::string LeaveAlternate() const;
  void TakeTerminal();
  // The terminal is raw: our modes on, and the restore that turns them off again.
  void OwnTerminal();

  // --- The start-up questions and the cursor reports (terminal_questions.cpp) ---

  // The answers to the start-up questions, asked now unless they went out before the host was
  // made. A terminal that does not answer is not asked again: the presenter then moves only
  // relative to the cursor.
  TerminalAnswers Probe();
  TerminalPosition PositionFrom(const TerminalAnswers& answers) const;
  // What the start-up answers decide: the modes TQ turns on, and how a window takes the screen.
  std::unique_ptr<FullScreenWay> ChooseFromAnswers(const Machine& m,
                                                   const TerminalAnswers& answers);
  // Tries the alternate screen where the terminal does not say whether it has one: entering
  // it saves the cursor and leaving puts it back, so a cursor moved in between returns to
  // where it was only where the switch took place.
  bool AlternateScreenWorks(const Machine& m);
  // Writes `questions`, which end with a cursor query, and collects their answers.
  TerminalAnswers Ask(const std::string& questions);
  // Waits up to kCursorQueryMs for the answers to questions written, which end with a cursor
  // query; keys typed meanwhile are kept for the machine.
  TerminalAnswers CollectAnswers();
  std::optional<InputEvent> AskCursor(const std::string& questions);
  // Where the terminal's cursor is (DSR 6, after `questions`). A terminal that does not answer
  // is not asked again: the cursor is taken to be at the start of the last row, and the
  // presenter then moves only relative to it.
  TerminalPosition TerminalCursor(const std::string& questions);
  void TakeReport(const InputEvent& report);
  // Before the terminal goes to another program: the answer to a question asked is waited for
  // (a little while), so that it is not typed into that program; the restore's flush then
  // throws away whatever else is left.
  void AwaitAnswers();
  // Line mode after a resize: the terminal may have moved its rows. Ask for the cursor, which
  // stands on screen row `row`, before anything moves it; the answer arrives with the keys.
  void AskWhereRowWent(int row);

  // --- The terminal handed to another program and taken back (terminal_child.cpp) ---

  enum class Retaken { AfterChild, AfterStop };
  // The terminal was someone else's for a while: raw mode and our modes again, and a window
  // drawn afresh from screen memory. A child program writes for the program, as a DOS one
  // moves the BIOS cursor: line mode goes on at the terminal's cursor. A shell that wrote
  // while TQ was stopped did not: line mode goes on from a fresh line under its text, now or
  // when the window closes, and the BIOS cursor stays the program's.
  void Retake(Machine& m, Retaken why);
  // Line mode under what another program wrote: the row of the program's cursor (the banner)
  // is written again on a fresh line, so the shell's text is never written over and the prompt
  // after TQ comes under it. `left_row` and `left_col`: where TQ left the terminal's cursor, -1
  // when that does not count.
  void BeginOnFreshLine(const Machine& m, int left_row, int left_col);

  // --- What the signal handlers noted (terminal_signals.cpp) ---

  void HandleSignals(Machine& m);
  void OnResize(Machine& m);

  TerminalSettings settings_;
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

}  // namespace platform
