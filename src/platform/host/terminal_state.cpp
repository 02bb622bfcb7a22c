/*
 * Switches a terminal between its saved settings and raw mode, and gives it back on exit or when a
 * signal ends the process. Normal code and signal handlers share the one static `saved`:
 * EnterRawMode fills in the descriptor and settings and sets the raw flag, which Restore needs
 * before it does anything. Restore sequences should be set before the handlers are installed,
 * since a handler writes whatever is stored at that moment.
 */
#include "platform/host/terminal_state.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace platform::terminal {

namespace {

constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                 SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int kSignalCount = sizeof(kFatalSignals) / sizeof(kFatalSignals[0]);
constexpr size_t kMaxSequence = 200;

// Everything a signal handler needs, without allocation: plain arrays and flags.
struct Saved {
  int fd = -1;
  bool have_settings = false;
  termios settings{};
  // Both handlers and normal code touch these flags; volatile sig_atomic_t makes each single read
  // or write whole.
  volatile sig_atomic_t raw = 0;
  volatile sig_atomic_t alternate = 0;
  volatile sig_atomic_t resized = 0;
  char normal[kMaxSequence] = {};
  size_t normal_len = 0;
  char leave_alternate[kMaxSequence] = {};
  size_t leave_alternate_len = 0;
  bool handlers_installed = false;
  bool atexit_registered = false;
  // Entry i holds the earlier action of kFatalSignals[i]; installing and removing must walk both
  // arrays in the same order.
  struct sigaction previous[kSignalCount] = {};
  struct sigaction previous_winch = {};
};
Saved saved;

// A short write goes on with the rest: if 4 of 10 bytes are taken, the next call offers 6. Errors
// other than EINTR end it silently, as a handler has nobody to report to.
void WriteRaw(const char* bytes, size_t len) {
  while (len > 0) {
    const ssize_t n = write(saved.fd, bytes, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    len -= static_cast<size_t>(n);
  }
}

void OnFatalSignal(int sig) {
  const int saved_errno = errno;
  Restore();
  // SA_RESETHAND has put the default action back; SA_NODEFER lets it act at once.
  raise(sig);
  errno = saved_errno;
}

void OnResize(int) {
  saved.resized = 1;
}

void RestoreAtExit() {
  Restore();
}

// A sequence of 250 bytes keeps its first 200. No terminator is stored, so `len` must travel with
// the array.
void Copy(std::string_view from, char* to, size_t& len) {
  len = from.size() < kMaxSequence ? from.size() : kMaxSequence;
  std::memcpy(to, from.data(), len);
}

}  // namespace

bool EnterRawMode(int fd) {
  if (!isatty(fd)) return false;
  // Later calls on the same descriptor reuse the first settings, so raw mode is never saved as the
  // state to go back to.
  if (!saved.have_settings || saved.fd != fd) {
    if (tcgetattr(fd, &saved.settings) != 0) return false;
    saved.have_settings = true;
    saved.fd = fd;
  }
  termios raw = saved.settings;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  // TCSADRAIN lets pending output finish first and, unlike the flush in Restore, keeps keys
  // already typed.
  if (tcsetattr(fd, TCSADRAIN, &raw) != 0) return false;
  saved.raw = 1;
  return true;
}

void SetRestoreSequences(std::string_view normal, std::string_view leave_alternate) {
  Copy(normal, saved.normal, saved.normal_len);
  Copy(leave_alternate, saved.leave_alternate, saved.leave_alternate_len);
}

void SetAlternateScreenActive(bool active) {
  saved.alternate = active ? 1 : 0;
}

void Restore() {
  if (!saved.raw) return;
  // Cleared first, so a later call, such as the one at exit, does nothing until raw mode is
  // entered again.
  saved.raw = 0;
  // Attributes first, so the screen the terminal goes back to is not coloured by ours.
  WriteRaw("\x1b[0m", 4);
  if (saved.alternate) WriteRaw(saved.leave_alternate, saved.leave_alternate_len);
  saved.alternate = 0;
  WriteRaw(saved.normal, saved.normal_len);
  // TCSAFLUSH: input the program did not read (a late cursor report) must not reach the shell.
  tcsetattr(saved.fd, TCSAFLUSH, &saved.settings);
}

void InstallHandlers() {
  // RemoveHandlers cannot undo an atexit registration, so this has its own flag and happens once.
  if (!saved.atexit_registered) {
    std::atexit(RestoreAtExit);
    saved.atexit_registered = true;
  }
  // A second pass would store our own handlers as the previous ones.
  if (saved.handlers_installed) return;
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kFatalSignals[i], &action, &saved.previous[i]);
  struct sigaction winch {};
  winch.sa_handler = OnResize;
  sigemptyset(&winch.sa_mask);
  winch.sa_flags = 0;  // no SA_RESTART: a wait in poll() ends and the redraw comes at once
  sigaction(SIGWINCH, &winch, &saved.previous_winch);
  saved.handlers_installed = true;
}

void RemoveHandlers() {
  if (!saved.handlers_installed) return;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kFatalSignals[i], &saved.previous[i], nullptr);
  sigaction(SIGWINCH, &saved.previous_winch, nullptr);
  saved.handlers_installed = false;
}

bool TakeResize() {
  if (!saved.resized) return false;
  // Several resizes between two calls count as one.
  saved.resized = 0;
  return true;
}

}  // namespace platform::terminal
