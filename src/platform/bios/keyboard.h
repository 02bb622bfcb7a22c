#pragma once
// The producer side of the BIOS key buffer: hosts add key words here, INT 16h takes them.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/bios/mouse.h"

namespace platform {

// BIOS key words: scan code in the high byte, character in the low byte.
namespace key {
inline constexpr uint16_t kEnter = 0x1C0D;
inline constexpr uint16_t kEsc = 0x011B;
inline constexpr uint16_t kBackspace = 0x0E08;
inline constexpr uint16_t kTab = 0x0F09;
inline constexpr uint16_t kF1 = 0x3B00;  // F1-F10: 3B00h-4400h
inline constexpr uint16_t kF2 = 0x3C00;
inline constexpr uint16_t kHome = 0x4700;
inline constexpr uint16_t kUp = 0x4800;
inline constexpr uint16_t kPgUp = 0x4900;
inline constexpr uint16_t kLeft = 0x4B00;
inline constexpr uint16_t kRight = 0x4D00;
inline constexpr uint16_t kEnd = 0x4F00;
inline constexpr uint16_t kDown = 0x5000;
inline constexpr uint16_t kPgDn = 0x5100;
inline constexpr uint16_t kIns = 0x5200;
inline constexpr uint16_t kDel = 0x5300;
inline constexpr uint16_t kCtrlLeft = 0x7300;
inline constexpr uint16_t kCtrlRight = 0x7400;
inline constexpr uint16_t kCtrlEnd = 0x7500;
inline constexpr uint16_t kCtrlC = 0x2E03;
inline constexpr uint16_t kCtrlBreak = 0x0000;
// Stands in the buffer for a paste (scan code FFh, which no key has); its text is taken with
// INT 16h's TakePaste.
inline constexpr uint16_t kPaste = 0xFF00;
// Stands in the buffer for a mouse event (scan code FEh, which no key has either); the event is
// taken with INT 16h's TakeMouse.
inline constexpr uint16_t kMouse = 0xFE00;
inline constexpr uint16_t F(int n) {
  return static_cast<uint16_t>((0x3A + n) << 8);
}  // F1-F10
// The key word of an ASCII character as a US PC keyboard gives it (letters, digits, punctuation,
// control characters); 0 when no key gives it.
uint16_t ForChar(uint8_t ch);
// Alt and a letter or digit: that key's scan code with character 0.
uint16_t Alt(char ch);
}  // namespace key

// Adds a key to the BIOS buffer; Ins flips the insert flag as the BIOS does.
void PushKey(uint16_t word);
// How many pastes may wait unread; one more is thrown away.
inline constexpr size_t kMaxPastesWaiting = 8;
// Adds a paste: code page 437 text for an input field, one kPaste word in the buffer. Each
// paste's text is held beside the buffer until its word is read.
void PushPaste(std::string text);
// How many mouse events may wait unread; one more is thrown away.
inline constexpr size_t kMaxMiceWaiting = 32;
// Adds a mouse event: one kMouse word in the buffer, the event held beside it until its word
// is read.
void PushMouse(const MouseEvent& event);

}  // namespace platform
