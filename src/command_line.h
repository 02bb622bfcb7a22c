#pragma once
// The arguments of the tq command. The program itself takes none; the command answers
// --help and --version before it takes the terminal, takes --no-mouse for the terminal, and
// refuses anything else.

#include <optional>

struct CommandOptions {
  bool mouse = true;  // --no-mouse: the terminal keeps its mouse (selection, wheel) throughout
};

struct CommandLine {
  std::optional<int> exit_status;  // set: exit with it, the program does not run
  CommandOptions options;
};

// Handles the arguments: no exit status when the program is to run (no arguments, or only
// --no-mouse), else the status to exit with (0 after --help or --version, 2 for any other
// argument, 1 when the answer could not be written).
CommandLine HandleArguments(int argc, const char* const* argv);
