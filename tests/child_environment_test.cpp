// What a child program gets and what it leaves: the user's own environment (the DOS block's
// COMSPEC is the program's, a DOS path), and no temporary directory of its shell's once it or
// the TQ that ran it is gone.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "dos_fixture.h"
#include "machine_fixture.h"
#include "platform/host/host_exec.h"

namespace {

using namespace platform::dos;
using tq_test::DosTest;
namespace fs = std::filesystem;

class ChildEnvironment : public DosTest {
 protected:
  fs::path Script(const std::string& relative, const std::string& text) {
    fs::path path = Put(relative, "#!/bin/sh\n" + text);
    fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add);
    return path;
  }
  std::vector<std::string> ChildSaw() {
    std::vector<std::string> lines;
    std::istringstream in(Slurp(C() / "env.txt"));
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("COMSPEC", 0) == 0 || line.rfind("X=", 0) == 0) lines.push_back(line);
    }
    return lines;
  }
};

TEST_F(ChildEnvironment, IsTheUsersWithComspecAsItWasOrAbsent) {
  Script("bin/show", "env > env.txt\n");
  for (const bool had_comspec : {false, true}) {
    Boot([&](platform::DosConfig& config) {
      config.environment = {"PATH=/usr/bin:/bin", "X=1"};
      config.shell = (C() / "bin" / "show").string();
      if (had_comspec) config.environment.emplace_back("COMSPEC=/usr/bin/my-shell");
    });
    ASSERT_EQ(Exec("C:\\BIN\\SHOW", ""), kOk);
    EXPECT_EQ(ChildSaw(), had_comspec
                              ? (std::vector<std::string>{"X=1", "COMSPEC=/usr/bin/my-shell"})
                              : std::vector<std::string>{"X=1"});
    // The program still reads its COMSPEC from the block.
    EXPECT_NE(EnvironmentBlock().find(had_comspec ? "COMSPEC=/usr/bin/my-shell"
                                                  : "COMSPEC=C:\\BIN\\SHOW"),
              std::string_view::npos);
  }
}

// The temporary directories of shells run by TQ processes that are gone go at start-up; those
// of live ones, and anything else there, stay.
TEST_F(ChildEnvironment, ScratchDirectoriesOfGoneProcessesAreRemoved) {
  const fs::path tmp = base() / "tmp";
  fs::create_directories(tmp);
  const char* saved = std::getenv("TMPDIR");
  const std::string saved_value = saved ? saved : "";
  setenv("TMPDIR", tmp.c_str(), 1);
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string dead = "tq-shell-" + std::to_string(gone) + "-AbC123";
  const std::string live = "tq-shell-" + std::to_string(getpid()) + "-XyZ789";
  for (const std::string& name :
       {dead, live, std::string("tq-shell-nopid"), std::string("other")}) {
    fs::create_directories(tmp / name);
    std::ofstream(tmp / name / "bashrc") << "x";
    std::ofstream(tmp / name / "dir") << "/";
  }
  platform::host::RemoveStaleScratchDirs();
  EXPECT_EQ(Names(tmp), (std::vector<std::string>{"other", live, "tq-shell-nopid"}));

  // And a shell run now leaves nothing.
  Script("bin/sh", "exec /bin/sh \"$@\"\n");
  std::ofstream(base() / "commands") << "exit\n";
  Boot([&](platform::DosConfig& config) { config.child_input = (base() / "commands").string(); });
  ASSERT_EQ(Exec("C:\\BIN\\SH", ""), kOk);
  EXPECT_EQ(Names(tmp), (std::vector<std::string>{"other", live, "tq-shell-nopid"}));
  if (saved) {
    setenv("TMPDIR", saved_value.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

}  // namespace

namespace {

size_t OpenDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Every way a child's start goes, it leaves no descriptor of this process open behind it.
TEST(RunChild, LeavesNoDescriptorOnAnyWayOut) {
  tq_test::TempDir dir;
  const fs::path input = dir.Write("input.txt", "text\n");
  struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> arguments;
    std::string directory;
    std::string input;
    int error;  // what RunChild returns
  };
  const std::string here = dir.path().string();
  const Case cases[] = {
      {"runs", "/bin/sh", {"-c", "exit 3"}, here, "", 0},
      {"runs with an input file", "/bin/true", {}, here, input.string(), 0},
      {"no such program", here + "/missing", {}, here, "", ENOENT},
      {"no such directory", "/bin/true", {}, here + "/missing", "", ENOENT},
      {"no such input file", "/bin/true", {}, here, here + "/missing", ENOENT},
  };
  for (const Case& c : cases) {
    platform::host::ChildRequest request;
    request.program = c.program;
    request.arguments = c.arguments;
    request.directory = c.directory;
    request.input = c.input;
    const size_t before = OpenDescriptors();
    platform::host::ChildOutcome outcome;
    EXPECT_EQ(platform::host::RunChild(request, outcome), c.error) << c.name;
    EXPECT_EQ(OpenDescriptors(), before) << c.name;
  }
}

}  // namespace
