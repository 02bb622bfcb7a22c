#pragma once
// The three ways a window takes the terminal's screen and gives it back: the alternate screen,
// drawn over the Linux console's own cells, or opened below the shell's text.

#include <memory>
#include <string>

#include "platform/host/terminal/presenter.h"

namespace platform {

// How line mode goes on once a window has closed.
enum class LineAfterWindow {
  AsItWas,      // the normal screen came back as the window found it
  Drawn,        // the cells the window covered are drawn back already
  UnderWindow,  // under the window, left in the scroll-back, at the next frame
  FreshLine,    // on a fresh line under what a shell wrote meanwhile, at the next frame
};

class FullScreenWay {
 public:
  virtual ~FullScreenWay() = default;

  // The window opens; `cursor_row` is line mode's cursor row in screen memory.
  virtual void Open(Presenter& presenter, int cursor_row, std::string& out) = 0;
  virtual LineAfterWindow Close(Presenter& presenter, std::string& out) = 0;

  // The window stays on the terminal's screen through a stop or a child program, and is only
  // drawn afresh in place when TQ takes the terminal back.
  virtual bool StaysThroughGiveBack() const { return false; }
  // The window opens under the row of the terminal's cursor, which must be known first.
  virtual bool OpensUnderCursor() const { return false; }
  // The window is opened again after a stop, during which a shell wrote on the terminal.
  virtual void ReopenedAfterStop() {}
  // What a give-back with the window up (a stop, a signal) writes before the terminal's modes:
  // the alternate screen left, or the cursor put under a window drawn below the shell's text,
  // so that what the shell writes next lands under it.
  virtual std::string LeaveAtGiveBack() const { return {}; }
};

// The terminal's alternate screen, entered and left with `enter` and `leave`.
std::unique_ptr<FullScreenWay> AlternateScreen(std::string enter, std::string leave);
// Over the Linux console's screen, whose cells screen memory holds (read back at start).
std::unique_ptr<FullScreenWay> OverConsole();
// Below the shell's text, which scrolls up into the scroll-back.
std::unique_ptr<FullScreenWay> BelowShellText();
// The window's give-back below the shell's text: the last row, and a line feed there.
inline constexpr const char* kUnderWindow = "\x1b[999;1H\r\n";

}  // namespace platform
