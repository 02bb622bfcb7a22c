#pragma once
// PRINT on the user's CUPS print system: the default destination as CUPS chooses it (lpoptions,
// LPDEST, PRINTER, the server's default), on the server CUPS is set to use (CUPS_SERVER,
// client.conf, the local socket).

#include <memory>

#include "platform/print_state.h"

namespace platform::host {

// No server is asked anything before Installed().
std::unique_ptr<Spooler> MakeCupsSpooler();

}  // namespace platform::host
