#pragma once
// The spool control screen: PRINT's queue, and commands that add a file to it, cancel files by
// name or wildcard spec, and empty it.

#include <cstdint>

namespace spooler {

// The number of queue entries the last DrawSpoolQueue listed.
extern uint8_t QueueCount;

// Opens the screen over the File Manager and returns when Esc leaves it; the screen below
// comes back as it was.
void SpoolControl();
// Reads the queue and lists it from row 4, pausing with "More" after 16 entries; `count` is
// the number listed, 0 when the queue could not be read.
void DrawSpoolQueue(uint8_t& count);
// The help panel; waits for Esc.
void SpoolHelp();

}  // namespace spooler
