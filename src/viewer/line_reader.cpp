#include "viewer/line_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/cp437.h"
#include "viewer/text_search.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace viewer {

namespace {

using platform::cp437::Utf8Continues;
using platform::cp437::Utf8Decode;
using platform::cp437::Utf8SequenceLength;

// UTF-8 when the text holds a multi-byte sequence and none that is malformed; a sequence cut
// by the end of the text is not held against it, since the next buffer may complete it.
TextEncoding Detect(const uint8_t* text, size_t size) {
  bool multi_byte = false;
  for (size_t i = 0; i < size;) {
    if (text[i] < 0x80) {
      ++i;
      continue;
    }
    const int length = Utf8SequenceLength(text[i]);
    if (length == 0) return TextEncoding::Cp437;
    int j = 1;
    for (; j < length && i + j < size; ++j) {
      if (!Utf8Continues(text[i], j, text[i + j])) return TextEncoding::Cp437;
    }
    if (j < length) break;
    multi_byte = true;
    i += length;
  }
  return multi_byte ? TextEncoding::Utf8 : TextEncoding::Cp437;
}

// A code page 437 byte for every glyph that is no ASCII character, by code point. Left out are
// the bytes the console acts on instead of drawing them: 07h (bell), 08h (back), 0Ah (down),
// 0Dh (column 1).
struct GlyphTable {
  GlyphTable() {
    for (int b = 1; b < 256; ++b) {
      const char32_t code_point = platform::cp437::ToUnicode(static_cast<uint8_t>(b));
      if (code_point < 0x80 || b == 0x07 || b == 0x08 || b == kLf || b == kCr) continue;
      cells[count++] = {code_point, static_cast<uint8_t>(b)};
    }
    std::sort(cells.begin(), cells.begin() + count);
  }
  std::array<std::pair<char32_t, uint8_t>, 256> cells{};
  int count = 0;
};

// The n-th line end (n >= 1) in [from, end), or null when there are fewer; `found` is then how
// many there are and `last` the last of them. A line end is a CR, or an LF that does not follow
// a CR; `from` is where a line starts, so the byte before it is never a CR whose LF is still to
// come. Sixteen bytes are compared at a time, so that a count over many short lines runs at the
// speed of a scan, not of a call per line.
const uint8_t* NthEnd(const uint8_t* from, const uint8_t* end, uint32_t n, uint32_t& found,
                      const uint8_t*& last) {
  bool after_cr = false;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
  const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
  unsigned carry = 0;  // the last byte of the previous sixteen was a CR
  for (; end - from >= 16; from += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const unsigned crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)));
    const unsigned lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
    unsigned ends = (crs | (lfs & ~(crs << 1 | carry))) & 0xFFFF;
    carry = crs >> 15;
    // One turn for each line end: short lines have few in sixteen bytes.
    while (ends != 0) {
      last = from + __builtin_ctz(ends);
      if (++found == n) return last;
      ends &= ends - 1;
    }
  }
  after_cr = carry != 0;
#endif
  for (; from < end; ++from) {
    const uint8_t b = *from;
    if (b == kCr || (b == kLf && !after_cr)) {
      last = from;
      if (++found == n) return last;
    }
    after_cr = b == kCr;
  }
  return nullptr;
}

// How many of the `n` bytes at `from` are each one character as they are: no line end, no tab
// and, in a UTF-8 file, no byte from 80h up. Sixteen at a time where there are that many.
int PlainRun(const uint8_t* from, int n, bool utf8) {
  int k = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
  const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
  const __m128i tab = _mm_set1_epi8(static_cast<char>(kTab));
  for (; k + 16 <= n; k += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
    const __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                     _mm_cmpeq_epi8(bytes, tab));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special));
    if (utf8) mask |= static_cast<unsigned>(_mm_movemask_epi8(bytes));
    if (mask != 0) return k + __builtin_ctz(mask);
  }
#endif
  while (k < n && from[k] != kCr && from[k] != kLf && from[k] != kTab &&
         (from[k] < 0x80 || !utf8)) {
    ++k;
  }
  return k;
}

// The line being read: at most 90 characters, what comes after them dropped.
struct LineOut {
  uint8_t* out;
  int length = 0;
  int Room() const { return LineReader::kLineMax - length; }
  void Run(const uint8_t* from, int k) {
    std::memcpy(out + length, from, static_cast<size_t>(k));
    length += k;
  }
  void Put(uint8_t cell) {
    if (length < LineReader::kLineMax) out[length++] = cell;
  }
  // Blanks up to the next column that is a multiple of 8 plus 1 (columns count from 1).
  void Tab() {
    const int stop = std::min((length / 8 + 1) * 8, LineReader::kLineMax);
    while (length < stop) out[length++] = ' ';
  }
};

