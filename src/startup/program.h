#pragma once

namespace startup {

// The program's entry on the current machine: start-up in order, the banner and its key loop,
// then the exit path. Returns the process's return code.
int RunProgram();

}  // namespace startup
