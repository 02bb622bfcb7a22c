/*
 * Edits one line of text in place, on top of the field logic in LineField, which holds the text
 * and position while this code does the drawing and key reading. EditLine runs the loop,
 * PromptLine wraps it to keep the old value on an empty result, and ShowMessage is a separate wait
 * for a key.
 */
#include "screen/line_editor.h"

#include "screen/console.h"
#include "screen/keys.h"
#include "screen/line_field.h"
#include "screen/window_stack.h"

namespace screen {

namespace {

constexpr size_t kMaxValue = 80;

}  // namespace

// A width of 0 or less gives an empty string, which also keeps a negative width from becoming a
// huge size.
std::string FitField(std::string_view text, char fill, int width) {
  if (width <= 0) return {};
  const auto w = static_cast<size_t>(width);
  if (text.size() >= w) return std::string(text.substr(0, w));
  std::string fitted(text);
  fitted.append(w - text.size(), fill);
  return fitted;
}

void EditLine(int x, int y, int width, std::string_view text, std::string& result) {
  LineField field = StartField(text.substr(0, kMaxValue), width);
  GotoXY(x, y);
  Write(text.substr(0, kMaxValue));
  // Writes the cells a key changed through the console layer, from the first of them on.
  const auto draw = [&](FieldChange change) {
    // The range is 1-based and excludes its end: from 3 to 5 rewrites two cells, starting at x +
    // 2.
    if (change.Empty()) return;
    GotoXY(x + change.from - 1, y);
    Write(std::string_view(field.text)
              .substr(static_cast<size_t>(change.from - 1),
                      static_cast<size_t>(change.to - change.from)));
  };
  while (!field.done) {
    GotoXY(x + field.pos - 1, y);
    SetCursorVisible(true);
    FieldKey key;
    // The empty set accepts any key, so EditKey decides what each one does.
    const KeyCode code = GetKey("", true, &key);
    SetCursorVisible(false);
    if (!key.paste.empty()) {
      // Pasted text is typed, letters upper-cased as typed ones are; what does not fit is lost.
      for (const char c : key.paste) draw(TypeChar(field, static_cast<uint8_t>(c), InsertMode));
      continue;
    }
    draw(EditKey(field, code, key.character, InsertMode));
    if (field.done) EditEndKey = code;
  }
  SetCursorVisible(true);
  result = FieldResult(field);
}

void PromptLine(int x, int y, int width, std::string& value) {
  std::string result;
  EditLine(x, y, width, FitField(value, kFieldFill, width), result);
  // An empty result, from Esc or Enter at the first position, leaves the value alone.
  if (!result.empty()) value = result.substr(0, kMaxValue);
  // Redraws even when nothing changed, replacing the fill characters with blanks.
  GotoXY(x, y);
  Write(FitField(value, ' ', width));
}

void ShowMessage(int x, int y, std::string_view msg) {
  HighVideo();
  ClearLineAt(static_cast<uint8_t>(x), static_cast<uint8_t>(y));
  Write(msg.substr(0, kMaxValue));
  Write(" -- Press Any Key");
  LowVideo();
  // Pastes and mouse events do not dismiss the message, since GetKey drops both here.
  GetKey("", false);
  ClearLineAt(static_cast<uint8_t>(x), static_cast<uint8_t>(y));
}

}  // namespace screen
