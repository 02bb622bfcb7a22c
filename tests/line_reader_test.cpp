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
  // A piece must be at least 1: with 0, Fill would return 0 at once and look like the end of the
  // text.
  PieceSource(std::string text, size_t piece) : text_(std::move(text)), piece_(piece) {}
  uint16_t Fill(uint8_t* buffer, uint16_t count) override {
    // The smallest of what was asked for, the piece and what is left. The subtraction cannot wrap,
    // because neither Fill nor Seek lets at_ go past the text's size. Once the text is used up the
    // result is 0, which marks the end.
    size_t n = std::min<size_t>({count, piece_, text_.size() - at_});
    text_.copy(reinterpret_cast<char*>(buffer), n, at_);
    at_ += n;
    ++fills;
    return static_cast<uint16_t>(n);
  }
  bool Seek(uint64_t offset) override {
    // The offset just past the last byte is allowed and makes the next Fill return 0. A refused
    // offset leaves the position as it was.
    if (offset > text_.size()) return false;
    at_ = static_cast<size_t>(offset);
    return true;
  }
  // The position in the text, which equals the number of bytes handed out as long as Seek is not
  // called.
  size_t consumed() const { return at_; }
  // Counts calls, including those that return 0, so a needless question at the end of the text
  // shows up too.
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
  // The cap turns a reader that never reports the end into a failed comparison instead of a test
  // that hangs.
  while (!reader.Eof() && lines.size() < 10000) {
    const uint8_t n = reader.ReadLine(line);
    // Built from pointer and length: the line has no terminator, and a NUL may be one of its
    // characters.
    lines.emplace_back(reinterpret_cast<char*>(line), n);
  }
  return lines;
}

// Counts the lines by skipping five at a time. The last call comes back with fewer when the text
// ends, so a text of 7 lines adds up as 5 + 2.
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
  // The first buffer must hold the sequence that makes the file UTF-8: buffers of fewer than
  // 16 bytes are left out.
  bool needs_first_buffer = false;
};

std::string Repeat(char c, size_t n) {
  return std::string(n, c);
}
// Takes a whole UTF-8 sequence as the unit, which the char version cannot repeat.
std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Code page 437 cells as the viewer stores them.
const std::string kEAcute = "\x82", kEGrave = "\x8a", kStand = "\xfe";
// Joined to text with + rather than written into the same literal, because a hex escape swallows
// any hex digits that follow it.
const std::string kBom = "\xef\xbb\xbf";

