// The terminal's settings given back on every way out, on a pseudo-terminal: tcsetattr cut
// short by a signal, a stop and a continue, signals that end the process, one that lands in
// the middle of a restore, and a terminal whose other side goes away.
//
// Cases that take signals run in a child process, in a process group of its own (a stop in an
// orphaned group would be dropped by the kernel).

#include "platform/host/terminal/terminal_state.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/terminal/tty_io.h"

namespace {

namespace terminal = platform::terminal;

constexpr const char* kNormal = "<normal>";
constexpr const char* kLeave = "<leave>";

// A pseudo-terminal: the master is the terminal's side, the slave the program's.
struct Pty {
  int master = -1;
  int slave = -1;
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  bool Cooked() const {
    termios t{};
    tcgetattr(slave, &t);
    return (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
  }
  // What the program wrote to the terminal so far.
  std::string Output() const {
    std::string out;
    for (;;) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0 || !(p.revents & POLLIN)) break;
      char buffer[512];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }
};

int Count(const std::string& hay, const std::string& needle) {
  int n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// Runs `body` in a child in its own process group, with the terminal raw and the restore
// sequences set; the child's exit status is `body`'s result. It returns once the child's
// handlers are in place, so that a signal sent at once meets them and not the child's start
// (where a stop, in the parent's group, may be dropped). The signals the cases send start at
// their default: a test run started in the background without job control inherits SIGINT
// ignored, and an ignored signal rightly stays ignored.
pid_t InChild(const Pty& pty, const std::function<int()>& body) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    setpgid(0, 0);
    for (int sig : {SIGINT, SIGHUP, SIGTERM, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU}) {
      signal(sig, SIG_DFL);
    }
    if (!terminal::EnterRawMode(pty.slave, pty.slave)) _exit(90);
    terminal::SetRestoreSequences(kNormal, kLeave);
    terminal::SetAlternateScreenActive(true);
    terminal::InstallHandlers();
    if (write(ready[1], "r", 1) != 1) _exit(91);
    close(ready[1]);
    _exit(body());
  }
  close(ready[1]);
  char byte = 0;
  while (pid > 0 && read(ready[0], &byte, 1) < 0 && errno == EINTR) {
  }
  close(ready[0]);
  return pid;
}

// tcsetattr that a signal cuts short the first `interruptions` times.
int interruptions = 0;
int calls = 0;
int InterruptedSetAttr(int fd, int action, const termios* settings) {
  ++calls;
  if (interruptions > 0) {
    --interruptions;
    errno = EINTR;
    return -1;
  }
  return tcsetattr(fd, action, settings);
}
int RefusingSetAttr(int, int, const termios*) {
  errno = EIO;
  return -1;
}

TEST(TerminalState, TcsetattrCutShortBySignalsIsMadeAgain) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  terminal::SetTcsetattrForTesting(InterruptedSetAttr);
  interruptions = 2;
  calls = 0;
  ASSERT_TRUE(terminal::EnterRawMode(pty.slave, pty.slave));
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(pty.Cooked()) << "raw mode after two interruptions";

  terminal::SetRestoreSequences(kNormal, kLeave);
  interruptions = 3;
  calls = 0;
  terminal::Restore();
  EXPECT_EQ(calls, 4);
  EXPECT_TRUE(pty.Cooked()) << "the saved settings back after three interruptions";
  EXPECT_EQ(Count(pty.Output(), kNormal), 1);

  // A terminal that refuses is reported.
  terminal::SetTcsetattrForTesting(RefusingSetAttr);
  EXPECT_FALSE(terminal::EnterRawMode(pty.slave, pty.slave));
  terminal::SetTcsetattrForTesting(nullptr);
  terminal::Restore();
}

TEST(TerminalState, RestoreBytesGoToTheOutputNotTheInput) {
  Pty input, output;
  ASSERT_GE(input.slave, 0);
  ASSERT_GE(output.slave, 0);
  ASSERT_TRUE(terminal::EnterRawMode(input.slave, output.slave));
  terminal::SetRestoreSequences(kNormal, kLeave);
  terminal::SetAlternateScreenActive(true);
  terminal::Restore();
  EXPECT_EQ(output.Output(), std::string("\x1b[0m") + kLeave + kNormal);
  EXPECT_EQ(input.Output(), "");
  EXPECT_TRUE(input.Cooked());
}

