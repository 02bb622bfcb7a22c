// The terminal input decoder on arbitrary bytes, cut into reads at arbitrary times, with and
// without an awaited cursor report. It must never crash, never leave a sequence open after
// its delay, and only give a cursor report while one is awaited.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/host/input_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  platform::InputDecoder decoder(data[0] % 64);
  std::vector<platform::InputEvent> events;
  int64_t now = 0;
  size_t i = 1;
  while (i < size) {
    // A control byte: bits 0-3 the length of the next read, bits 4-6 the time that passes
    // before it, bit 7 a read that finds nothing first.
    const uint8_t control = data[i++];
    now += (control >> 4 & 7) * 9;
    if (control & 0x80) decoder.Tick(now, events);
    if ((control & 0x0F) == 0x0F) decoder.ExpectCursorReport(!decoder.ExpectingCursorReport());
    const bool awaited = decoder.ExpectingCursorReport();
    const size_t len = std::min<size_t>((control & 0x0F) + 1, size - i);
    const size_t before = events.size();
    decoder.Feed(std::span<const uint8_t>(data + i, len), now, events);
    i += len;
    for (size_t k = before; k < events.size(); ++k) {
      const platform::InputEvent& e = events[k];
      if (e.kind == platform::InputEvent::Kind::CursorReport &&
          (!awaited || e.row < 0 || e.col < 0)) {
        __builtin_trap();
      }
    }
    if (events.size() > 4096) events.clear();
  }
  decoder.Tick(now + 100000, events);
  if (decoder.Deadline().has_value()) __builtin_trap();
  return 0;
}
