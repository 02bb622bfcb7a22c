// The terminal input decoder on arbitrary bytes, cut into reads at arbitrary times, with and
// without an awaited cursor report and the progressive keyboard protocol. It must never crash,
// never leave a sequence open after its delay, only give a cursor report while one is awaited,
// only lock states while the protocol is on, and mouse events only at cells of the terminal.
//
// Reads whose length nibble is 0Dh are one of the sequences below instead of raw bytes, so the
// fuzzer mixes whole keys, answers and reports with broken input.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/host/terminal/input_decoder.h"

namespace {

constexpr std::string_view kSequences[] = {
    "\x1b[27u",       "\x1b[13;129u",   "\x1b[112;3u",   "\x1b[97:65;5u",
    "\x1b[57414u",    "\x1b[57441;2u",  "\x1b[?1u",      "\x1b[?31u",
    "\x1b[?1049;2$y", "\x1b[?1036;1$y", "\x1b[1;65A",    "\x1b[1;9A",
    "\x1bOM",         "\x1bOj",         "\x1bOy",        "\x1b[5;12R",
    "\x1b[1;2R",      "\x1b[[B",        "\x1b[3;5~",     "\xc3\xa9",
    "\x1b[<0;10;5M",  "\x1b[<0;10;5m",  "\x1b[<65;1;1M", "\x1b[<28;300;2M",
    "\x1b[M +%",      "\x1b?t",         "\x1b?u",        "\xf0",
    "\xe9",           "\x1b[P",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  platform::InputDecoder decoder(data[0] % 32);
  // The first byte's top bits: a terminfo entry with strings outside the xterm forms (VT52's,
  // SCO's), the Linux console's forms, a locale of one byte a character.
  if (data[0] & 0x40) {
    decoder.SetTerminfoKeys({{"\x1b"
                              "A",
                              0x4800},
                             {"\x1bP", 0x3B00},
                             {"\x1b?t", 0x3F00},
                             {"\x1b?uv", 0x4000},
                             {"\x1b[M", 0x3B00},
                             {"\x1b[P", 0x3E00},
                             {"\x1bOQ", 0x3C00}});
  }
  if (data[0] & 0x80) {
    std::array<char32_t, 128> latin1{};
    for (int b = 0; b < 128; ++b) latin1[b] = static_cast<char32_t>(0x80 + b);
    decoder.SetSingleByteCharset(latin1);
  }
  decoder.SetLinuxConsole((data[0] & 0x20) != 0);
  bool progressive = false;
  std::vector<platform::InputEvent> events;
  int64_t now = 0;
  size_t i = 1;
  while (i < size) {
    // A control byte: bits 0-3 the length of the next read (0Dh: a sequence of the table,
    // chosen by the next byte; 0Eh: the protocol switched; 0Fh: a cursor report awaited or
    // not), bits 4-6 the time that passes before it, bit 7 a read that finds nothing first.
    const uint8_t control = data[i++];
    now += (control >> 4 & 7) * 9;
    if (control & 0x80) decoder.Tick(now, events);
    const int length = control & 0x0F;
    if (length == 0x0F) decoder.ExpectCursorReport(!decoder.ExpectingCursorReport());
    if (length == 0x0E) {
      progressive = !progressive;
      decoder.SetProgressiveKeys(progressive);
    }
    const bool awaited = decoder.ExpectingCursorReport();
    const size_t before = events.size();
    if (length == 0x0D && i < size) {
      const std::string_view seq = kSequences[data[i++] % std::size(kSequences)];
      decoder.Feed(
          std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(seq.data()), seq.size()), now,
          events);
    } else {
      const size_t len = std::min<size_t>(length + 1, size - i);
      decoder.Feed(std::span<const uint8_t>(data + i, len), now, events);
      i += len;
    }
    for (size_t k = before; k < events.size(); ++k) {
      const platform::InputEvent& e = events[k];
      using Kind = platform::InputEvent::Kind;
      if (e.kind == Kind::CursorReport && (!awaited || e.row < 0 || e.col < 0)) __builtin_trap();
      if (e.kind == Kind::LockState && (!progressive || (e.key & ~0x60) != 0)) __builtin_trap();
      // A mouse event is at a cell of the terminal; a double click is a press of a button.
      if (e.kind == Kind::Mouse && (e.row < 0 || e.col < 0)) __builtin_trap();
      if (e.kind == Kind::Mouse && e.mouse.clicks != 1 &&
          (e.mouse.clicks != 2 || e.mouse.action != platform::MouseEvent::Action::Press ||
           e.mouse.button > platform::MouseEvent::Button::Right)) {
        __builtin_trap();
      }
    }
    if (events.size() > 4096) events.clear();
  }
  decoder.Tick(now + 100000, events);
  if (decoder.Deadline().has_value()) __builtin_trap();
  return 0;
}
