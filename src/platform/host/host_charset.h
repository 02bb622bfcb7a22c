#pragma once
// The character set the host's text is in where it is not UTF-8.

#include <array>

namespace platform::host {

// The characters of bytes 80h-FFh of a character set of one byte a character (ISO-8859-1,
// KOI8-R, CP1252), 0 where a byte is none; bytes 00h-7Fh are ASCII. The user's locale says
// which one its file names and its terminal's bytes are in.
using UpperHalf = std::array<char32_t, 128>;

}  // namespace platform::host
