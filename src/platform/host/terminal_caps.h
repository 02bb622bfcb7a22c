#pragma once
// What the terminal can do, from its terminfo entry (libtinfo; nothing is drawn through it).

#include <string>

namespace platform::terminal {

struct Capabilities {
  bool found = false;  // TERM has a terminfo entry
  int colors = -1;     // -1: not stated
  std::string smcup;  // enter the alternate screen; empty when the terminal has no alternate screen
  std::string rmcup;  // leave it
  std::string cnorm;  // the cursor back to normal
  std::string sgr0;   // attributes off
};

// Reads the entry of `term` (null: the TERM variable) for the terminal on `fd`.
Capabilities LoadCapabilities(const char* term, int fd);

}  // namespace platform::terminal