TEST(TerminalState, StopGivesTheTerminalBackAndContinueIsNoted) {
  for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    int status = 0;
    const pid_t child = InChild(pty, [&pty] {
      // Waits for the parent's stop and continue, then reports what it was told.
      pollfd p{terminal::WakeFd(), POLLIN, 0};
      for (int i = 0; i < 500 && poll(&p, 1, 10) == 0; ++i) {
      }
      if (!terminal::TakeContinued()) return 2;
      if (terminal::TakeContinued()) return 3;  // once only
      terminal::DrainWake();
      // The host takes the terminal back on continue.
      if (!terminal::EnterRawMode(pty.slave, pty.slave)) return 4;
      return 0;
    });
    kill(child, sig);
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << "signal " << sig;
    EXPECT_EQ(WSTOPSIG(status), sig);
    EXPECT_TRUE(pty.Cooked()) << "stopped by " << sig << ": the shell gets a cooked terminal";
    EXPECT_NE(pty.Output().find(std::string("\x1b[0m") + kLeave + kNormal), std::string::npos)
        << "signal " << sig;
    kill(child, SIGCONT);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << sig;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "signal " << sig;
    EXPECT_FALSE(pty.Cooked()) << "raw again after continue";
  }
}

TEST(TerminalState, FaultsRestoreAndEndAtOnce) {
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE}) {
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    const pid_t child = InChild(pty, [sig] {
      raise(sig);
      return 0;
    });
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << sig;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_TRUE(pty.Cooked()) << "signal " << sig;
    EXPECT_EQ(Count(pty.Output(), kNormal), 1) << "signal " << sig;
  }
}

// The ways a process asked to end goes: the program goes down and ends with the signal
// (EndWithSignal), it takes too long, or a second signal comes.
enum class After { GoneDown, Stalls, SecondSignal };

struct EndingCase {
  int sig;
  After after;
};

class EndingSignals : public ::testing::TestWithParam<EndingCase> {};

TEST_P(EndingSignals, AreRecordedThenEndWithTheFirstSignalsStatusRestored) {
  const EndingCase c = GetParam();
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  int ran_on[2];
  ASSERT_EQ(pipe(ran_on), 0);
  const pid_t child = InChild(pty, [c, &pty, &ran_on] {
    raise(c.sig);
    // Recorded, and the process still runs, its terminal still raw, and its wait for a key
    // woken: the program goes down by its own paths.
    if (terminal::EndingSignal() != c.sig) return 3;
    pollfd wake{terminal::WakeFd(), POLLIN, 0};
    if (poll(&wake, 1, 0) != 1) return 4;
    if (pty.Cooked()) return 5;
    if (write(ran_on[1], "r", 1) != 1) return 6;
    switch (c.after) {
      case After::GoneDown:
        terminal::Restore();
        terminal::EndWithSignal();
        return 7;
      case After::Stalls:
        for (int i = 0; i < 500; ++i) usleep(10000);  // 5 s: the grace is a second
        return 8;
      case After::SecondSignal:
        raise(SIGTERM);
        return 9;
    }
    return 10;
  });
  close(ran_on[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  char byte = 0;
  EXPECT_EQ(read(ran_on[0], &byte, 1), 1) << "it ended at the signal, without going down";
  close(ran_on[0]);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), c.sig);
  EXPECT_TRUE(pty.Cooked());
  EXPECT_EQ(Count(pty.Output(), kNormal), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EndingSignals,
    ::testing::Values(EndingCase{SIGTERM, After::GoneDown}, EndingCase{SIGHUP, After::GoneDown},
                      EndingCase{SIGINT, After::GoneDown}, EndingCase{SIGUSR1, After::GoneDown},
                      EndingCase{SIGALRM, After::GoneDown}, EndingCase{SIGRTMIN, After::GoneDown},
                      EndingCase{SIGTERM, After::Stalls}, EndingCase{SIGALRM, After::Stalls},
                      EndingCase{SIGHUP, After::SecondSignal},
                      EndingCase{SIGINT, After::SecondSignal}));

TEST(TerminalState, WithoutASignalTheEndIsTheProgramsOwn) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  const pid_t child = InChild(pty, [] {
    terminal::Restore();
    terminal::EndWithSignal();
    return 0;
  });
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(TerminalState, AClosedPipeIsAnErrorNotTheEnd) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  const pid_t child = InChild(pty, [] {
    int fds[2];
    if (pipe(fds) != 0) return 2;
    close(fds[0]);
    const ssize_t n = write(fds[1], "x", 1);
    return n < 0 && errno == EPIPE ? 0 : 1;
  });
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(TerminalState, ASignalTheParentIgnoredStaysIgnored) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGUSR1, SIG_IGN);
    if (!terminal::EnterRawMode(pty.slave, pty.slave)) _exit(90);
    terminal::InstallHandlers();
    raise(SIGUSR1);
    terminal::RemoveHandlers();
    struct sigaction now {};
    sigaction(SIGUSR1, nullptr, &now);
    _exit(now.sa_handler == SIG_IGN ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A fault during the restore must not leave it half done: it waits for the end.
int SignalledSetAttr(int fd, int action, const termios* settings) {
  raise(SIGSEGV);
  return tcsetattr(fd, action, settings);
}

TEST(TerminalState, ASignalInTheMiddleOfARestoreWaitsForItsEnd) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  const pid_t child = InChild(pty, [] {
    terminal::SetTcsetattrForTesting(SignalledSetAttr);
    terminal::Restore();
    return 0;
  });
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  EXPECT_TRUE(pty.Cooked());
  EXPECT_EQ(Count(pty.Output(), kNormal), 1) << "the restore once, whole";
}

