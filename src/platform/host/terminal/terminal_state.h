#pragma once
// The terminal's own settings, kept in one place and put back on every way out: a normal end,
// exit(), every signal whose default ends or stops the process, a terminal that goes away, and
// around a child program.

#include <string_view>

struct termios;

namespace platform::terminal {

// Saves the settings of the terminal on `in_fd` (the first time) and puts it in raw mode: no
// echo, no line editing, no signals from Ctrl-C or Ctrl-Z, no flow control, reads that return
// at once. Every byte of a restore goes to `out_fd`. Retried while a signal interrupts it;
// false when `in_fd` is not a terminal or the terminal refuses (it is gone).
[[nodiscard]] bool EnterRawMode(int in_fd, int out_fd);

// The bytes that give the terminal back its usual look and modes (attributes, cursor, keypad,
// keyboard protocol), and those that leave the alternate screen. Kept for the signal handlers;
// at most 200 bytes each.
void SetRestoreSequences(std::string_view normal, std::string_view leave_alternate);
// Whether the alternate screen is in use, so a restore knows to leave it.
void SetAlternateScreenActive(bool active);

// Writes the restore bytes and puts the saved settings back; nothing when raw mode is not on.
// The signals that restore are held off meanwhile, so a restore is never cut in half. Safe in a
// signal handler.
void Restore();

// Restores at exit(). A signal that asks the process to end (HUP, INT, QUIT, TERM and the others
// whose default ends it) is recorded for EndingSignal and wakes WaitForInput: the program is to
// go down through its own paths within a second, after which, or at a second such signal, the
// terminal is restored and the process ends with the first signal's status. A fault of the
// program (SEGV, BUS, ILL, FPE, ABRT, TRAP, SYS) restores and takes its course at once. A
// signal that was ignored when the program started stays ignored, and SIGPIPE is ignored (a
// closed pipe or socket is an error of the write). SIGTSTP, SIGTTIN and SIGTTOU restore and
// then stop; SIGCONT and SIGWINCH are noted for TakeContinued and TakeResize and wake
// WaitForInput.
void InstallHandlers();
// Puts back the handlers that were there before.
void RemoveHandlers();

// Ctrl-Z typed while the terminal is raw: the process group is stopped as the terminal's own
// suspend character would (SIGTSTP to the foreground group), so that a shell's job control, or
// a script that runs TQ, sees the stop; the handler above gives the terminal back first.
void StopAsSuspendKey();

// True once after each change of the terminal's size.
bool TakeResize();
// True once after the process was continued (after a stop of any kind): raw mode and the
// screen are to be taken back.
bool TakeContinued();
// Readable while a signal noted above has not been taken; -1 before InstallHandlers.
int WakeFd();
// Empties WakeFd.
void DrainWake();

// The first ending signal; 0 while none came.
int EndingSignal();
// The terminal went away (end of input, EIO on a read or write): nothing more is written to it,
// and the process ends as on a hang-up (SIGHUP recorded, unless another signal came first).
void NoteHangUp();
bool TerminalGone();
// After the program went down: restores, and ends the process with the status of the ending
// signal; returns when none came.
void EndWithSignal();
// The terminal went away before the program started: restores what can still be restored and
// ends the process as a hang-up would.
[[noreturn]] void EndOnHangUp();

// Tests put their own tcsetattr here (to make it fail with EINTR); null puts the real one back.
using SetAttrFunction = int (*)(int fd, int action, const termios* settings);
void SetTcsetattrForTesting(SetAttrFunction function);

}  // namespace platform::terminal
