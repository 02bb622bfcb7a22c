// Fuzzes the viewer's line reader: random text through a buffer of random size, filled in pieces
// of random sizes. Whatever the split, the lines must be the ones a byte-by-byte reading of the
// rules gives: at most 90 characters, never a CR or a Ctrl-Z in one, nothing after the first
// Ctrl-Z, and skipping lines must stop where reading them would.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "viewer/line_reader.h"

namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kCtrlZ = 0x1A;

// The rules read one byte at a time, as the text file's own definition says them.
std::vector<std::string> ReferenceLines(const std::string& text) {
  size_t end = text.find(static_cast<char>(kCtrlZ));
  if (end == std::string::npos) end = text.size();
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < end) {
    std::string line;
    while (pos < end && static_cast<uint8_t>(text[pos]) != kCr && line.size() < 90) {
      line += text[pos++];
    }
    while (pos < end && static_cast<uint8_t>(text[pos]) != kCr) ++pos;
    if (pos < end) {
      ++pos;  // the CR
      if (pos < end && static_cast<uint8_t>(text[pos]) == kLf) ++pos;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// Gives the text in pieces whose sizes come from the fuzzer's bytes.
class SplitSource : public viewer::TextSource {
 public:
  SplitSource(const std::string& text, const uint8_t* sizes, size_t count)
      : text_(text), sizes_(sizes), count_(count) {}
  uint16_t Fill(uint8_t* buffer, uint16_t count) override {
    size_t piece = count;
    if (count_ > 0) piece = std::min<size_t>(piece, sizes_[next_++ % count_] % 64 + 1);
    piece = std::min(piece, text_.size() - at_);
    std::copy_n(text_.data() + at_, piece, buffer);
    at_ += piece;
    return static_cast<uint16_t>(piece);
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
  const std::vector<std::string> expected = ReferenceLines(text);

  std::vector<uint8_t> buffer(buffer_size);
  SplitSource source(text, splits, split_count);
  viewer::LineReader reader;
  reader.Reset(buffer.data(), buffer_size, &source);
  std::vector<std::string> lines;
  uint8_t line[viewer::LineReader::kLineMax];
  while (!reader.Eof()) {
    if (lines.size() > text.size()) std::abort();  // more lines than bytes: it never ends
    const uint8_t n = reader.ReadLine(line);
    if (n > viewer::LineReader::kLineMax) std::abort();
    for (uint8_t i = 0; i < n; ++i) {
      if (line[i] == kCr || line[i] == kCtrlZ) std::abort();
    }
    lines.emplace_back(reinterpret_cast<const char*>(line), n);
  }
  if (lines != expected) std::abort();
  // At the end every further line is empty.
  if (reader.ReadLine(line) != 0 || reader.SkipLines(3) != 0) std::abort();

  // Skipping in steps of 1 to 24 lines goes through the same number of lines, and a line read
  // after a skip is the one that follows.
  const uint32_t step = data[0] % 24 + 1;
  SplitSource again(text, splits, split_count);
  reader.Reset(buffer.data(), buffer_size, &again);
  size_t at = 0;
  while (!reader.Eof()) {
    const uint32_t skipped = reader.SkipLines(step);
    if (skipped == 0 || skipped > step) std::abort();
    at += skipped;
    if (at > expected.size()) std::abort();
    if (!reader.Eof()) {
      const uint8_t n = reader.ReadLine(line);
      if (at >= expected.size() ||
          std::string(reinterpret_cast<const char*>(line), n) != expected[at]) {
        std::abort();
      }
      ++at;
    }
  }
  if (at != expected.size()) std::abort();
  return 0;
}
