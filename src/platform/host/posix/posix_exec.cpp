// Child processes for DOS load and execute, and the directory a command interpreter leaves.
//
// On DOS the current directory belongs to the machine, so a CD typed in the command
// interpreter is still in force when it returns. A Linux child's directory is its own, so the
// directory is read back from the child:
// - bash runs with an rc file of ours that reads the user's ~/.bashrc, writes $PWD to a file
//   when the shell exits and defines EXIT as exit;
// - sh, dash and other POSIX shells read the same kind of file through ENV (the user's own ENV
//   file is read from it), zsh through ZDOTDIR (the user's .zshenv and .zshrc likewise);
// - for anything else, and should the file not be written, /proc/PID/cwd is followed while the
//   child runs.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/host_env.h"
#include "platform/host/host_exec.h"
#include "platform/host/host_fs.h"

namespace platform::host {

namespace {

enum class ShellKind { Other, Bash, Posix, Zsh };

ShellKind ShellKindOf(const std::string& program) {
  const size_t slash = program.rfind('/');
  const std::string name = slash == std::string::npos ? program : program.substr(slash + 1);
  if (name == "bash") return ShellKind::Bash;
  if (name == "zsh") return ShellKind::Zsh;
  if (name == "sh" || name == "dash" || name == "ash" || name == "ksh" || name == "mksh" ||
      name == "posh" || name == "yash") {
    return ShellKind::Posix;
  }
  return ShellKind::Other;
}

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// The file streams of the C++ library would bring its whole locale machinery into the program
// for this small file: a plain descriptor instead.
bool WriteText(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return close(fd) == 0 && done == text.size();
}

constexpr const char* kScratchPrefix = "tq-shell-";
constexpr const char* kScratchFiles[] = {"bashrc", "env", ".zshenv", ".zshrc", "dir"};

std::string TemporaryDirectory() {
  std::string base = EnvironmentValue("TMPDIR");
  return base.empty() ? "/tmp" : base;
}

void RemoveScratch(const std::string& path) {
  for (const char* name : kScratchFiles) unlink((path + "/" + name).c_str());
  rmdir(path.c_str());
}

// A private directory for the rc files and the directory the shell writes; gone afterwards.
// Its name holds this process's id, so that one left by a process that is gone (killed while
// its shell ran) can be told and removed.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern =
        TemporaryDirectory() + "/" + kScratchPrefix + std::to_string(getpid()) + "-XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchDir() {
    if (!path_.empty()) RemoveScratch(path_);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Sets up `argv` and `env` so that the shell writes its last directory to `dir_file`.
// False when the shell is none of those this knows.
bool PrepareShell(ShellKind kind, const std::string& scratch, const std::string& dir_file,
                  std::vector<std::string>& argv, std::vector<std::string>& env) {
  // The trap's command is quoted as a whole, the path inside it on its own: a path with a
  // blank or a quote in it stays one word at both levels.
  const std::string on_exit = "trap " + Quoted("printf '%s\\n' \"$PWD\" > " + Quoted(dir_file)) +
                              " EXIT\n" + "EXIT() { exit \"$@\"; }\n";
  switch (kind) {
    case ShellKind::Bash: {
      const std::string rc = scratch + "/bashrc";
      if (!WriteText(rc, "if [ -f ~/.bashrc ]; then . ~/.bashrc; fi\n" + on_exit)) return false;
      argv.insert(argv.end(), {"--rcfile", rc, "-i"});
      return true;
    }
    case ShellKind::Posix: {
      const std::string rc = scratch + "/env";
      std::string text;
      if (const auto user_env = FindVariable(env, "ENV")) {
        // The user's ENV file, as the shell would have read it: after parameter expansion,
        // and as one word, a blank in it included.
        text = "ENV=" + Quoted(*user_env) + "; export ENV\n" +
               "eval \"__tq_env=\\\"$ENV\\\"\"; [ -f \"$__tq_env\" ] && . \"$__tq_env\";"
               " unset __tq_env\n";
      } else {
        text = "unset ENV\n";
      }
      if (!WriteText(rc, text + on_exit)) return false;
      SetVariable(env, "ENV", rc);
      argv.emplace_back("-i");
      return true;
    }
    case ShellKind::Zsh: {
      const auto user_zdotdir = FindVariable(env, "ZDOTDIR");
      const std::string user_dir = user_zdotdir ? Quoted(*user_zdotdir) : "\"$HOME\"";
      const std::string restore =
          user_zdotdir ? "ZDOTDIR=" + Quoted(*user_zdotdir) + "\n" : "unset ZDOTDIR\n";
      if (!WriteText(scratch + "/.zshenv", "__tq_zdotdir=\"$ZDOTDIR\"\n[ -f " + user_dir +
                                               "/.zshenv ] && . " + user_dir +
                                               "/.zshenv\nZDOTDIR=\"$__tq_zdotdir\"\n") ||
          !WriteText(scratch + "/.zshrc", restore + "[ -f " + user_dir + "/.zshrc ] && . " +
                                              user_dir + "/.zshrc\n" + on_exit)) {
        return false;
      }
      SetVariable(env, "ZDOTDIR", scratch);
      argv.emplace_back("-i");
      return true;
    }
    case ShellKind::Other:
      break;
  }
  return false;
}

std::string ReadLink(const std::string& path) {
  std::string buffer(PATH_MAX, '\0');
  const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
  if (n <= 0) return {};
  buffer.resize(static_cast<size_t>(n));
  return buffer;
}

std::string ReadDirFile(const std::string& path) {
  // A directory's path can outgrow PATH_MAX, but not this: a file that fills it is no path, and
  // a path cut short could name another directory.
  constexpr size_t kLimit = 1 << 20;
  std::string dir = ReadFileUpTo(path, kLimit);
  if (dir.size() == kLimit) return {};
  while (!dir.empty() && (dir.back() == '\n' || dir.back() == '\r')) dir.pop_back();
  return dir.empty() || dir[0] != '/' ? std::string() : dir;
}

// The terminal the child is to get: standard input when it is one and this process's group
// has it in the foreground; -1 otherwise (tests, pipes).
int ControllingTerminal() {
  if (!isatty(STDIN_FILENO)) return -1;
  return tcgetpgrp(STDIN_FILENO) == getpgrp() ? STDIN_FILENO : -1;
}

void GiveTerminal(int tty, pid_t group) {
  if (tty < 0) return;
  // A process that is not in the foreground gets SIGTTOU for tcsetpgrp unless it ignores it.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTTOU, &ignore, &old);
  tcsetpgrp(tty, group);
  sigaction(SIGTTOU, &old, nullptr);
}

// SIGINT and SIGQUIT ignored while this process waits for a child, as a shell's wait does, and
// put back as they were when it goes.
class InterruptsIgnored {
 public:
  InterruptsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int_);
    sigaction(SIGQUIT, &ignore, &old_quit_);
  }
  ~InterruptsIgnored() { PutBack(); }
  InterruptsIgnored(const InterruptsIgnored&) = delete;
  InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;
  void PutBack() const {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGQUIT, &old_quit_, nullptr);
  }

 private:
  struct sigaction old_int_ {};
  struct sigaction old_quit_ {};
};

