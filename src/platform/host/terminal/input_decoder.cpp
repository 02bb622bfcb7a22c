#include "platform/host/terminal/input_decoder.h"

#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/bios/keyboard.h"
#include "platform/cp437.h"

namespace platform {

namespace {

constexpr uint8_t kEscByte = 0x1B;
constexpr size_t kMaxParams = 32;  // longer sequences are swallowed without keeping their bytes

// The keys that terminals send as sequences, and what a PC enhanced keyboard gives for each
// with no modifier, Shift, Ctrl and Alt (scan codes; the character is 0).
enum class Named { Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, F1 };
struct ScanSet {
  uint8_t plain, shift, ctrl, alt;
};
constexpr ScanSet kNamedScans[] = {
    {0x48, 0x48, 0x8D, 0x98},  // Up
    {0x50, 0x50, 0x91, 0xA0},  // Down
    {0x4B, 0x4B, 0x73, 0x9B},  // Left
    {0x4D, 0x4D, 0x74, 0x9D},  // Right
    {0x47, 0x47, 0x77, 0x97},  // Home
    {0x4F, 0x4F, 0x75, 0x9F},  // End
    {0x49, 0x49, 0x84, 0x99},  // PgUp
    {0x51, 0x51, 0x76, 0xA1},  // PgDn
    {0x52, 0x52, 0x92, 0xA2},  // Ins
    {0x53, 0x53, 0x93, 0xA3},  // Del
};

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
struct Modifiers {
  bool shift = false, alt = false, ctrl = false;
};
Modifiers FromParameter(int value) {
  const int bits = value > 1 ? value - 1 : 0;
  return {(bits & 1) != 0, (bits & 10) != 0, (bits & 4) != 0};
}

uint8_t Pick(const ScanSet& set, Modifiers mods) {
  if (mods.alt) return set.alt;
  if (mods.ctrl) return set.ctrl;
  if (mods.shift) return set.shift;
  return set.plain;
}

uint16_t NamedKey(Named key, Modifiers mods) {
  return static_cast<uint16_t>(Pick(kNamedScans[static_cast<int>(key)], mods) << 8);
}

// F1-F12: F1-F10 are 3Bh-44h, Shift 54h-5Dh, Ctrl 5Eh-67h, Alt 68h-71h; F11 and F12 are
// 85h/86h, Shift 87h/88h, Ctrl 89h/8Ah, Alt 8Bh/8Ch.
uint16_t FunctionKey(int n, Modifiers mods) {
  ScanSet set;
  if (n <= 10) {
    set = {static_cast<uint8_t>(0x3A + n), static_cast<uint8_t>(0x53 + n),
           static_cast<uint8_t>(0x5D + n), static_cast<uint8_t>(0x67 + n)};
  } else {
    set = {static_cast<uint8_t>(0x85 + n - 11), static_cast<uint8_t>(0x87 + n - 11),
           static_cast<uint8_t>(0x89 + n - 11), static_cast<uint8_t>(0x8B + n - 11)};
  }
  return static_cast<uint16_t>(Pick(set, mods) << 8);
}

// The numbered keys of the VT220 form CSI n ~ (the Linux console, rxvt, xterm's F5 up).
uint16_t TildeKey(int n, Modifiers mods) {
  switch (n) {
    case 1:
    case 7:
      return NamedKey(Named::Home, mods);
    case 2:
      return NamedKey(Named::Ins, mods);
    case 3:
      return NamedKey(Named::Del, mods);
    case 4:
    case 8:
      return NamedKey(Named::End, mods);
    case 5:
      return NamedKey(Named::PgUp, mods);
    case 6:
      return NamedKey(Named::PgDn, mods);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return FunctionKey(n - 10, mods);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return FunctionKey(n - 11, mods);
    case 23:
    case 24:
      return FunctionKey(n - 12, mods);
    default:
      return 0;
  }
}

// The key of a cursor-pad final byte (CSI and SS3 share them); nullopt for other finals.
std::optional<Named> CursorFinal(uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return Named::Up;
    case 'B':
      return Named::Down;
    case 'C':
      return Named::Right;
    case 'D':
      return Named::Left;
    case 'H':
      return Named::Home;
    case 'F':
      return Named::End;
    default:
      return std::nullopt;
  }
}

struct Parameters {
  int values[4] = {0, 0, 0, 0};
  int count = 0;
  bool plain = true;  // only digits and separators: no private marker, no intermediate
};

Parameters Parse(const std::string& text) {
  Parameters p;
  size_t i = 0;
  while (i <= text.size() && p.count < 4) {
    size_t end = text.find(';', i);
    if (end == std::string::npos) end = text.size();
    // A colon starts sub-parameters (kitty, xterm's formatOtherKeys); only the main value counts.
    size_t stop = text.find(':', i);
    if (stop == std::string::npos || stop > end) stop = end;
    int value = 0;
    for (size_t k = i; k < stop; ++k) {
      const char c = text[k];
      if (c < '0' || c > '9') {
        p.plain = false;
        break;
      }
      if (value < 100000) value = value * 10 + (c - '0');
    }
    p.values[p.count++] = value;
    if (end == text.size()) break;
    i = end + 1;
  }
  return p;
}

// The progressive keyboard protocol's keys: CSI code ; modifiers u, the code a Unicode
// character of the key's base layout or one of the protocol's own numbers.
uint16_t ProgressiveKey(int code, Modifiers mods) {
  switch (code) {
    case 27:
      return mods.alt ? 0x0100 : key::kEsc;
    case 13:
    case 57414:  // keypad Enter
      if (mods.alt) return 0x1C00;
      return mods.ctrl ? 0x1C0A : key::kEnter;
    case 9:
      if (mods.alt) return 0xA500;
      if (mods.ctrl) return 0x9400;
      return mods.shift ? 0x0F00 : key::kTab;
    case 127:
    case 8:
      if (mods.alt) return 0x0E00;
      return mods.ctrl ? 0x0E7F : key::kBackspace;
    case 57417:
      return NamedKey(Named::Left, mods);
    case 57418:
      return NamedKey(Named::Right, mods);
    case 57419:
      return NamedKey(Named::Up, mods);
    case 57420:
      return NamedKey(Named::Down, mods);
    case 57421:
      return NamedKey(Named::PgUp, mods);
    case 57422:
      return NamedKey(Named::PgDn, mods);
    case 57423:
      return NamedKey(Named::Home, mods);
    case 57424:
      return NamedKey(Named::End, mods);
    case 57425:
      return NamedKey(Named::Ins, mods);
    case 57426:
      return NamedKey(Named::Del, mods);
    default:
      break;
  }
  if (code >= 57399 && code <= 57416) {
    // The keypad's digits and operators: 0-9 . / * - + (Enter above) = ,
    constexpr char kKeypad[] = "0123456789./*-+\r=,";
    return key::ForChar(static_cast<uint8_t>(kKeypad[code - 57399]));
  }
  if (code >= 0x20 && code < 0x7F) {
    char ch = static_cast<char>(code);
    if (mods.alt) return key::Alt(ch);
    if (mods.ctrl) {
      if (ch >= 'a' && ch <= 'z') return key::ForChar(static_cast<uint8_t>(ch - 'a' + 1));
      switch (ch) {
        case '[':
          return 0x1A1B;
        case ']':
          return 0x1B1D;
        case '\\':
          return 0x2B1C;
        case '2':
        case '@':
          return 0x0300;
        case '6':
          return 0x071E;
        case '-':
          return 0x0C1F;
        default:
          return 0;
      }
    }
    if (mods.shift && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return key::ForChar(static_cast<uint8_t>(ch));
  }
  if (code >= 0x80 && code < 0x110000 && !mods.alt && !mods.ctrl) {
    if (auto ch = cp437::UpperFromUnicode(static_cast<char32_t>(code))) return *ch;
  }
  return 0;  // modifier keys alone, keys the PC has not
}

// The 8-bit meta form of Alt and a letter: the letter + 80h, which terminals that cannot send
// ESC through a multiplexer send as that character (U+00F0 for Alt-P). Taken as Alt only where
// code page 437 has no glyph for the character, so that typed letters such as é stay letters.
uint16_t EightBitMeta(char32_t code_point) {
  if (code_point < 0xC1 || code_point > 0xFA) return 0;
  const char32_t base = code_point - 0x80;
  const bool letter = (base >= 'A' && base <= 'Z') || (base >= 'a' && base <= 'z');
  if (!letter || cp437::UpperFromUnicode(code_point)) return 0;
  return key::Alt(static_cast<char>(base));
}

// A paste as an input field takes it: up to its first line end, each character its code page
// 437 one; control characters and characters the code page has not are dropped. The bytes are
// UTF-8, or, where `upper` is given, those of a character set of one byte a character whose
// bytes 80h-FFh are `upper`'s.
std::string PasteText(std::string_view bytes, const std::array<char32_t, 128>* upper) {
  std::string text;
  for (size_t pos = 0; pos < bytes.size();) {
    std::optional<char32_t> c;
    const auto b = static_cast<uint8_t>(bytes[pos]);
    if (upper && b >= 0x80) {
      ++pos;
      if ((*upper)[b - 0x80] != 0) c = (*upper)[b - 0x80];
    } else {
      c = cp437::NextUtf8(bytes, pos);
    }
    if (!c) continue;
    if (*c == '\r' || *c == '\n') break;
    if (*c >= 0x20 && *c < 0x7F) {
      text += static_cast<char>(*c);
    } else if (auto ch = cp437::UpperFromUnicode(*c)) {
      text += static_cast<char>(*ch);
    }
  }
  return text;
}

constexpr std::string_view kPasteEnd = "\x1b[201~";

// Digits of `text` from `from` up to the first byte that is not one.
int LeadingNumber(const std::string& text, size_t from, size_t* end) {
  int value = 0;
  size_t i = from;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    if (value < 100000) value = value * 10 + (text[i] - '0');
    ++i;
  }
  if (end) *end = i;
  return value;
}

}  // namespace

