#include "platform/host/tty_io.h"

#include <linux/kd.h>
#include <linux/tiocl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
        if (poll(&out, 1, 100) < 0 && errno != EINTR) return false;
        if (out.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
        continue;
      }
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

ReadResult ReadAvailable(int fd, std::vector<uint8_t>& into) {
  ReadResult result;
  uint8_t buffer[1024];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // EIO: the terminal's other side closed (or the session lost it); EBADF and the like
      // cannot get better either. EAGAIN is only nothing to read.
      if (errno != EAGAIN && errno != EWOULDBLOCK) result.hung_up = true;
      break;
    }
    if (n == 0) {
      // Raw mode reads return 0 when nothing waits, and at end of input: the line tells.
      pollfd line{fd, POLLIN, 0};
      if (poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        result.hung_up = true;
      }
      break;
    }
    into.insert(into.end(), buffer, buffer + n);
    result.bytes += static_cast<size_t>(n);
    if (static_cast<size_t>(n) < sizeof buffer) break;
  }
  return result;
}

WaitResult WaitForInput(int fd, int timeout_ms, int wake_fd) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  const int n = poll(fds, wake_fd >= 0 ? 2 : 1, timeout_ms < 0 ? -1 : timeout_ms);
  if (n < 0) return errno == EINTR ? WaitResult::Woken : WaitResult::HungUp;
  if (n == 0) return WaitResult::TimedOut;
  if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return WaitResult::HungUp;
  if (fds[0].revents & POLLIN) return WaitResult::Input;
  return WaitResult::Woken;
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

std::optional<uint8_t> ConsoleShiftState(int fd) {
  char arg = TIOCL_GETSHIFTSTATE;  // 6
  if (ioctl(fd, TIOCLINUX, &arg) != 0) return std::nullopt;
  return static_cast<uint8_t>(arg);
}

namespace {

// The number of the Linux virtual console on `fd`; 0 when it is not one.
unsigned VirtualConsole(int fd) {
  struct stat st {};
  // Virtual consoles are character devices of major 4, minors 1 to 63 (/dev/tty1 ...).
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || major(st.st_rdev) != 4) return 0;
  const unsigned minor_number = minor(st.st_rdev);
  return minor_number >= 1 && minor_number <= 63 ? minor_number : 0;
}

}  // namespace

std::string ConsoleScreenDevice(int fd) {
  const unsigned n = VirtualConsole(fd);
  return n ? "/dev/vcsa" + std::to_string(n) : std::string();
}

std::string ConsoleUnicodeDevice(int fd) {
  const unsigned n = VirtualConsole(fd);
  return n ? "/dev/vcsu" + std::to_string(n) : std::string();
}

}  // namespace platform::terminal
