#pragma once
// The host of the real program: screen memory shown on the terminal the program was started
// in, keys read from it.

#include <memory>

#include "platform/host/host.h"
#include "platform/machine.h"

namespace platform {

// Null when standard input or output is not a terminal. Sets `config.video_mode` to the
// adapter the terminal stands for: 3 (colour) or, with NO_COLOR set or a terminal without
// colours, 7 (monochrome).
std::unique_ptr<Host> MakeTerminalHost(MachineConfig& config);

}  // namespace platform
