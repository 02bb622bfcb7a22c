#include "viewer/line_reader.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace viewer {

namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kCtrlZ = 0x1A;

// The n-th carriage return (n >= 1) in [from, end), or null when there are fewer; `found` is
// then how many there are and `last` the last of them. Sixteen bytes are compared at a time,
// so that a count over many short lines runs at the speed of a scan, not of a call per line.
const uint8_t* NthCr(const uint8_t* from, const uint8_t* end, uint32_t n, uint32_t& found,
                     const uint8_t*& last) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
  for (; end - from >= 16; from += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)));
    // One turn for each carriage return: short lines have few in sixteen bytes.
    while (mask != 0) {
      last = from + __builtin_ctz(mask);
      if (++found == n) return last;
      mask &= mask - 1;
    }
  }
#endif
  while (from < end) {
    const void* hit = std::memchr(from, kCr, static_cast<size_t>(end - from));
    if (hit == nullptr) break;
    last = static_cast<const uint8_t*>(hit);
    if (++found == n) return last;
    from = last + 1;
  }
  return nullptr;
}

}  // namespace

void LineReader::Reset(uint8_t* buffer, uint16_t size, TextSource* source) {
  buffer_ = buffer;
  size_ = size;
  source_ = source;
  pos_ = limit_ = 0;
  ended_ = buffer == nullptr || source == nullptr || size == 0;
}

bool LineReader::Refill() {
  if (ended_) return false;
  const uint16_t got = source_->Fill(buffer_, size_);
  pos_ = 0;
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

void LineReader::SkipLineEnd() {
  for (;;) {
    if (pos_ == limit_ && !Refill()) return;
    const void* cr = std::memchr(buffer_ + pos_, kCr, limit_ - pos_);
    if (cr) {
      pos_ = static_cast<uint16_t>(static_cast<const uint8_t*>(cr) - buffer_ + 1);
      TakeLineFeed();
      return;
    }
    pos_ = limit_;
  }
}

uint8_t LineReader::ReadLine(uint8_t* out) {
  // Most lines end within the buffer: one scan for the CR finds both the line and its end.
  if (pos_ < limit_) {
    const int available = limit_ - pos_;
    const uint8_t* from = buffer_ + pos_;
    const void* cr = std::memchr(from, kCr, available < kLineMax ? available : kLineMax);
    if (cr) {
      const int take = static_cast<int>(static_cast<const uint8_t*>(cr) - from);
      std::memcpy(out, from, take);
      pos_ = static_cast<uint16_t>(pos_ + take + 1);
      TakeLineFeed();
      return static_cast<uint8_t>(take);
    }
  }
  int length = 0;
  while (length < kLineMax) {
    if (pos_ == limit_ && !Refill()) return static_cast<uint8_t>(length);
    const int available = limit_ - pos_;
    const int want = available < kLineMax - length ? available : kLineMax - length;
    const uint8_t* from = buffer_ + pos_;
    const void* cr = std::memchr(from, kCr, want);
    const int take = cr ? static_cast<int>(static_cast<const uint8_t*>(cr) - from) : want;
    std::memcpy(out + length, from, take);
    length += take;
    pos_ = static_cast<uint16_t>(pos_ + take);
    if (cr) break;
  }
  SkipLineEnd();
  return static_cast<uint8_t>(length);
}

uint32_t LineReader::SkipLines(uint32_t count) {
  uint32_t skipped = 0;
  while (skipped < count) {
    if (pos_ == limit_ && !Refill()) break;
    // Every line ends at its carriage return, whatever its length: what a ReadLine keeps of
    // it does not change where the next one starts. So skipping is counting CRs.
    const uint8_t* end = buffer_ + limit_;
    uint32_t found = 0;
    const uint8_t* last = nullptr;
    if (const uint8_t* cr = NthCr(buffer_ + pos_, end, count - skipped, found, last)) {
      pos_ = static_cast<uint16_t>(cr - buffer_ + 1);
      TakeLineFeed();
      return count;
    }
    skipped += found;
    if (last != nullptr && (last + 1 == end || (last + 2 == end && last[1] == kLf))) {
      // The piece ends with a line end; a line feed in the next piece may still belong to it.
      pos_ = static_cast<uint16_t>(last - buffer_ + 1);
      TakeLineFeed();
      continue;
    }
    // The line goes on into the next piece, or it is the last one and has no carriage return.
    pos_ = limit_;
    if (!Refill()) {
      ++skipped;
      break;
    }
  }
  return skipped;
}

}  // namespace viewer
