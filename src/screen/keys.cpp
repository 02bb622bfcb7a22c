#include "screen/keys.h"

#include "platform/bios/bios.h"
#include "screen/console.h"
#include "screen/window_stack.h"

namespace screen {

namespace {
// The scan codes of the words that stand for a paste and a mouse event; no key has them.
constexpr uint8_t kPasteScan = 0xFF;
constexpr uint8_t kMouseScan = 0xFE;
}  // namespace

void ResetKeys() {
  InsertMode = false;
  NumLockShown = false;
  CapsLockShown = false;
  CursorVisible = true;
  StartupCursorStart = 0;
  StartupCursorEnd = 0;
  IndicatorFill.assign(1, static_cast<char>(196));
}

KeyCode GetKey(std::string_view key_set, bool upper, FieldKey* field,
               std::optional<MouseEvent>* mouse) {
  if (mouse) mouse->reset();
  for (;;) {
    WaitForKey();
    uint8_t ch = ReadKey();
    if (upper && ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 'a' + 'A');
    KeyCode result = ch;
    if (ch == 0 && KeyPressed()) {
      const uint8_t scan = ReadKey();
      if (scan == kPasteScan) {
        // A paste is text for a field, and nothing anywhere else.
        std::string text = platform::bios::TakePaste();
        if (!field) continue;
        *field = FieldKey{false, std::move(text)};
        return 0;
      }
      if (scan == kMouseScan) {
        // A screen that does not ask for the mouse swallows it as it swallows a key it has no
        // use for.
        std::optional<MouseEvent> event = platform::bios::TakeMouse();
        if (!mouse || !event) continue;
        *mouse = event;
        if (field) *field = FieldKey{};
        return 0;
      }
      result = scan < 128 ? static_cast<KeyCode>(scan + 128) : scan;
    }
    if (field) *field = FieldKey{ch != 0, {}};
    if (key_set.empty() || key_set.find(static_cast<char>(ch)) != std::string_view::npos) {
      return result;
    }
  }
}

void WaitForKey() {
  for (;;) {
    if (KeyPressed()) return;
    const bool num_before = NumLockShown;
    const bool caps_before = CapsLockShown;
    const uint8_t flags = platform::bios::ShiftFlags();
    InsertMode = flags & platform::kFlagInsert;
    CapsLockShown = flags & platform::kFlagCapsLock;
    NumLockShown = flags & platform::kFlagNumLock;
    if (NumLockShown != num_before) {
      if (NumLockShown) {
        WriteDirect(77, 25, 1, 0x7000, "#");
      } else {
        WriteDirect(77, 25, 1, 0x0700, IndicatorFill);
      }
    }
    if (CapsLockShown != caps_before) {
      if (CapsLockShown) {
        WriteDirect(78, 25, 1, 0x7000, "C");
      } else {
        WriteDirect(78, 25, 1, 0x0700, IndicatorFill);
      }
    }
    // A hidden cursor is left alone, since setting a shape here would show it again.
    if (CursorVisible) {
      if (InsertMode) {
        // Two scan lines taller at the top; a start line of 0 or 1 stops at line 0.
        const uint16_t start = StartupCursorStart >= 2 ? StartupCursorStart - 2 : 0;
        SetCursorShape(start, StartupCursorEnd);
      } else {
        SetCursorShape(StartupCursorStart, StartupCursorEnd);
      }
    }
  }
}

void SetCursorVisible(bool visible) {
  // The high byte is the start line and the low byte the end line. Bit 5 of the start byte, 20h,
  // hides the cursor.
  uint16_t shape = 0x2000;
  if (visible) shape = Screen.VideoSegment == kMonoSegment ? 0x0C0D : 0x0607;
  platform::bios::SetCursorShape(shape >> 8, shape & 0xFF);
  CursorVisible = visible;
}

void ReadCursorShape(uint16_t& start_line, uint16_t& end_line) {
  const auto cursor = platform::bios::ReadCursor();
  start_line = cursor.start;
  end_line = cursor.end;
}

void SetCursorShape(uint16_t start_line, uint16_t end_line) {
  platform::bios::SetCursorShape(start_line & 0xFF, end_line & 0xFF);
}

bool EscTyped() {
  // Esc: scan code 01h, character 1Bh.
  return platform::bios::TakeTypedKey(0x011B);
}

}  // namespace screen
