#pragma once
// The program's side of the resident PRINT spooler.

#include <cstdint>
#include <string>

namespace spooler {

// Set once at start-up by DetectSpooler.
extern bool SpoolerInstalled;

struct DosVersionInfo {
  uint8_t major, minor;
};
DosVersionInfo DosVersion();
// True only on DOS 3.0 or later with PRINT reporting itself installed.
void DetectSpooler(bool& installed);

}  // namespace spooler
