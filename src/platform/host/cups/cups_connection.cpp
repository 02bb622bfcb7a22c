#include "platform/host/cups/cups_connection.h"

#include <cstring>
#include <vector>

#include "platform/host/cups/name_lookup.h"

namespace platform::host {

namespace {

constexpr int kConnectMilliseconds = 1000;
// libcups first waits up to 1 s for a "100 Continue" of its own, then this long for the answer:
// a server that has stopped answering costs 1.5 s a call.
constexpr double kAnswerSeconds = 0.5;

// Called when an answer is late: give up at once rather than wait again.
int GiveUp(http_t*, void*) {
  return 0;
}

// No terminal prompt, ever: a server that wants a password gets none.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) {
  return nullptr;
}

}  // namespace

void PrepareCupsThread(const CupsLibrary& cups) {
  cups.cupsSetServer(nullptr);
  cups.cupsSetPasswordCB2(NoPassword, nullptr);
}

CupsConnection::CupsConnection(const CupsLibrary& cups) : cups_(cups) {
  const char* server = cups.cupsServer();
  const int port = cups.ippPort();
  // libcups looks a server's name up itself, for as long as the resolver takes: the addresses
  // are found here within the connect timeout and handed to it (it keeps a copy of them).
  std::vector<http_addrlist_t> addresses;
  if (server && server[0] != '/') {
    const AddressList found = LookUpHost(server, port, MonotonicMs() + kConnectMilliseconds);
    for (const addrinfo* a = found.get(); a; a = a->ai_next) {
      if (a->ai_addrlen > sizeof(http_addr_t)) continue;
      http_addrlist_t address{};
      std::memcpy(&address.addr, a->ai_addr, a->ai_addrlen);
      addresses.push_back(address);
    }
    if (addresses.empty()) return;
    for (size_t i = 0; i + 1 < addresses.size(); ++i) addresses[i].next = &addresses[i + 1];
  }
  // Encryption Required is an upgrade to TLS on the plain connection, which libcups would make
  // inside the connect with a wait of a minute of its own for a server that takes the
  // connection and says nothing: the connection is made plain, given the short waits, and then
  // upgraded.
  const http_encryption_t encryption = cups.cupsEncryption();
  const bool upgrade = !addresses.empty() && encryption == HTTP_ENCRYPTION_REQUIRED;
  http_ = cups.httpConnect2(server, port, addresses.empty() ? nullptr : addresses.data(), AF_UNSPEC,
                            upgrade ? HTTP_ENCRYPTION_IF_REQUESTED : encryption, 1,
                            kConnectMilliseconds, nullptr);
  if (!http_) return;
  cups.httpSetTimeout(http_, kAnswerSeconds, GiveUp, nullptr);
  if (upgrade && cups.httpEncryption(http_, encryption) != 0) {
    cups.httpClose(http_);
    http_ = nullptr;
  }
}

CupsConnection::~CupsConnection() {
  if (http_) cups_.httpClose(http_);
}

}  // namespace platform::host
