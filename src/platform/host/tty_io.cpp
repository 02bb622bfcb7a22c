#include "platform/host/tty_io.h"

#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace platform::terminal {

bool IsTerminal(int in_fd, int out_fd) {
  return isatty(in_fd) && isatty(out_fd);
}

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd out{fd, POLLOUT, 0};
        poll(&out, 1, 100);
        continue;
      }
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

size_t ReadAvailable(int fd, std::vector<uint8_t>& into) {
  size_t total = 0;
  uint8_t buffer[1024];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    into.insert(into.end(), buffer, buffer + n);
    total += static_cast<size_t>(n);
    if (static_cast<size_t>(n) < sizeof buffer) break;
  }
  return total;
}

bool WaitForInput(int fd, int timeout_ms) {
  pollfd in{fd, POLLIN, 0};
  return poll(&in, 1, timeout_ms < 0 ? 0 : timeout_ms) > 0 && (in.revents & POLLIN);
}

std::optional<Size> WindowSize(int fd) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return std::nullopt;
  return Size{ws.ws_row, ws.ws_col};
}

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::optional<uint8_t> ConsoleLockFlags(int fd) {
  char flags = 0;
  // KDGKBLED: the keyboard's lock flags (not the LEDs, which a program may set apart).
  if (ioctl(fd, KDGKBLED, &flags) != 0) return std::nullopt;
  uint8_t bios = 0;
  if (flags & K_CAPSLOCK) bios |= 0x40;  // 0040:0017 bit 6
  if (flags & K_NUMLOCK) bios |= 0x20;   // bit 5
  return bios;
}

}  // namespace platform::terminal
