#include "platform/dos/dos_name_charset.h"

#include <optional>

#include "platform/cp437.h"

namespace platform::dos {

NameCharset::NameCharset(const host::UpperHalf& upper) : single_byte_(true) {
  for (size_t i = 0; i < upper.size(); ++i) {
    if (upper[i] == 0) continue;
    to_cp437_[i] = cp437::UpperFromUnicode(upper[i]).value_or(0);
  }
  // Back by the glyph itself first; then by any host character that reads as the byte (the
  // Greek beta for E1h, where a character set has no sharp s).
  for (size_t i = 0; i < upper.size(); ++i) {
    const uint8_t c = to_cp437_[i];
    if (c == 0) continue;
    uint8_t& host_byte = to_host_[c - 0x80];
    if (host_byte == 0 || cp437::ToUnicode(c) == upper[i]) {
      host_byte = static_cast<uint8_t>(0x80 + i);
    }
  }
}

uint8_t NameCharset::Next(std::string_view text, size_t& pos) const {
  const auto b = static_cast<uint8_t>(text[pos]);
  if (b < 0x80) {
    ++pos;
    return b;
  }
  if (single_byte_) {
    ++pos;
    return to_cp437_[b - 0x80];
  }
  const std::optional<char32_t> code = cp437::NextUtf8(text, pos);
  return code ? cp437::UpperFromUnicode(*code).value_or(0) : 0;
}

bool NameCharset::AppendHost(std::string_view text, std::string& out) const {
  for (const char ch : text) {
    const auto c = static_cast<uint8_t>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else if (!single_byte_) {
      cp437::AppendUtf8(c, out);
    } else if (const uint8_t host_byte = to_host_[c - 0x80]) {
      out.push_back(static_cast<char>(host_byte));
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace platform::dos