TEST(LineReader, CutsTextIntoLinesByTheRules) {
  const std::string z(1, '\x1a');
  // CR, LF and CR LF each end one line, so in "a\r\r\nb" the first CR ends "a" and CR LF ends an
  // empty line. The limit of 90 counts cells: after 88 characters a tab would reach column 97 but
  // adds just 2 blanks. Runs of 4096 dots push what follows past the largest first buffer, where
  // the file is already taken as UTF-8 and malformed bytes show as they are. In the last case 3 +
  // 4091 + 1 bytes come first, so the first byte of the box character is byte 4096.
  const std::vector<LineCase> cases = {
      {"empty file", "", {}},
      {"CR LF lines", "one\r\ntwo\r\n", {"one", "two"}},
      {"LF lines", "one\ntwo\n", {"one", "two"}},
      {"no final line end", "one\ntwo", {"one", "two"}},
      {"CR alone ends a line", "one\rtwo\r", {"one", "two"}},
      {"CR CR LF is a line and an empty line", "a\r\r\nb\r\n", {"a", "", "b"}},
      {"LF CR is a line and an empty line", "a\n\rb\n\r", {"a", "", "b", ""}},
      {"LF LF is a line and an empty line", "a\n\nb", {"a", "", "b"}},
      {"CR LF LF: the second LF is an empty line", "a\r\n\nb\r\n", {"a", "", "b"}},
      {"mixed ends", "dos\r\nunix\nmac\rlast", {"dos", "unix", "mac", "last"}},
      {"Ctrl-Z ends the text mid-line", "one\r\ntw" + z + "o\r\nthree\r\n", {"one", "tw"}},
      {"Ctrl-Z right after a line end", "one\n" + z + "two\n", {"one"}},
      {"Ctrl-Z between CR and LF", "one\r" + z + "\ntwo", {"one"}},
      {"Ctrl-Z first", z + "one\r\n", {}},
      {"200 characters keep 90", Repeat('x', 200) + "\nnext\n", {Repeat('x', 90), "next"}},
      {"90 characters then CR LF", Repeat('y', 90) + "\r\nnext", {Repeat('y', 90), "next"}},
      {"91 characters then CR", Repeat('y', 91) + "\rnext", {Repeat('y', 90), "next"}},
      {"91 characters then CR LF", Repeat('y', 91) + "\r\nnext", {Repeat('y', 90), "next"}},
      {"a long last line without a line end", Repeat('q', 150), {Repeat('q', 90)}},
      {"a long line cut off by Ctrl-Z", Repeat('w', 120) + z + "\r\nafter", {Repeat('w', 90)}},
      {"NUL, bell, back and high bytes stay",
       std::string("a\0b\x07\x08\xff\x80\x1b\r\n", 10),
       {std::string("a\0b\x07\x08\xff\x80\x1b", 8)}},
      {"empty lines at the end", "a\n\n\r\n", {"a", "", ""}},
      // Tabs go to columns 9, 17, ...; the blanks are characters of the line.
      {"tab at the start", "\tx\n", {Repeat(' ', 8) + "x"}},
      {"tabs after text", "ab\tc\t\td\n", {"ab      c" + Repeat(' ', 15) + "d"}},
      {"tab at column 8 and at column 9",
       "1234567\tX\n12345678\tY\n",
       {"1234567 X", "12345678        Y"}},
      {"tab at the 89th character: two blanks",
       Repeat('t', 88) + "\tgone\n" + "n",
       {Repeat('t', 88) + "  ", "n"}},
      {"tab at the 90th character: one blank",
       Repeat('t', 89) + "\tgone\r\nn",
       {Repeat('t', 89) + " ", "n"}},
      {"tab at the 91st character is dropped",
       Repeat('t', 90) + "\tgone\rn",
       {Repeat('t', 90), "n"}},
      {"many tabs stop at 90", Repeat('\t', 20) + "\n", {Repeat(' ', 90)}},
      // Code page 437 files: every byte as it is, box drawing included.
      {"code page 437 box drawing",
       "\xc9\xcd\xbb\r\n\xba\xb0\xba\r\n\xc8\xcd\xbc\r\n",
       {"\xc9\xcd\xbb", "\xba\xb0\xba", "\xc8\xcd\xbc"}},
      {"UTF-8 look-alikes with a malformed byte: code page 437",
       "Caf\xc3\xa9\nbad \xc3(\n",
       {"Caf\xc3\xa9", "bad \xc3("},
       true},
      {"a byte-order mark in a code page 437 file stays", kBom + "x\xff\n", {kBom + "x\xff"}},
      // UTF-8 files: a character per sequence, its code page 437 glyph or the stand-in.
      {"UTF-8 accents",
       "Caf\xc3\xa9 cr\xc3\xa8me\n",
       {"Caf" + kEAcute + " cr" + kEGrave + "me"},
       true},
      {"UTF-8 box drawing", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\n", {"\xc9\xcd\xbb"}, true},
      {"UTF-8 without a glyph: the stand-in",
       "\xc3\xa9 \xf0\x9f\x98\x80 \xe2\x82\xac\n",
       {kEAcute + " " + kStand + " " + kStand},
       true},
      {"glyphs at bytes the console acts on: the stand-in",
       "\xc3\xa9\xe2\x80\xa2\xe2\x97\x98\xe2\x97\x99\xe2\x99\xaa\xe2\x99\xab\n",
       {kEAcute + kStand + kStand + kStand + kStand + "\x0e"},
       true},
      {"arrows and faces have glyphs below 20h",
       "\xe2\x86\x92\xe2\x98\xba\xc3\xa9\n",
       {"\x1a\x01" + kEAcute},
       true},
      {"a byte-order mark first is skipped",
       kBom + "\xc3\xa9t\xc3\xa9\n",
       {kEAcute + "t" + kEAcute},
       true},
      {"a byte-order mark alone makes a UTF-8 file", kBom + "x\n", {"x"}, true},
      {"a byte-order mark later is a character",
       "\xc3\xa9\n" + kBom + "x\n",
       {kEAcute, kStand + "x"},
       true},
      {"90 characters, not bytes",
       Repeat("\xc3\xa9", 100) + "\nnext\n",
       {Repeat(kEAcute, 90), "next"},
       true},
      {"tabs count characters", "\xc3\xa9\xc3\xa9\tx\n", {kEAcute + kEAcute + "      x"}, true},
      {"tab after 88 UTF-8 characters",
       Repeat("\xc3\xa9", 88) + "\tgone\nn",
       {Repeat(kEAcute, 88) + "  ", "n"},
       true},
      {"a sequence cut by the line end shows its bytes",
       "\xc3\xa9" + Repeat('.', 4096) + "\n\xe2\x82\nx\xc3",
       {kEAcute + Repeat('.', 89), "\xe2\x82", "x\xc3"},
       true},
      {"a sequence cut by Ctrl-Z shows its bytes",
       "\xc3\xa9\xe2\x82" + z + "\xac\n",
       {kEAcute + "\xe2\x82"},
       true},
      {"malformed bytes after the first buffer show as themselves",
       "\xc3\xa9" + Repeat('.', 4096) + "\n\xff\xc3(\xed\xa0\x80\xc3\xa9\n",
       {kEAcute + Repeat('.', 89), "\xff\xc3(\xed\xa0\x80" + kEAcute},
       true},
      {"a sequence cut at the first buffer's end",
       "\xc3\xa9\n" + Repeat('-', 4091) + "\n\xe2\x95\x90\n",
       {kEAcute, Repeat('-', 90), "\xcd"},
       true},
  };
  // Buffer sizes and the pieces the source gives: the lines never depend on where the text is
  // cut, across a line end, a UTF-8 sequence, a long line or the Ctrl-Z.
  const std::vector<std::pair<uint16_t, size_t>> splits = {
      {4096, 4096}, {4096, 1}, {4096, 3}, {4096, 4095}, {91, 91}, {16, 5}, {7, 7}, {2, 1}};
  for (const auto& c : cases) {
    for (const auto& [buffer_size, piece] : splits) {
      // In a tiny buffer the deciding sequence could be cut or lie further on, and the file would
      // rightly be read as code page 437.
      if (c.needs_first_buffer && buffer_size < 16) continue;
      SCOPED_TRACE(testing::Message()
                   << c.name << ", buffer " << buffer_size << ", pieces of " << piece);
      EXPECT_EQ(Lines(c.text, piece, buffer_size), c.lines);
      // Skipping must find the same line ends as reading, although it hands out no text.
      EXPECT_EQ(SkippedLines(c.text, piece, buffer_size), c.lines.size());
      // The viewer reads its first line with no end-of-file test before it.
      std::vector<uint8_t> buffer(buffer_size);
      PieceSource source(c.text, piece);
      LineReader reader;
      reader.Reset(buffer.data(), buffer_size, &source);
      uint8_t line[LineReader::kLineMax];
      // So ReadLine has to fetch the first buffer and settle the encoding by itself, and return
      // length 0 for an empty file.
      const uint8_t n = reader.ReadLine(line);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(line), n), c.lines.empty() ? "" : c.lines[0]);
    }
  }
}

