// Fuzzes the viewer's line reader: random text through a buffer of random size, filled in pieces
// of random sizes. Whatever the split, the lines must be the ones a byte-by-byte reading of the
// rules gives: line ends at CR, LF and CR LF, nothing after the first Ctrl-Z, the encoding taken
// from the first buffer, a UTF-8 character per well-formed sequence and a glyph per other byte,
// tabs to the next multiple of 8 plus 1, at most 90 characters, never a CR or a Ctrl-Z in a line
// that came from code page 437 text. Skipping lines must stop where reading them would, every
// line must start at the offset the reader gives for it, and reading again from that offset
// must give the same lines.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "viewer/line_reader.h"
#include "viewer/text_search.h"
#include "viewer/view_search.h"

namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kCtrlZ = 0x1A;

uint8_t At(const std::string& text, size_t i) {
  return static_cast<uint8_t>(text[i]);
}

// The length of the well-formed UTF-8 sequence at `i` in text[.. end), or 0 when there is none;
// `cut` is set when the bytes so far are well-formed but `end` comes first.
size_t WellFormedAt(const std::string& text, size_t i, size_t end, bool& cut) {
  cut = false;
  const uint8_t lead = At(text, i);
  size_t length = 0;
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (size_t j = 1; j < length; ++j) {
    if (i + j >= end) {
      cut = true;
      return 0;
    }
    const uint8_t b = At(text, i + j);
    if (j == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return 0;
  }
  return length;
}

char32_t CodePoint(const std::string& text, size_t i, size_t length) {
  const uint8_t masks[] = {0, 0, 0x1F, 0x0F, 0x07};
  char32_t c = At(text, i) & masks[length];
  for (size_t j = 1; j < length; ++j) c = c << 6 | (At(text, i + j) & 0x3F);
  return c;
}

struct Line {
  uint64_t start;
  std::string text;
  std::string full;  // every character, before the cut at 90
};

// The rules read one byte at a time, as the text file's own definition says them.
std::vector<Line> ReferenceLines(const std::string& text, size_t first_buffer, bool& utf8) {
  size_t end = text.find(static_cast<char>(kCtrlZ));
  if (end == std::string::npos) end = text.size();
  // The first buffer: UTF-8 when it holds a whole multi-byte sequence and none is malformed.
  const size_t first = std::min(first_buffer, end);
  bool whole = false;
  bool malformed = false;
  for (size_t i = 0; i < first && !malformed;) {
    if (At(text, i) < 0x80) {
      ++i;
      continue;
    }
    bool cut = false;
    const size_t length = WellFormedAt(text, i, first, cut);
    if (cut) break;
    if (length == 0) {
      malformed = true;
    } else {
      whole = true;
      i += length;
    }
  }
  utf8 = whole && !malformed;

  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < end) {
    Line line{pos, {}, {}};
    while (pos < end && At(text, pos) != kCr && At(text, pos) != kLf) {
      const uint8_t b = At(text, pos);
      bool cut = false;
      const size_t length = utf8 && b >= 0x80 ? WellFormedAt(text, pos, end, cut) : 0;
      if (length > 0) {
        const char32_t c = CodePoint(text, pos, length);
        if (!(c == 0xFEFF && pos == 0)) line.text += static_cast<char>(viewer::CellFor(c));
        pos += length;
      } else if (b == kTab) {
        line.text.append(8 - line.text.size() % 8, ' ');
        ++pos;
      } else {
        line.text += static_cast<char>(b);
        ++pos;
      }
    }
    line.full = line.text;
    if (line.text.size() > 90) line.text.resize(90);
    if (pos < end) {
      if (At(text, pos++) == kCr && pos < end && At(text, pos) == kLf) ++pos;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// Gives the text in pieces whose sizes come from the fuzzer's bytes.
class SplitSource : public viewer::TextSource {
 public:
  SplitSource(const std::string& text, size_t from, const uint8_t* sizes, size_t count)
      : text_(text), sizes_(sizes), count_(count), at_(from) {}
  uint16_t Fill(uint8_t* buffer, uint16_t count) override {
    size_t piece = count;
    if (count_ > 0) piece = std::min<size_t>(piece, sizes_[next_++ % count_] % 64 + 1);
    piece = std::min(piece, text_.size() - at_);
    std::copy_n(text_.data() + at_, piece, buffer);
    at_ += piece;
    return static_cast<uint16_t>(piece);
  }
  bool Seek(uint64_t offset) override {
    if (offset > text_.size()) return false;
    at_ = static_cast<size_t>(offset);
    return true;
  }

 private:
  const std::string& text_;
  const uint8_t* sizes_;
  size_t count_;
  size_t next_ = 0;
  size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // Byte 0: the buffer size (1 to 255, or 4096 for 0); byte 1: how many of the next bytes give
  // the piece sizes; the rest is the text.
  const uint16_t buffer_size = data[0] == 0 ? 4096 : data[0];
  const size_t split_count = std::min<size_t>(data[1] % 16, size - 2);
  const uint8_t* splits = data + 2;
  const std::string text(reinterpret_cast<const char*>(data + 2 + split_count),
                         size - 2 - split_count);
  bool utf8 = false;
  const std::vector<Line> expected = ReferenceLines(text, buffer_size, utf8);

  std::vector<uint8_t> buffer(buffer_size);
  SplitSource source(text, 0, splits, split_count);
  viewer::LineReader reader;
  reader.Reset(buffer.data(), buffer_size, &source);
  std::vector<Line> lines;
  uint8_t line[viewer::LineReader::kLineMax];
  // The viewer reads its first line with no end-of-file test before it.
  const bool eof_first = (data[1] & 0x80) != 0 || expected.empty();
  while ((lines.empty() && !eof_first) || !reader.Eof()) {
    if (lines.size() > text.size()) std::abort();  // more lines than bytes: it never ends
    const uint64_t start = reader.Offset();
    const uint8_t n = reader.ReadLine(line);
    if (n > viewer::LineReader::kLineMax) std::abort();
    for (uint8_t i = 0; i < n && !utf8; ++i) {
      if (line[i] == kCr || line[i] == kCtrlZ || line[i] == kLf || line[i] == kTab) std::abort();
    }
    lines.push_back({start, std::string(reinterpret_cast<const char*>(line), n), {}});
  }
  if (reader.Encoding() != (utf8 ? viewer::TextEncoding::Utf8 : viewer::TextEncoding::Cp437)) {
    std::abort();
  }
  if (lines.size() != expected.size()) std::abort();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].start != expected[i].start || lines[i].text != expected[i].text) std::abort();
  }
  // At the end every further line is empty.
  if (reader.ReadLine(line) != 0 || reader.SkipLines(3) != 0) std::abort();

  // Skipping in steps of 1 to 24 lines goes through the same number of lines, and a line read
  // after a skip is the one that follows.
  const uint32_t step = data[0] % 24 + 1;
  SplitSource again(text, 0, splits, split_count);
  reader.Reset(buffer.data(), buffer_size, &again);
  size_t at = 0;
  while (!reader.Eof()) {
    const uint32_t skipped = reader.SkipLines(step);
    if (skipped == 0 || skipped > step) std::abort();
    at += skipped;
    if (at > expected.size()) std::abort();
    if (!reader.Eof()) {
      if (at >= expected.size() || reader.Offset() != expected[at].start) std::abort();
      const uint8_t n = reader.ReadLine(line);
      if (std::string(reinterpret_cast<const char*>(line), n) != expected[at].text) std::abort();
      ++at;
    }
  }
  if (at != expected.size()) std::abort();

  // A search finds exactly the lines whose characters, as shown and in upper case by the DOS
  // case map, hold the text: a piece of one of the lines, or bytes of the input.
  if (!expected.empty()) {
    const std::array<uint8_t, 256> fold = viewer::CaseMap();
    const std::string& from_line = expected[data[0] % expected.size()].full;
    std::string wanted;
    if ((data[1] & 0x40) != 0 || from_line.empty()) {
      wanted = text.substr(0, data[1] % 5 + 1);
    } else {
      const size_t at = data[1] % from_line.size();
      wanted = from_line.substr(at, std::min<size_t>(data[0] % 12 + 1, viewer::kSearchMax));
    }
    const viewer::SearchPattern pattern(
        wanted, fold, utf8 ? viewer::TextEncoding::Utf8 : viewer::TextEncoding::Cp437);
    std::string folded_wanted;
    for (int k = 0; k < pattern.size(); ++k) folded_wanted += static_cast<char>(pattern.cells()[k]);
    std::vector<uint64_t> holding;
    for (size_t i = 0; i < expected.size(); ++i) {
      std::string cells = expected[i].full;
      for (char& c : cells) c = static_cast<char>(fold[static_cast<uint8_t>(c)]);
      if (!folded_wanted.empty() && cells.find(folded_wanted) != std::string::npos) {
        holding.push_back(i + 1);
      }
    }
    SplitSource searched(text, 0, splits, split_count);
    reader.Reset(buffer.data(), buffer_size, &searched);
    (void)reader.Eof();
    std::vector<uint64_t> found;
    uint64_t passed = 0;
    reader.BeginFind();
    for (size_t turns = 0;; ++turns) {
      if (turns > 4 * text.size() + 16) std::abort();  // it never ends
      const viewer::FindStop stop = reader.FindForward(pattern, passed);
      if (stop == viewer::FindStop::End) break;
      if (stop == viewer::FindStop::Found) {
        found.push_back(passed + 1);
        ++passed;
        reader.BeginFind();
      }
    }
    if (found != holding) std::abort();
  }

  // Reading again from a line's offset, as a refill does, gives the lines from there on.
  if (!expected.empty()) {
    const size_t from = data[1] % expected.size();
    SplitSource rest(text, expected[from].start, splits, split_count);
    reader.ResumeAt(buffer.data(), buffer_size, &rest, expected[from].start,
                    utf8 ? viewer::TextEncoding::Utf8 : viewer::TextEncoding::Cp437);
    for (size_t i = from; i < expected.size(); ++i) {
      if (reader.Eof()) std::abort();
      const uint8_t n = reader.ReadLine(line);
      if (std::string(reinterpret_cast<const char*>(line), n) != expected[i].text) std::abort();
    }
    if (!reader.Eof()) std::abort();
  }
  return 0;
}
