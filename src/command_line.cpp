#include "command_line.h"

#include <cstdio>
#include <string_view>

#ifndef TQ_VERSION
#error "TQ_VERSION is set by the build (the project's version)"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: tq [--no-mouse | --help | --version]\n"
    "Pop-up file manager and print spooler control for the terminal it runs in.\n"
    "F2 at its banner opens the File Manager; Esc at the banner ends tq.\n"
    "\n"
    "  --no-mouse  leave the mouse to the terminal while a window is up\n"
    "  --help      show this help and exit\n"
    "  --version   show the name and version and exit\n";

// Writes `text` to standard output: 0 when all of it got there, else 1 and a message (a full
// disk or a closed pipe must not pass for an answer given).
int Answer(const char* text) {
  if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
    std::fputs("tq: cannot write to standard output\n", stderr);
    return 1;
  }
  return 0;
}

}  // namespace

CommandLine HandleArguments(int argc, const char* const* argv) {
  CommandLine line;
  if (argc <= 1) return line;
  if (argc == 2) {
    const std::string_view argument = argv[1];
    if (argument == "--help") return {Answer(kUsage), {}};
    if (argument == "--version") return {Answer("tq " TQ_VERSION "\n"), {}};
  }
  // --no-mouse, once or more, and nothing else runs the program.
  int at = 1;
  while (at < argc && std::string_view(argv[at]) == "--no-mouse") ++at;
  if (at == argc) {
    line.options.mouse = false;
    return line;
  }
  // The first argument that is not a lone --help or --version, nor a --no-mouse before
  // anything else, is the one at fault.
  const std::string_view first = argv[1];
  const bool lone_option = first == "--help" || first == "--version";
  const char* fault = lone_option ? argv[2] : argv[at];
  const std::string_view faulty = fault;
  const bool known = faulty == "--help" || faulty == "--version" || faulty == "--no-mouse";
  if (faulty.size() > 1 && faulty[0] == '-' && !known) {
    std::fprintf(stderr, "tq: unrecognized option '%s'\n", fault);
  } else {
    std::fprintf(stderr, "tq: unexpected argument '%s'\n", fault);
  }
  std::fputs(kUsage, stderr);
  line.exit_status = 2;
  return line;
}
