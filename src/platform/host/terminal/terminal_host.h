#pragma once
// The host of the real program: screen memory shown on the terminal the program was started
// in, keys read from it.

#include <memory>
#include <optional>
#include <string>

#include "platform/host/host.h"
#include "platform/machine.h"

namespace platform {

// The terminal as the program starts: what kind it is, and whether its start-up questions are
// out. They are asked first of all, so that the terminal answers while the rest is built.
struct TerminalStart {
  const char* term = nullptr;  // $TERM
  bool linux_console = false;  // TERM=linux: the console's cursor styles and key forms
  std::string console_screen;  // the Linux console's read-back device; empty when none
  bool asked = false;          // the start-up questions are out, their answers not yet read
  bool mouse = true;           // report the mouse while a window is up (tq --no-mouse: never)
};

// Null when standard input or output is not a terminal; otherwise the start-up questions are
// asked (a Linux console whose screen can be read back is asked nothing).
std::optional<TerminalStart> StartTerminal();

// The host on the terminal `start` found. Sets `config.video_mode` to the adapter the terminal
// stands for: 3 (colour) or, with NO_COLOR set or a terminal without colours, 7 (monochrome).
std::unique_ptr<Host> MakeTerminalHost(const TerminalStart& start, MachineConfig& config);

}  // namespace platform
