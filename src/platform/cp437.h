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
// The number of bytes of a UTF-8 sequence that starts with `lead`; 0 for a byte that starts
// none (ASCII, a continuation byte, C0h and C1h, which could only give overlong forms, and F5h
// up, beyond U+10FFFF).
int Utf8SequenceLength(uint8_t lead);
// Whether `b` may stand at `index` (1 to 3) of a sequence led by `lead`: 80h-BFh, the second
// byte narrower where the lead alone would allow overlong forms, surrogates or code points above
// U+10FFFF. A sequence whose every byte passes is well-formed and shortest.
bool Utf8Continues(uint8_t lead, int index, uint8_t b);
// The code point of the well-formed sequence of `length` bytes at `sequence`.
char32_t Utf8Decode(const uint8_t* sequence, int length);
// The next character of UTF-8 `text` at `pos`, moving `pos` past it; nullopt (and one byte on)
// for a byte that starts no valid, shortest-form sequence.
std::optional<char32_t> NextUtf8(std::string_view text, size_t& pos);

}  // namespace platform::cp437