TEST(TerminalState, ATerminalWhoseOtherSideIsGoneIsSeen) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  ASSERT_TRUE(terminal::EnterRawMode(pty.slave, pty.slave));
  EXPECT_EQ(terminal::WaitForInput(pty.slave, 0), terminal::WaitResult::TimedOut);
  ASSERT_EQ(write(pty.master, "x", 1), 1);
  EXPECT_EQ(terminal::WaitForInput(pty.slave, 1000), terminal::WaitResult::Input);
  std::vector<uint8_t> bytes;
  EXPECT_EQ(terminal::ReadAvailable(pty.slave, bytes).bytes, 1u);

  close(pty.master);
  pty.master = -1;
  EXPECT_EQ(terminal::WaitForInput(pty.slave, 1000), terminal::WaitResult::HungUp);
  const terminal::ReadResult read = terminal::ReadAvailable(pty.slave, bytes);
  EXPECT_TRUE(read.hung_up);
  EXPECT_FALSE(terminal::WriteAll(pty.slave, "gone"));

  // What follows: the machine goes down as on a hang-up, and nothing more is written. The
  // SIGHUP that the terminal's going sends next (a shell passes it on, often after TQ saw the
  // line go) is that same hang-up, not a second signal that ends TQ before it has gone down;
  // a SIGHUP after it is one.
  int survived[2];
  ASSERT_EQ(pipe(survived), 0);
  const pid_t child = fork();
  if (child == 0) {
    terminal::InstallHandlers();
    terminal::NoteHangUp();
    if (terminal::EndingSignal() != SIGHUP || !terminal::TerminalGone()) _exit(3);
    raise(SIGHUP);
    if (write(survived[1], "s", 1) != 1) _exit(5);
    raise(SIGHUP);
    _exit(4);
  }
  close(survived[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  char byte = 0;
  EXPECT_EQ(::read(survived[0], &byte, 1), 1) << "the hang-up's own signal ended it at once";
  close(survived[0]);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGHUP);
  terminal::Restore();
}

// What was typed and not read when the terminal is given back goes with TQ: a line typed
// ahead must not run in the shell.
TEST(TerminalState, RestoreDropsTheInputTheProgramDidNotRead) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  ASSERT_TRUE(terminal::EnterRawMode(pty.slave, pty.slave));
  terminal::SetRestoreSequences(kNormal, kLeave);
  ASSERT_EQ(write(pty.master, "rm -rf x\n", 9), 9);
  ASSERT_EQ(terminal::WaitForInput(pty.slave, 1000), terminal::WaitResult::Input);
  terminal::Restore();
  ASSERT_TRUE(pty.Cooked());
  pollfd line{pty.slave, POLLIN, 0};
  EXPECT_EQ(poll(&line, 1, 100), 0) << "the typed line is still there for the shell";
}

// A read that fails for good is a terminal gone, not a quiet one: a standard input open for
// writing only (EBADF), a descriptor closed under TQ (EBADF), a line whose other side closed
// (EIO, above). Waiting on such a descriptor with a key typed says so too, or lets the read
// find out.
TEST(TerminalState, AReadThatFailsForGoodIsTheTerminalGone) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  struct Case {
    const char* what;
    int fd;
  };
  const int write_only = open(ptsname(pty.master), O_WRONLY | O_NOCTTY);
  ASSERT_GE(write_only, 0);
  const int closed = dup(pty.slave);
  ASSERT_GE(closed, 0);
  close(closed);
  // Raw, so that the key typed is there to be read at once.
  ASSERT_TRUE(terminal::EnterRawMode(pty.slave, pty.slave));
  ASSERT_EQ(write(pty.master, "k", 1), 1);
  ASSERT_EQ(terminal::WaitForInput(pty.slave, 1000), terminal::WaitResult::Input);
  for (const Case& c : {Case{"write-only", write_only}, Case{"closed", closed}}) {
    std::vector<uint8_t> bytes;
    const terminal::ReadResult read = terminal::ReadAvailable(c.fd, bytes);
    EXPECT_TRUE(read.hung_up) << c.what;
    EXPECT_EQ(read.bytes, 0u) << c.what;
    const terminal::WaitResult wait = terminal::WaitForInput(c.fd, 0);
    EXPECT_TRUE(wait == terminal::WaitResult::HungUp || wait == terminal::WaitResult::Input)
        << c.what << ": a wait that times out would wait for ever";
  }
  close(write_only);
  // The readable one still reads: a quiet terminal is not a gone one.
  std::vector<uint8_t> bytes;
  const terminal::ReadResult read = terminal::ReadAvailable(pty.slave, bytes);
  EXPECT_FALSE(read.hung_up);
  EXPECT_EQ(read.bytes, 1u);
  EXPECT_FALSE(terminal::ReadAvailable(pty.slave, bytes).hung_up);
  terminal::Restore();
}

}  // namespace
