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

// Starts loading libcups (`library`, its soname; tests name one that cannot be loaded) in the
// background. No server is asked anything before Installed(), which waits for the load; a
// library that cannot be loaded leaves no destination.
std::unique_ptr<Spooler> MakeCupsSpooler(const std::string& library = kCupsLibrary);

}  // namespace platform::host
