// The modes TQ owns while it has the terminal, and how it gives them back at the end.

#include <string>

#include "platform/host/terminal/terminal_host_class.h"
#include "platform/host/terminal/terminal_state.h"

namespace platform {

void TerminalHost::Shutdown(Machine& m) {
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

bool TerminalHost::HasAlternateScreen() const {
  return !settings_.caps.smcup.empty() && !settings_.caps.rmcup.empty();
}

std::string TerminalHost::LineEnd() const {
  return (settings_.caps.sgr0.empty() ? std::string("\x1b[0m") : settings_.caps.sgr0) + "\r\n";
}

std::string TerminalHost::OwnModes() const {
  std::string s = settings_.caps.smkx;
  s += "\x1b[?2004h";
  if (set_meta_) s += "\x1b[?1036h";
  if (progressive_) s += "\x1b[>1u";
  if (MouseReported()) s += kMouseOn;
  return s;
}

std::string TerminalHost::GiveBackModes() const {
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

std::string TerminalHost::EnterAlternate() const {
  return settings_.caps.smcup + (progressive_ ? "\x1b[>1u" : "");
}

std::string TerminalHost::LeaveAlternate() const {
  return (progressive_ ? "\x1b[<u" : "") + settings_.caps.rmcup;
}

void TerminalHost::TakeTerminal() {
  if (!terminal::EnterRawMode(kInputFd, kOutputFd)) {
    terminal::NoteHangUp();
    return;
  }
  OwnTerminal();
}

void TerminalHost::OwnTerminal() {
  terminal::SetRestoreSequences(GiveBackModes(), way_ ? way_->LeaveAtGiveBack() : LeaveAlternate());
  pending_ += OwnModes();
}

}  // namespace platform
