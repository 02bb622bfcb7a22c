#include "platform/host/terminal_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/input_decoder.h"
#include "platform/host/presenter.h"
#include "platform/host/terminal_caps.h"
#include "platform/host/terminal_state.h"
#include "platform/host/tty_io.h"
#include "platform/keyboard.h"

namespace platform {

namespace {

constexpr int kInputFd = 0;
constexpr int kOutputFd = 1;
constexpr int64_t kFrameMs = 30;  // the display follows screen memory within a frame
// The longest an idle key poll blocks. A key, a resize or the end of an open Esc ends the wait
// at once, so it delays nothing but the Linux console's lock indicators; each wake-up costs
// scheduler time, so it is not shorter.
constexpr int kIdleWaitMs = 40;
constexpr int kCursorQueryMs = 200;      // how long start-up waits for the cursor report
constexpr int64_t kLateReportMs = 2000;  // a report later than this is not waited for any more
constexpr uint8_t kCursorHidden = 0x20;  // INT 10h AH=01h: CH bit 5

struct Settings {
  terminal::Capabilities caps;
  bool colour = true;
  bool linux_console = false;
  int esc_delay_ms = kDefaultEscDelayMs;
};

class TerminalHost final : public Host {
 public:
  explicit TerminalHost(Settings settings)
      : settings_(std::move(settings)),
        decoder_(settings_.esc_delay_ms),
        presenter_(settings_.colour, settings_.linux_console ? CursorDialect::LinuxConsole
                                                             : CursorDialect::Decscusr) {
    enter_alternate_ = settings_.caps.smcup;
    leave_alternate_ = settings_.caps.rmcup;
    has_alternate_ = !enter_alternate_.empty() && !leave_alternate_.empty();
    // Back to the terminal's own cursor: its default style (DECSCUSR 0, or the console's
    // default size), then visible.
    restore_ = settings_.linux_console ? "\x1b[?0c" : "\x1b[0 q";
    restore_ += settings_.caps.cnorm.empty() ? "\x1b[?25h" : settings_.caps.cnorm;
  }

  ~TerminalHost() override {
    // The program did not end through Shutdown (an exception, a return from main).
    if (!shut_down_) terminal::Restore();
  }

  void Attach(Machine& m) override {
    terminal::SetRestoreSequences(restore_, leave_alternate_);
    terminal::InstallHandlers();
    terminal::EnterRawMode(kInputFd);
    // The start-up shape is the normal one; a shape that starts higher is insert mode's.
    normal_start_ = m.bios.cursor_start & 0x1F;
    UpdateSize();
    LocateCursor(m);
    presenter_.BeginLine(m.screen, line_offset_);
  }

  void PollKeys(Machine& m, bool idle) override {
    if (terminal::TakeResize()) OnResize(m);
    std::vector<InputEvent> events;
    if (idle) {
      // Waiting for a key: block in poll() until input comes, kIdleWaitMs pass or an open
      // Esc's delay runs out. Input already there ends the wait at once.
      int wait = kIdleWaitMs;
      if (auto deadline = decoder_.Deadline()) {
        wait = static_cast<int>(std::clamp<int64_t>(*deadline - terminal::NowMs(), 0, kIdleWaitMs));
      }
      if (!terminal::WaitForInput(kInputFd, wait) || !ReadInput(events)) {
        decoder_.Tick(terminal::NowMs(), events);
      }
    } else if (!ReadInput(events)) {
      decoder_.Tick(terminal::NowMs(), events);
    }
    if (decoder_.ExpectingCursorReport() && terminal::NowMs() > report_deadline_) {
      decoder_.ExpectCursorReport(false);
    }
    for (uint16_t word : early_keys_) PushKey(word);
    early_keys_.clear();
    for (const InputEvent& event : events) {
      if (event.kind == InputEvent::Kind::Key) {
        PushKey(event.key);
      } else if (awaiting_resize_report_) {
        // The terminal moved its rows on the resize; the cursor shows where to.
        awaiting_resize_report_ = false;
        line_offset_ = event.row - report_row_;
        presenter_.SetRowOffset(line_offset_);
      }
    }
  }

