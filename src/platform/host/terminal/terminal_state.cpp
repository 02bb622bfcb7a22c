#include "platform/host/terminal/terminal_state.h"

#include <fcntl.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/host/terminal/tty_io.h"

namespace platform::terminal {

namespace {

constexpr size_t kMaxSequence = 200;
constexpr int kMaxSignal = 65;  // Linux: 1 to 64

// The signals whose default action ends the process: those that ask it to end (realtime ones
// are added at run time), which are recorded so the program can leave through its own paths,
// and the faults of the program itself, after which nothing of it can be trusted to run.
// SIGPIPE is not among them: the program writes to the print server's socket, and a server
// that has gone away is an error that write reports (EPIPE), not the end of the program. It is
// ignored, as the print system's library needs it to be.
constexpr int kEndingSignals[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1,   SIGUSR2, SIGALRM, SIGTERM,
                                  SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};
constexpr int kFaultSignals[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// How long the program has to go down after the first ending signal.
constexpr long kEndingGraceUs = 1000000;

enum class Role : unsigned char { None, Ending, Fault, Stop, Continue, Resize };

// Everything a signal handler needs, without allocation: plain arrays and flags.
struct Saved {
  int in_fd = -1;
  int out_fd = -1;
  bool have_settings = false;
  termios settings{};
  volatile sig_atomic_t raw = 0;
  volatile sig_atomic_t alternate = 0;
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t continued = 0;
  volatile sig_atomic_t ending = 0;  // the first ending signal, 0 while none came
  volatile sig_atomic_t gone = 0;    // the terminal went away: nothing more is written to it
  // The ending began with a hang-up seen on the terminal, before the hang-up signal came.
  volatile sig_atomic_t hang_up_seen = 0;
  char normal[kMaxSequence] = {};
  size_t normal_len = 0;
  char leave_alternate[kMaxSequence] = {};
  size_t leave_alternate_len = 0;
  bool handlers_installed = false;
  bool atexit_registered = false;
  int wake_read = -1;
  int wake_write = -1;
  Role role[kMaxSignal] = {};
  struct sigaction previous[kMaxSignal] = {};
  sigset_t restoring{};  // the signals held off while a restore runs
  SetAttrFunction set_attr = nullptr;
};
Saved saved;

int SetAttr(int fd, int action, const termios* settings) {
  const SetAttrFunction f = saved.set_attr ? saved.set_attr : &tcsetattr;
  // A signal (a resize, a stop and continue) may cut the call short: it is made again.
  for (;;) {
    const int result = f(fd, action, settings);
    if (result == 0 || errno != EINTR) return result;
  }
}

void Wake() {
  if (saved.wake_write < 0) return;
  const char byte = 1;
  // A full pipe already wakes the waiter.
  [[maybe_unused]] const ssize_t n = write(saved.wake_write, &byte, 1);
}

void SetHandler(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, nullptr);
}

void OnFault(int sig) {
  const int saved_errno = errno;
  Restore();
  // SA_RESETHAND has put the default action back; SA_NODEFER lets it act at once.
  raise(sig);
  errno = saved_errno;
}

// Gives the terminal back and ends the process with the first ending signal's own status.
[[noreturn]] void EndNow() {
  Restore();
  const int sig = saved.ending ? saved.ending : SIGHUP;
  SetHandler(sig, SIG_DFL, 0);
  sigset_t only{};
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  // Only a signal whose default is not to end (none of those recorded) comes back here.
  _exit(128 + sig);
}

void OnGraceOver(int) {
  EndNow();
}

// The first ending signal starts the grace: the program goes down by itself within it, or
// ends here when it is over.
void BeginEnding(int sig) {
  saved.ending = sig;
  SetHandler(SIGALRM, OnGraceOver, 0);
  itimerval grace{};
  grace.it_value.tv_sec = kEndingGraceUs / 1000000;
  grace.it_value.tv_usec = kEndingGraceUs % 1000000;
  setitimer(ITIMER_REAL, &grace, nullptr);
  Wake();
}

void OnEndingSignal(int sig) {
  const int saved_errno = errno;
  if (saved.ending) {
    // The SIGHUP of a terminal whose going was seen already is the same hang-up again.
    if (sig == SIGHUP && saved.hang_up_seen) {
      saved.hang_up_seen = 0;
      errno = saved_errno;
      return;
    }
    // A second one does not wait for the program.
    EndNow();
  }
  BeginEnding(sig);
  errno = saved_errno;
}

void OnStopSignal(int sig) {
  const int saved_errno = errno;
  // The shell gets its terminal back as it gave it; TakeContinued brings ours back afterwards.
  Restore();
  SetHandler(sig, SIG_DFL, 0);
  sigset_t only{}, before{};
  sigemptyset(&only);
  sigaddset(&only, sig);
  // The signal is blocked while its handler runs: it stays pending until it is let through,
  // and then stops the process right here.
  raise(sig);
  sigprocmask(SIG_UNBLOCK, &only, &before);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  SetHandler(sig, OnStopSignal, 0);
  // Here once continued, or at once where the kernel drops the stop (a process group no shell
  // watches over, orphaned): either way the terminal is to be taken back.
  saved.continued = 1;
  Wake();
  errno = saved_errno;
}

void OnContinue(int) {
  const int saved_errno = errno;
  saved.continued = 1;
  Wake();
  errno = saved_errno;
}

void OnResize(int) {
  const int saved_errno = errno;
  saved.resized = 1;
  Wake();
  errno = saved_errno;
}

void RestoreAtExit() {
  Restore();
}

void Copy(std::string_view from, char* to, size_t& len) {
  len = from.size() < kMaxSequence ? from.size() : kMaxSequence;
  // An empty view may have no data at all, and memcpy's source must never be null.
  if (len > 0) std::memcpy(to, from.data(), len);
}

// Takes `sig` over for `role`, unless the program was started with it ignored (nohup, a
// shell's trap '' SIG): that choice of the parent's stands.
void Take(int sig, Role role) {
  if (sig <= 0 || sig >= kMaxSignal) return;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  switch (role) {
    case Role::Ending:
      action.sa_handler = OnEndingSignal;
      break;
    case Role::Fault:
      action.sa_handler = OnFault;
      action.sa_flags = SA_RESETHAND | SA_NODEFER;
      break;
    case Role::Stop:
      action.sa_handler = OnStopSignal;
      break;
    case Role::Continue:
      action.sa_handler = OnContinue;
      break;
    case Role::Resize:
      action.sa_handler = OnResize;
      break;
    case Role::None:
      return;
  }
  // No SA_RESTART: a wait in poll() ends, and the redraw comes at once. Set and the one before
  // read in one call (the signals are blocked meanwhile, see InstallHandlers); an ignored one
  // is put back.
  if (sigaction(sig, &action, &saved.previous[sig]) != 0) return;
  if (role != Role::Continue && role != Role::Resize && saved.previous[sig].sa_handler == SIG_IGN) {
    sigaction(sig, &saved.previous[sig], nullptr);
    return;
  }
  saved.role[sig] = role;
  if (role == Role::Ending || role == Role::Fault || role == Role::Stop) {
    sigaddset(&saved.restoring, sig);
  }
}

}  // namespace

bool EnterRawMode(int in_fd, int out_fd) {
  if (!isatty(in_fd)) return false;
  saved.out_fd = out_fd;
  if (!saved.have_settings || saved.in_fd != in_fd) {
    if (tcgetattr(in_fd, &saved.settings) != 0) return false;
    saved.have_settings = true;
    saved.in_fd = in_fd;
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
  if (SetAttr(in_fd, TCSADRAIN, &raw) != 0) return false;
  saved.raw = 1;
  return true;
}

void SetRestoreSequences(std::string_view normal, std::string_view leave_alternate) {
  // A restore in a signal handler must not find the bytes half copied.
  sigset_t before{};
  sigprocmask(SIG_BLOCK, &saved.restoring, &before);
  Copy(normal, saved.normal, saved.normal_len);
  Copy(leave_alternate, saved.leave_alternate, saved.leave_alternate_len);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void SetAlternateScreenActive(bool active) {
  saved.alternate = active ? 1 : 0;
}

void Restore() {
  if (!saved.raw) return;
  // A signal that restores must not cut in here: it would find the work half done and the
  // terminal half given back. It comes once this restore is complete.
  sigset_t before{};
  sigprocmask(SIG_BLOCK, &saved.restoring, &before);
  if (saved.raw) {
    // Attributes first, so the screen the terminal goes back to is not coloured by ours.
    // A terminal that has gone away is written nothing.
    if (!saved.gone) {
      (void)WriteAll(saved.out_fd, "\x1b[0m");
      if (saved.alternate) {
        (void)WriteAll(saved.out_fd, {saved.leave_alternate, saved.leave_alternate_len});
      }
      (void)WriteAll(saved.out_fd, {saved.normal, saved.normal_len});
    }
    // TCSAFLUSH: input the program did not read (a late cursor report) must not reach the
    // shell. A terminal that refuses is gone: there is nothing left to give back.
    SetAttr(saved.in_fd, TCSAFLUSH, &saved.settings);
    saved.alternate = 0;
    saved.raw = 0;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void InstallHandlers() {
  if (!saved.atexit_registered) {
    std::atexit(RestoreAtExit);
    saved.atexit_registered = true;
  }
  if (saved.handlers_installed) return;
  if (saved.wake_read < 0) {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
      saved.wake_read = fds[0];
      saved.wake_write = fds[1];
    }
  }
  sigemptyset(&saved.restoring);
  signal(SIGPIPE, SIG_IGN);
  // A signal that comes while they are set waits until all are, and then finds the parent's
  // choice where it stands (an ignored one stays ignored).
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  for (int sig : kEndingSignals) Take(sig, Role::Ending);
  for (int sig : kFaultSignals) Take(sig, Role::Fault);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Take(sig, Role::Ending);
  for (int sig : kStopSignals) Take(sig, Role::Stop);
  Take(SIGCONT, Role::Continue);
  Take(SIGWINCH, Role::Resize);
  saved.handlers_installed = true;
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void RemoveHandlers() {
  if (!saved.handlers_installed) return;
  for (int sig = 1; sig < kMaxSignal; ++sig) {
    if (saved.role[sig] == Role::None) continue;
    sigaction(sig, &saved.previous[sig], nullptr);
    saved.role[sig] = Role::None;
  }
  saved.handlers_installed = false;
}

void StopAsSuspendKey() {
  // kill(0): every process of the caller's group, which is the terminal's foreground group
  // while TQ reads it. Where no shell watches over the group the kernel drops the stop, and
  // the handler takes the terminal back at once.
  (void)kill(0, SIGTSTP);
}

bool TakeResize() {
  if (!saved.resized) return false;
  saved.resized = 0;
  return true;
}

bool TakeContinued() {
  if (!saved.continued) return false;
  saved.continued = 0;
  return true;
}

int WakeFd() {
  return saved.wake_read;
}

void DrainWake() {
  if (saved.wake_read < 0) return;
  char buffer[64];
  while (read(saved.wake_read, buffer, sizeof buffer) > 0) {
  }
}

int EndingSignal() {
  return saved.ending;
}

void NoteHangUp() {
  saved.gone = 1;
  if (saved.ending) return;
  // As a hang-up would, without the signal; with its status at the end.
  sigset_t before{};
  sigprocmask(SIG_BLOCK, &saved.restoring, &before);
  if (!saved.ending) {
    saved.hang_up_seen = 1;
    BeginEnding(SIGHUP);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

bool TerminalGone() {
  return saved.gone;
}

void EndWithSignal() {
  if (!saved.ending) return;
  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  EndNow();
}

void EndOnHangUp() {
  saved.gone = 1;
  if (!saved.ending) saved.ending = SIGHUP;
  EndNow();
}

void SetTcsetattrForTesting(SetAttrFunction function) {
  saved.set_attr = function;
}

}  // namespace platform::terminal
