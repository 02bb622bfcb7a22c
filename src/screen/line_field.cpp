#include "screen/line_field.h"

#include "platform/dos/dos.h"
#include "screen/line_editor.h"

namespace screen {

namespace {

// The character left of position `pos` (2 or more).
char LeftOf(const LineField& field, int pos) {
  return field.text[static_cast<size_t>(pos - 2)];
}

// From position `from` to the end of the field.
FieldChange ToEnd(const LineField& field, int from) {
  return {from, field.width + 1};
}

// Moves left while the character left of the cursor is fill, then while it is a blank, then
// while it is not a blank, each move stopping at position 1: to the start of the word before.
void WordLeft(LineField& f) {
  while (f.pos > 1 && LeftOf(f, f.pos) == kFieldFill) --f.pos;
  while (f.pos > 1 && LeftOf(f, f.pos) == ' ') --f.pos;
  while (f.pos > 1 && LeftOf(f, f.pos) != ' ') --f.pos;
}

// Moves right past the blanks, then past the word, then back over fill: to the first character
// after the next blank, or just after the end of the text. At position 1 there is no character
// to the left; it counts as a non-blank.
void WordRight(LineField& f) {
  const int end = f.width + 1;
  while (f.pos < end && f.pos > 1 && LeftOf(f, f.pos) == ' ') ++f.pos;
  while (f.pos < end && (f.pos == 1 || LeftOf(f, f.pos) != ' ')) ++f.pos;
  while (f.pos > 1 && LeftOf(f, f.pos) == kFieldFill) --f.pos;
}

// Removes the character at `pos`; the rest moves one cell left and fill enters at the end.
void RemoveAt(LineField& f, int pos) {
  f.text.erase(static_cast<size_t>(pos - 1), 1);
  f.text.push_back(kFieldFill);
}

}  // namespace

LineField StartField(std::string_view text, int width) {
  LineField field;
  field.width = width;
  field.text = FitField(text, kFieldFill, width);
  return field;
}

std::string FieldResult(const LineField& field) {
  return field.text.substr(0, static_cast<size_t>(field.pos - 1));
}

FieldChange TypeChar(LineField& f, uint8_t ch, bool insert) {
  if (f.pos > f.width) return {};
  const auto at = static_cast<size_t>(f.pos - 1);
  const char upper = static_cast<char>(platform::dos::UpperCaseChar(ch));
  FieldChange change{f.pos, f.pos + 1};
  if (insert) {
    // The character of the last cell is dropped.
    f.text.insert(f.text.begin() + static_cast<std::ptrdiff_t>(at), upper);
    f.text.resize(static_cast<size_t>(f.width));
    change = ToEnd(f, f.pos);
  } else {
    f.text[at] = upper;
  }
  ++f.pos;
  return change;
}

FieldChange EditKey(LineField& f, KeyCode key, bool character, bool insert) {
  if (f.done) return {};
  // Printable ASCII, and beyond it a character typed (not an extended key's code).
  if ((key >= 32 && key <= 126) || (character && key >= 128)) return TypeChar(f, key, insert);
  switch (key) {
    case kc::Enter:
      f.done = true;
      return {};
    case kc::Esc:
      if (f.pos == 1) {
        // The edit ends empty; the field on the screen stays as it is.
        f.text.clear();
        f.done = true;
        return {};
      }
      f.text.assign(static_cast<size_t>(f.width), kFieldFill);
      f.pos = 1;
      return ToEnd(f, 1);
    case kc::Home:
      f.pos = 1;
      return {};
    case kc::End: {
      const auto last = f.text.find_last_not_of(kFieldFill);
      f.pos = last == std::string::npos ? 1 : static_cast<int>(last) + 2;
      return {};
    }
    case kc::Left:
      if (f.pos > 1) --f.pos;
      return {};
    case kc::Right:
      if (f.pos < f.width + 1) ++f.pos;
      return {};
    case kc::CtrlLeft:
      WordLeft(f);
      return {};
    case kc::CtrlRight:
      WordRight(f);
      return {};
    case kc::Backspace:
      if (f.pos == 1) return {};
      --f.pos;
      RemoveAt(f, f.pos);
      return ToEnd(f, f.pos);
    case kc::Del:
      if (f.pos > f.width) return {};
      RemoveAt(f, f.pos);
      return ToEnd(f, f.pos);
    case kc::CtrlEnd:
      for (int i = f.pos; i <= f.width; ++i) f.text[static_cast<size_t>(i - 1)] = kFieldFill;
      // The whole field is written again.
      return ToEnd(f, 1);
    default:
      return {};
  }
}

}  // namespace screen
