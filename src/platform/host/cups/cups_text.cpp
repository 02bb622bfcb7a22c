/*
 * Turns a UTF-8 title into code page 437 one code point at a time: printable ASCII passes
 * unchanged, other characters go through a lookup, and whatever has no byte becomes `?`.
 */
#include "platform/host/cups/cups_text.h"

#include <cstdint>
#include <optional>

#include "platform/cp437.h"

namespace platform::host {

std::string TitleFromUtf8(std::string_view utf8) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    const std::optional<char32_t> code = cp437::NextUtf8(utf8, i);
    std::optional<uint8_t> byte;
    if (code && *code >= 0x20 && *code < 0x7F) {
      byte = static_cast<uint8_t>(*code);
    } else if (code) {
      byte = cp437::UpperFromUnicode(*code);
    }
    out.push_back(byte ? static_cast<char>(*byte) : '?');
  }
  return out;
}

}  // namespace platform::host
