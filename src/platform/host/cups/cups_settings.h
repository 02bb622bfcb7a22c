#pragma once
// What a CUPS client on this machine is set to use, read as libcups reads it but without
// loading libcups: the server (CUPS_SERVER, client.conf, the local socket) and the destination
// the user chose (LPDEST, PRINTER, the Default line of the lpoptions files).

#include <optional>
#include <string>

namespace platform::host {

// The server CUPS clients talk to: a Unix socket (host is its path, starting with '/') or a host
// name or address and a TCP port.
struct CupsServer {
  std::string host;
  int port = 631;
  // Encryption Required or Always (client.conf or CUPS_ENCRYPTION): TLS on a TCP connection.
  bool encryption_required = false;
  bool local() const { return !host.empty() && host[0] == '/'; }
};

// CUPS_SERVER; else ServerName in ~/.cups/client.conf, then in CUPS_SERVERROOT/client.conf
// (/etc/cups by default); where none is set, or CUPS_SERVER is set but empty, the scheduler's
// default socket where it exists, else localhost.
// "host:port" and "host/version=..." are taken apart as libcups takes them; the port is
// otherwise IPP_PORT, else 631.
CupsServer FindCupsServer();

// A destination as lp names it: a queue and, after a slash, one of its instances.
struct DestName {
  std::string name;
  std::string instance;
  bool operator==(const DestName&) const = default;
};

// Takes "name/instance" apart at its first slash.
DestName SplitDestName(const std::string& text);

// LPDEST; else PRINTER unless it is "lp"; else the first Default line of ~/.cups/lpoptions, then
// of CUPS_SERVERROOT/lpoptions. None when the server's default is the user's.
std::optional<DestName> ChosenDestination();

}  // namespace platform::host