// A descriptor owned: closed when it goes, once.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.Release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int Release() { return std::exchange(fd_, -1); }
  void Reset() {
    if (fd_ >= 0) close(std::exchange(fd_, -1));
  }

 private:
  int fd_ = -1;
};

// What the child is started with.
struct ChildLaunch {
  std::string program;
  std::vector<std::string> argv;
  std::vector<std::string> env;
  std::string dir_file;        // where the shell writes its last directory
  bool shell_reports = false;  // the shell was set up to write it
};

ChildLaunch BuildLaunch(const ChildRequest& request, const std::string& scratch) {
  ChildLaunch launch;
  launch.program = request.program;
  const size_t slash = request.program.rfind('/');
  launch.argv = {slash == std::string::npos ? request.program : request.program.substr(slash + 1)};
  launch.env = request.environment;
  if (!scratch.empty()) launch.dir_file = scratch + "/dir";
  if (request.interactive_shell && !scratch.empty()) {
    launch.shell_reports = PrepareShell(ShellKindOf(request.program), scratch, launch.dir_file,
                                        launch.argv, launch.env);
  }
  launch.argv.insert(launch.argv.end(), request.arguments.begin(), request.arguments.end());
  return launch;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Starts the child in a process group of its own, with the terminal `tty` (-1: none) given to
// it and `input` (when open) as its standard input. 0 once it runs, in `pid`; otherwise the
// errno of the step that kept it from starting (the child reaped already).
int Spawn(ChildLaunch& launch, const std::string& directory, UniqueFd input, int tty,
          const InterruptsIgnored& interrupts, pid_t& pid) {
  // Everything the child needs is built before the fork: after it, only async-signal-safe
  // calls.
  std::vector<char*> argv = Pointers(launch.argv);
  std::vector<char*> env = Pointers(launch.env);
  // A child that cannot start (chdir or exec failing after fork) sends its errno back on
  // this pipe; a successful exec closes it empty.
  int ends[2] = {-1, -1};
  if (pipe2(ends, O_CLOEXEC) != 0) return errno;
  UniqueFd report_read(ends[0]);
  UniqueFd report_write(ends[1]);

  pid = fork();
  if (pid < 0) return errno;
  if (pid == 0) {
    setpgid(0, 0);
    if (input) dup2(input.get(), STDIN_FILENO);
    if (tty >= 0) {
      signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(tty, getpid());
    }
    // The child gets the signal handling this process had before the wait, not its ignoring.
    interrupts.PutBack();
    for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP, SIGPIPE, SIGCHLD}) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    close(report_read.get());
    if (chdir(directory.c_str()) == 0) {
      execve(launch.program.c_str(), argv.data(), env.data());
    }
    const int error = errno;
    [[maybe_unused]] const ssize_t sent = write(report_write.get(), &error, sizeof error);
    _exit(127);
  }
  report_write.Reset();
  input.Reset();
  setpgid(pid, pid);
  GiveTerminal(tty, pid);

  int start_error = 0;
  ssize_t got = 0;
  do {
    got = read(report_read.get(), &start_error, sizeof start_error);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof start_error) && start_error != 0) {
    // It never ran: reap it and report why, as load and execute's error.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    GiveTerminal(tty, getpgrp());
    return start_error;
  }
  return 0;
}