// The first buffer decides, whatever pieces the source gives it in; a sequence cut by its end
// is no fault of the file.
TEST(LineReader, TheFirstBufferDecidesTheEncoding) {
  struct Case {
    const char* name;
    std::string text;
    viewer::TextEncoding encoding;
  };
  using E = viewer::TextEncoding;
  // The sizes are set around a buffer of 4096. After 4095 letters the buffer holds just the first
  // byte of the sequence, so no whole one speaks for UTF-8. In the next case 2 + 4093 bytes leave
  // room for one byte of the box character, but a whole sequence came before. With 2 + 4094 the
  // buffer is exactly full and FFh falls outside it. Bytes behind a Ctrl-Z are no part of the text
  // and do not count.
  const std::vector<Case> cases = {
      {"ASCII", "plain\n", E::Cp437},
      {"one sequence", "caf\xc3\xa9\n", E::Utf8},
      {"a malformed byte", "caf\xc3\xa9 \xe9\n", E::Cp437},
      {"an overlong form", "\xc3\xa9\xc0\xaf", E::Cp437},
      {"a surrogate", "\xc3\xa9\xed\xa0\x80", E::Cp437},
      {"a cut sequence alone", Repeat('a', 4095) + "\xc3\xa9", E::Cp437},
      {"a cut sequence after a whole one", "\xc3\xa9" + Repeat('a', 4093) + "\xe2\x95\x90",
       E::Utf8},
      {"a malformed byte after the first buffer", "\xc3\xa9" + Repeat('a', 4094) + "\xff", E::Utf8},
      {"a malformed byte behind a Ctrl-Z", "\xc3\xa9\x1a\xff", E::Utf8},
  };
  for (const auto& c : cases) {
    // With pieces of 1 the reader has to go on filling until the buffer is full; deciding after
    // the first piece would call these files code page 437.
    for (size_t piece : {size_t{1}, size_t{4096}}) {
      SCOPED_TRACE(testing::Message() << c.name << ", pieces of " << piece);
      std::vector<uint8_t> buffer(4096);
      PieceSource source(c.text, piece);
      LineReader reader;
      reader.Reset(buffer.data(), 4096, &source);
      // Reset decides nothing; the Eof call below fetches the buffer and with it the encoding.
      EXPECT_EQ(reader.Encoding(), E::Unknown);
      EXPECT_FALSE(reader.Eof());
      EXPECT_EQ(reader.Encoding(), c.encoding);
    }
  }
}

