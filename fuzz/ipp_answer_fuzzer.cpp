// Fuzzes the reading of an IPP answer's body, as a CUPS server's answer reaches the installation
// check. Nothing may crash, and what it finds must hold together.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/host/cups/ipp_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  platform::host::IppAnswer answer;
  const bool ok = platform::host::ParseIppAnswer(body, answer);
  // The name is bytes of the answer.
  if (ok && answer.printer_name && body.find(*answer.printer_name) == std::string_view::npos) {
    std::abort();
  }
  if (!ok && answer.printer_name) return 0;  // what a refused answer leaves is not looked at
  // The answer ends at its end-of-attributes tag: what follows it changes nothing.
  platform::host::IppAnswer more;
  const bool more_ok = platform::host::ParseIppAnswer(std::string(body) + "\x03junk", more);
  if (ok &&
      (!more_ok || more.status != answer.status || more.printer_name != answer.printer_name)) {
    std::abort();
  }
  return 0;
}
