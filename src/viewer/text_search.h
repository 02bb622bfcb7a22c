#pragma once
// What the viewer's search looks for, and how its bytes are recognised in the file where they
// lie. A text matches a line when it is found among the line's characters as the viewer shows
// them (code page 437 glyphs; a UTF-8 file by its characters; a tab as the blanks it stands
// for), over the whole line, with case ignored by the DOS case map that names are upper-cased
// with.
//
// Most texts are found in the bytes themselves: a text is the same bytes in a code page 437
// file, and in a UTF-8 file too when every one of its characters is ASCII, since no byte of a
// multi-byte character is ASCII. Such a text is searched for byte by byte, sixteen places at a
// time. Only a tab differs from its bytes, showing as one to eight blanks: for a text with a
// blank, a line that holds a tab is read again as the viewer shows it and matched in full. Any
// other text is looked for through one of its characters: a line that holds none of the bytes
// that can show as that character cannot match, and a line that does is read again as shown.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "viewer/line_reader.h"

namespace viewer {

// The longest text searched for: what the field holds.
inline constexpr int kSearchMax = 80;

class SearchPattern {
 public:
  // `text`: code page 437 cells, at most kSearchMax of them; `fold`: the DOS case map (256
  // bytes); `encoding`: how the file is read (Cp437 or Utf8).
  SearchPattern(std::string_view text, const std::array<uint8_t, 256>& fold, TextEncoding encoding);

  int size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The text in upper case, as it is matched.
  const uint8_t* cells() const { return cells_.data(); }
  uint8_t Fold(uint8_t cell) const { return fold_[cell]; }

  // Searched for in the bytes themselves (see above).
  bool ByteExact() const { return byte_exact_; }
  // A ByteExact text with a blank: the lines that hold a tab are matched as shown.
  bool TabLines() const { return tab_lines_; }
  // True when the `size()` bytes at `at` are the text, case aside. For ByteExact texts.
  bool EqualsAt(const uint8_t* at) const;
  // The bytes whose upper case is the first and the last character: one or two of each.
  const std::array<uint8_t, 2>& FirstBytes() const { return first_; }
  const std::array<uint8_t, 2>& LastBytes() const { return last_; }

  // For the other texts: the bytes that can stand in a line that shows the anchor character.
  // At most three bytes, and every byte from 80h up when `anchor_high`.
  const std::array<uint8_t, 3>& AnchorBytes() const { return anchor_; }
  int AnchorCount() const { return anchor_count_; }
  bool AnchorHigh() const { return anchor_high_; }
  // No byte can show as the anchor character: the text is in no line.
  bool NeverFound() const { return !byte_exact_ && anchor_count_ == 0 && !anchor_high_; }

  // The failure function of the text, for matching cells one at a time (CellMatcher).
  int Failure(int k) const { return failure_[static_cast<size_t>(k)]; }

 private:
  std::array<uint8_t, 256> fold_{};
  std::array<uint8_t, kSearchMax> cells_{};
  std::array<int, kSearchMax + 1> failure_{};
  int size_ = 0;
  bool byte_exact_ = false;
  bool tab_lines_ = false;
  std::array<uint8_t, 2> first_{}, last_{};
  std::array<uint8_t, 3> anchor_{};
  int anchor_count_ = 0;
  bool anchor_high_ = false;
};

// Matches a line's cells, given one at a time, against a pattern; remembers the column (from
// 1) where the first match begins.
class CellMatcher {
 public:
  explicit CellMatcher(const SearchPattern& pattern) : pattern_(pattern) {}
  void Put(uint8_t cell);
  bool found() const { return found_at_ != 0; }
  uint64_t found_at() const { return found_at_; }
  uint64_t cells() const { return cells_; }

 private:
  const SearchPattern& pattern_;
  int state_ = 0;  // characters of the text matched so far
  uint64_t cells_ = 0;
  uint64_t found_at_ = 0;
};

// Where a text matches in `cells` (a line as it is shown, or part of one): the first column
// (from 0) at or after `from`, or -1.
int FindInCells(const SearchPattern& pattern, std::string_view cells, int from = 0);

}  // namespace viewer
