#pragma once
// Running a child program on the host, for DOS load and execute (4B00h). Implemented in
// posix/posix_exec.cpp.

#include <functional>
#include <string>
#include <vector>

namespace platform::host {

struct ChildRequest {
  std::string program;                   // host path of the executable
  std::vector<std::string> arguments;    // after argv[0]
  std::vector<std::string> environment;  // NAME=VALUE
  std::string directory;                 // host directory the child starts in
  // The user's command interpreter with nothing to do but take commands: it is run so that the
  // directory it is in when the user leaves it can be read back (bash, sh, dash, zsh), and so
  // that EXIT, as DOS users type it, ends it like exit.
  bool interactive_shell = false;
  std::string input;  // a host file as standard input; empty: this process's own
  // Asked while the child runs: true when this process is to end. The child is then hung up
  // on, as the terminal's going would, and waited for.
  std::function<bool()> ending;
};

struct ChildOutcome {
  int exit_status = 0;    // the code it ended with, 128 + signal when a signal ended it
  std::string directory;  // the host directory it left; empty when that is unknown
};

// Runs the child to its end in its own process group, which gets the terminal (when there is
// one) while it runs; this process ignores SIGINT and SIGQUIT meanwhile, the child does not.
// Returns 0, or the errno of the step that kept the child from starting: the fork, opening its
// input, or its change of directory or exec, which the child reports back before it ends.
int RunChild(const ChildRequest& request, ChildOutcome& outcome);

// Removes the temporary directories that shells of TQ processes now gone were run with.
void RemoveStaleScratchDirs();

}  // namespace platform::host