bool ConsoleShiftMatters(uint16_t word) {
  if (word & 0xFF) return false;
  for (const ScanSet& set : kNamedScans) {
    if (set.plain == (word >> 8)) return true;
  }
  return false;
}

uint16_t WithConsoleShift(uint16_t word, uint8_t shift_state) {
  if (!ConsoleShiftMatters(word)) return word;
  // TIOCLINUX 6: bit 0 Shift (KG_SHIFT), bit 2 Ctrl (KG_CTRL), bit 3 Alt (KG_ALT).
  const Modifiers mods{(shift_state & 0x01) != 0, (shift_state & 0x08) != 0,
                       (shift_state & 0x04) != 0};
  for (const ScanSet& set : kNamedScans) {
    if (set.plain == (word >> 8)) return static_cast<uint16_t>(Pick(set, mods) << 8);
  }
  return word;
}

int EscDelayFromEnvironment(const char* value) {
  if (!value || !*value) return kDefaultEscDelayMs;
  int ms = 0;
  const char* end = value;
  while (*end) ++end;
  auto [ptr, ec] = std::from_chars(value, end, ms);
  if (ec != std::errc() || ptr != end || ms < 0) return kDefaultEscDelayMs;
  return ms > 10000 ? 10000 : ms;
}

void InputDecoder::Feed(std::span<const uint8_t> bytes, int64_t now_ms,
                        std::vector<InputEvent>& out) {
  for (uint8_t b : bytes) {
    const size_t before = out.size();
    Byte(b, now_ms, out);
    KeysEndClickPair(out, before);
  }
}