// A line matched as it is shown, every character of it: no limit of 90, tabs to their columns
// however far out. It takes no more once the text is found.
struct MatchOut {
  CellMatcher matcher;
  int Room() const { return matcher.found() ? 0 : INT32_MAX; }
  void Run(const uint8_t* from, int k) {
    for (int i = 0; i < k; ++i) matcher.Put(from[i]);
  }
  void Put(uint8_t cell) { matcher.Put(cell); }
  void Tab() {
    do {
      matcher.Put(' ');
    } while (matcher.cells() % 8 != 0);
  }
};

// The bits set in a 16-bit mask. Without a popcount instruction in the build's baseline the
// compiler's builtin is a library call, which a scan that counts line ends makes once per
// sixteen bytes.
inline unsigned CountBits16(unsigned x) {
  x = x - ((x >> 1) & 0x5555u);
  x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
  x = (x + (x >> 4)) & 0x0F0Fu;
  return (x + (x >> 8)) & 0x1Fu;
}

// Sixteen bytes as a mask: bit i set when byte i is one of the `count` bytes of `bytes`, or is
// 80h or more when `high`.
#if defined(__SSE2__)
unsigned MaskOf(__m128i block, const std::array<uint8_t, 3>& bytes, int count, bool high) {
  __m128i hits = _mm_setzero_si128();
  for (int k = 0; k < count; ++k) {
    hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(bytes[k]))));
  }
  unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
  if (high) mask |= static_cast<unsigned>(_mm_movemask_epi8(block));
  return mask;
}
#endif

bool IsAnchor(uint8_t b, const std::array<uint8_t, 3>& bytes, int count, bool high) {
  if (high && b >= 0x80) return true;
  for (int k = 0; k < count; ++k) {
    if (bytes[static_cast<size_t>(k)] == b) return true;
  }
  return false;
}

}  // namespace

uint8_t CellFor(char32_t code_point) {
  static const GlyphTable table;
  const auto* begin = table.cells.data();
  const auto* end = begin + table.count;
  const auto* at = std::lower_bound(begin, end, std::pair<char32_t, uint8_t>{code_point, 0});
  return at != end && at->first == code_point ? at->second : kStandIn;
}

void LineReader::Reset(uint8_t* buffer, uint16_t size, TextSource* source, TextEncoding encoding) {
  ResumeAt(buffer, size, source, 0, encoding);
}

void LineReader::ResumeAt(uint8_t* buffer, uint16_t size, TextSource* source, uint64_t offset,
                          TextEncoding encoding) {
  buffer_ = buffer;
  size_ = size;
  source_ = source;
  pos_ = limit_ = filled_ = 0;
  base_ = offset;
  ended_ = buffer == nullptr || source == nullptr || size == 0;
  source_done_ = false;
  encoding_ = encoding;
  from_start_ = offset == 0;
}

bool LineReader::TakePiece(uint16_t got) {
  base_ += filled_;
  pos_ = 0;
  filled_ = got;
  if (got == 0) {
    limit_ = 0;
    ended_ = true;
    return false;
  }
  // The text stops at the first Ctrl-Z; what follows it is never part of a line.
  const void* ctrl_z = std::memchr(buffer_, kCtrlZ, got);
  if (ctrl_z) {
    limit_ = static_cast<uint16_t>(static_cast<const uint8_t*>(ctrl_z) - buffer_);
    ended_ = true;
  } else {
    limit_ = got;
  }
  return limit_ > 0;
}

bool LineReader::Refill() {
  if (ended_) return false;
  if (source_done_) return TakePiece(0);
  if (encoding_ != TextEncoding::Unknown) return TakePiece(source_->Fill(buffer_, size_));
  // The first buffer decides how the whole file is read, so it is filled whole, however the
  // source gives its pieces.
  uint16_t got = 0;
  while (got < size_) {
    const uint16_t piece = source_->Fill(buffer_ + got, static_cast<uint16_t>(size_ - got));
    if (piece == 0) {
      source_done_ = true;
      break;
    }
    got = static_cast<uint16_t>(got + piece);
  }
  const bool more = TakePiece(got);
  encoding_ = Detect(buffer_, limit_);
  return more;
}

