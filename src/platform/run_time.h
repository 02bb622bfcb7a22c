#pragma once
// What the program's run time gives it on the current machine: the memory pool, the exit hooks
// and the normal termination (DOS 4Ch), and which of the two presentations its screen is in.
// Declared apart from the machine so that a program file sees none of the machine's host.

#include <functional>

#include "platform/heap.h"
#include "platform/list_store.h"

namespace platform {

enum class Presentation {
  Line,        // no window open: text at the terminal's cursor, on its normal screen
  FullScreen,  // a window open: all 80 x 25 cells on the alternate screen
};

// The memory pool of the current machine.
Heap& TheHeap();
// The store of the current machine that the FileList grows in.
ListStore& TheListStore();

// Switches between the line presentation and the full-screen one.
void SetPresentation(Presentation presentation);

// The platform's normal termination: runs the exit hooks in reverse order, then lets the host
// put its devices back, and records the return code (DOS 4Ch).
void Terminate(int code);
void InstallExitHook(std::function<void()> hook);
// The return code Terminate recorded.
int ExitCode();

}  // namespace platform