  std::optional<uint8_t> LockFlags() override {
    if (!settings_.linux_console || !lock_flags_readable_) return std::nullopt;
    auto flags = terminal::ConsoleLockFlags(kInputFd);
    // Not a virtual console after all (TERM=linux over ssh): stop asking.
    if (!flags) lock_flags_readable_ = false;
    return flags;
  }

  void Refresh(Machine& m, bool now) override {
    if (terminal::TakeResize()) OnResize(m);
    const int64_t t = terminal::NowMs();
    if (!now && t - last_frame_ms_ < kFrameMs) return;
    last_frame_ms_ = t;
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

  void Bell() override { terminal::WriteAll(kOutputFd, "\a"); }

  void BeforeChild(Machine& m) override {
    Present(m);
    if (!presenter_.full_screen() && m.bios.cursor_col != 0) {
      // COMMAND.COM starts on a new line; a POSIX shell would put its prompt right after the
      // text at the cursor.
      terminal::WriteAll(kOutputFd, "\r\n");
    }
    terminal::Restore();
  }

  void AfterChild(Machine& m) override {
    terminal::EnterRawMode(kInputFd);
    terminal::TakeResize();
    presenter_.ForgetTerminalState();
    UpdateSize();
    // The child wrote on the normal screen; the program goes on at the cursor it left.
    LocateCursor(m);
    presenter_.BeginLine(m.screen, line_offset_);
    if (m.presentation == Presentation::FullScreen) {
      if (has_alternate_) {
        pending_ += enter_alternate_;
        terminal::SetAlternateScreenActive(true);
      }
      presenter_.BeginFullScreen();
    }
    Present(m);
  }

  void Shutdown(Machine& m) override {
    if (shut_down_) return;
    Present(m);
    if (!presenter_.full_screen() && m.bios.cursor_col != 0) {
      // COMMAND.COM starts its prompt on a new line; a POSIX shell does not, so the line end
      // that keeps the prompt off the banner's line is given here.
      pending_ += "\r\n";
      terminal::WriteAll(kOutputFd, pending_);
      pending_.clear();
    }
    terminal::Restore();
    terminal::RemoveHandlers();
    shut_down_ = true;
  }

 private:
  void EnterFullScreen(Machine& m) {
    if (presenter_.full_screen()) return;
    // What line mode has not shown yet belongs to the normal screen.
    Present(m);
    line_offset_ = presenter_.row_offset();
    // The terminal keeps this cursor for the normal screen and puts it back on leaving.
    row_at_alternate_ = presenter_.OutputScreenRow();
    if (has_alternate_) {
      pending_ += enter_alternate_;
      terminal::SetAlternateScreenActive(true);
    }
    // The window is drawn next; the frame that shows it comes with the display's cadence.
    presenter_.BeginFullScreen();
  }

  void LeaveFullScreen(Machine& m) {
    if (!presenter_.full_screen()) return;
    if (has_alternate_) {
      // The terminal gives back the normal screen as it was; line mode goes on from there.
      pending_ += "\x1b[0m";
      pending_ += leave_alternate_;
      terminal::SetAlternateScreenActive(false);
      presenter_.BeginLine(m.screen, line_offset_);
      if (resized_in_full_screen_) {
        // The normal screen was resized under the window: find out where its rows went.
        resized_in_full_screen_ = false;
        AskWhereRowWent(row_at_alternate_);
      }
    } else {
      // FIXME: without an alternate screen the shell's text under the window is lost; the
      // screen is drawn afresh from screen memory.
      line_offset_ = presenter_.rows() >= kScreenRows ? 0 : presenter_.rows() - kScreenRows;
      presenter_.BeginLineRepaint(line_offset_);
    }
    Present(m);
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
    presenter_.Frame(m.screen, Cursor(m), pending_);
    if (pending_.empty()) return;
    terminal::WriteAll(kOutputFd, pending_);
    pending_.clear();
  }

  // Reads what has arrived and decodes it; false when nothing had.
  bool ReadInput(std::vector<InputEvent>& events) {
    input_.clear();
    if (terminal::ReadAvailable(kInputFd, input_) == 0) return false;
    decoder_.Feed(input_, terminal::NowMs(), events);
    return true;
  }

  void UpdateSize() {
    const terminal::Size size = terminal::WindowSize(kOutputFd).value_or(terminal::Size{});
    presenter_.SetTerminalSize(size.rows, size.cols);
  }

  // Asks the terminal where its cursor is (DSR 6) and maps screen memory onto its rows so that
  // the BIOS cursor is there. Keys typed meanwhile are kept for the first poll.
  void LocateCursor(Machine& m) {
    const int rows = presenter_.rows();
    int term_row = rows - 1;  // no answer: the last row, where a shell's prompt usually is
    int term_col = 0;
    decoder_.ExpectCursorReport(true);
    bool answered = false;
    if (terminal::WriteAll(kOutputFd, "\x1b[6n")) {
      const int64_t deadline = terminal::NowMs() + kCursorQueryMs;
      while (!answered) {
        const int64_t left = deadline - terminal::NowMs();
        if (left <= 0 || !terminal::WaitForInput(kInputFd, static_cast<int>(left))) {
          if (left <= 0) break;
          continue;
        }
        std::vector<InputEvent> events;
        ReadInput(events);
        for (const InputEvent& event : events) {
          if (event.kind == InputEvent::Kind::Key) {
            early_keys_.push_back(event.key);
          } else {
            term_row = event.row;
            term_col = event.col;
            answered = true;
          }
        }
      }
    }
    // A report that comes later is swallowed, not taken for keys.
    if (!answered) report_deadline_ = terminal::NowMs() + kLateReportMs;
    line_offset_ = LineOffset(term_row, rows);
    m.bios.cursor_row =
        static_cast<uint8_t>(std::clamp(term_row - line_offset_, 0, kScreenRows - 1));
    m.bios.cursor_col = static_cast<uint8_t>(std::clamp(term_col, 0, kScreenColumns - 1));
  }

  // Line mode's rows: on a terminal of 25 rows or fewer, screen row 24 is the terminal's last
  // row (rows above the terminal's top are not shown). On a taller one the 25 rows end at the
  // bottom too, unless the cursor is higher up: then screen row 0 is the cursor's row, and the
  // rows slide down as the program's text scrolls, until they reach the bottom.
  static int LineOffset(int term_row, int rows) {
    if (rows <= kScreenRows) return rows - kScreenRows;
    return std::min(term_row, rows - kScreenRows);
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
    if (row < 0) return;
    pending_ += "\x1b[6n";
    terminal::WriteAll(kOutputFd, pending_);
    pending_.clear();
    report_row_ = row;
    decoder_.ExpectCursorReport(true);
    awaiting_resize_report_ = true;
    report_deadline_ = terminal::NowMs() + kLateReportMs;
  }

  Settings settings_;
  InputDecoder decoder_;
  Presenter presenter_;
  std::string enter_alternate_;
  std::string leave_alternate_;
  bool has_alternate_ = false;
  std::string restore_;
  std::string pending_;  // bytes of the frame being built
  std::vector<uint8_t> input_;
  std::vector<uint16_t> early_keys_;  // typed before the machine was installed
  int normal_start_ = 6;
  int line_offset_ = 0;
  int64_t last_frame_ms_ = 0;
  int64_t report_deadline_ = 0;
  bool awaiting_resize_report_ = false;
  bool resized_in_full_screen_ = false;
  int report_row_ = 0;         // the screen row the awaited report is about
  int row_at_alternate_ = -1;  // the normal screen's cursor row when the window opened
  bool lock_flags_readable_ = true;
  bool shut_down_ = false;
};

bool NoColorRequested() {
  // NO_COLOR: present and not empty.
  const char* value = std::getenv("NO_COLOR");
  return value && *value;
}

}  // namespace

std::unique_ptr<Host> MakeTerminalHost(MachineConfig& config) {
  if (!terminal::IsTerminal(kInputFd, kOutputFd)) return nullptr;
  Settings settings;
  const char* term = std::getenv("TERM");
  settings.caps = terminal::LoadCapabilities(term, kOutputFd);
  // A terminal without a terminfo entry is taken to be a colour one, as nearly all are now.
  const bool has_colours = !settings.caps.found || settings.caps.colors >= 8;
  settings.colour = has_colours && !NoColorRequested();
  settings.linux_console = term && std::strncmp(term, "linux", 5) == 0;
  settings.esc_delay_ms = EscDelayFromEnvironment(std::getenv("ESCDELAY"));
  config.video_mode = settings.colour ? 3 : 7;
  return std::make_unique<TerminalHost>(std::move(settings));
}

}  // namespace platform