void LineReader::SkipLineEnd() {
  for (;;) {
    if (pos_ == limit_ && !Refill()) return;
    uint32_t found = 0;
    const uint8_t* last = nullptr;
    // Inside a line no CR comes before the first line end, so the first CR or LF is it.
    if (const uint8_t* end = NthEnd(buffer_ + pos_, buffer_ + limit_, 1, found, last)) {
      pos_ = static_cast<uint16_t>(end - buffer_ + 1);
      if (*end == kCr) TakeLineFeed();
      return;
    }
    pos_ = limit_;
  }
}

template <class Sink>
void LineReader::ReadCells(Sink& line) {
  uint8_t sequence[4];
  int have = 0;    // bytes of a UTF-8 sequence taken so far
  int length = 0;  // the bytes that sequence needs
  uint64_t sequence_at = 0;
  // The bytes of a sequence that did not come whole show as their own glyphs.
  auto flush = [&] {
    for (int i = 0; i < have; ++i) line.Put(sequence[i]);
    have = 0;
  };
  for (;;) {
    if (line.Room() <= 0) {
      SkipLineEnd();
      break;
    }
    if (pos_ == limit_ && !Refill()) {
      flush();
      break;
    }
    // Known from the first fill on.
    const bool utf8 = encoding_ == TextEncoding::Utf8;
    if (have == 0) {
      // A run of bytes that are each one character, copied at once.
      const uint8_t* from = buffer_ + pos_;
      const int n = std::min(limit_ - pos_, line.Room());
      const int k = PlainRun(from, n, utf8);
      line.Run(from, k);
      pos_ = static_cast<uint16_t>(pos_ + k);
      if (k == n) continue;
    }
    const uint8_t b = buffer_[pos_];
    if (have > 0) {
      if (!Utf8Continues(sequence[0], have, b)) {
        flush();  // and `b` is looked at again on its own
        continue;
      }
      sequence[have++] = b;
      ++pos_;
      if (have == length) {
        const char32_t code_point = Utf8Decode(sequence, length);
        // A byte-order mark at the file's very start is no character of the text.
        if (!(code_point == 0xFEFF && from_start_ && sequence_at == 0)) {
          line.Put(CellFor(code_point));
        }
        have = 0;
      }
      continue;
    }
    ++pos_;
    if (b == kCr || b == kLf) {
      if (b == kCr) TakeLineFeed();
      break;
    }
    if (b == kTab) {
      line.Tab();
    } else if ((length = utf8 ? Utf8SequenceLength(b) : 0) != 0) {
      sequence[0] = b;
      have = 1;
      sequence_at = Offset() - 1;
    } else {
      line.Put(b);
    }
  }
}

uint8_t LineReader::ReadLine(uint8_t* out) {
  LineOut line{out};
  ReadCells(line);
  return static_cast<uint8_t>(line.length);
}

bool LineReader::MatchLine(const SearchPattern& pattern, uint64_t* column) {
  MatchOut line{CellMatcher(pattern)};
  ReadCells(line);
  if (column) *column = line.matcher.found_at();
  return line.matcher.found();
}

uint32_t LineReader::SkipLines(uint32_t count) {
  uint32_t skipped = 0;
  while (skipped < count) {
    if (pos_ == limit_ && !Refill()) break;
    // Every line ends at its line end, whatever its length or its characters: what a ReadLine
    // keeps of it does not change where the next one starts. So skipping is counting line ends.
    const uint8_t* end = buffer_ + limit_;
    uint32_t found = 0;
    const uint8_t* last = nullptr;
    if (const uint8_t* at = NthEnd(buffer_ + pos_, end, count - skipped, found, last)) {
      pos_ = static_cast<uint16_t>(at - buffer_ + 1);
      if (*at == kCr) TakeLineFeed();
      return count;
    }
    skipped += found;
    if (last != nullptr && (last + 1 == end || (last + 2 == end && last[1] == kLf))) {
      // The piece ends with a line end; a line feed in the next piece may still belong to it.
      pos_ = static_cast<uint16_t>(last - buffer_ + 1);
      if (*last == kCr) TakeLineFeed();
      continue;
    }
    // The line goes on into the next piece, or it is the last one and has no line end.
    pos_ = limit_;
    if (!Refill()) {
      ++skipped;
      break;
    }
  }
  return skipped;
}

void LineReader::BeginFind() {
  find_line_start_ = Offset();
  find_after_cr_ = false;
  carry_size_ = 0;
}

