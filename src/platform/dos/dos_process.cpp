// The version (30h), the environment block of the program segment prefix, and load and
// execute (4B00h).

#include "platform/dos/dos.h"
#include "platform/dos/dos_disk.h"
#include "platform/dos/dos_errors.h"
#include "platform/host/host_exec.h"
#include "platform/machine.h"

namespace platform::dos {

Version GetVersion() {
  NoteActivity();
  return Dos().config.version;
}

std::string_view EnvironmentBlock() {
  return Dos().EnvironmentBlock();
}

uint16_t Exec(std::string_view path, std::string_view tail) {
  NoteActivity();
  if (Ending()) return kGeneralFailure;  // the machine is going down: no new work
  Machine& machine = TheMachine();
  DosState& state = machine.dos;
  Resolved where;
  if (const uint16_t error = Resolve(state, path, false, where)) return error;
  // Only a regular file this user may execute is a program; anything else fails at once.
  if (where.names_directory || !where.found) return kFileNotFound;
  // The host runs a program by path.
  const std::string program =
      JoinHostPath(HostPathOf(state.drives[where.drive], where.dir), where.host_name);
  if (!host::IsExecutable(program)) return kFileNotFound;

  host::ChildRequest request;
  request.program = program;
  std::string word;
  for (char c : tail) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!word.empty()) request.arguments.push_back(std::move(word));
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) request.arguments.push_back(std::move(word));
  request.interactive_shell = request.arguments.empty();
  // The child is a Linux program: it gets the environment the user had, not the DOS block,
  // whose COMSPEC (added when the user had none) is a DOS path.
  request.environment = state.environment_entries;
  const DosDrive& drive = state.drives[state.current_drive];
  request.directory = HostPathOf(drive, drive.cwd);
  request.input = state.config.child_input;
  request.ending = [] { return Ending(); };

  if (machine.host) machine.host->BeforeChild(machine);
  host::ChildOutcome outcome;
  const int error = host::RunChild(request, outcome);
  if (machine.host) machine.host->AfterChild(machine);
  if (error != 0) return DosErrorFromErrno(error);
  state.child_exit_code = outcome.exit_status;

  // As on DOS, the drive and directory the child left are current now.
  uint8_t new_drive = 0;
  std::vector<std::string> components;
  if (!outcome.directory.empty() &&
      MapHostDirectory(state, outcome.directory, new_drive, components)) {
    state.current_drive = new_drive;
    state.drives[new_drive].SetCurrentDirectory(std::move(components));
  }
  return kOk;
}

}  // namespace platform::dos
