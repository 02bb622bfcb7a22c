#pragma once
// The program's side of the resident PRINT spooler.

#include <cstdint>
#include <string>
#include <string_view>

namespace spooler {

// Set once at start-up by DetectSpooler.
extern bool SpoolerInstalled;

struct DosVersionInfo {
  uint8_t major, minor;
};
DosVersionInfo DosVersion();
// True only on DOS 3.0 or later with PRINT reporting itself installed.
void DetectSpooler(bool& installed);
// Hands the zero-terminated path to PRINT. A path of 80 characters or more leaves no room for
// the zero byte in the name buffer and is refused rather than cut to another file's name.
void SubmitToSpool(std::string_view path_name, bool& ok);

}  // namespace spooler
