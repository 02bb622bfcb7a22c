#include <cstring>

#include "platform/bios/keyboard.h"

namespace platform::key {

namespace {

// Scan codes of the US PC keyboard, for the unshifted and the shifted character of each key.
struct KeyRow {
  const char* plain;
  const char* shifted;
  uint8_t first_scan;
};
constexpr KeyRow kRows[] = {
    {"1234567890-=", "!@#$%^&*()_+", 0x02},
    {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B},
};

uint8_t ScanOf(uint8_t ch) {
  for (const auto& row : kRows) {
    if (const char* p = std::strchr(row.plain, ch); p && ch)
      return row.first_scan + (p - row.plain);
    if (const char* p = std::strchr(row.shifted, ch); p && ch)
      return row.first_scan + (p - row.shifted);
  }
  return 0;
}

}  // namespace

uint16_t ForChar(uint8_t ch) {
  switch (ch) {
    case 0x08:
    case 0x7F:
      return kBackspace;
    case 0x09:
      return kTab;
    case 0x0D:
      return kEnter;
    case 0x1B:
      return kEsc;
    case ' ':
      return 0x3920;
    case 0x00:
      return 0x0300;  // Ctrl-2
    case 0x1C:
      return 0x2B1C;  // Ctrl-backslash
    case 0x1D:
      return 0x1B1D;  // Ctrl-]
    case 0x1E:
      return 0x071E;  // Ctrl-6
    case 0x1F:
      return 0x0C1F;  // Ctrl-minus
    default:
      break;
  }
  if (ch >= 0x01 && ch <= 0x1A) {
    // Ctrl and a letter: the letter's scan code with the control character.
    return static_cast<uint16_t>((ScanOf(static_cast<uint8_t>('a' + ch - 1)) << 8) | ch);
  }
  if (ch < 0x80) {
    if (uint8_t scan = ScanOf(ch)) return static_cast<uint16_t>((scan << 8) | ch);
    return 0;
  }
  // A character beyond ASCII is typed with Alt and the numeric keypad: scan code 0.
  return ch;
}

uint16_t Alt(char ch) {
  if (ch >= '1' && ch <= '9') return static_cast<uint16_t>((0x78 + (ch - '1')) << 8);
  if (ch == '0') return 0x8100;
  if (ch == '-') return 0x8200;
  if (ch == '=') return 0x8300;
  if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return static_cast<uint16_t>(ScanOf(static_cast<uint8_t>(ch)) << 8);
}

}  // namespace platform::key
