// The environment block and load and execute (4B00h).

#include <signal.h>

#include <cstdlib>

#include "dos_fixture.h"
#include "platform/dos/dos_state.h"

namespace {

using namespace platform::dos;
using tq_test::DosTest;
namespace fs = std::filesystem;

std::vector<std::string> BlockEntries() {
  std::vector<std::string> entries;
  const std::string_view block = EnvironmentBlock();
  size_t pos = 0;
  while (pos < block.size() && block[pos] != '\0') {
    const size_t end = block.find('\0', pos);
    entries.emplace_back(block.substr(pos, end - pos));
    pos = end + 1;
  }
  EXPECT_EQ(pos + 1, block.size()) << "the block ends in an empty entry";
  return entries;
}

// The directory of a program on the host's PATH; empty when there is none.
fs::path HostProgramDir(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  size_t pos = 0;
  while (pos <= dirs.size()) {
    size_t end = dirs.find(':', pos);
    if (end == std::string::npos) end = dirs.size();
    fs::path dir = dirs.substr(pos, end - pos);
    std::error_code error;
    if (!dir.empty() && fs::is_regular_file(dir / name, error)) return dir;
    pos = end + 1;
  }
  return {};
}

class DosExecTest : public DosTest {
 protected:
  fs::path Script(const std::string& relative, const std::string& text) {
    fs::path path = Put(relative, "#!/bin/sh\n" + text);
    fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add);
    return path;
  }
};

TEST_F(DosExecTest, EnvironmentBlockAddsComspec) {
  Script("bin/bash", "");
  Script("bin/My Shell", "");
  struct Case {
    std::vector<std::string> environment;
    std::string shell;
    std::vector<std::string> expected;
  };
  const std::string bash = (C() / "bin" / "bash").string();
  const Case cases[] = {
      {{"PATH=/x", "A=b=c"}, bash, {"PATH=/x", "A=b=c", "COMSPEC=C:\\BIN\\BASH"}},
      // $SHELL names it when no shell is configured; a long name is given by its alias.
      {{"SHELL=" + (C() / "bin" / "My Shell").string()},
       "",
       {"SHELL=" + (C() / "bin" / "My Shell").string(), "COMSPEC=C:\\BIN\\MYSHEL~1"}},
      // A COMSPEC of the host's own stays as it is.
      {{"COMSPEC=C:\\OTHER", "X=1"}, bash, {"COMSPEC=C:\\OTHER", "X=1"}},
      // Names that only begin like it, or differ in case, are other variables on the host.
      {{"COMSPECS=C:\\OTHER", "comspec=C:\\OTHER"},
       bash,
       {"COMSPECS=C:\\OTHER", "comspec=C:\\OTHER", "COMSPEC=C:\\BIN\\BASH"}},
      // A shell that no drive holds cannot be named by a DOS path.
      {{"X=1"}, "/nonexistent/sh", {"X=1"}},
  };
  for (const Case& c : cases) {
    Boot([&](platform::DosConfig& config) {
      config.environment = c.environment;
      config.shell = c.shell;
    });
    EXPECT_EQ(BlockEntries(), c.expected);
  }
}

TEST_F(DosExecTest, ComspecIsNamedWhenFirstWantedNotAtStartUp) {
  // Naming the shell takes a look into its directory, which start-up does not need. What the
  // directory holds when the block is first wanted decides the shell's alias: here a name
  // that sorts before it, made after start-up, takes the first number.
  Script("bin/My Shell", "");
  Boot([&](platform::DosConfig& config) {
    config.environment = {"X=1"};
    config.shell = (C() / "bin" / "My Shell").string();
  });
  Put("bin/My Shelf", "");
  EXPECT_EQ(BlockEntries(), (std::vector<std::string>{"X=1", "COMSPEC=C:\\BIN\\MYSHEL~2"}));
  // Once named, it stays.
  EXPECT_EQ(BlockEntries(), (std::vector<std::string>{"X=1", "COMSPEC=C:\\BIN\\MYSHEL~2"}));
}

