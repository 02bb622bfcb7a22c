#pragma once
// A print server's addresses, looked up within a deadline: the resolver's own waits (5 s a try,
// two tries, by default) would hold a print operation or start-up back far past the bounds of
// its connection when no name server answers.

#include <netdb.h>

#include <cstdint>
#include <memory>
#include <string>

namespace platform::host {

struct AddressListFree {
  void operator()(addrinfo* list) const {
    if (list) ::freeaddrinfo(list);
  }
};
using AddressList = std::unique_ptr<addrinfo, AddressListFree>;

// Milliseconds on the monotonic clock, the clock of the deadlines here.
int64_t MonotonicMs();

// The TCP addresses of `host` at `port`: at once for an address written as one; for a name,
// what the resolver finds before `deadline`. Null when there are none in time.
AddressList LookUpHost(const std::string& host, int port, int64_t deadline);

}  // namespace platform::host
