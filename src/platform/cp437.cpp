/*
 * Translates code page 437 bytes to Unicode and back, and checks and decodes UTF-8. On the way
 * out, TextToUtf8 passes upper-half bytes to AppendUtf8, which encodes the glyph ToUnicode finds.
 * On the way in, NextUtf8 takes the length from the lead byte, has Utf8Continues check the rest,
 * and only then calls Utf8Decode; UpperFromUnicode can turn such a code point back into a byte. No
 * state is kept between calls: the caller holds the position.
 */
#include "platform/cp437.h"

namespace platform::cp437 {

namespace {

// The glyphs of 00h-1Fh and 80h-FFh; 20h-7Eh are ASCII and 7Fh is the house.
constexpr char16_t kLow[32] = {
    u' ',      u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC',
};
// Indexed by the code less 80h and used in both directions, so the order is the mapping. Each
// glyph stands here once, which makes the reverse search unambiguous.
constexpr char16_t kHigh[128] = {
    // 80h
    u'\u00C7',
    u'\u00FC',
    u'\u00E9',
    u'\u00E2',
    u'\u00E4',
    u'\u00E0',
    u'\u00E5',
    u'\u00E7',
    u'\u00EA',
    u'\u00EB',
    u'\u00E8',
    u'\u00EF',
    u'\u00EE',
    u'\u00EC',
    u'\u00C4',
    u'\u00C5',
    // 90h
    u'\u00C9',
    u'\u00E6',
    u'\u00C6',
    u'\u00F4',
    u'\u00F6',
    u'\u00F2',
    u'\u00FB',
    u'\u00F9',
    u'\u00FF',
    u'\u00D6',
    u'\u00DC',
    u'\u00A2',
    u'\u00A3',
    u'\u00A5',
    u'\u20A7',
    u'\u0192',
    // A0h
    u'\u00E1',
    u'\u00ED',
    u'\u00F3',
    u'\u00FA',
    u'\u00F1',
    u'\u00D1',
    u'\u00AA',
    u'\u00BA',
    u'\u00BF',
    u'\u2310',
    u'\u00AC',
    u'\u00BD',
    u'\u00BC',
    u'\u00A1',
    u'\u00AB',
    u'\u00BB',
    // B0h
    u'\u2591',
    u'\u2592',
    u'\u2593',
    u'\u2502',
    u'\u2524',
    u'\u2561',
    u'\u2562',
    u'\u2556',
    u'\u2555',
    u'\u2563',
    u'\u2551',
    u'\u2557',
    u'\u255D',
    u'\u255C',
    u'\u255B',
    u'\u2510',
    // C0h
    u'\u2514',
    u'\u2534',
    u'\u252C',
    u'\u251C',
    u'\u2500',
    u'\u253C',
    u'\u255E',
    u'\u255F',
    u'\u255A',
    u'\u2554',
    u'\u2569',
    u'\u2566',
    u'\u2560',
    u'\u2550',
    u'\u256C',
    u'\u2567',
    // D0h
    u'\u2568',
    u'\u2564',
    u'\u2565',
    u'\u2559',
    u'\u2558',
    u'\u2552',
    u'\u2553',
    u'\u256B',
    u'\u256A',
    u'\u2518',
    u'\u250C',
    u'\u2588',
    u'\u2584',
    u'\u258C',
    u'\u2590',
    u'\u2580',
    // E0h
    u'\u03B1',
    u'\u00DF',
    u'\u0393',
    u'\u03C0',
    u'\u03A3',
    u'\u03C3',
    u'\u00B5',
    u'\u03C4',
    u'\u03A6',
    u'\u0398',
    u'\u03A9',
    u'\u03B4',
    u'\u221E',
    u'\u03C6',
    u'\u03B5',
    u'\u2229',
    // F0h
    u'\u2261',
    u'\u00B1',
    u'\u2265',
    u'\u2264',
    u'\u2320',
    u'\u2321',
    u'\u00F7',
    u'\u2248',
    u'\u00B0',
    u'\u2219',
    u'\u00B7',
    u'\u221A',
    u'\u207F',
    u'\u00B2',
    u'\u25A0',
    u'\u00A0',
};

}  // namespace

char32_t ToUnicode(uint8_t ch) {
  if (ch < 0x20) return kLow[ch];
  if (ch < 0x7F) return ch;
  if (ch == 0x7F) return U'\u2302';
  return kHigh[ch - 0x80];
}

std::optional<uint8_t> UpperFromUnicode(char32_t code_point) {
  // No table entry lies outside this range, so the search would find nothing.
  if (code_point < 0x80 || code_point > 0xFFFF) return std::nullopt;
  for (int i = 0; i < 128; ++i) {
    if (kHigh[i] == code_point) return static_cast<uint8_t>(0x80 + i);
  }
  // The German sharp s and the Greek beta share E1h on the PC.
  if (code_point == U'\u03B2') return 0xE1;
  return std::nullopt;
}

int Utf8SequenceLength(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool Utf8Continues(uint8_t lead, int index, uint8_t b) {
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  // Only the second byte has narrower limits. Without them E0 9F BF would give U+07FF, which fits
  // two bytes, ED A0 80 the surrogate U+D800, F0 8F BF BF the overlong U+FFFF, and F4 90 80 80
  // U+110000.
  if (index == 1) {
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  return b >= low && b <= high;
}

char32_t Utf8Decode(const uint8_t* sequence, int length) {
  // The shift leaves the lead's payload bits: mask 1Fh, 0Fh or 07h for 2, 3 or 4 bytes. E2 98 BA
  // goes 2h, 98h, 263Ah.
  char32_t code_point = sequence[0] & (0x7F >> length);
  for (int i = 1; i < length; ++i) code_point = code_point << 6 | (sequence[i] & 0x3F);
  return code_point;
}

std::optional<char32_t> NextUtf8(std::string_view text, size_t& pos) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  // The lead is read before any bounds check, so `pos` must be below the size of the text.
  const uint8_t lead = bytes[pos];
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  const int length = Utf8SequenceLength(lead);
  // Tested before the loop reads further bytes; a sequence cut off by the end of the text is given
  // up one byte at a time.
  if (length == 0 || pos + static_cast<size_t>(length) > text.size()) {
    ++pos;
    return std::nullopt;
  }
  for (int i = 1; i < length; ++i) {
    if (!Utf8Continues(lead, i, bytes[pos + static_cast<size_t>(i)])) {
      // Skips the lead alone, so that a good character right behind it is not lost: E2 41 42 gives
      // nullopt, then A, then B.
      ++pos;
      return std::nullopt;
    }
  }
  const char32_t code = Utf8Decode(bytes + pos, length);
  pos += static_cast<size_t>(length);
  return code;
}

std::string TextToUtf8(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto ch = static_cast<uint8_t>(c);
    // ASCII must bypass AppendUtf8, which would turn a line feed (0Ah) into the glyph U+25D9.
    if (ch < 0x80) {
      out.push_back(c);
    } else {
      AppendUtf8(ch, out);
    }
  }
  return out;
}

void AppendUtf8(uint8_t ch, std::string& out) {
  const char32_t cp = ToUnicode(ch);
  // Three bytes are enough because the tables hold 16-bit values. 80h is U+00C7 and becomes C3 87;
  // B0h is U+2591 and becomes E2 96 91.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace platform::cp437