TEST_F(DosExecTest, ProgramsThatCannotRunFailAndRunNothing) {
  // Run, it would leave a mark: a file without the execute bit is no program, not even one
  // for a shell to read. How long a refusal takes is bench/dos_exec_bench.cpp's.
  const fs::path mark = base() / "ran";
  Put("notexec", "#!/bin/sh\ntouch '" + mark.string() + "'\n");
  Dir("dir");
  struct Case {
    const char* path;
    uint16_t error;
  };
  const Case cases[] = {
      {"C:\\MISSING.EXE", kFileNotFound}, {"NOTEXEC", kFileNotFound}, {"DIR", kFileNotFound},
      {"NODIR\\X", kPathNotFound},        {"Q:\\X", kPathNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Exec(c.path, ""), c.error) << c.path;
  }
  EXPECT_FALSE(fs::exists(mark));
  // The same script, made executable, does run: the mark is a fair witness.
  fs::permissions(C() / "notexec", fs::perms::owner_exec, fs::perm_options::add);
  EXPECT_EQ(Exec("NOTEXEC", ""), kOk);
  EXPECT_TRUE(fs::exists(mark));
}

TEST_F(DosExecTest, DirectoryTheChildLeftIsCurrentAfterwards) {
  Dir("sub/Deeper Dir");
  fs::create_directories(D() / "dd");
  // A program that is no shell this knows: its directory is followed while it runs.
  Script("bin/tsh", "cd sub/'Deeper Dir' || exit 1\nsleep 1\nexit 3\n");
  ASSERT_EQ(Exec("C:\\BIN\\TSH", ""), kOk);
  EXPECT_EQ(CurrentDir(), "C:\\SUB\\DEEPER~1");
  EXPECT_EQ(dos().child_exit_code, 3);
  // It starts in the current directory, and a move to another drive moves the current drive.
  Script("bin/tod", "cd ../../../d/dd || exit 1\nsleep 1\n");
  ASSERT_EQ(Exec("C:\\BIN\\TOD", ""), kOk);
  EXPECT_EQ(CurrentDir(), "D:\\DD");
  std::string c_dir;
  ASSERT_EQ(GetCurrentDirectory(3, c_dir), kOk);
  EXPECT_EQ(c_dir, "SUB\\DEEPER~1");
}

// A real interactive shell reads its commands from a file: each shell that writes its last
// directory on exit must report the directory it was in when EXIT ended it.
TEST_F(DosExecTest, ShellsReportTheirLastDirectory) {
  Dir("sub/deeper");
  std::ofstream(base() / ".bashrc") << "cd sub\n";  // the user's rc file is read
  std::ofstream(base() / "commands") << "cd deeper\nEXIT\ncd /\n";
  int ran = 0;
  for (const char* shell : {"bash", "dash"}) {
    const fs::path dir = HostProgramDir(shell);
    if (dir.empty()) continue;
    ++ran;
    Boot([&](platform::DosConfig& config) {
      config.drives['E'] = dir.string();
      config.child_input = (base() / "commands").string();
    });
    if (std::string(shell) == "dash") {
      ASSERT_EQ(ChangeDirectory("SUB"), kOk);  // dash reads no rc file of the user's here
    }
    ASSERT_EQ(Exec(std::string("E:\\") + shell, ""), kOk) << shell;
    // "cd /" after EXIT never ran: EXIT ended the shell as exit does.
    EXPECT_EQ(CurrentDir(), "C:\\SUB\\DEEPER") << shell;
  }
  if (ran == 0) GTEST_SKIP() << "neither bash nor dash on PATH";
}

// A POSIX shell reads the user's ENV file through the one that reports its directory: the
// user's variable is found among names that merely begin like it, and the shell is given ours
// in its place.
TEST_F(DosExecTest, PosixShellReadsTheUsersEnvFileAndStillReports) {
  const fs::path dir = HostProgramDir("dash");
  if (dir.empty()) GTEST_SKIP() << "no dash on PATH";
  Dir("sub/deeper");
  std::ofstream(base() / "user env") << "cd sub\n";
  std::ofstream(base() / "commands") << "cd deeper\nEXIT\n";
  Boot([&](platform::DosConfig& config) {
    config.drives['E'] = dir.string();
    config.child_input = (base() / "commands").string();
    config.environment = {"ENVIRONMENT=x", "ENV=" + (base() / "user env").string(), "ENV_X=y"};
  });
  ASSERT_EQ(Exec("E:\\dash", ""), kOk);
  EXPECT_EQ(CurrentDir(), "C:\\SUB\\DEEPER");
}