// A key between two presses makes them two clicks, not a double click.
void InputDecoder::KeysEndClickPair(const std::vector<InputEvent>& out, size_t from) {
  for (size_t i = from; i < out.size(); ++i) {
    if (out[i].kind == InputEvent::Kind::Key || out[i].kind == InputEvent::Kind::Paste) {
      click_button_ = -1;
    }
  }
}

void InputDecoder::Tick(int64_t now_ms, std::vector<InputEvent>& out) {
  const size_t before = out.size();
  TickSequence(now_ms, out);
  KeysEndClickPair(out, before);
}

void InputDecoder::TickSequence(int64_t now_ms, std::vector<InputEvent>& out) {
  if (state_ == State::Paste) {
    // No end came: what there was of it is thrown away, and what follows counts as typed.
    if (now_ms >= started_ms_ + kPasteQuietMs) {
      paste_.clear();
      state_ = State::Ground;
    }
    return;
  }
  if (state_ == State::Ground || now_ms < started_ms_ + esc_delay_ms_) return;
  switch (state_) {
    case State::Escape:
      out.push_back({InputEvent::Kind::Key, key::kEsc});
      break;
    case State::Csi:
      // ESC [ and nothing after it in time: Alt and the [ key.
      if (params_.empty()) out.push_back({InputEvent::Kind::Key, key::Alt('[')});
      break;
    case State::Ss3:
      // ESC O alone is Alt-Shift-O.
      if (params_.empty()) out.push_back({InputEvent::Kind::Key, key::Alt('o')});
      break;
    case State::Utf8:
      // A lead byte and nothing after it in time: its raw 8-bit form.
      if (!utf8_continued_) Character(utf8_lead_, out);
      break;
    default:
      break;  // a cut-off sequence or character gives nothing
  }
  state_ = State::Ground;
}

