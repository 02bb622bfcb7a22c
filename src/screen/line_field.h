#pragma once
// An input field as the line editor's keys change it: keys in, the field's text and cursor
// out. Nothing here reads a key or draws; EditLine does both around it.

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/keys.h"

namespace screen {

// Fills the cells of a field that hold no text. A "_" typed cannot be told from it.
inline constexpr char kFieldFill = '_';

struct LineField {
  int width = 0;      // cells, 1 to 80
  std::string text;   // `width` characters while the edit goes on, fill where there is no text
  int pos = 1;        // the field cursor: 1 to width + 1, the place just after the last cell
  bool done = false;  // Enter, or Esc at position 1, ended the edit
};

// The cells a key changed, as field positions from `from` up to (not including) `to`: the
// part of the field to write again. Empty for a move, which writes nothing.
struct FieldChange {
  int from = 0;
  int to = 0;
  bool Empty() const { return from >= to; }
};

// A field of `width` cells whose first content is `text`, fitted with fill; the cursor at 1.
LineField StartField(std::string_view text, int width);
// The result of the edit: the text left of the cursor, fill and blanks among it included.
// Empty after Esc at position 1.
std::string FieldResult(const LineField& field);
// Acts on one key as GetKey gives it (letters already upper-cased); `character` tells an
// ordinary key's character from an extended key's code, since both may be 128 or more (an
// Alt-keypad character may equal an editing key's code). Typing inserts where `insert`, the
// BIOS insert mode, else overwrites. Keys that mean nothing to a field change nothing.
FieldChange EditKey(LineField& field, KeyCode key, bool character, bool insert);
// Types `ch` at the cursor, in upper case as DOS gives it (a paste's characters, one by one);
// nothing at position width + 1.
FieldChange TypeChar(LineField& field, uint8_t ch, bool insert);

}  // namespace screen
