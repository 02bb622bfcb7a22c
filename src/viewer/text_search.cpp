#include "viewer/text_search.h"

#include <algorithm>

namespace viewer {

namespace {

// How often a byte may be expected in text, roughly: what decides which character of a text
// its lines are first looked through for.
int Frequency(uint8_t b) {
  static constexpr std::string_view kByFrequency = "etaoinshrdlcumwfgypbvkjxqz";
  if (b == ' ' || b == kTab) return 150;
  if (b >= 'a' && b <= 'z')
    return 60 - 2 * static_cast<int>(kByFrequency.find(static_cast<char>(b)));
  if (b >= 'A' && b <= 'Z') {
    return 12 - static_cast<int>(kByFrequency.find(static_cast<char>(b - 'A' + 'a'))) / 3;
  }
  if (b >= '0' && b <= '9') return 20;
  if (b < 0x80) return 6;
  return 2;
}

}  // namespace

SearchPattern::SearchPattern(std::string_view text, const std::array<uint8_t, 256>& fold,
                             TextEncoding encoding)
    : fold_(fold) {
  const bool utf8 = encoding == TextEncoding::Utf8;
  size_ = static_cast<int>(std::min<size_t>(text.size(), kSearchMax));
  for (int i = 0; i < size_; ++i) {
    cells_[static_cast<size_t>(i)] = fold_[static_cast<uint8_t>(text[static_cast<size_t>(i)])];
  }
  if (size_ == 0) return;

  // Knuth, Morris and Pratt: failure_[k] is the longest proper border of the first k cells.
  failure_[0] = failure_[1] = 0;
  for (int k = 1, border = 0; k < size_; ++k) {
    while (border > 0 && cells_[static_cast<size_t>(k)] != cells_[static_cast<size_t>(border)]) {
      border = failure_[static_cast<size_t>(border)];
    }
    if (cells_[static_cast<size_t>(k)] == cells_[static_cast<size_t>(border)]) ++border;
    failure_[static_cast<size_t>(k) + 1] = border;
  }

  // The bytes of a line that can show as `cell`, upper case aside: the byte itself where it is
  // its own glyph (never a line end or a Ctrl-Z, and a tab shows as blanks, not as its glyph),
  // a tab for a blank, and in a UTF-8 file every byte from 80h up for a glyph beyond ASCII.
  struct Bytes {
    std::array<uint8_t, 4> explicit_bytes{};
    int count = 0;
    bool high = false;
    bool fits = true;
  };
  auto bytes_of = [&](uint8_t cell) {
    Bytes out;
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<uint8_t>(b);
      if (fold_[byte] != cell) continue;
      // In a UTF-8 file a cell outside ASCII's printable ones is also some character's glyph
      // (U+2192 shows as 1Ah), whose bytes are all 80h or more.
      if (utf8 && (byte < 0x20 || byte > 0x7E)) out.high = true;
      if (byte == kCr || byte == kLf || byte == kCtrlZ || byte == kTab) continue;
      if (utf8 && byte >= 0x80) continue;
      if (out.count == 4) {
        out.fits = false;
        continue;
      }
      out.explicit_bytes[static_cast<size_t>(out.count++)] = byte;
    }
    if (cell == ' ') {
      if (out.count == 4) {
        out.fits = false;
      } else {
        out.explicit_bytes[static_cast<size_t>(out.count++)] = kTab;
      }
    }
    return out;
  };

  byte_exact_ = true;
  for (int i = 0; i < size_; ++i) {
    const uint8_t c = cells_[static_cast<size_t>(i)];
    if (c == kTab || c == kCr || c == kLf || c == kCtrlZ) byte_exact_ = false;
    if (utf8 && (c < 0x20 || c > 0x7E)) byte_exact_ = false;
    if (c == ' ') tab_lines_ = true;
  }
  if (byte_exact_) {
    const Bytes first = bytes_of(cells_[0]);
    const Bytes last = bytes_of(cells_[static_cast<size_t>(size_ - 1)]);
    if (first.fits && last.fits && first.count >= 1 && first.count <= 2 && last.count >= 1 &&
        last.count <= 2 && !first.high && !last.high) {
      first_ = {first.explicit_bytes[0], first.explicit_bytes[first.count - 1]};
      last_ = {last.explicit_bytes[0], last.explicit_bytes[last.count - 1]};
      return;
    }
    byte_exact_ = false;
  }
  tab_lines_ = false;

  // The anchor: the character whose bytes are expected least often.
  int best = -1;
  int best_score = 0;
  Bytes chosen;
  for (int i = 0; i < size_; ++i) {
    const Bytes b = bytes_of(cells_[static_cast<size_t>(i)]);
    if (!b.fits || b.count > 3) continue;
    int score = b.high ? 80 : 0;
    for (int k = 0; k < b.count; ++k) score += Frequency(b.explicit_bytes[static_cast<size_t>(k)]);
    if (best < 0 || score < best_score) {
      best = i;
      best_score = score;
      chosen = b;
    }
  }
  if (best < 0) {
    // Not to be met with the DOS case map; every line is then read as shown.
    anchor_high_ = true;
    anchor_count_ = 0;
    return;
  }
  anchor_count_ = chosen.count;
  for (int k = 0; k < chosen.count; ++k) {
    anchor_[static_cast<size_t>(k)] = chosen.explicit_bytes[static_cast<size_t>(k)];
  }
  anchor_high_ = chosen.high;
}

bool SearchPattern::EqualsAt(const uint8_t* at) const {
  for (int k = 0; k < size_; ++k) {
    if (fold_[at[k]] != cells_[static_cast<size_t>(k)]) return false;
  }
  return true;
}

void CellMatcher::Put(uint8_t cell) {
  ++cells_;
  if (found_at_ != 0) return;
  const uint8_t c = pattern_.Fold(cell);
  const uint8_t* text = pattern_.cells();
  while (state_ > 0 && text[state_] != c) state_ = pattern_.Failure(state_);
  if (text[state_] == c) ++state_;
  if (state_ == pattern_.size()) found_at_ = cells_ - static_cast<uint64_t>(state_) + 1;
}

int FindInCells(const SearchPattern& pattern, std::string_view cells, int from) {
  const int m = pattern.size();
  if (m == 0) return -1;
  const auto n = static_cast<int>(cells.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(cells.data());
  for (int i = std::max(from, 0); i + m <= n; ++i) {
    if (pattern.EqualsAt(bytes + i)) return i;
  }
  return -1;
}

}  // namespace viewer
