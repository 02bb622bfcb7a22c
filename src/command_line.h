#pragma once
// The arguments of the tq command. The program itself takes none; the command answers
// --help and --version before it takes the terminal, and refuses anything else.

#include <optional>

// Handles the arguments: nullopt when there are none and the program is to run, else the
// status to exit with (0 after --help or --version, 2 for any other argument, 1 when the
// answer could not be written).
std::optional<int> HandleArguments(int argc, const char* const* argv);
