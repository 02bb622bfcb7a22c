#pragma once
// Code page 437, the character set of the PC's text screen, against Unicode.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::cp437 {

// The glyph a PC shows for `ch`, control codes included (01h is a smiling face, 7Fh a house).
// 00h shows as a blank, FFh as a no-break space.
char32_t ToUnicode(uint8_t ch);
// The code of a Unicode character in the upper half of the code page (80h-FFh), for typed
// text; nullopt for ASCII and for characters the code page does not have.
std::optional<uint8_t> UpperFromUnicode(char32_t code_point);
// Appends the UTF-8 form of the glyph of `ch`.
void AppendUtf8(uint8_t ch, std::string& out);
// `text` in UTF-8: ASCII as it is, control codes included, the upper half as its glyphs
// ("CAF\x90" -> "CAFÉ"). What names and titles are on the host.
std::string TextToUtf8(std::string_view text);
// The next character of UTF-8 `text` at `pos`, moving `pos` past it; nullopt (and one byte on)
// for a byte that starts no valid, shortest-form sequence.
std::optional<char32_t> NextUtf8(std::string_view text, size_t& pos);

}  // namespace platform::cp437