std::optional<FindStop> LineReader::MatchFromLineStart(const SearchPattern& pattern,
                                                       uint64_t& lines) {
  if (find_line_start_ >= base_) {
    pos_ = static_cast<uint16_t>(find_line_start_ - base_);
  } else {
    if (!source_->Seek(find_line_start_)) return FindStop::End;
    ResumeAt(buffer_, size_, source_, find_line_start_, encoding_);
  }
  if (MatchLine(pattern)) return FindStop::Found;
  ++lines;
  find_line_start_ = Offset();
  find_after_cr_ = false;
  if (pos_ == limit_) return FindStop::Piece;
  return std::nullopt;
}

void LineReader::StartAfterEnd(int end) {
  find_line_start_ = base_ + static_cast<uint64_t>(end) + 1;
  find_after_cr_ = false;
  if (buffer_[end] != kCr) return;
  if (end + 1 < limit_) {
    if (buffer_[end + 1] == kLf) ++find_line_start_;
  } else {
    find_after_cr_ = true;
  }
}

FindStop LineReader::FindForward(const SearchPattern& pattern, uint64_t& lines) {
  if (pattern.empty() || pattern.NeverFound()) return FindStop::End;
  if (pos_ == limit_ && !Refill()) return FindStop::End;
  if (find_after_cr_) {
    // The piece before ended with a CR: an LF first in this one belongs to that line end.
    find_after_cr_ = false;
    if (buffer_[pos_] == kLf) {
      ++pos_;
      find_line_start_ = Offset();
      if (pos_ == limit_) return FindStop::Piece;
    }
  }
  return pattern.ByteExact() ? FindExact(pattern, lines) : FindThroughAnchor(pattern, lines);
}

FindStop LineReader::FindExact(const SearchPattern& pattern, uint64_t& lines) {
  const int m = pattern.size();
  const bool tabs = pattern.TabLines();
  int begin = pos_;
  // A match that began at the end of the piece before and goes on here.
  uint8_t joined[2 * kSearchMax];
  int joined_size = 0;
  if (carry_size_ > 0) {
    const int head = std::min(m - 1, limit_ - begin);
    std::memcpy(joined, carry_, static_cast<size_t>(carry_size_));
    std::memcpy(joined + carry_size_, buffer_ + begin, static_cast<size_t>(head));
    joined_size = carry_size_ + head;
    for (int s = 0; s < carry_size_ && s + m <= joined_size; ++s) {
      if (pattern.EqualsAt(joined + s)) {
        SkipLineEnd();  // the line goes on here: no line end in the match
        return FindStop::Found;
      }
    }
  }
  for (;;) {
    const uint8_t* buf = buffer_;
    const int end = limit_;
    int i = begin;
    unsigned after_cr = 0;  // the byte before i is a CR
    int tab_at = -1;        // a tab in a line that must be read as shown
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
    const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
    const __m128i tab = _mm_set1_epi8(static_cast<char>(kTab));
    const __m128i f0 = _mm_set1_epi8(static_cast<char>(pattern.FirstBytes()[0]));
    const __m128i f1 = _mm_set1_epi8(static_cast<char>(pattern.FirstBytes()[1]));
    const __m128i l0 = _mm_set1_epi8(static_cast<char>(pattern.LastBytes()[0]));
    const __m128i l1 = _mm_set1_epi8(static_cast<char>(pattern.LastBytes()[1]));
    // Sixteen places at a time: where the first and the last character both fit, the whole
    // text is compared; the line ends among the sixteen are counted.
    for (; i + m - 1 + 16 <= end; i += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i + m - 1));
      const unsigned crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, cr)));
      const unsigned lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, lf)));
      unsigned ends = (crs | (lfs & ~(crs << 1 | after_cr))) & 0xFFFF;
      after_cr = crs >> 15;
      unsigned fits = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(a, f0), _mm_cmpeq_epi8(a, f1)),
                        _mm_or_si128(_mm_cmpeq_epi8(b, l0), _mm_cmpeq_epi8(b, l1)))));
      const unsigned tab_bits =
          tabs ? static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, tab))) : 0;
      const int first_tab = tab_bits != 0 ? __builtin_ctz(tab_bits) : 16;
      while (fits != 0) {
        const int j = __builtin_ctz(fits);
        if (j > first_tab) break;
        if (pattern.EqualsAt(buf + i + j)) {
          lines += CountBits16(ends & ((1u << j) - 1));
          pos_ = static_cast<uint16_t>(i + j);
          SkipLineEnd();
          return FindStop::Found;
        }
        fits &= fits - 1;
      }
      if (first_tab < 16) ends &= (1u << first_tab) - 1;
      if (ends != 0) {
        lines += CountBits16(ends);
        if (tabs) StartAfterEnd(i + 31 - __builtin_clz(ends));
      }
      if (first_tab < 16) {
        tab_at = i + first_tab;
        break;
      }
    }
