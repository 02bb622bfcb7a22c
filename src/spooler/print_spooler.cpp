#include "spooler/print_spooler.h"

#include <cstring>

#include "platform/dos/dos.h"
#include "platform/print/print.h"

namespace spooler {

bool SpoolerInstalled = false;
uint32_t QueuedFiles = 0;

namespace {

// The name buffer holds the path whole with its zero byte, at any length: a Linux directory is
// often deeper than the PC's 80 characters, and a cut name would be another file's.
bool FillNameBuffer(std::string_view text, std::string& name) {
  name.assign(text);
  name.push_back('\0');
  return true;
}

}  // namespace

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
  std::string name;
  if (!FillNameBuffer(path_name, name)) {
    ok = false;
    return;
  }
  // INT 2Fh AX=0101h with DS:DX at the submit packet: level 0 and the name's address.
  ok = platform::print::Submit(name) == 0;
}

void RemoveFromSpool(std::string_view queue_spec, bool& ok) {
  std::string spec;
  if (!FillNameBuffer(queue_spec, spec)) {
    ok = false;
    return;
  }
  // INT 2Fh AX=0102h with DS:DX at the ASCIIZ spec itself.
  ok = platform::print::Remove(spec) == 0;
}

void CancelAllSpool(bool& ok) {
  // INT 2Fh AX=0103h.
  ok = platform::print::CancelAll() == 0;
}

void ReadSpoolQueue(SpoolQueue& queue, bool& ok) {
  // INT 2Fh AX=0104h: DS:SI at the table, held still until 0105h.
  const uint8_t* table = platform::print::FreezeQueue(&QueuedFiles);
  ok = table != nullptr;
  if (ok) std::memcpy(queue.data(), table, sizeof(SpoolQueue));
  // AX=0105h, made whether or not the status call succeeded.
  platform::print::ReleaseQueue();
}

}  // namespace spooler