std::optional<int64_t> InputDecoder::Deadline() const {
  if (state_ == State::Ground) return std::nullopt;
  if (state_ == State::Paste) return started_ms_ + kPasteQuietMs;
  return started_ms_ + esc_delay_ms_;
}

void InputDecoder::Byte(uint8_t b, int64_t now_ms, std::vector<InputEvent>& out) {
  switch (state_) {
    case State::Ground:
      Ground(b, now_ms, out);
      return;
    case State::Escape:
      Escape(b, now_ms, out);
      return;
    case State::Utf8:
      Utf8Byte(b, now_ms, out);
      return;
    case State::Paste:
      PasteByte(b, now_ms, out);
      return;
    case State::X10Mouse:
      X10MouseByte(b, now_ms, out);
      return;
    case State::Terminfo:
      if (b == kEscByte) break;
      TerminfoByte(b, out);
      return;
    case State::Csi:
      if (params_.empty() && !params_overflow_ && b == '[') {
        state_ = State::CsiLinux;  // the Linux console's F1-F5: ESC [ [ A to E
        return;
      }
      if (b >= 0x20 && b <= 0x3F) {
        if (params_.size() < kMaxParams) {
          params_ += static_cast<char>(b);
        } else {
          params_overflow_ = true;
        }
        return;
      }
      if (b >= 0x40 && b <= 0x7E) {
        state_ = State::Ground;
        if (const uint16_t word = TerminfoKey("\x1b[", b)) {
          out.push_back({InputEvent::Kind::Key, word});
          return;
        }
        if (b == '~' && params_ == "200" && !params_overflow_) {
          // A bracketed paste begins: one paste, whatever its bytes.
          state_ = State::Paste;
          started_ms_ = now_ms;
          paste_.clear();
          paste_overflow_ = false;
          paste_end_matched_ = 0;
          return;
        }
        if (b == 'M' && params_.empty() && !params_overflow_) {
          // The X10 mouse report, CSI M and three bytes, from a terminal that reports the
          // mouse without the SGR form: its bytes are no keys.
          state_ = State::X10Mouse;
          x10_count_ = 0;
          return;
        }
        if (FinishSgrMouse(b, now_ms, out)) return;
        FinishCsi(b, out);
        return;
      }
      break;  // not part of a CSI sequence: drop what came so far
    case State::CsiLinux:
      if (b >= 0x40 && b <= 0x7E) {
        state_ = State::Ground;
        params_.assign(1, '[');
        if (const uint16_t word = TerminfoKey("\x1b[", b)) {
          out.push_back({InputEvent::Kind::Key, word});
        } else if (linux_console_ && b >= 'A' && b <= 'E') {
          out.push_back({InputEvent::Kind::Key, FunctionKey(b - 'A' + 1, {})});
        }
        return;
      }
      break;
    case State::Ss3:
      if ((b >= '0' && b <= '9') || b == ';') {
        if (params_.size() < kMaxParams) params_ += static_cast<char>(b);
        return;
      }
      if (b >= 0x40 && b <= 0x7E) {
        state_ = State::Ground;
        if (const uint16_t word = TerminfoKey("\x1bO", b)) {
          out.push_back({InputEvent::Kind::Key, word});
          return;
        }
        FinishSs3(b, out);
        return;
      }
      break;
  }
  // A byte that cannot continue the open sequence: the sequence is dropped and the byte
  // starts afresh (ESC begins a new sequence, a key is a key).
  state_ = State::Ground;
  Ground(b, now_ms, out);
}

