#pragma once
// What the terminal can do, from its terminfo entry (libtinfo; nothing is drawn through it).

#include <cstdint>
#include <map>
#include <string>

namespace platform::terminal {

struct Capabilities {
  bool found = false;  // TERM has a terminfo entry
  int colors = -1;     // -1: not stated
  std::string smcup;  // enter the alternate screen; empty when the terminal has no alternate screen
  std::string rmcup;  // leave it
  std::string cnorm;  // the cursor back to normal
  std::string sgr0;   // every attribute off (and, on some terminals, the usual character set)
  std::string smkx;   // keypad transmit mode on: the keypad and cursor keys send their own forms
  std::string rmkx;   // and off
  std::string enacs;  // makes the line-drawing set reachable (screen, tmux: G1 as DEC graphics)
  std::string smacs;  // the line-drawing set on
  std::string rmacs;  // and off
  std::string acsc;   // which characters of that set the terminal has
  bool ech = false;   // erases characters (CSI n X)
  bool el = false;    // erases to the end of the line (CSI K)
  bool bce = false;   // erased cells take the current background
  // The strings the entry gives to the keys the PC has (cursor and editing keys, F1-F12,
  // Shift-Tab, keypad Enter), each with its BIOS word; only those that begin with ESC. Where
  // two keys have the same string, the first in the entry's order of the PC's keys keeps it.
  std::map<std::string, uint16_t> keys;
};

// Reads the entry of `term` (null: the TERM variable) for the terminal on `fd`.
Capabilities LoadCapabilities(const char* term, int fd);

}  // namespace platform::terminal
