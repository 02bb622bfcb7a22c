#pragma once
// The one-line editor, prompts and messages: the system's only text input and its only kind
// of message.

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/keys.h"

namespace screen {

// The key that ended the last EditLine: Enter, or Esc at the field's first position. Both can
// leave an empty result; a caller that must tell a cancel from an empty Enter reads this.
inline KeyCode EditEndKey = 0;

// `text` cut to `width`, or padded to it with `fill`.
std::string FitField(std::string_view text, char fill, int width);
// Edits the field of `width` cells at (x, y); `text` is its first content, fitted with "_".
// `result` is the text left of the field cursor when the edit ends.
void EditLine(int x, int y, int width, std::string_view text, std::string& result);
// Edits `value` in the field at (x, y); it changes only when a non-empty result is entered.
void PromptLine(int x, int y, int width, std::string& value);
// Shows `msg` and " -- Press Any Key" in high intensity at (x, y), waits for any key and
// clears the line again.
void ShowMessage(int x, int y, std::string_view msg);

}  // namespace screen
