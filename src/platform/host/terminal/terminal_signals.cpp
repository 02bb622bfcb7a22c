// What the signal handlers of terminal_state noted, acted on where the program asks for keys
// or refreshes: a continue after a stop, a change of the terminal's size.

#include "platform/host/terminal/terminal_host_class.h"
#include "platform/host/terminal/terminal_state.h"

namespace platform {

void TerminalHost::HandleSignals(Machine& m) {
  if (terminal::TakeContinued()) Retake(m, Retaken::AfterStop);
  if (terminal::TakeResize()) OnResize(m);
}

void TerminalHost::OnResize(Machine& m) {
  const int row = presenter_.OutputScreenRow();  // the size change forgets it
  UpdateSize();
  if (presenter_.full_screen()) {
    resized_in_full_screen_ = true;
    Present(m);
    return;
  }
  AskWhereRowWent(row);
}

}  // namespace platform