void InputDecoder::Ground(uint8_t b, int64_t now_ms, std::vector<InputEvent>& out) {
  if (b == kEscByte) {
    state_ = State::Escape;
    started_ms_ = now_ms;
    return;
  }
  if (b < 0x80) {
    // Backspace arrives as DEL (7Fh) or BS (08h); both are the PC's 0E08h.
    if (const uint16_t word = key::ForChar(b)) out.push_back({InputEvent::Kind::Key, word});
    return;
  }
  if (single_byte_) {
    if (const char32_t code_point = upper_[b - 0x80]) Character(code_point, out);
    return;
  }
  // A UTF-8 lead byte. A byte that starts no UTF-8 character is the raw 8-bit form of
  // U+0080-U+00FF (a terminal's 8-bit meta), taken as that character's UTF-8 form would be.
  utf8_lead_ = b;
  utf8_continued_ = false;
  if (b >= 0xC2 && b <= 0xDF) {
    code_point_ = b & 0x1F;
    utf8_left_ = 1;
    utf8_min_ = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    code_point_ = b & 0x0F;
    utf8_left_ = 2;
    utf8_min_ = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    code_point_ = b & 0x07;
    utf8_left_ = 3;
    utf8_min_ = 0x10000;
  } else {
    if (b >= 0xC0) Character(b, out);  // stray continuation bytes (80h-BFh) are dropped
    return;
  }
  state_ = State::Utf8;
  started_ms_ = now_ms;
}

void InputDecoder::Escape(uint8_t b, int64_t now_ms, std::vector<InputEvent>& out) {
  state_ = State::Ground;
  if (b != '[' && b != 'O' && b != kEscByte) {
    params_.clear();
    params_overflow_ = false;
    if (const uint16_t word = TerminfoKey("\x1b", b)) {
      out.push_back({InputEvent::Kind::Key, word});
      return;
    }
    std::string open = "\x1b";
    open += static_cast<char>(b);
    if (TerminfoPrefix(open)) {
      // The start of a longer string of the entry's (VT52's F5 is ESC ? t).
      terminfo_open_ = std::move(open);
      state_ = State::Terminfo;
      return;
    }
  }
  switch (b) {
    case '[':
    case 'O':
      state_ = b == '[' ? State::Csi : State::Ss3;
      params_.clear();
      params_overflow_ = false;
      return;
    case kEscByte:
      // Esc pressed twice: the first is a key, the second may begin a sequence.
      out.push_back({InputEvent::Kind::Key, key::kEsc});
      state_ = State::Escape;
      started_ms_ = now_ms;
      return;
    case 0x7F:
    case 0x08:
      out.push_back({InputEvent::Kind::Key, 0x0E00});  // Alt-Backspace
      return;
    case 0x0D:
      out.push_back({InputEvent::Kind::Key, 0x1C00});  // Alt-Enter
      return;
    case 0x09:
      out.push_back({InputEvent::Kind::Key, 0xA500});  // Alt-Tab
      return;
    default:
      break;
  }
  if (b > 0x20 && b < 0x7F) {
    // Meta sends Alt and a key as ESC and the key's character.
    if (const uint16_t word = key::Alt(static_cast<char>(b)); word >> 8) {
      out.push_back({InputEvent::Kind::Key, word});
    }
    return;
  }
  // ESC and a character beyond ASCII: no PC key; the character counts as typed alone.
  if (b >= 0x80) Ground(b, now_ms, out);
}

// The terminal's answers to the start-up questions: CSI ? flags u (the progressive keyboard
// protocol), CSI ? mode ; state $ y (DECRPM) and CSI > kind ; ... c (which terminal it is).
// True when the sequence was one.
bool InputDecoder::FinishPrivateReply(uint8_t final_byte, std::vector<InputEvent>& out) {
  if (!params_.empty() && params_[0] == '>') {
    // The secondary device attributes: CSI > kind ; version ; cartridge c. No key has '>'.
    size_t end = 1;
    const int kind = LeadingNumber(params_, 1, &end);
    if (final_byte == 'c' && end > 1) {
      out.push_back({InputEvent::Kind::TerminalId, static_cast<uint16_t>(kind & 0xFFFF)});
    }
    return true;
  }
  if (params_.empty() || params_[0] != '?') return false;
  size_t end = 1;
  const int first = LeadingNumber(params_, 1, &end);
  if (final_byte == 'u' && end == params_.size()) {
    out.push_back({InputEvent::Kind::KeyboardProtocol, static_cast<uint16_t>(first & 0xFFFF)});
  } else if (final_byte == 'y' && end < params_.size() && params_[end] == ';') {
    const int state = LeadingNumber(params_, end + 1, &end);
    if (end + 1 == params_.size() && params_[end] == '$') {
      out.push_back({InputEvent::Kind::ModeReport, 0, first, state});
    }
  }
  return true;
}

