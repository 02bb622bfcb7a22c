#pragma once
// The headless machine set up for the viewer: the screen layer as start-up leaves it, the File
// Manager's window open as the V command finds it, and a watch on the display that sees what a
// terminal would be shown while the viewer reads (its progress texts) and lets a test press a
// key while the viewer is busy, the way a user types during a long read.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "platform/host/host.h"

namespace tq_test {

// One moment the display was asked to follow screen memory while the program was busy.
struct Frame {
  std::string top;     // row 1
  std::string status;  // row 25
};

// Wraps the headless host: forwards everything, and records frames and busy key polls.
class WatchingHost : public platform::Host {
 public:
  explicit WatchingHost(std::unique_ptr<platform::Host> inner) : inner_(std::move(inner)) {}

  void Attach(platform::Machine& m) override { inner_->Attach(m); }
  void PollKeys(platform::Machine& m, bool idle) override;
  std::optional<uint8_t> LockFlags() override { return inner_->LockFlags(); }
  void Refresh(platform::Machine& m, bool now) override;
  void SetPresentation(platform::Machine& m, platform::Presentation p) override {
    inner_->SetPresentation(m, p);
  }
  void Scrolled(platform::Machine& m, int top, int bottom, int lines) override {
    inner_->Scrolled(m, top, bottom, lines);
  }
  void Bell() override { inner_->Bell(); }
  void BeforeChild(platform::Machine& m) override { inner_->BeforeChild(m); }
  void AfterChild(platform::Machine& m) override { inner_->AfterChild(m); }
  void Shutdown(platform::Machine& m) override { inner_->Shutdown(m); }

  // Frames seen while busy, each one different from the one before.
  std::vector<Frame> frames;
  // Runs at every key poll made while the program is busy (between pages of read-ahead, in
  // the type-ahead loop after a refill).
  std::function<void()> on_busy_poll;
  // Runs at every frame while busy (during a refill or a count, which poll no key).
  std::function<void()> on_frame;

 private:
  std::unique_ptr<platform::Host> inner_;
};

class ViewerMachine {
 public:
  explicit ViewerMachine(MachineOptions options = {});

  HeadlessMachine& m() { return m_; }
  WatchingHost& watch() { return *watch_; }
  int bells() { return m_.host().bells; }

  // Writes a file in the current directory.
  void File(const std::string& name, const std::string& content);
  // Runs ViewFile on `name` over the File Manager's window with the script added so far; false
  // when the script ran out while the viewer still waited for a key.
  bool View(const std::string& name);

  // Screen rows as text, 1-based.
  std::string Row(int y) const { return m_.Row(y); }
  // Row 25 up to the legend, without trailing blanks.
  std::string Status() const;

 private:
  HeadlessMachine m_;
  WatchingHost* watch_ = nullptr;
};

// The screen layer as start-up leaves it and the File Manager's window open, as V finds them.
void OpenManagerWindow();

// Lines "L00001", "L00002", ... each made `width` characters long with dots, ended by CR LF.
std::string NumberedLines(int count, int width = 6);
// The text of line `n` as NumberedLines writes it, without its line end.
std::string NumberedLine(int n, int width = 6);
// `text` padded with blanks to 80 characters.
std::string Padded(const std::string& text);

// A test name made of a case's `name`, letters and digits kept, the rest as underscores.
std::string NameOfCase(const char* name);
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return NameOfCase(info.param.name);
}

}  // namespace tq_test
