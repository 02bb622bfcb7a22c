#include "screen/keys.h"

#include "platform/bios/bios.h"
#include "screen/console.h"
#include "screen/window_stack.h"

namespace screen {

KeyState Keys;

void ResetKeys() {
  Keys = KeyState{};
}

KeyCode GetKey(std::string_view key_set, bool upper) {
  for (;;) {
    WaitForKey();
    uint8_t ch = ReadKey();
    if (upper && ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 'a' + 'A');
    KeyCode result = ch;
    if (ch == 0 && KeyPressed()) {
      const uint8_t scan = ReadKey();
      result = scan < 128 ? static_cast<KeyCode>(scan + 128) : scan;
    }
    if (key_set.empty() || key_set.find(static_cast<char>(ch)) != std::string_view::npos) {
      return result;
    }
  }
}

void WaitForKey() {
  for (;;) {
    if (KeyPressed()) return;
    const bool num_before = Keys.NumLockShown;
    const bool caps_before = Keys.CapsLockShown;
    const uint8_t flags = platform::bios::ShiftFlags();
    Keys.InsertMode = flags & platform::kFlagInsert;
    Keys.CapsLockShown = flags & platform::kFlagCapsLock;
    Keys.NumLockShown = flags & platform::kFlagNumLock;
    if (Keys.NumLockShown != num_before) {
      if (Keys.NumLockShown) {
        WriteDirect(77, 25, 1, 0x7000, "#");
      } else {
        WriteDirect(77, 25, 1, 0x0700, Keys.IndicatorFill);
      }
    }
    if (Keys.CapsLockShown != caps_before) {
      if (Keys.CapsLockShown) {
        WriteDirect(78, 25, 1, 0x7000, "C");
      } else {
        WriteDirect(78, 25, 1, 0x0700, Keys.IndicatorFill);
      }
    }
    if (Keys.CursorVisible) {
      if (Keys.InsertMode) {
        // Two scan lines taller at the top; a start line of 0 or 1 stops at line 0.
        const uint16_t start = Keys.StartupCursorStart >= 2 ? Keys.StartupCursorStart - 2 : 0;
        SetCursorShape(start, Keys.StartupCursorEnd);
      } else {
        SetCursorShape(Keys.StartupCursorStart, Keys.StartupCursorEnd);
      }
    }
  }
}

void SetCursorVisible(bool visible) {
  uint16_t shape = 0x2000;
  if (visible) shape = Screen.VideoSegment == kMonoSegment ? 0x0C0D : 0x0607;
  platform::bios::SetCursorShape(shape >> 8, shape & 0xFF);
  Keys.CursorVisible = visible;
}

void ReadCursorShape(uint16_t& start_line, uint16_t& end_line) {
  const auto cursor = platform::bios::ReadCursor();
  start_line = cursor.start;
  end_line = cursor.end;
}

void SetCursorShape(uint16_t start_line, uint16_t end_line) {
  platform::bios::SetCursorShape(start_line & 0xFF, end_line & 0xFF);
}

}  // namespace screen