void InputDecoder::ReportLocks(int modifier, std::vector<InputEvent>& out) {
  // The protocol's modifiers: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Super, ..., 64 Caps Lock,
  // 128 Num Lock).
  const int bits = modifier > 1 ? modifier - 1 : 0;
  uint16_t locks = 0;
  if (bits & 64) locks |= 0x40;   // 0040:0017 bit 6
  if (bits & 128) locks |= 0x20;  // bit 5
  out.push_back({InputEvent::Kind::LockState, locks});
}

void InputDecoder::FinishCsi(uint8_t final_byte, std::vector<InputEvent>& out) {
  if (params_overflow_) return;
  if (FinishPrivateReply(final_byte, out)) return;
  const Parameters p = Parse(params_);
  if (!p.plain) return;  // mouse reports, intermediates: no keys
  const int first = p.values[0];
  const int modifier = p.count >= 2 ? p.values[1] : 1;
  auto push = [&out](uint16_t word) {
    if (word) out.push_back({InputEvent::Kind::Key, word});
  };
  const bool is_report = final_byte == 'R' && expect_report_ && p.count == 2;
  // Keys of the protocol carry the lock states in their modifiers; one without modifiers has
  // both locks off.
  if (progressive_ && !is_report && std::strchr("ABCDHFPQRS~u", final_byte)) {
    ReportLocks(modifier, out);
  }

  if (final_byte == 'R' && expect_report_ && p.count == 2) {
    expect_report_ = false;
    out.push_back({InputEvent::Kind::CursorReport, 0, first > 0 ? first - 1 : 0,
                   p.values[1] > 0 ? p.values[1] - 1 : 0});
    return;
  }
  if (auto named = CursorFinal(final_byte)) {
    // Old xterms sent the modifier alone: CSI 5 D for Ctrl-Left.
    const int mod = p.count >= 2 ? modifier : (p.count == 1 && first >= 2 ? first : 1);
    push(NamedKey(*named, FromParameter(mod)));
    return;
  }
  switch (final_byte) {
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      // xterm's F1-F4 with a modifier: CSI 1 ; 5 P. Without one only the progressive
      // protocol sends them; elsewhere CSI P is another terminal's key (SCO's F4), and no
      // key is safer than F1 or F2 in its place.
      if (params_.empty()) {
        if (progressive_) push(FunctionKey(final_byte - 'P' + 1, {}));
        return;
      }
      push(FunctionKey(final_byte - 'P' + 1, FromParameter(modifier)));
      return;
    case 'Z':
      push(0x0F00);  // Shift-Tab
      return;
    case '~':
      push(TildeKey(first, FromParameter(modifier)));
      return;
    case 'u':
      push(ProgressiveKey(first, FromParameter(modifier)));
      return;
    case '^':  // rxvt: Ctrl
      push(TildeKey(first, {false, false, true}));
      return;
    case '$':  // rxvt: Shift
      push(TildeKey(first, {true, false, false}));
      return;
    case '@':  // rxvt: Ctrl and Shift
      push(TildeKey(first, {true, false, true}));
      return;
    default:
      return;
  }
}

// The SGR mouse report (mode 1006): CSI < button ; column ; row M for a press or a turn of the
// wheel, m for a release; column and row from 1. True when the sequence was one.
bool InputDecoder::FinishSgrMouse(uint8_t final_byte, int64_t now_ms,
                                  std::vector<InputEvent>& out) {
  if (params_overflow_ || params_.empty() || params_[0] != '<') return false;
  if (final_byte != 'M' && final_byte != 'm') return true;  // swallowed: no key
  int values[3] = {0, 0, 0};
  size_t at = 1;
  for (int i = 0; i < 3; ++i) {
    size_t end = at;
    values[i] = LeadingNumber(params_, at, &end);
    if (end == at) return true;  // a number missing
    const bool last = i == 2;
    if (last ? end != params_.size() : (end >= params_.size() || params_[end] != ';')) return true;
    at = end + 1;
  }
  if (values[1] < 1 || values[2] < 1) return true;
  PushMouse(values[0], final_byte == 'm', values[1] - 1, values[2] - 1, now_ms, out);
  return true;
}

