#pragma once
// Cuts a stream of bytes into the viewer's lines, the way a DOS text file is read: a line ends
// at a carriage return, a line feed right after it belongs to that end, the first Ctrl-Z (1Ah)
// ends the text, and a line keeps its first 90 characters. The bytes come through a buffer the
// caller owns (the viewer's 4096-byte TextBuf), filled by a source a piece at a time.

#include <cstdint>

namespace viewer {

// Where the bytes come from. Fill gives up to `count` bytes into `buffer` and returns how many;
// 0 at the physical end of the file, and after a read error, which ends the text the same way.
class TextSource {
 public:
  virtual ~TextSource() = default;
  virtual uint16_t Fill(uint8_t* buffer, uint16_t count) = 0;
};

class LineReader {
 public:
  static constexpr int kLineMax = 90;

  // Starts over on `buffer` of `size` bytes, with nothing read yet.
  void Reset(uint8_t* buffer, uint16_t size, TextSource* source);

  // The end-of-file test: true when the next byte is 1Ah or there is no next byte.
  bool Eof() { return pos_ == limit_ && !Refill(); }
  // Reads one line into `out` (room for 90 characters) and returns its length; then skips past
  // its carriage return and a line feed right after it. A line read at the end is empty.
  uint8_t ReadLine(uint8_t* out);
  // Reads lines and throws them away until `count` are gone or the end-of-file test is true;
  // returns how many went. The same as `count` ReadLine calls as far as the text is concerned.
  uint32_t SkipLines(uint32_t count);

 private:
  // Called when the buffer is used up: reads the next piece. False when the text has ended.
  bool Refill();
  // Past the next carriage return and a line feed right after it; stops at the end of the text.
  void SkipLineEnd();
  // After a carriage return: takes a line feed that comes next.
  void TakeLineFeed() {
    if (pos_ == limit_ && !Refill()) return;
    if (buffer_[pos_] == 0x0A) ++pos_;
  }

  uint8_t* buffer_ = nullptr;
  uint16_t size_ = 0;
  TextSource* source_ = nullptr;
  uint16_t pos_ = 0;    // the next byte
  uint16_t limit_ = 0;  // the end of the text in the buffer: its data, or the first 1Ah in it
  bool ended_ = true;   // nothing more comes: a 1Ah was met or the source gave nothing
};

}  // namespace viewer
