#pragma once
// The terminal's own settings, kept in one place and put back on every way out: a normal end,
// exit(), the fatal signals, and around a child program.

#include <string_view>

namespace platform::terminal {

// Saves the settings of the terminal on `fd` (the first time) and puts it in raw mode: no
// echo, no line editing, no signals from Ctrl-C or Ctrl-Z, no flow control, reads that
// return at once. False when `fd` is not a terminal.
bool EnterRawMode(int fd);

// The bytes that give the terminal back its usual look (attributes, cursor), and those that
// leave the alternate screen. Kept for the signal handlers; at most 200 bytes each.
void SetRestoreSequences(std::string_view normal, std::string_view leave_alternate);
// Whether the alternate screen is in use, so a restore knows to leave it.
void SetAlternateScreenActive(bool active);

// Writes the restore bytes and puts the saved settings back; nothing when raw mode is not on.
// Safe in a signal handler.
void Restore();

// Restores at exit() and on SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE
// and SIGILL (then the signal takes its own course); SIGWINCH is noted for TakeResize.
void InstallHandlers();
// Puts back the handlers that were there before.
void RemoveHandlers();

// True once after each change of the terminal's size.
bool TakeResize();

}  // namespace platform::terminal