#endif
    const uint8_t first = pattern.cells()[0];
    for (; tab_at < 0 && i < end; ++i) {
      const uint8_t b = buf[i];
      if (tabs && b == kTab) {
        tab_at = i;
        break;
      }
      if (i + m <= end && pattern.Fold(b) == first && pattern.EqualsAt(buf + i)) {
        pos_ = static_cast<uint16_t>(i);
        SkipLineEnd();
        return FindStop::Found;
      }
      if (b == kCr) {
        ++lines;
        after_cr = 1;
        if (tabs) StartAfterEnd(i);
      } else {
        if (b == kLf && after_cr == 0) {
          ++lines;
          if (tabs) StartAfterEnd(i);
        }
        after_cr = 0;
      }
    }
    if (tab_at >= 0) {
      // The line with the tab, read from its start as it is shown.
      carry_size_ = 0;
      joined_size = 0;
      if (const std::optional<FindStop> stop = MatchFromLineStart(pattern, lines)) return *stop;
      begin = pos_;
      continue;
    }
    // What a match may still begin in: the last m - 1 bytes (of the bytes carried and this
    // piece, when the piece is shorter), after the last line end among them.
    const int scanned = end - begin;
    const uint8_t* tail = buf + end - std::min(m - 1, scanned);
    int tail_size = std::min(m - 1, scanned);
    if (scanned < m - 1 && joined_size > 0) {
      tail_size = std::min(m - 1, joined_size);
      tail = joined + joined_size - tail_size;
    }
    int from = 0;
    for (int k = 0; k < tail_size; ++k) {
      if (tail[k] == kCr || tail[k] == kLf) from = k + 1;
    }
    carry_size_ = tail_size - from;
    std::memmove(carry_, tail + from, static_cast<size_t>(carry_size_));
    // A CR last: an LF first in the next piece is its line end, not another.
    find_after_cr_ = after_cr != 0;
    if (tabs && find_after_cr_) StartAfterEnd(end - 1);
    pos_ = limit_;
    return FindStop::Piece;
  }
}

FindStop LineReader::FindThroughAnchor(const SearchPattern& pattern, uint64_t& lines) {
  const auto& anchor = pattern.AnchorBytes();
  const int count = pattern.AnchorCount();
  const bool high = pattern.AnchorHigh();
  int i = pos_;
  unsigned after_cr = 0;
  for (;;) {
    bool candidate = false;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
    const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
    // Sixteen bytes at a time: the line ends are counted up to the first byte of the anchor's.
    for (; i + 16 <= limit_; i += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer_ + i));
      const unsigned crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, cr)));
      const unsigned lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, lf)));
      unsigned ends = (crs | (lfs & ~(crs << 1 | after_cr))) & 0xFFFF;
      after_cr = crs >> 15;
      const unsigned anchors = MaskOf(a, anchor, count, high);
      const int j = anchors != 0 ? __builtin_ctz(anchors) : 16;
      if (j < 16) ends &= (1u << j) - 1;
      if (ends != 0) {
        lines += CountBits16(ends);
        StartAfterEnd(i + 31 - __builtin_clz(ends));
      }
      if (j < 16) {
        i += j;
        candidate = true;
        break;
      }
    }
#endif
    for (; !candidate && i < limit_; ++i) {
      const uint8_t b = buffer_[i];
      if (IsAnchor(b, anchor, count, high)) {
        candidate = true;
        break;
      }
      if (b == kCr) {
        ++lines;
        StartAfterEnd(i);
        after_cr = 1;
      } else {
        if (b == kLf && after_cr == 0) {
          ++lines;
          StartAfterEnd(i);
        }
        after_cr = 0;
      }
    }
    if (!candidate) {
      pos_ = limit_;
      return FindStop::Piece;
    }
    // The line that holds the anchor, read from its start as it is shown.
    if (const std::optional<FindStop> stop = MatchFromLineStart(pattern, lines)) return *stop;
    after_cr = 0;
    i = pos_;
  }
}

}  // namespace viewer
