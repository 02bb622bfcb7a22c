// The dOs command and the environment lookup that finds the command interpreter.

#include "manager/dos_shell.h"

#include <gtest/gtest.h>

#include "manager_screen.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::key;
using namespace tq_test;

constexpr char kTypeExit[] = "Type EXIT to return to File Manager...";

struct EnvCase {
  const char* name;
  std::vector<std::string> environment;
  std::string asked;
  std::string expected;
};
void PrintTo(const EnvCase& c, std::ostream* os) {
  *os << c.name;
}

class EnvLookup : public ::testing::TestWithParam<EnvCase> {};

TEST_P(EnvLookup, FindsTheFirstEntryOfExactlyThatName) {
  const EnvCase& c = GetParam();
  MachineOptions options;
  options.configure_dos = [&](platform::DosConfig& config) {
    config.environment = c.environment;
    config.use_process_environment = false;
  };
  HeadlessMachine m(std::move(options));
  EXPECT_EQ(manager::GetEnvVar(c.asked), c.expected);
}

const std::string k80(80, 'N');
const std::string k200(200, 'v');

INSTANTIATE_TEST_SUITE_P(
    Entries, EnvLookup,
    ::testing::Values(
        EnvCase{"a plain entry", {"PATH=C:\\DOS", "COMSPEC=C:\\SH"}, "COMSPEC", "C:\\SH"},
        EnvCase{"no case folding", {"COMSPEC=C:\\SH"}, "comspec", ""},
        EnvCase{"a missing name", {"PATH=C:\\DOS"}, "COMSPEC", ""},
        EnvCase{"a name that only begins another", {"PATHEXT=1"}, "PATH", ""},
        EnvCase{"a name that another only begins", {"PATH=1"}, "PATHEXT", ""},
        EnvCase{"= in the value belongs to it", {"X=a=b==c"}, "X", "a=b==c"},
        EnvCase{"an empty value", {"E=", "E=late"}, "E", ""},
        EnvCase{"the first of two", {"X=1", "X=2"}, "X", "1"},
        EnvCase{"a value cut at 128", {"LONG=" + k200}, "LONG", std::string(128, 'v')},
        EnvCase{"the name asked for is cut at 80", {k80 + "=found"}, k80 + "MORE", "found"}));

// What a test shell does, as the commands it reads.
struct Shell {
  fs::path commands;
  std::string comspec;
};

// Drive E: holds the host's /bin/sh; COMSPEC names it there, and it reads `script`.
Shell RealShell(const fs::path& dir, const std::string& script) {
  const fs::path sh = fs::canonical("/bin/sh");
  Shell shell{dir / "commands", "E:\\"};
  std::ofstream(shell.commands) << script;
  for (char ch : sh.filename().string()) shell.comspec += static_cast<char>(std::toupper(ch));
  return shell;
}

MachineOptions ShellOptions(const TempDir& scratch, const std::string& script,
                            std::vector<std::string> environment = {}) {
  const Shell shell = RealShell(scratch.path(), script);
  MachineOptions options;
  options.configure_dos = [shell,
                           environment = std::move(environment)](platform::DosConfig& config) {
    config.drives['E'] = fs::canonical("/bin/sh").parent_path().string();
    config.environment = environment;
    config.environment.push_back("COMSPEC=" + shell.comspec);
    config.environment.emplace_back("PATH=/usr/bin:/bin");
    config.environment.emplace_back("PS1=");  // no prompts in the test output
    config.use_process_environment = false;
    config.child_input = shell.commands.string();
  };
  return options;
}

