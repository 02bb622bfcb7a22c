#pragma once
// The headless devices the tests run the program on: screen memory only, keys from a script.
// A script step runs when the program is idle, that is when it asks for a key a third time
// with nothing else done in between: checks read the screen there, keys are typed there.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/bios/mouse.h"
#include "platform/host/host.h"

namespace platform {

struct ScriptStep {
  enum class Kind { Keys, Check, Locks, Paste, Mouse };
  Kind kind = Kind::Keys;
  std::vector<uint16_t> keys;    // Keys: typed all at once, as type-ahead
  std::function<void()> check;   // Check: runs while the program waits
  uint8_t locks = 0;             // Locks: Caps Lock (bit 6) and Num Lock (bit 5) from now on
  std::string paste;             // Paste: code page 437 text, as the terminal host gives it
  std::vector<MouseEvent> mice;  // Mouse: events at screen cells, as the terminal host gives them
  bool eager = false;            // Keys: typed at the next ask even when the program is busy
  // A step the program must end before: left over it is what the test expects, not a fault.
  bool tripwire = false;
};

class HeadlessHost : public Host {
 public:
  // Called when the program waits for a key and the script has no step left. The tests make it
  // end the run, so a script that runs out fails at once instead of hanging.
  std::function<void()> on_exhausted;
  // Called when the program reaches a tripwire step, before the step runs.
  std::function<void()> on_tripwire;

  ScriptStep& Add(ScriptStep step) { return steps_.emplace_back(std::move(step)); }
  // The steps the program has not reached, tripwires aside.
  size_t StepsLeft() const;

  void PollKeys(Machine& machine, bool idle) override;
  std::optional<uint8_t> LockFlags() override { return locks_; }
  std::optional<host::UpperHalf> FileNameCharset() const override { return file_name_charset; }
  void Refresh(Machine&, bool) override {
    ++refreshes;
    clock_ms += ms_per_refresh;
    if (on_refresh) on_refresh();
  }
  int64_t NowMs() override { return clock_ms; }
  void SetPresentation(Machine&, Presentation presentation) override {
    presentations.push_back(presentation);
  }
  void Bell() override { ++bells; }
  void BeforeChild(Machine&) override { ++children; }
  bool Ending() override { return ending || (end_at_refresh >= 0 && refreshes >= end_at_refresh); }

  // The character set of the host's file names: UTF-8 unless a test sets one before the
  // machine is built on this host.
  std::optional<host::UpperHalf> file_name_charset;

  // What the program did to the devices, for the tests to look at.
  std::vector<Presentation> presentations;
  int bells = 0;
  int children = 0;
  bool shut_down = false;
  // A test's terminating signal: now, or once the program has done `end_at_refresh` calls
  // (each DOS call refreshes the display), so it lands in the middle of the work.
  bool ending = false;
  int64_t refreshes = 0;
  int64_t end_at_refresh = -1;
  // The clock, in milliseconds, that each display refresh (each DOS call) moves on by
  // `ms_per_refresh`: work takes as long as a test says. 0: time stands still.
  int64_t clock_ms = 0;
  int64_t ms_per_refresh = 0;
  // Keys typed while the program works (by on_refresh), put in the key buffer at its next ask.
  std::vector<uint16_t> typed_now;
  // Looks at the screen while the program works, as a user watching it would.
  std::function<void()> on_refresh;
  void Shutdown(Machine&) override { shut_down = true; }

 private:
  std::deque<ScriptStep> steps_;
  std::optional<uint8_t> locks_ = uint8_t{0};
};

}  // namespace platform
