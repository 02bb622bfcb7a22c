// The viewer's line rules, on byte strings read through buffers of several sizes.

#include "viewer/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using viewer::LineReader;

// Gives `text` in pieces of at most `piece` bytes, whatever the reader asks for.
class PieceSource : public viewer::TextSource {
 public:
  PieceSource(std::string text, size_t piece) : text_(std::move(text)), piece_(piece) {}
  uint16_t Fill(uint8_t* buffer, uint16_t count) override {
    size_t n = std::min<size_t>({count, piece_, text_.size() - at_});
    text_.copy(reinterpret_cast<char*>(buffer), n, at_);
    at_ += n;
    ++fills;
    return static_cast<uint16_t>(n);
  }
  size_t consumed() const { return at_; }
  int fills = 0;

 private:
  std::string text_;
  size_t piece_;
  size_t at_ = 0;
};

// Every line until the end-of-file test is true.
std::vector<std::string> Lines(const std::string& text, size_t piece, uint16_t buffer_size) {
  std::vector<uint8_t> buffer(buffer_size);
  PieceSource source(text, piece);
  LineReader reader;
  reader.Reset(buffer.data(), buffer_size, &source);
  std::vector<std::string> lines;
  uint8_t line[LineReader::kLineMax];
  while (!reader.Eof() && lines.size() < 10000) {
    const uint8_t n = reader.ReadLine(line);
    lines.emplace_back(reinterpret_cast<char*>(line), n);
  }
  return lines;
}

size_t SkippedLines(const std::string& text, size_t piece, uint16_t buffer_size) {
  std::vector<uint8_t> buffer(buffer_size);
  PieceSource source(text, piece);
  LineReader reader;
  reader.Reset(buffer.data(), buffer_size, &source);
  size_t total = 0;
  while (!reader.Eof()) total += reader.SkipLines(5);
  return total;
}

struct LineCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;
};

std::string Repeat(char c, size_t n) {
  return std::string(n, c);
}

TEST(LineReader, CutsTextIntoLinesByTheDosRules) {
  const std::string z(1, '\x1a');
  const std::vector<LineCase> cases = {
      {"empty file", "", {}},
      {"CR LF lines", "one\r\ntwo\r\n", {"one", "two"}},
      {"no final CR", "one\r\ntwo", {"one", "two"}},
      {"CR alone ends a line", "one\rtwo\r", {"one", "two"}},
      {"CR CR LF is a line and an empty line", "a\r\r\nb\r\n", {"a", "", "b"}},
      {"LF alone is a character of the line", "a\nb\nc\r\nd", {"a\nb\nc", "d"}},
      {"LF LF after a CR: the second starts the next line", "a\r\n\nb\r\n", {"a", "\nb"}},
      {"Ctrl-Z ends the text mid-line", "one\r\ntw" + z + "o\r\nthree\r\n", {"one", "tw"}},
      {"Ctrl-Z right after a line end", "one\r\n" + z + "two\r\n", {"one"}},
      {"Ctrl-Z between CR and LF", "one\r" + z + "\ntwo", {"one"}},
      {"Ctrl-Z first", z + "one\r\n", {}},
      {"200 characters keep 90", Repeat('x', 200) + "\r\nnext\r\n", {Repeat('x', 90), "next"}},
      {"90 characters then CR", Repeat('y', 90) + "\r\nnext", {Repeat('y', 90), "next"}},
      {"91 characters then CR", Repeat('y', 91) + "\rnext", {Repeat('y', 90), "next"}},
      {"a long last line without CR", Repeat('q', 150), {Repeat('q', 90)}},
      {"a long line cut off by Ctrl-Z", Repeat('w', 120) + z + "\r\nafter", {Repeat('w', 90)}},
      {"tab, NUL and high bytes stay",
       std::string("a\tb\0c\xff\x80\r\n", 9),
       {std::string("a\tb\0c\xff\x80", 7)}},
      {"lone LFs up to the 90th byte", Repeat('\n', 95) + "\r\nz", {Repeat('\n', 90), "z"}},
      {"empty lines at the end", "a\r\n\r\n\r\n", {"a", "", ""}},
  };
  // Buffer sizes and the pieces the source gives: the lines never depend on where the text is
  // cut, across a CR LF pair, a long line or the Ctrl-Z.
  const std::vector<std::pair<uint16_t, size_t>> splits = {{4096, 4096}, {4096, 1}, {4096, 3},
                                                           {7, 7},       {2, 1},    {91, 91}};
  for (const auto& c : cases) {
    for (const auto& [buffer_size, piece] : splits) {
      SCOPED_TRACE(testing::Message()
                   << c.name << ", buffer " << buffer_size << ", pieces of " << piece);
      EXPECT_EQ(Lines(c.text, piece, buffer_size), c.lines);
      EXPECT_EQ(SkippedLines(c.text, piece, buffer_size), c.lines.size());
    }
  }
}

TEST(LineReader, AtTheEndReadsEmptyLinesAndAsksForNothingMore) {
  uint8_t buffer[16];
  PieceSource source("last", 4096);
  LineReader reader;
  reader.Reset(buffer, sizeof buffer, &source);
  uint8_t line[90];
  ASSERT_EQ(reader.ReadLine(line), 4);
  EXPECT_TRUE(reader.Eof());
  const int fills = source.fills;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(reader.ReadLine(line), 0);
  EXPECT_EQ(reader.SkipLines(10), 0u);
  EXPECT_EQ(source.fills, fills);
}

TEST(LineReader, NothingAfterTheCtrlZIsAskedFor) {
  // The source is asked for one more piece only while the text goes on.
  const std::string text = "a\r\n" + std::string(1, '\x1a') + std::string(100, 'b');
  uint8_t buffer[4];
  PieceSource source(text, 4);
  LineReader reader;
  reader.Reset(buffer, sizeof buffer, &source);
  uint8_t line[90];
  reader.ReadLine(line);
  EXPECT_TRUE(reader.Eof());
  EXPECT_TRUE(reader.Eof());
  EXPECT_EQ(source.consumed(), 4u);
}

TEST(LineReader, SkippingStopsOnLineBoundaries) {
  std::string text;
  for (int i = 1; i <= 30; ++i)
    text += (i == 7 ? Repeat('L', 300) : "line" + std::to_string(i)) + "\r\n";
  for (size_t piece : {size_t{1}, size_t{5}, size_t{4096}}) {
    uint8_t buffer[64];
    PieceSource source(text, piece);
    LineReader reader;
    reader.Reset(buffer, sizeof buffer, &source);
    EXPECT_EQ(reader.SkipLines(24), 24u);
    uint8_t line[90];
    const uint8_t n = reader.ReadLine(line);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(line), n), "line25") << "pieces of " << piece;
    EXPECT_EQ(reader.SkipLines(24), 5u);
    EXPECT_TRUE(reader.Eof());
  }
}

}  // namespace
