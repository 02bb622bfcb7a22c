// The questions TQ asks the terminal (at start, where a resize moved the rows, before a give-back)
// and what their answers decide.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/bios/keyboard.h"
#include "platform/host/terminal/terminal_host.h"
#include "platform/host/terminal/terminal_host_class.h"
#include "platform/host/terminal/tty_io.h"

namespace platform {

// The start-up questions, in one round trip: the terminal's keyboard protocol, its modes,
// which terminal it is, and its cursor, whose answer comes last, so the others are in when it
// is. The Linux console is asked only for its cursor.
std::string StartQuestions(bool linux_console) {
  std::string questions;
  if (!linux_console) questions = "\x1b[?u\x1b[?1036$p\x1b[?1049$p\x1b[>c";
  return questions + "\x1b[6n";
}

namespace {

void AppendPosition(int row, int col, std::string& out) {
  out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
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

void TerminalHost::TakeReport(const InputEvent& report) {
  if (auto offset = report_.Answered(report)) {
    // The terminal moved its rows on the resize; the cursor shows where to.
    line_offset_ = *offset;
    presenter_.SetRowOffset(line_offset_);
  }
}

void TerminalHost::AwaitAnswers() {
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

TerminalAnswers TerminalHost::Probe() {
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

TerminalPosition TerminalHost::PositionFrom(const TerminalAnswers& answers) const {
  const int rows = presenter_.rows();
  if (!answers.cursor) return {rows - 1, 0, false};
  return {std::clamp(answers.cursor->row, 0, rows - 1), std::max(answers.cursor->col, 0), true};
}

std::unique_ptr<FullScreenWay> TerminalHost::ChooseFromAnswers(const Machine& m,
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

bool TerminalHost::AlternateScreenWorks(const Machine& m) {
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

TerminalAnswers TerminalHost::Ask(const std::string& questions) {
  decoder_.ExpectCursorReport(true);
  pending_ += questions;
  Flush();
  return CollectAnswers();
}

TerminalAnswers TerminalHost::CollectAnswers() {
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

std::optional<InputEvent> TerminalHost::AskCursor(const std::string& questions) {
  return Ask(questions).cursor;
}

TerminalPosition TerminalHost::TerminalCursor(const std::string& questions) {
  if (relative_) return PositionFrom({});
  const TerminalAnswers answers = Ask(questions + "\x1b[6n");
  if (!answers.cursor) relative_ = true;
  return PositionFrom(answers);
}

void TerminalHost::AskWhereRowWent(int row) {
  if (row < 0 || relative_) return;
  pending_ += "\x1b[6n";
  Flush();
  report_.Ask(decoder_, terminal::NowMs(), row);
}

}  // namespace platform
