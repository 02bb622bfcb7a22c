#pragma once
// How the bytes of host names read as code page 437 text, and how code page 437 text is written
// in host bytes: UTF-8, or the character set of one byte a character that the user's locale is
// in (a name "caf\xE9" in ISO-8859-1 is the DOS text "CAF\x82", as "caf\xC3\xA9" is in UTF-8).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host/host_charset.h"

namespace platform::dos {

class NameCharset {
 public:
  // UTF-8.
  constexpr NameCharset() = default;
  // The character set of one byte a character whose bytes 80h-FFh are `upper`.
  explicit NameCharset(const host::UpperHalf& upper);

  bool SingleByte() const { return single_byte_; }
  // The code page 437 byte of the next character of host text `text` at `pos`, moving `pos`
  // past it: ASCII as it is; 0 for a character the code page lacks, a byte the character set
  // gives no character, and a byte that starts no valid UTF-8 sequence (one byte on).
  uint8_t Next(std::string_view text, size_t& pos) const;
  // Appends code page 437 text `text` in host bytes; false when the character set lacks one of
  // its characters (`out` is then left incomplete).
  bool AppendHost(std::string_view text, std::string& out) const;

 private:
  bool single_byte_ = false;
  std::array<uint8_t, 128> to_cp437_{};  // by host byte - 80h; 0: none
  std::array<uint8_t, 128> to_host_{};   // by code page 437 byte - 80h; 0: none
};

// Host names in UTF-8, as the tests and a UTF-8 locale have them.
inline constexpr NameCharset kUtf8Names{};

}  // namespace platform::dos