struct Waited {
  int status = 0;
  std::string followed;  // the child's directory, as last seen in /proc
};

// Waits for the child to end, following its directory meanwhile; a child stopped by the
// terminal's suspend key is let go on; when `ending` says this process is to end, the child's
// session is hung up on. The terminal comes back to this process's group afterwards.
Waited WaitForChild(pid_t pid, int tty, const std::function<bool()>& ending) {
#ifdef SYS_pidfd_open
  const UniqueFd pidfd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
#else
  const UniqueFd pidfd;
#endif
  const std::string proc_cwd = "/proc/" + std::to_string(pid) + "/cwd";
  Waited waited;
  bool hung_up = false;
  while (true) {
    if (!hung_up && ending && ending()) {
      // This process is going down: the child session ends with it, as a hang-up ends it.
      kill(-pid, SIGHUP);
      kill(-pid, SIGCONT);
      hung_up = true;
    }
    const pid_t done = waitpid(pid, &waited.status, WNOHANG | WUNTRACED);
    if (done == pid) {
      if (WIFSTOPPED(waited.status)) {
        // Stopped by the terminal's suspend key: DOS has no jobs to park it in, so it goes on.
        GiveTerminal(tty, pid);
        kill(-pid, SIGCONT);
        continue;
      }
      break;
    }
    if (done < 0 && errno != EINTR) break;
    const std::string now = ReadLink(proc_cwd);
    if (!now.empty()) waited.followed = now;
    if (pidfd) {
      struct pollfd wait_for {
        pidfd.get(), POLLIN, 0
      };
      poll(&wait_for, 1, 20);
    } else {
      usleep(20000);
    }
  }
  GiveTerminal(tty, getpgrp());
  return waited;
}

}  // namespace

void RemoveStaleScratchDirs() {
  const std::string base = TemporaryDirectory();
  DIR* dir = opendir(base.c_str());
  if (!dir) return;
  const std::string prefix = kScratchPrefix;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    // tq-shell-PID-XXXXXX: only those of processes that are gone, and only this user's.
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
    if (pid <= 0 || !end || *end != '-') continue;
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::string path = base;
    path += '/';
    path += name;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) continue;
    RemoveScratch(path);
  }
  closedir(dir);
}

int RunChild(const ChildRequest& request, ChildOutcome& outcome) {
  outcome = ChildOutcome{};
  ScratchDir scratch;
  ChildLaunch launch = BuildLaunch(request, scratch.path());

  UniqueFd input;
  if (!request.input.empty()) {
    input = UniqueFd(open(request.input.c_str(), O_RDONLY | O_CLOEXEC));
    if (!input) return errno;
  }
  const int tty = request.input.empty() ? ControllingTerminal() : -1;
  const InterruptsIgnored interrupts;

  pid_t pid = -1;
  if (const int error = Spawn(launch, request.directory, std::move(input), tty, interrupts, pid)) {
    return error;
  }
  const Waited waited = WaitForChild(pid, tty, request.ending);

  if (WIFEXITED(waited.status)) {
    outcome.exit_status = WEXITSTATUS(waited.status);
  } else if (WIFSIGNALED(waited.status)) {
    outcome.exit_status = 128 + WTERMSIG(waited.status);
  }
  if (launch.shell_reports) outcome.directory = ReadDirFile(launch.dir_file);
  if (outcome.directory.empty()) outcome.directory = waited.followed;
  return 0;
}

}  // namespace platform::host