void InputDecoder::X10MouseByte(uint8_t b, int64_t now_ms, std::vector<InputEvent>& out) {
  if (b < 0x20) {
    // No report has a control byte: the report is cut off, and the byte starts afresh.
    state_ = State::Ground;
    Ground(b, now_ms, out);
    return;
  }
  x10_[x10_count_++] = b;
  if (x10_count_ < 3) return;
  state_ = State::Ground;
  // Each byte is its value + 32; the button's low bits 3 mean "a button let go", not which.
  const int code = x10_[0] - 32;
  if (code < 0 || x10_[1] < 33 || x10_[2] < 33) return;
  const bool release = (code & 3) == 3 && (code & 64) == 0;
  PushMouse(code, release, x10_[1] - 33, x10_[2] - 33, now_ms, out);
}

// One report as a mouse event. The button code: bits 0-1 the button (0 left, 1 middle,
// 2 right), 4 Shift, 8 Meta, 16 Ctrl, 32 motion with a button held, 64 the wheel (64 up,
// 65 down, 66 and 67 sideways), 128 the extra buttons 8 to 11. Motion, sideways wheels and
// extra buttons are nothing the PC's screens use, and give nothing.
void InputDecoder::PushMouse(int code, bool release, int col, int row, int64_t now_ms,
                             std::vector<InputEvent>& out) {
  if (code & (32 | 128)) return;
  MouseEvent mouse;
  mouse.shift = (code & 4) != 0;
  mouse.alt = (code & 8) != 0;
  mouse.ctrl = (code & 16) != 0;
  const int button = code & 3;
  if (code & 64) {
    if (button > 1 || release) return;
    mouse.button = button == 0 ? MouseEvent::Button::WheelUp : MouseEvent::Button::WheelDown;
    click_button_ = -1;
  } else if (release) {
    mouse.action = MouseEvent::Action::Release;
    // X10 does not say which button was let go: the one pressed last, as far as it is known.
    mouse.button = button == 3 ? MouseEvent::Button::Left : static_cast<MouseEvent::Button>(button);
    if (button == 3 && last_pressed_ >= 0)
      mouse.button = static_cast<MouseEvent::Button>(last_pressed_);
  } else {
    if (button == 3) return;
    mouse.button = static_cast<MouseEvent::Button>(button);
    last_pressed_ = button;
    if (click_button_ == button && now_ms - click_ms_ <= kDoubleClickMs) {
      mouse.clicks = 2;
      click_button_ = -1;  // a third press starts a new pair
    } else {
      click_button_ = button;
      click_ms_ = now_ms;
    }
  }
  InputEvent event{InputEvent::Kind::Mouse, 0, row, col};
  event.mouse = mouse;
  out.push_back(std::move(event));
}

bool InputDecoder::TerminfoPrefix(const std::string& bytes) const {
  const auto next = terminfo_keys_.upper_bound(bytes);
  return next != terminfo_keys_.end() && next->first.size() > bytes.size() &&
         next->first.compare(0, bytes.size(), bytes) == 0;
}

void InputDecoder::TerminfoByte(uint8_t b, std::vector<InputEvent>& out) {
  terminfo_open_ += static_cast<char>(b);
  if (const auto found = terminfo_keys_.find(terminfo_open_); found != terminfo_keys_.end()) {
    state_ = State::Ground;
    out.push_back({InputEvent::Kind::Key, found->second});
    return;
  }
  // Neither the entry's string nor the start of one: what came is no key.
  if (!TerminfoPrefix(terminfo_open_)) state_ = State::Ground;
}

uint16_t InputDecoder::TerminfoKey(std::string_view intro, uint8_t final_byte) const {
  if (terminfo_keys_.empty() || params_overflow_) return 0;
  std::string sequence;
  sequence.reserve(intro.size() + params_.size() + 1);
  sequence.append(intro).append(params_).push_back(static_cast<char>(final_byte));
  const auto found = terminfo_keys_.find(sequence);
  return found == terminfo_keys_.end() ? 0 : found->second;
}

