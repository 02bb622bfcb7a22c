#pragma once
// The terminal's file descriptors, each call wrapped once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::terminal {

// True when both descriptors are terminals.
bool IsTerminal(int in_fd, int out_fd);
// Writes all of `bytes`; false when the terminal is gone.
[[nodiscard]] bool WriteAll(int fd, std::string_view bytes);

struct ReadResult {
  size_t bytes = 0;      // appended
  bool hung_up = false;  // the terminal is gone (EIO, end of input)
};
// Appends what waits to be read, without blocking (raw mode reads return at once).
[[nodiscard]] ReadResult ReadAvailable(int fd, std::vector<uint8_t>& into);

enum class WaitResult {
  Input,     // bytes wait on `fd`
  TimedOut,  // nothing came
  Woken,     // a signal came (a resize, a continue), or `wake_fd` was written
  HungUp,    // the terminal is gone: end of input, an error, a closed line
};
// Waits for input on `fd` for at most `timeout_ms` (-1: without a limit) or until `wake_fd`
// (-1: none) is readable.
[[nodiscard]] WaitResult WaitForInput(int fd, int timeout_ms, int wake_fd = -1);

struct Size {
  int rows = 25;
  int cols = 80;
};
std::optional<Size> WindowSize(int fd);

// Monotonic milliseconds.
int64_t NowMs();

// Caps Lock (bit 6) and Num Lock (bit 5) of the Linux console's keyboard on `fd`; nullopt
// when `fd` is not a Linux virtual console.
std::optional<uint8_t> ConsoleLockFlags(int fd);
// The Linux console's shift state (TIOCLINUX subcode 6: bit 0 Shift, 2 Ctrl, 3 Alt) as it is
// now; nullopt when `fd` is not a Linux virtual console.
std::optional<uint8_t> ConsoleShiftState(int fd);

// The path of the screen read-back device (/dev/vcsaN) of the Linux virtual console on `fd`;
// empty when `fd` is not one.
std::string ConsoleScreenDevice(int fd);
// And its Unicode read-back device (/dev/vcsuN, Linux 5.3 and later); empty when not one.
std::string ConsoleUnicodeDevice(int fd);

}  // namespace platform::terminal
