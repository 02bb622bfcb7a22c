/*
 * Converts titles between code page 437 and UTF-8, one character at a time. DecodeUtf8 moves the
 * index it shares with TitleFromUtf8 by at least one byte on each call, so the loop ends on broken
 * input too, with a `?` for each byte refused.
 */
#include "platform/host/cups_text.h"

#include <cstdint>
#include <optional>

#include "platform/host/cp437.h"

namespace platform::host {

namespace {

// Decodes one UTF-8 sequence at `s[i]`; advances `i`. False (one byte consumed) for a byte
// that does not start a valid, shortest-form sequence.
bool DecodeUtf8(std::string_view s, size_t& i, char32_t& cp) {
  const auto lead = static_cast<uint8_t>(s[i]);
  int length = 0;
  if (lead < 0x80) {
    cp = lead;
    length = 1;
  } else if ((lead & 0xE0) == 0xC0) {
    cp = lead & 0x1F;
    length = 2;
  } else if ((lead & 0xF0) == 0xE0) {
    cp = lead & 0x0F;
    length = 3;
  } else if ((lead & 0xF8) == 0xF0) {
    cp = lead & 0x07;
    length = 4;
  } else {
    ++i;
    return false;
  }
  if (i + static_cast<size_t>(length) > s.size()) {
    ++i;
    return false;
  }
  for (int k = 1; k < length; ++k) {
    const auto b = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
    // Only the lead byte is consumed, so C3 41 gives `?` and then `A`.
    if ((b & 0xC0) != 0x80) {
      ++i;
      return false;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // The smallest code point for each length. C0 80 decodes to 0, below the 0x80 that two bytes
  // require, and is refused.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return false;
  }
  i += static_cast<size_t>(length);
  return true;
}

}  // namespace

std::string TitleToUtf8(std::string_view cp437) {
  std::string out;
  for (const char c : cp437) {
    const auto ch = static_cast<uint8_t>(c);
    // Bytes below 0x80, control characters included, are already valid UTF-8.
    if (ch < 0x80) {
      out.push_back(c);
    } else {
      cp437::AppendUtf8(ch, out);
    }
  }
  return out;
}

std::string TitleFromUtf8(std::string_view utf8) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = 0;
    const bool decoded = DecodeUtf8(utf8, i, cp);
    std::optional<uint8_t> byte;
    if (decoded && cp >= 0x20 && cp < 0x7F) {
      byte = static_cast<uint8_t>(cp);
    } else if (decoded) {
      byte = cp437::UpperFromUnicode(cp);
    }
    out.push_back(byte ? static_cast<char>(*byte) : '?');
  }
  return out;
}

}  // namespace platform::host
