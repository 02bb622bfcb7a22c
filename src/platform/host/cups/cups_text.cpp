#include "platform/host/cups/cups_text.h"

#include <optional>

#include "platform/cp437.h"

namespace platform::host {

std::string TitleFromUtf8(std::string_view utf8) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    const std::optional<char32_t> code = cp437::NextUtf8(utf8, i);
    if (!code) {
      out.push_back('?');
    } else if (*code >= 0x20 && *code < 0x7F) {
      out.push_back(static_cast<char>(*code));
    } else if (const auto upper = cp437::UpperFromUnicode(*code)) {
      out.push_back(static_cast<char>(*upper));
    } else {
      out.push_back('?');
    }
  }
  return out;
}

}  // namespace platform::host
