// tq: the pop-up File Manager on the terminal it is started in.

#include <cstdio>

#include "command_line.h"
#include "platform/host/cups/cups_spooler.h"
#include "platform/host/host_exec.h"
#include "platform/host/terminal/terminal_host.h"
#include "platform/machine.h"
#include "startup/program.h"

int main(int argc, char** argv) {
  const CommandLine command = HandleArguments(argc, argv);
  if (command.exit_status) return *command.exit_status;
  platform::MachineConfig config;
  // The machine's PRINT is the user's CUPS print system: whether it has a destination is asked
  // now where its server is this machine's socket, so that it answers while the terminal is
  // set up, and the answer read when the program first asks.
  config.spooler = platform::host::MakeCupsSpooler();
  // The terminal is asked its start-up questions; what follows runs while it answers.
  auto terminal = platform::StartTerminal();
  if (!terminal) {
    std::fputs("tq: standard input and output must be a terminal\n", stderr);
    return 1;
  }
  // A spooler question on the loopback costs connects: they go while the terminal answers.
  platform::host::PutLoopbackQuestion(*config.spooler);
  terminal->mouse = command.options.mouse;
  auto host = platform::MakeTerminalHost(*terminal, config);
  // What shells of an earlier TQ that was killed left in the temporary directory: read once
  // the banner is up, since a large temporary directory takes a while.
  config.when_first_waiting = platform::host::RemoveStaleScratchDirs;
  platform::Machine machine(std::move(host), std::move(config));
  platform::InstallMachine(&machine);
  return startup::RunProgram();
}
