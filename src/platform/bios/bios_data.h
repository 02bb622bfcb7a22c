#pragma once
// The parts of the PC that the program reads and writes directly: text screen memory and the
// BIOS data area bytes it relies on.

#include <array>
#include <cstdint>

namespace platform {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kScreenBytes = kScreenColumns * kScreenRows * 2;  // 4000

struct BiosData {
  uint8_t video_mode = 3;      // 0040:0049: 7 = monochrome text, 0-3 colour text
  uint8_t keyboard_flags = 0;  // 0040:0017: bit 7 insert, bit 6 Caps Lock, bit 5 Num Lock
  uint8_t cursor_col = 0;      // 0040:0050: page 0 cursor, 0-based
  uint8_t cursor_row = 0;
  uint8_t cursor_start = 6;  // 0040:0060: cursor shape, CH (bit 5 = hidden) and CL
  uint8_t cursor_end = 7;
};

// 0040:0017 bits.
inline constexpr uint8_t kFlagInsert = 0x80;
inline constexpr uint8_t kFlagCapsLock = 0x40;
inline constexpr uint8_t kFlagNumLock = 0x20;

// The 80 x 25 text page: character, attribute, row by row.
using ScreenMemory = std::array<uint8_t, kScreenBytes>;

// What setting the text mode `mode` leaves (INT 10h AH=00h): every cell a blank in 07h, the
// cursor at the top left in the shape the BIOS gives that mode.
void ResetTextMode(uint8_t mode, BiosData& bios, ScreenMemory& screen);

}  // namespace platform
