#pragma once
// What the machine needs from the outside world to show its screen and take keys. The terminal
// host serves the real program; the headless host serves the tests.

#include <cstdint>
#include <optional>

#include "platform/host/host_charset.h"
#include "platform/run_time.h"

namespace platform {

struct Machine;

class Host {
 public:
  virtual ~Host() = default;

  // The machine is built on this host: the host may set what it found at start (the cursor
  // the shell left, the video mode of the terminal).
  virtual void Attach(Machine&) {}

  // The program asks whether a key waits: move whatever keys have arrived into the BIOS key
  // buffer. `idle` is true when nothing but key, shift-flag and cursor calls happened since
  // the previous ask, so the program is only waiting; the host may then block briefly.
  virtual void PollKeys(Machine& machine, bool idle) = 0;
  // The character set of the host's file names, decided once at start: nullopt for UTF-8, else
  // the one of one byte a character that the user's locale is in.
  virtual std::optional<host::UpperHalf> FileNameCharset() const { return std::nullopt; }
  // Caps Lock (bit 6) and Num Lock (bit 5) as the host knows them; nullopt when it cannot tell.
  virtual std::optional<uint8_t> LockFlags() { return std::nullopt; }

  // Screen memory or the cursor may have changed. `now`: the program waits for a key, show it
  // at once; otherwise the host may wait for the end of its frame.
  virtual void Refresh(Machine& machine, bool now) = 0;
  virtual void SetPresentation(Machine& machine, Presentation presentation) = 0;
  // The rectangle (0-based, inclusive) was scrolled up by `lines` in screen memory.
  virtual void Scrolled(Machine&, int /*top*/, int /*bottom*/, int /*lines*/) {}
  virtual void Bell() {}

  // A child program takes the terminal in its normal mode, and gives it back.
  virtual void BeforeChild(Machine&) {}
  virtual void AfterChild(Machine&) {}

  // A clock for the BIOS timer tick count: milliseconds from any fixed moment, never going back.
  // A host without one gives 0: no work is ever timed as long.
  virtual int64_t NowMs() { return 0; }

  // The machine is to go down: the user's system asked the program to end (a terminating
  // signal) or its terminal went away. The program then leaves through its own paths.
  virtual bool Ending() { return false; }

  // The program ends: the host puts its devices back as it found them.
  virtual void Shutdown(Machine&) {}
};

}  // namespace platform
