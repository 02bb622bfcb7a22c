// tq: the pop-up File Manager on the terminal it is started in.

#include <cstdio>

#include "command_line.h"
#include "platform/host/cups/cups_spooler.h"
#include "platform/host/host_exec.h"
#include "platform/host/terminal/terminal_host.h"
#include "platform/machine.h"
#include "startup/program.h"

int main(int argc, char** argv) {
  if (const auto status = HandleArguments(argc, argv)) return *status;
  platform::MachineConfig config;
  // The machine's PRINT is the user's CUPS print system: whether it has a destination is
  // asked from now on, in the background.
  config.spooler = platform::host::MakeCupsSpooler();
  // The terminal is asked its start-up questions here; what follows runs while it answers.
  auto host = platform::MakeTerminalHost(config);
  // What shells of an earlier TQ that was killed left in the temporary directory: read once
  // the banner is up, since a large temporary directory takes a while.
  config.when_first_waiting = platform::host::RemoveStaleScratchDirs;
  if (!host) {
    std::fputs("tq: standard input and output must be a terminal\n", stderr);
    return 1;
  }
  platform::Machine machine(std::move(host), std::move(config));
  platform::InstallMachine(&machine);
  return startup::RunProgram();
}
