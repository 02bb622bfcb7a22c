#pragma once
// A mouse event as the program takes it. It reaches the program the way a paste does: a
// stand-in word in the BIOS key buffer (scan code FEh, character 0, which no key has), the
// event itself beside the buffer, taken with INT 16h's TakeMouse when that word is read.

#include <cstdint>

namespace platform {

struct MouseEvent {
  enum class Button : uint8_t { Left, Middle, Right, WheelUp, WheelDown };
  enum class Action : uint8_t { Press, Release };
  Button button = Button::Left;
  // The wheel only presses: one Press a notch.
  Action action = Action::Press;
  // The screen cell under the pointer, absolute and 1-based as WriteDirect takes it:
  // column 1-80, row 1-25, whatever window is open.
  uint8_t col = 1;
  uint8_t row = 1;
  // For a press of Left, Middle or Right: 2 when it is the second press of the same button
  // within kDoubleClickMs of the first, with no key and no other button in between, wherever
  // the two were; 1 otherwise, a third press too (it starts a new pair). Always 1 for the
  // wheel and for releases.
  uint8_t clicks = 1;
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
};

inline constexpr int kDoubleClickMs = 400;

}  // namespace platform