TEST(LineReader, CellsForUnicodeCharacters) {
  // FEh is the glyph of U+25A0 and also what characters without a usable glyph become. U+2022 is
  // one of these, as its glyph sits at 07h, the bell; U+25CB keeps 09h.
  const std::vector<std::pair<char32_t, uint8_t>> cells = {
      {U'\u00e9', 0x82}, {U'\u00fc', 0x81}, {U'\u251c', 0xc3}, {U'\u2554', 0xc9},
      {U'\u00a0', 0xff}, {U'\u263a', 0x01}, {U'\u25cb', 0x09}, {U'\u2192', 0x1a},
      {U'\u2302', 0x7f}, {U'\u25a0', 0xfe}, {U'\u2022', 0xfe}, {U'\u25d8', 0xfe},
      {U'\u25d9', 0xfe}, {U'\u266a', 0xfe}, {U'\u0080', 0xfe}, {U'\U0001F600', 0xfe},
  };
  for (const auto& [code_point, cell] : cells) {
    EXPECT_EQ(viewer::CellFor(code_point), cell) << std::hex << static_cast<uint32_t>(code_point);
  }
  // No character becomes a byte the console acts on.
  for (char32_t code_point = 0x80; code_point < 0x30000; ++code_point) {
    const uint8_t cell = viewer::CellFor(code_point);
    // Bell, backspace, line feed and carriage return. The assertion stops at the first wrong cell,
    // since the loop runs through nearly 200,000 characters.
    ASSERT_TRUE(cell != 0x07 && cell != 0x08 && cell != 0x0a && cell != 0x0d)
        << static_cast<uint32_t>(code_point);
  }
}

// A reading that starts again at the offset a line began at, as a refill does, gives the same
// lines from there on.
TEST(LineReader, OffsetsOfLineStartsResumeTheSameLines) {
  const std::string text =
      kBom + "\xc3\xa9 one\r\ntwo\n\rfour\r" + Repeat('x', 300) + "\r\n\xe2\x95\x90six\nseven";
  const std::vector<std::string> all = Lines(text, 4096, 4096);
  // An assertion, because `all` is indexed by line further down.
  ASSERT_EQ(all.size(), 7u);
  for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}}) {
    // Far smaller than the line of 300 characters, so that offsets are also checked across refills
    // within a line.
    std::vector<uint8_t> buffer(64);
    PieceSource source(text, piece);
    LineReader reader;
    reader.Reset(buffer.data(), 64, &source);
    std::vector<uint64_t> starts;
    uint8_t line[90];
    while (!reader.Eof()) {
      // Taken before the line is read. After a CR LF it must already lie behind the LF, or a
      // reading resumed there would begin with an extra empty line.
      starts.push_back(reader.Offset());
      // Odd lines are read and even ones skipped, so the offset has to come out right after both.
      if (starts.size() % 2 == 0) {
        reader.SkipLines(1);
      } else {
        reader.ReadLine(line);
      }
    }
    ASSERT_EQ(starts.size(), all.size()) << "pieces of " << piece;
    // Offsets count bytes of the file, with the byte-order mark, the line ends and the cut-off
    // part of the long line included.
    EXPECT_EQ(reader.Offset(), text.size());
    for (size_t i = 1; i < starts.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "line " << i + 1 << ", pieces of " << piece);
      PieceSource rest(text.substr(starts[i]), piece);
      LineReader again;
      // The encoding must be handed over. From "two" on, the first 64 bytes are plain ASCII, and a
      // fresh decision would show the box character before "six" as three bytes. Sharing the
      // buffer is possible because the first reader has finished and is asked for nothing but its
      // encoding.
      again.ResumeAt(buffer.data(), 64, &rest, starts[i], reader.Encoding());
      std::vector<std::string> lines;
      while (!again.Eof()) {
        const uint8_t n = again.ReadLine(line);
        lines.emplace_back(reinterpret_cast<char*>(line), n);
      }
      EXPECT_EQ(lines, std::vector<std::string>(all.begin() + static_cast<long>(i), all.end()));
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
  // Length 0 is also what an empty line gives, so callers need Eof to tell the two apart.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(reader.ReadLine(line), 0);
  EXPECT_EQ(reader.SkipLines(10), 0u);
  // Once the end is known, neither ReadLine nor SkipLines may go back to the source.
  EXPECT_EQ(source.fills, fills);
}

TEST(LineReader, NothingAfterTheCtrlZIsAskedFor) {
  // The source is asked for one more piece only while the text goes on.
  const std::string text = "a\r\n" + std::string(1, '\x1a') + std::string(100, 'b');
  // Exactly "a", CR, LF and the Ctrl-Z fit, so the first fill ends on the Ctrl-Z and any further
  // one would show in consumed().
  uint8_t buffer[4];
  PieceSource source(text, 4);
  LineReader reader;
  reader.Reset(buffer, sizeof buffer, &source);
  uint8_t line[90];
  reader.ReadLine(line);
  EXPECT_TRUE(reader.Eof());
  // Asked twice, since the second call finds the end already reached and must not fetch more
  // either.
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
