#include "platform/host/cups/cups_connection.h"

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
  http_ = cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC,
                            cups.cupsEncryption(), 1, kConnectMilliseconds, nullptr);
  if (http_) cups.httpSetTimeout(http_, kAnswerSeconds, GiveUp, nullptr);
}

CupsConnection::~CupsConnection() {
  if (http_) cups_.httpClose(http_);
}

}  // namespace platform::host
