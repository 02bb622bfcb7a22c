#pragma once
// Code page 437 on a terminal whose character set is not UTF-8: 7-bit ASCII only, with the
// terminal's line-drawing set (the VT100 special graphics, terminfo acsc) for the frames.

#include <cstdint>

namespace platform::cp437 {

// The VT100 line-drawing character ('q' horizontal line, 'l' top-left corner ...) that shows
// `ch`; 0 when that set has none for it. Double lines are drawn single.
char LineDrawingOf(uint8_t ch);
// A printable ASCII character that stands for `ch` where nothing better is there: the
// character itself for 20h-7Eh, a letter without its accent, '+', '-' and '|' for the frames.
char AsciiStandIn(uint8_t ch);

}  // namespace platform::cp437
