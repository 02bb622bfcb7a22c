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

void SubmitToSpool(std::string_view path_name, bool& ok) {
  constexpr size_t kNameBuffer = 80;
  if (path_name.size() >= kNameBuffer) {
    ok = false;
    return;
  }
  std::string name(path_name);
  name.push_back('\0');
  // INT 2Fh AX=0101h with DS:DX at the submit packet: level 0 and the name's address.
  ok = platform::print::Submit(name);
}

}  // namespace spooler
