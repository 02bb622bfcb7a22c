// The country-dependent case map (65h) that programs upper-case typed text with.

#include "platform/dos/dos.h"
#include "platform/dos/dos_names.h"

namespace platform::dos {

uint8_t UpperCaseChar(uint8_t ch) {
  // The same map as names are upper-cased with, so that a typed name finds its file.
  return static_cast<uint8_t>(DosUpper(static_cast<char>(ch)));
}

}  // namespace platform::dos
