#pragma once
// Key reading with KeySets, the Num Lock and Caps Lock indicators, the insert-mode cursor and
// the cursor shape routines.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bios/mouse.h"

namespace screen {

// One key as one byte: the character of an ordinary key, or scan code + 128 for an extended key.
using KeyCode = uint8_t;

namespace kc {
inline constexpr KeyCode CtrlC = 3;
inline constexpr KeyCode Backspace = 8;
inline constexpr KeyCode Enter = 13;
inline constexpr KeyCode Esc = 27;
inline constexpr KeyCode AltP = 153;
inline constexpr KeyCode F1 = 187;
inline constexpr KeyCode F2 = 188;
inline constexpr KeyCode Home = 199;
inline constexpr KeyCode Up = 200;
inline constexpr KeyCode PgUp = 201;
inline constexpr KeyCode Left = 203;
inline constexpr KeyCode Right = 205;
inline constexpr KeyCode End = 207;
inline constexpr KeyCode Down = 208;
inline constexpr KeyCode PgDn = 209;
inline constexpr KeyCode Ins = 210;
inline constexpr KeyCode Del = 211;
inline constexpr KeyCode CtrlLeft = 243;
inline constexpr KeyCode CtrlRight = 244;
inline constexpr KeyCode CtrlEnd = 245;
}  // namespace kc

// The characters GetKey accepts; the character 0 accepts every extended key, an empty set
// accepts any key. Built with std::string so that it can hold the 0.
using KeySet = std::string;

// State of the keyboard routines, one copy each.
inline bool InsertMode = false;  // the BIOS insert flag as WaitForKey last read it
inline bool NumLockShown = false;
inline bool CapsLockShown = false;
inline bool CursorVisible = true;
inline uint16_t StartupCursorStart = 0;
inline uint16_t StartupCursorEnd = 0;
// Written into an indicator cell whose lock goes off: the frame's bottom line, or a blank.
inline std::string IndicatorFill = std::string(1, static_cast<char>(196));

// What an input field needs to know of a key besides its KeyCode.
struct FieldKey {
  bool character = false;  // an ordinary key: its character, not an extended key's scan code
  std::string paste;       // a paste's text (the KeyCode is then 0)
};

// A mouse event as a screen gets it: button, press or release, the absolute 1-based screen
// cell, and whether a press was the second of a double click (platform/bios/mouse.h).
using MouseEvent = platform::MouseEvent;

// Waits for a key in `key_set` and returns its KeyCode; other keys are read and dropped. A
// paste is dropped whole unless `field` is given: it then ends the wait with its text there.
// A mouse event is dropped unless `mouse` is given: it then ends the wait, whatever
// `key_set` holds, with the event in *mouse and KeyCode 0 (which no key gives); a key leaves
// *mouse empty.
KeyCode GetKey(std::string_view key_set, bool upper, FieldKey* field = nullptr,
               std::optional<MouseEvent>* mouse = nullptr);
// Returns as soon as a key waits, without reading it; keeps the indicators and the insert-mode
// cursor up to date meanwhile.
void WaitForKey();
// True when Esc has been typed while work runs: it is taken from among the keys typed ahead,
// which stay in their order for afterwards. Never waits.
bool EscTyped();
// The adapter's standard shape, or hidden.
void SetCursorVisible(bool visible);
void ReadCursorShape(uint16_t& start_line, uint16_t& end_line);
void SetCursorShape(uint16_t start_line, uint16_t end_line);
// Resets the state above to its start-up values.
void ResetKeys();

}  // namespace screen
