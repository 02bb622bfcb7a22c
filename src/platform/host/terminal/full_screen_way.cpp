#include "platform/host/terminal/full_screen_way.h"

#include <utility>

#include "platform/host/terminal/terminal_state.h"

namespace platform {

namespace {

class Alternate final : public FullScreenWay {
 public:
  Alternate(std::string enter, std::string leave)
      : enter_(std::move(enter)), leave_(std::move(leave)) {}

  void Open(Presenter& presenter, int, std::string& out) override {
    out += enter_;
    terminal::SetAlternateScreenActive(true);
    // The window is drawn next; the frame that shows it comes with the display's cadence.
    presenter.BeginFullScreen();
  }

  LineAfterWindow Close(Presenter&, std::string& out) override {
    // The terminal gives back the normal screen as it was, its cursor where it was when the
    // window opened. Its pen comes back too: ours, reset first.
    out += "\x1b[0m";
    out += leave_;
    terminal::SetAlternateScreenActive(false);
    // After a stop the shell wrote on the normal screen, and the cursor is under its text.
    return std::exchange(after_stop_, false) ? LineAfterWindow::FreshLine
                                             : LineAfterWindow::AsItWas;
  }

  void ReopenedAfterStop() override { after_stop_ = true; }
  std::string LeaveAtGiveBack() const override { return leave_; }

 private:
  std::string enter_;
  std::string leave_;
  bool after_stop_ = false;
};

class Over final : public FullScreenWay {
 public:
  void Open(Presenter& presenter, int, std::string&) override { presenter.BeginFullScreenOver(); }
  LineAfterWindow Close(Presenter& presenter, std::string&) override {
    // The cells that differ from screen memory, the console's own, are drawn back.
    presenter.BeginLineOver();
    return LineAfterWindow::Drawn;
  }
  bool StaysThroughGiveBack() const override { return true; }
};

class Below final : public FullScreenWay {
 public:
  void Open(Presenter& presenter, int cursor_row, std::string& out) override {
    presenter.BeginFullScreenBelow(cursor_row, out);
    // A stop now puts the cursor under the window first (GNU screen with altscreen off, a
    // terminal without an alternate screen): the shell's notice never lands on its names.
    terminal::SetAlternateScreenActive(true);
  }
  LineAfterWindow Close(Presenter&, std::string&) override {
    terminal::SetAlternateScreenActive(false);
    // Written under the window at the next frame, once the cursor is back on its line.
    return LineAfterWindow::UnderWindow;
  }
  bool OpensUnderCursor() const override { return true; }
  std::string LeaveAtGiveBack() const override { return kUnderWindow; }
};

}  // namespace

std::unique_ptr<FullScreenWay> AlternateScreen(std::string enter, std::string leave) {
  return std::make_unique<Alternate>(std::move(enter), std::move(leave));
}

std::unique_ptr<FullScreenWay> OverConsole() {
  return std::make_unique<Over>();
}

std::unique_ptr<FullScreenWay> BelowShellText() {
  return std::make_unique<Below>();
}

}  // namespace platform
