#pragma once
// Cuts a stream of bytes into the viewer's lines, for DOS text and Linux text alike: a line
// ends at a carriage return, at a line feed, or at the pair CR LF; the first Ctrl-Z (1Ah) ends
// the text; a tab goes on to the next column that is a multiple of 8 plus 1; a line keeps its
// first 90 characters. A file whose first buffer is UTF-8 with at least one multi-byte sequence
// and no malformed one is read as UTF-8, each character stored as its code page 437 glyph; any
// other file is code page 437 and its bytes are stored as they are. The bytes come through a
// buffer the caller owns (the viewer's 4096-byte TextBuf), filled by a source a piece at a time.

#include <cstdint>
#include <optional>

namespace viewer {

// Where the bytes come from. Fill gives up to `count` bytes into `buffer` and returns how many;
// 0 at the physical end of the file, and after a read error, which ends the text the same way.
class TextSource {
 public:
  virtual ~TextSource() = default;
  virtual uint16_t Fill(uint8_t* buffer, uint16_t count) = 0;
  // Moves to byte `offset` of the file, so that the next Fill reads from there; false when it
  // cannot.
  virtual bool Seek(uint64_t offset) = 0;
};

enum class TextEncoding : uint8_t { Unknown, Cp437, Utf8 };

// The bytes that shape a text: its line ends, the tab, and Ctrl-Z, DOS's end of a text file.
inline constexpr uint8_t kCr = 0x0D;
inline constexpr uint8_t kLf = 0x0A;
inline constexpr uint8_t kTab = 0x09;
inline constexpr uint8_t kCtrlZ = 0x1A;

class SearchPattern;

// Where a search's scan stopped: at a line that holds the text (Found), at the end of the
// piece of the file in the buffer (Piece: the caller may look at the keyboard, then go on), or
// at the end of the text (End).
enum class FindStop : uint8_t { Found, Piece, End };

// The cell a UTF-8 character without a code page 437 glyph is shown as: the small square, FEh.
// It is no byte the console acts on (07h, 08h, 0Ah, 0Dh), and unlike "?" it is not mistaken for
// the text's own punctuation.
inline constexpr uint8_t kStandIn = 0xFE;

// The code page 437 cell for a Unicode character read from a UTF-8 file: its glyph, or
// kStandIn where the code page has none or has it only at a byte the console acts on.
uint8_t CellFor(char32_t code_point);

class LineReader {
 public:
  static constexpr int kLineMax = 90;

  // Starts over at the file's first byte on `buffer` of `size` bytes. `encoding` is what an
  // earlier reading of the same file decided; Unknown decides it from the first buffer, which
  // is filled whole before anything is cut from it. A UTF-8 file's byte-order mark is skipped.
  void Reset(uint8_t* buffer, uint16_t size, TextSource* source,
             TextEncoding encoding = TextEncoding::Unknown);
  // Starts at a line that begins at file offset `offset`, where `source` now reads, in a file
  // whose encoding is known.
  void ResumeAt(uint8_t* buffer, uint16_t size, TextSource* source, uint64_t offset,
                TextEncoding encoding);

  // Cp437 or Utf8 once the first buffer has been read; Unknown before.
  TextEncoding Encoding() const { return encoding_; }
  // The file offset of the next byte to be read: after a ReadLine or SkipLines, the first byte
  // of the next line.
  uint64_t Offset() const { return base_ + pos_; }

  // The end-of-file test: true when the next byte is 1Ah or there is no next byte.
  bool Eof() { return pos_ == limit_ && !Refill(); }
  // Reads one line into `out` (room for 90 characters) and returns its length in characters;
  // then skips past its line end. A line read at the end is empty.
  uint8_t ReadLine(uint8_t* out);
  // Reads lines and throws them away until `count` are gone or the end-of-file test is true;
  // returns how many went. The same as `count` ReadLine calls as far as the text is concerned.
  uint32_t SkipLines(uint32_t count);

  // The search's scan, forward from a line start: BeginFind there, then FindForward until it
  // stops at Found or End. `lines` counts the lines passed (those that do not hold the text),
  // so that the line found is the line at the start plus `lines`. The bytes are looked at where
  // they lie in the buffer; a line that may hold the text but began in an earlier piece is read
  // again from its start through the source's Seek. After Found the reader stands at the start
  // of the line after the one found; BeginFind there goes on looking.
  void BeginFind();
  FindStop FindForward(const SearchPattern& pattern, uint64_t& lines);
  // Reads the line at the reader's position as it is shown, to its end, and says whether it
  // holds the text; its line end is passed too. `column`, when given, is set to the column
  // (from 1) where the first match begins.
  bool MatchLine(const SearchPattern& pattern, uint64_t* column = nullptr);

 private:
  // One line's characters into `sink` (ReadLine's rules), then past its line end. The sink
  // says how many more characters it takes (Room); at 0 the rest of the line is skipped.
  template <class Sink>
  void ReadCells(Sink& sink);
  FindStop FindExact(const SearchPattern& pattern, uint64_t& lines);
  FindStop FindThroughAnchor(const SearchPattern& pattern, uint64_t& lines);
  // Reads the line that begins at find_line_start_ again from its start (in the buffer, or
  // through the source's Seek) and matches it as shown. Found, End (the seek failed) or Piece
  // (the buffer used up after it); nothing when the search goes on in this buffer, the line
  // counted and the reader at the next line's start.
  std::optional<FindStop> MatchFromLineStart(const SearchPattern& pattern, uint64_t& lines);
  // The line start after the line end at buffer_[end].
  void StartAfterEnd(int end);
  // Called when the buffer is used up: reads the next piece. False when the text has ended.
  bool Refill();
  // Past the next line end; stops at the end of the text.
  void SkipLineEnd();
  // After a carriage return: takes a line feed that comes next.
  void TakeLineFeed() {
    if (pos_ == limit_ && !Refill()) return;
    if (buffer_[pos_] == 0x0A) ++pos_;
  }
  // Takes the `got` bytes a fill gave as the buffer's new text. False when there is none.
  bool TakePiece(uint16_t got);

  uint8_t* buffer_ = nullptr;
  uint16_t size_ = 0;
  TextSource* source_ = nullptr;
  uint16_t pos_ = 0;          // the next byte
  uint16_t limit_ = 0;        // the end of the text in the buffer: its data, or the first 1Ah in it
  uint16_t filled_ = 0;       // the bytes the last fill gave
  uint64_t base_ = 0;         // the file offset of buffer_[0]
  bool ended_ = true;         // nothing more comes: a 1Ah was met or the source gave nothing
  bool source_done_ = false;  // the source gave nothing while the first buffer was filled
  TextEncoding encoding_ = TextEncoding::Unknown;
  bool from_start_ = false;  // read from the file's first byte, where a byte-order mark may be

  // The search's scan, between its calls.
  uint64_t find_line_start_ = 0;  // the file offset of the line the scan is in
  bool find_after_cr_ = false;    // the piece before ended with a CR (an LF next is its end)
  uint8_t carry_[80] = {};        // the end of the piece before, after its last line end: where
  int carry_size_ = 0;            // a match begun there would go on into this piece
};

}  // namespace viewer
