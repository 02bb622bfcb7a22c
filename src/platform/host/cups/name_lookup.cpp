#include "platform/host/cups/name_lookup.h"

#include <time.h>

namespace platform::host {

int64_t MonotonicMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

AddressList LookUpHost(const std::string& host, int port, int64_t deadline) {
  const std::string service = std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) == 0) return AddressList(found);
  // A name: looked up in the C library's resolver thread (getaddrinfo_a), waited for until the
  // deadline. What that thread reads and writes outlives this call when the lookup cannot be
  // cancelled in time.
  struct Lookup {
    std::string name;
    std::string service;
    addrinfo hints{};
    gaicb request{};
  };
  auto* lookup = new Lookup{host, service, {}, {}};
  lookup->hints.ai_family = AF_UNSPEC;
  lookup->hints.ai_socktype = SOCK_STREAM;
  lookup->request.ar_name = lookup->name.c_str();
  lookup->request.ar_service = lookup->service.c_str();
  lookup->request.ar_request = &lookup->hints;
  gaicb* list[] = {&lookup->request};
  if (::getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) {
    delete lookup;
    return nullptr;
  }
  while (::gai_error(&lookup->request) == EAI_INPROGRESS) {
    const int64_t left = deadline - MonotonicMs();
    if (left <= 0) break;
    const timespec wait{static_cast<time_t>(left / 1000),
                        static_cast<long>(left % 1000) * 1000000L};
    (void)::gai_suspend(list, 1, &wait);
  }
  int error = ::gai_error(&lookup->request);
  if (error == EAI_INPROGRESS) {
    if (::gai_cancel(&lookup->request) == EAI_NOTCANCELED) {
      // Left to the resolver thread, which writes its answer into it: some hundred bytes, once
      // for each lookup whose name server did not answer.
      return nullptr;
    }
    error = ::gai_error(&lookup->request);  // cancelled, or done meanwhile
  }
  found = error == 0 ? lookup->request.ar_result : nullptr;
  delete lookup;
  return AddressList(found);
}

}  // namespace platform::host
