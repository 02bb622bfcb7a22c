// The search's scan over the bytes of a file as the viewer reads them: which lines hold a text,
// whatever the buffer and the pieces the file comes in, for texts found byte for byte and for
// those matched as the lines are shown (blanks and tabs, UTF-8 characters).

#include "viewer/text_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "viewer/line_reader.h"
#include "viewer/view_search.h"
#include "viewer_machine.h"

namespace {

using viewer::FindStop;
using viewer::LineReader;
using viewer::SearchPattern;

// `text` in pieces of at most `piece` bytes; Seek moves anywhere in it.
class PieceSource : public viewer::TextSource {
 public:
  PieceSource(std::string text, size_t piece) : text_(std::move(text)), piece_(piece) {}
  uint16_t Fill(uint8_t* buffer, uint16_t count) override {
    const size_t n = std::min<size_t>({count, piece_, text_.size() - at_});
    text_.copy(reinterpret_cast<char*>(buffer), n, at_);
    at_ += n;
    return static_cast<uint16_t>(n);
  }
  bool Seek(uint64_t offset) override {
    if (offset > text_.size()) return false;
    at_ = static_cast<size_t>(offset);
    ++seeks;
    return true;
  }
  int seeks = 0;

 private:
  std::string text_;
  size_t piece_;
  size_t at_ = 0;
};

// Every line (from 1) that holds `text`, looked for from the first line on and again after
// each line found, as n does.
std::vector<uint64_t> LinesHolding(const std::string& file, const std::string& text, size_t piece,
                                   uint16_t buffer_size, bool* exact = nullptr) {
  std::vector<uint8_t> buffer(buffer_size);
  PieceSource source(file, piece);
  LineReader reader;
  reader.Reset(buffer.data(), buffer_size, &source);
  (void)reader.Eof();  // the first buffer decides the encoding
  const SearchPattern pattern(text, viewer::CaseMap(), reader.Encoding());
  if (exact) *exact = pattern.ByteExact();
  std::vector<uint64_t> found;
  uint64_t passed = 0;
  reader.BeginFind();
  for (int turns = 0; turns < 1000000; ++turns) {
    const FindStop stop = reader.FindForward(pattern, passed);
    if (stop == FindStop::End) break;
    if (stop == FindStop::Found) {
      found.push_back(1 + passed);
      ++passed;
      reader.BeginFind();
    }
  }
  return found;
}

struct FindCase {
  const char* name;
  std::string file;
  std::string text;  // code page 437, as the field gives it
  std::vector<uint64_t> lines;
  bool exact;  // looked for byte for byte
};

void PrintTo(const FindCase& c, std::ostream* os) {
  *os << c.name;
}

class FindTest : public ::testing::TestWithParam<FindCase> {};

// Every split of the file, from a byte a piece in a 16-byte buffer to 4096-byte reads, finds
// the same lines.
TEST_P(FindTest, TheSameLinesWhateverTheSplit) {
  const FindCase& c = GetParam();
  for (uint16_t buffer_size : {16, 64, 4096}) {
    for (size_t piece : {1, 5, 4096}) {
      SCOPED_TRACE(testing::Message() << "buffer " << buffer_size << ", pieces of " << piece);
      bool exact = false;
      EXPECT_EQ(LinesHolding(c.file, c.text, piece, buffer_size, &exact), c.lines);
      EXPECT_EQ(exact, c.exact);
    }
  }
}

std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// A UTF-8 file: its first line holds a multi-byte character, so the first buffer decides.
const std::string kUtf8Head = "caf\xc3\xa9\n";

INSTANTIATE_TEST_SUITE_P(
    Texts, FindTest,
    ::testing::Values(
        FindCase{
            "a word, case ignored", "alpha\r\nBeta\r\nbetamax\r\ngamma\r\n", "BETA", {2, 3}, true},
        FindCase{"not there", "alpha\r\nbeta\r\n", "DELTA", {}, true},
        FindCase{"CR, LF and CR LF each end one line", "a\rb\nc\r\nd\n\re", "E", {6}, true},
        FindCase{"CR CR LF is a line and an empty line", "x\r\r\nz", "Z", {3}, true},
        FindCase{"nothing after a Ctrl-Z", "one\r\ntwo\x1aone two\r\n", "TWO", {2}, true},
        FindCase{"the last line without a line end", "a\r\nlast", "LAST", {2}, true},
        FindCase{"past the 90th character",
                 "short\r\n" + std::string(150, '.') + "needle\r\n",
                 "NEEDLE",
                 {2},
                 true},
        FindCase{"a line longer than any buffer, its match across pieces",
                 Repeat("abcdefghij", 700) + "xyz\r\n" + Repeat("k", 20),
                 "JXYZ",
                 {1},
                 true},
        FindCase{"a text longer than the 16-byte buffer",
                 "1\r\n" + Repeat("0123456789", 5) + "\r\n",
                 Repeat("0123456789", 4),
                 {2},
                 true},
        FindCase{"a match never spans a line end", "abc\r\ndef\r\n", "CD", {}, true},
        FindCase{"code page 437 letters by the DOS case map",
                 "\x81"
                 "ber\r\n\x9a"
                 "ber\r\n",
                 "\x9a"
                 "BER",
                 {1, 2},
                 true},
        FindCase{"a blank matches a tab that stands for one",
                 "abcdefg\th\r\nabcdefg h\r\n",
                 "G H",
                 {1, 2},
                 true},
        FindCase{"a tab stands for blanks to the next multiple of 8",
                 "a\tb\r\na b\r\n",
                 "A       B",
                 {1},
                 true},
        FindCase{"past the 90th character, a tab as the blanks to its column",
                 std::string(95, '-') + "x\ty\r\n" + std::string(200, '-') + "x        y\r\n" +
                     std::string(95, '-') + "x y\r\n",
                 "X        Y",
                 {1, 2},
                 true},
        FindCase{"blanks in a line longer than the buffers",
                 Repeat("word ", 900) + "two words\r\nno\r\n",
                 "TWO WORDS",
                 {1},
                 true},
        FindCase{"a tab late in a line longer than the buffers",
                 Repeat("word ", 900) + "two\twords\r\n",
                 "TWO WORDS",
                 {1},
                 true},
        FindCase{"a line with a tab and no match, then one without",
                 "a\tb foo\r\nfoo  bar\r\nfoo bar\r\n",
                 "FOO BAR",
                 {3},
                 true},
        FindCase{"UTF-8: a character as its glyph, upper-cased",
                 kUtf8Head + "CAF\xc3\x89 au lait\r\n",
                 "CAF\x90",
                 {1, 2},
                 false},
        FindCase{"UTF-8: ASCII text in the bytes",
                 kUtf8Head + "x na\xc3\xafve x\r\nnaive\n",
                 "NAIVE",
                 {3},
                 true},
        FindCase{"UTF-8: a character with no glyph is the small square",
                 kUtf8Head + "\xe2\x82\xac 5\r\n",
                 "\xfe 5",
                 {2},
                 false},
        FindCase{"UTF-8: an arrow shows as 1Ah, and is found as it shows",
                 kUtf8Head + "a \xe2\x86\x92 b\r\n",
                 "A \x1a B",
                 {2},
                 false},
        FindCase{"UTF-8: the byte-order mark is no character",
                 "\xef\xbb\xbfx\xc3\xa9\r\n\xe2\x82\xacx\r\n",
                 "\xfeX",
                 {2},
                 false},
        FindCase{"code page 437: a tab's own glyph is never shown",
                 "a\tb\r\n",
                 "A\x09"
                 "B",
                 {},
                 false}),
    tq_test::CaseName<FindCase>);

}  // namespace
