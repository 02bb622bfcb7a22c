#pragma once
// PRINT on the user's CUPS print system: the default destination as CUPS chooses it (lpoptions,
// LPDEST, PRINTER, the server's default), on the server CUPS is set to use (CUPS_SERVER,
// client.conf, the local socket).

#include <memory>
#include <string>

#include "platform/host/host_spooler.h"

namespace platform::host {

// The soname TQ prints through: CUPS 2's client library, as Debian's libcups2 installs it.
inline constexpr const char* kCupsLibrary = "libcups.so.2";

// Starts the installation check in the background: whether libcups (`library`, its soname;
// tests name one that cannot be loaded) is there, and the default destination, asked without
// loading it. Installed() waits for the answer. libcups is loaded at the first submit, queue
// read or cancel; a library that cannot be loaded then fails each of them.
std::unique_ptr<Spooler> MakeCupsSpooler(const std::string& library = kCupsLibrary);

// Where CUPS's server is localhost, puts the check's question now rather than when the answer
// is wanted (see NativeQuestion): its connects take the time the terminal needs to answer.
// Nothing for another spooler, or once the answer was read.
void PutLoopbackQuestion(Spooler& spooler);

}  // namespace platform::host
