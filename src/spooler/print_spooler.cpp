#include "spooler/print_spooler.h"

#include "platform/dos.h"
#include "platform/print.h"

namespace spooler {

bool SpoolerInstalled = false;

DosVersionInfo DosVersion() {
  const auto v = platform::dos::GetVersion();
  return {v.major, v.minor};
}

void DetectSpooler(bool& installed) {
  installed = false;
  if (DosVersion().major < 3) return;
  uint8_t al = 0;
  // INT 2Fh AX=0100h: AL = FFh when PRINT is installed.
  if (!platform::print::InstallationCheck(al)) return;
  installed = al == 0xFF;
}

}  // namespace spooler