void InputDecoder::FinishSs3(uint8_t final_byte, std::vector<InputEvent>& out) {
  const Parameters p = Parse(params_);
  // SS3 carries a modifier, if any, as its last number (ESC O 5 C from older xterms).
  const int modifier = params_.empty() ? 1 : p.values[p.count - 1];
  auto push = [&out](uint16_t word) {
    if (word) out.push_back({InputEvent::Kind::Key, word});
  };
  if (auto named = CursorFinal(final_byte)) {
    push(NamedKey(*named, FromParameter(modifier)));
    return;
  }
  if (final_byte >= 'P' && final_byte <= 'S') {
    push(FunctionKey(final_byte - 'P' + 1, FromParameter(modifier)));
    return;
  }
  switch (final_byte) {
    case 'a':  // rxvt: Ctrl and the arrows
      push(NamedKey(Named::Up, {false, false, true}));
      return;
    case 'b':
      push(NamedKey(Named::Down, {false, false, true}));
      return;
    case 'c':
      push(NamedKey(Named::Right, {false, false, true}));
      return;
    case 'd':
      push(NamedKey(Named::Left, {false, false, true}));
      return;
    case 'M':
      push(key::kEnter);  // keypad Enter in application mode
      return;
    default:
      break;
  }
  // The keypad in application mode: ESC O j to y are * + , - . / and 0 to 9.
  if (final_byte >= 'j' && final_byte <= 'y')
    push(key::ForChar(static_cast<uint8_t>(final_byte - 'j' + '*')));
}

void InputDecoder::Utf8Byte(uint8_t b, int64_t now_ms, std::vector<InputEvent>& out) {
  if ((b & 0xC0) != 0x80) {
    state_ = State::Ground;
    // A lead byte alone is its raw 8-bit form (F0h: Alt-P); a cut-off character is nothing.
    if (!utf8_continued_) Character(utf8_lead_, out);
    Ground(b, now_ms, out);
    return;
  }
  // A lead byte followed by a byte that no shortest form of it has (E0h 80h, F0h 80h, ED A0h)
  // is the lead alone.
  if (!utf8_continued_ && !cp437::Utf8Continues(utf8_lead_, 1, b)) {
    state_ = State::Ground;
    Character(utf8_lead_, out);
    return;  // the continuation byte after it is a stray one
  }
  utf8_continued_ = true;
  code_point_ = (code_point_ << 6) | (b & 0x3F);
  if (--utf8_left_ > 0) return;
  state_ = State::Ground;
  Character(code_point_, out);
}

void InputDecoder::Character(char32_t code_point, std::vector<InputEvent>& out) {
  if (const uint16_t alt = EightBitMeta(code_point)) {
    out.push_back({InputEvent::Kind::Key, alt});
    return;
  }
  // Typed text beyond ASCII reaches the program as its code page 437 character, scan code 0,
  // as Alt and the numeric keypad give it on a PC; characters the code page lacks are dropped.
  if (auto ch = cp437::UpperFromUnicode(code_point)) out.push_back({InputEvent::Kind::Key, *ch});
}

void InputDecoder::PasteByte(uint8_t b, int64_t now_ms, std::vector<InputEvent>& out) {
  started_ms_ = now_ms;
  if (b == static_cast<uint8_t>(kPasteEnd[paste_end_matched_])) {
    if (++paste_end_matched_ < kPasteEnd.size()) return;
    state_ = State::Ground;
    if (!paste_overflow_) {
      InputEvent event{InputEvent::Kind::Paste};
      event.text = PasteText(paste_, single_byte_ ? &upper_ : nullptr);
      out.push_back(std::move(event));
    }
    paste_.clear();
    return;
  }
  // Not the end after all: the bytes that looked like its start are text of the paste.
  const auto keep = [this](std::string_view bytes) {
    if (paste_overflow_) return;
    if (paste_.size() + bytes.size() > kMaxPasteBytes) {
      // Too long to be a field's text: thrown away when its end comes.
      paste_overflow_ = true;
      paste_.clear();
      return;
    }
    paste_.append(bytes);
  };
  keep(kPasteEnd.substr(0, paste_end_matched_));
  paste_end_matched_ = 0;
  if (b == kEscByte) {
    paste_end_matched_ = 1;
    return;
  }
  keep(std::string_view(reinterpret_cast<const char*>(&b), 1));
}

}  // namespace platform
