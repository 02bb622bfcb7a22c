#pragma once
// The terminal's file descriptors, each call wrapped once.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace platform::terminal {

// True when both descriptors are terminals.
bool IsTerminal(int in_fd, int out_fd);
// Writes all of `bytes`; false when the terminal is gone.
bool WriteAll(int fd, std::string_view bytes);
// Appends what waits to be read, without blocking (raw mode reads return at once); the
// number of bytes read.
size_t ReadAvailable(int fd, std::vector<uint8_t>& into);
// Waits at most `timeout_ms` for input; true when some is there. A signal ends the wait early.
bool WaitForInput(int fd, int timeout_ms);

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

}  // namespace platform::terminal