TEST_F(DosExecTest, ChildHasItsOwnGroupAndSignals) {
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  // The child interrupts this process (which ignores it while waiting), then itself (which
  // must end it: the ignoring is not inherited).
  Script("bin/sig",
         "cut -d' ' -f5 /proc/$$/stat > group\necho $$ >> group\n"
         "kill -INT $PPID\nkill -INT $$\necho survived > marker\n");
  ASSERT_EQ(Exec("C:\\BIN\\SIG", ""), kOk);
  const std::string group = Slurp(C() / "group");
  const size_t newline = group.find('\n');
  ASSERT_NE(newline, std::string::npos);
  EXPECT_EQ(group.substr(0, newline) + "\n", group.substr(newline + 1));
  if (before.sa_handler != SIG_IGN) {
    EXPECT_FALSE(fs::exists(C() / "marker"));
    EXPECT_EQ(dos().child_exit_code, 128 + SIGINT);
  }
  // And this process has its own handling back.
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// The shell's exit trap names a file in TMPDIR: a blank or a quote in that path must not
// break it (bash printed "bad trap" and the directory did not come back).
TEST_F(DosExecTest, ShellsReportTheirDirectoryWhateverTheTemporaryDirectoryIsCalled) {
  Dir("sub");
  std::ofstream(base() / "commands") << "cd sub\nEXIT\n";
  const char* saved = std::getenv("TMPDIR");
  const std::string saved_value = saved ? saved : "";
  int ran = 0;
  for (const char* tmp : {"tmp with blank", "it's here"}) {
    fs::create_directories(base() / tmp);
    setenv("TMPDIR", (base() / tmp).c_str(), 1);
    for (const char* shell : {"bash", "dash"}) {
      const fs::path dir = HostProgramDir(shell);
      if (dir.empty()) continue;
      ++ran;
      Boot([&](platform::DosConfig& config) {
        config.drives['E'] = dir.string();
        config.child_input = (base() / "commands").string();
      });
      ASSERT_EQ(Exec(std::string("E:\\") + shell, ""), kOk) << shell << " in " << tmp;
      EXPECT_EQ(CurrentDir(), "C:\\SUB") << shell << " in " << tmp;
    }
  }
  if (saved) {
    setenv("TMPDIR", saved_value.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  if (ran == 0) GTEST_SKIP() << "neither bash nor dash on PATH";
}

// A child that cannot start after the fork (its directory gone, its interpreter missing, a
// file that is no program) is load and execute's error, not a run that ended.
TEST_F(DosExecTest, AChildThatCannotStartIsAnError) {
  Script("bin/noint", "");
  { std::ofstream(C() / "bin/noint") << "#!/no/such/interpreter\n"; }
  const fs::path garbage =
      Put("bin/garbage", std::string{'\x7f', '\x01', '\x02', '\x03'} + "binary");
  fs::permissions(garbage, fs::perms::owner_exec, fs::perm_options::add);
  Script("bin/fine", "exit 0\n");
  Dir("gone");

  struct Case {
    const char* what;
    const char* program;
    bool remove_current_dir;
    uint16_t error;
  };
  const Case cases[] = {
      {"missing interpreter", "C:\\BIN\\NOINT", false, kFileNotFound},
      {"no program format", "C:\\BIN\\GARBAGE", false, kAccessDenied},
      {"current directory removed", "C:\\BIN\\FINE", true, kFileNotFound},
  };
  for (const Case& c : cases) {
    if (c.remove_current_dir) {
      ASSERT_EQ(ChangeDirectory("GONE"), kOk);
      fs::remove(C() / "gone");
    }
    dos().child_exit_code = 77;
    EXPECT_EQ(Exec(c.program, ""), c.error) << c.what;
    EXPECT_EQ(dos().child_exit_code, 77) << c.what << ": no exit code of a run";
  }
}

}  // namespace