// Marks and the spec before the trip, the directory and the files after it.
TEST(DosShell, TheManagerComesBackListingWhereTheShellLeft) {
  TempDir scratch;
  HeadlessMachine m(ShellOptions(scratch,
                                 "cd sub\n"
                                 "echo made > made.txt\n"
                                 "rm gone.txt\n"
                                 "EXIT\n"));
  Touch(m.drive_c() / "top.txt");
  Touch(m.drive_c() / "sub" / "gone.txt");
  Touch(m.drive_c() / "sub" / "kept.txt");
  Touch(m.drive_c() / "sub" / "kept.doc");
  m.Type(key::kF2);
  m.Type({key::ForChar('s'), key::ForChar('*'), key::ForChar('.'), key::ForChar('t'),
          key::ForChar('x'), key::ForChar('t'), key::kEnter});
  m.Type({key::ForChar('a'), key::ForChar('o')}).Check([&] {
    EXPECT_EQ(m.host().children, 1);
    EXPECT_EQ(Line(m, 2), "Directory: C:\\SUB\\");
    EXPECT_EQ(Line(m, 3), "File Spec: *.TXT");
    EXPECT_EQ(Listed(m), (std::vector<std::string>{"KEPT.TXT", "MADE.TXT"}));
    EXPECT_EQ(WinAttr(m, 4, 5), 0x70);
    EXPECT_EQ(WinAttr(m, 19, 5), 0x07);  // unmarked
  });
  // Esc gives back the screen the interpreter left, and the directory stays changed.
  m.Type(key::kEsc).Check([&] {
    EXPECT_EQ(m.Text(1, 2, 38), kTypeExit);
    EXPECT_EQ(platform::dos::GetCurrentDrive(), 2);
    std::string dir;
    ASSERT_EQ(platform::dos::GetCurrentDirectory(0, dir), platform::dos::kOk);
    EXPECT_EQ(dir, "SUB");
  });
  m.Type(key::kEsc);
  EXPECT_EQ(m.RunProgram(), 0);
  EXPECT_EQ(Slurp(m.drive_c() / "sub" / "made.txt"), "made\n");
}

// The window comes down, the line goes out at the banner's cursor, and the manager comes back
// at once when there is nothing to run.
struct NoShellCase {
  const char* name;
  std::string comspec;  // empty: no COMSPEC at all
  std::string file;     // a file made on drive C: first
  std::string content;
  bool executable;
};
void PrintTo(const NoShellCase& c, std::ostream* os) {
  *os << c.name;
}

class NothingToRun : public ::testing::TestWithParam<NoShellCase> {};

TEST_P(NothingToRun, TheManagerComesBackAtOnceWithAFreshListing) {
  const NoShellCase& c = GetParam();
  MachineOptions options;
  options.configure_dos = [&](platform::DosConfig& config) {
    config.environment = {"X=1"};
    if (!c.comspec.empty()) config.environment.push_back("COMSPEC=" + c.comspec);
    config.use_process_environment = false;
    config.shell = "/nonexistent/sh";  // no drive holds it: DOS sets no COMSPEC
  };
  HeadlessMachine m(std::move(options));
  Touch(m.drive_c() / "a.txt");
  Touch(m.drive_c() / "b.txt");
  if (!c.file.empty()) {
    Touch(m.drive_c() / c.file, c.content);
    if (c.executable)
      fs::permissions(m.drive_c() / c.file, fs::perms::owner_exec, fs::perm_options::add);
  }
  m.Type(key::kF2).Check([&] { m.host().presentations.clear(); });
  m.Type({key::kRight, key::ForChar('a'), key::ForChar('o')}).Check([&] {
    // The window was taken down and put up again.
    EXPECT_GE(m.host().presentations.size(), 2u);
    EXPECT_EQ(Line(m, 2), "Directory: C:\\");
    EXPECT_EQ(WinAttr(m, 4, 5), 0x70);   // the cursor back on the first file
    EXPECT_EQ(WinAttr(m, 19, 5), 0x07);  // and B.TXT's mark gone
  });
  m.Type(key::kEsc).Check([&] {
    EXPECT_EQ(m.Text(1, 1, 49), "Press <F2> to pop up File Manager, <Esc> to Exit ");
    EXPECT_EQ(m.Text(1, 2, 38), kTypeExit);
  });
  m.Type(key::kEsc);
  EXPECT_EQ(m.RunProgram(), 0);
  EXPECT_FALSE(fs::exists(m.drive_c() / "ran.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Comspecs, NothingToRun,
    ::testing::Values(NoShellCase{"no COMSPEC", "", "", "", false},
                      NoShellCase{"a missing program", "C:\\NOSUCH.EXE", "", "", false},
                      NoShellCase{"a file that is not executable", "C:\\SHELL", "shell",
                                  "#!/bin/sh\necho ran > ran.txt\n", false},
                      NoShellCase{"a script without #!", "C:\\SHELL", "shell",
                                  "echo ran > ran.txt\n", true},
                      NoShellCase{"a directory", "C:\\SUBDIR", "subdir/x", "", false}));

}  // namespace
