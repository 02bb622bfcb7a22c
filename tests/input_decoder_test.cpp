// Terminal bytes in, BIOS key words out: the sequences of xterm, tmux, screen, rxvt and the
// Linux console, typed text, and the delay that tells Esc from the start of a sequence.

#include "platform/host/terminal/input_decoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

using platform::InputDecoder;
using platform::InputEvent;

// The span points at the caller's characters and copies nothing, so the text must outlive the Feed
// call it is passed to. Literals, named strings and substr views of them all meet that here.
std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Events of other kinds are dropped, so a test that compares keys alone does not notice a mouse,
// lock state or paste event among them. Tests that care about those look at the events themselves
// or use Describe.
std::vector<uint16_t> KeysOf(const std::vector<InputEvent>& events) {
  std::vector<uint16_t> keys;
  for (const InputEvent& e : events) {
    if (e.kind == InputEvent::Kind::Key) keys.push_back(e.key);
  }
  return keys;
}

// Keys are compared as text so that a failure prints words such as 1E61 rather than decimal
// numbers. An empty list becomes "(none)", which keeps "no key" visible in the message.
std::string Hex(const std::vector<uint16_t>& keys) {
  std::string text;
  for (uint16_t k : keys) {
    // Four hex digits, a space and the closing zero take 6 of the 8 bytes; a uint16_t never needs
    // more than four digits.
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X ", k);
    text += buf;
  }
  return text.empty() ? "(none)" : text;
}

// All of `bytes` in one read, then a read that finds nothing well after the Esc delay.
std::vector<uint16_t> Decode(std::string_view bytes) {
  // A new decoder for each call keeps an unfinished sequence of one case from leaking into the
  // next. The Tick at 1000 is far past the default 25 ms, so an ESC left open at the end of the
  // bytes comes out as a key.
  InputDecoder decoder;
  std::vector<InputEvent> events;
  decoder.Feed(Bytes(bytes), 0, events);
  decoder.Tick(1000, events);
  return KeysOf(events);
}

// The bytes are only a view: a case built from a std::string needs that string to live until
// ExpectCases returns. A view made from a literal ends at its first zero byte, so a NUL cannot be
// tested this way.
struct Case {
  const char* what;
  std::string_view bytes;
  std::vector<uint16_t> keys;
};

// EXPECT rather than ASSERT lets the remaining cases run after one fails, and the case's own words
// tell which it was.
void ExpectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(Decode(c.bytes)), Hex(c.keys)) << c.what;
  }
}

// A key word is the BIOS scan code in the high byte and the character in the low one: "a" is 1Eh
// and 61h, so 1E61. Both bytes that terminals send for Backspace must end in the same 0E08. The
// last case checks that a cursor sequence between letters neither eats the letter after it nor
// turns it into an Alt key.
TEST(InputDecoder, PlainKeysGiveThePcKeyWords) {
  ExpectCases({
      {"a", "a", {0x1E61}},
      {"Z", "Z", {0x2C5A}},
      {"5", "5", {0x0635}},
      {"space", " ", {0x3920}},
      {"Enter (CR)", "\r", {0x1C0D}},
      {"Backspace as DEL", "\x7f", {0x0E08}},
      {"Backspace as BS", "\x08", {0x0E08}},
      {"Tab", "\t", {0x0F09}},
      {"Ctrl-C", "\x03", {0x2E03}},
      {"Ctrl-Z", "\x1a", {0x2C1A}},
      {"several in one read", "ab\x1b[Ac", {0x1E61, 0x3062, 0x4800, 0x2E63}},
  });
}

// Keys without a character have 00h in the low byte, which is how Shift-Tab, 0F00, differs from
// Tab, 0F09. The forms differ by terminal and by cursor key mode, but the word must be the same
// for all of them.
TEST(InputDecoder, CursorAndEditingKeysInEveryForm) {
  ExpectCases({
      {"Up CSI", "\x1b[A", {0x4800}},
      {"Down CSI", "\x1b[B", {0x5000}},
      {"Right CSI", "\x1b[C", {0x4D00}},
      {"Left CSI", "\x1b[D", {0x4B00}},
      {"Up SS3 (application cursor keys)", "\x1bOA", {0x4800}},
      {"Left SS3", "\x1bOD", {0x4B00}},
      {"Home CSI H", "\x1b[H", {0x4700}},
      {"Home CSI 1~ (tmux, screen, Linux)", "\x1b[1~", {0x4700}},
      {"Home CSI 7~ (rxvt)", "\x1b[7~", {0x4700}},
      {"Home SS3", "\x1bOH", {0x4700}},
      {"End CSI F", "\x1b[F", {0x4F00}},
      {"End CSI 4~", "\x1b[4~", {0x4F00}},
      {"End CSI 8~", "\x1b[8~", {0x4F00}},
      {"End SS3", "\x1bOF", {0x4F00}},
      {"Ins", "\x1b[2~", {0x5200}},
      {"Del", "\x1b[3~", {0x5300}},
      {"PgUp", "\x1b[5~", {0x4900}},
      {"PgDn", "\x1b[6~", {0x5100}},
      {"Shift-Tab", "\x1b[Z", {0x0F00}},
  });
}

// The modifier parameter is 1 plus a sum of bits: Shift 1, Alt 2, Ctrl 4. So 5 is Ctrl alone, 3 is
// Alt, and 6 is 1 + 1 + 4, Shift with Ctrl, where Ctrl decides the word. rxvt has no parameter: it
// changes the final byte instead, ^ for ~ or a small letter for a capital.
TEST(InputDecoder, ModifiedCursorKeys) {
  ExpectCases({
      {"Ctrl-Right xterm", "\x1b[1;5C", {0x7400}},
      {"Ctrl-Left xterm", "\x1b[1;5D", {0x7300}},
      {"Ctrl-End xterm", "\x1b[1;5F", {0x7500}},
      {"Ctrl-End CSI 4;5~", "\x1b[4;5~", {0x7500}},
      {"Ctrl-End CSI 8;5~", "\x1b[8;5~", {0x7500}},
      {"Ctrl-End rxvt", "\x1b[8^", {0x7500}},
      {"Ctrl-Left old xterm", "\x1b[5D", {0x7300}},
      {"Ctrl-Left SS3 modifier", "\x1bO5D", {0x7300}},
      {"Ctrl-Left rxvt", "\x1bOd", {0x7300}},
      {"Ctrl-Right rxvt", "\x1bOc", {0x7400}},
      {"Ctrl-Home", "\x1b[1;5H", {0x7700}},
      {"Ctrl-PgDn", "\x1b[6;5~", {0x7600}},
      {"Shift-Up is Up", "\x1b[1;2A", {0x4800}},
      {"Alt-Up", "\x1b[1;3A", {0x9800}},
      {"Ctrl-Shift-Right is Ctrl-Right", "\x1b[1;6C", {0x7400}},
      {"Alt-Del", "\x1b[3;3~", {0xA300}},
  });
}

// The tilde numbers have gaps, 16 and 22 among them, so they cannot be turned into keys by one
// subtraction. For F1 to F10 the modified scan codes lie at fixed distances: Shift adds 19h, Ctrl
// 23h, Alt 2Dh. Ctrl-F5 is 3Fh + 23h = 62h, Alt-F10 is 44h + 2Dh = 71h. F11 and F12 do not follow
// this; Shift-F12 is 88h.
TEST(InputDecoder, FunctionKeys) {
  ExpectCases({
      {"F1 SS3", "\x1bOP", {0x3B00}},
      {"F2 SS3", "\x1bOQ", {0x3C00}},
      {"F3 SS3", "\x1bOR", {0x3D00}},
      {"F4 SS3", "\x1bOS", {0x3E00}},
      {"F1 CSI 11~", "\x1b[11~", {0x3B00}},
      {"F2 CSI 12~", "\x1b[12~", {0x3C00}},
      {"F4 CSI 14~", "\x1b[14~", {0x3E00}},
      {"F5", "\x1b[15~", {0x3F00}},
      {"F6", "\x1b[17~", {0x4000}},
      {"F7", "\x1b[18~", {0x4100}},
      {"F8", "\x1b[19~", {0x4200}},
      {"F9", "\x1b[20~", {0x4300}},
      {"F10", "\x1b[21~", {0x4400}},
      {"F11", "\x1b[23~", {0x8500}},
      {"F12", "\x1b[24~", {0x8600}},
      {"Shift-F1 xterm", "\x1b[1;2P", {0x5400}},
      {"Shift-F3 xterm (not a cursor report)", "\x1b[1;2R", {0x5600}},
      {"Alt-F2 xterm", "\x1b[1;3Q", {0x6900}},
      {"Ctrl-F5", "\x1b[15;5~", {0x6200}},
      {"Alt-F10", "\x1b[21;3~", {0x7100}},
      {"Shift-F12", "\x1b[24;2~", {0x8800}},
  });
}

// Alt keeps the scan code and clears the character: p is 1970, Alt-P is 1900, and the capital
// gives the same word because it is the same key. "\x1b" and "1" are separate literals because a
// hex escape takes in all the hex digits that follow it.
TEST(InputDecoder, EscPrefixIsAlt) {
  ExpectCases({
      {"Alt-P", "\x1bp", {0x1900}},
      {"Alt-Shift-P is Alt-P", "\x1bP", {0x1900}},
      {"Alt-X", "\x1bx", {0x2D00}},
      {"Alt-1",
       "\x1b"
       "1",
       {0x7800}},
      {"Alt-Backspace", "\x1b\x7f", {0x0E00}},
      {"Alt-Enter", "\x1b\r", {0x1C00}},
  });
}

// Characters beyond ASCII carry no scan code, only the code page byte, so e acute is 0082. The
// meta cases undo an added 80h: U+00F0 less 80h is 70h, "p", hence Alt-P. The glyph is looked for
// first, which is why U+00E9 stays a letter though less 80h it is "i". U+00FD gives 7Dh, "}",
// which is no letter, so nothing comes.
TEST(InputDecoder, TypedUtf8BecomesCodePage437) {
  ExpectCases({
      {"e acute", "\xc3\xa9", {0x0082}},
      {"A diaeresis", "\xc3\x84", {0x008E}},
      {"one half", "\xc2\xbd", {0x00AB}},
      {"sharp s", "\xc3\x9f", {0x00E1}},
      {"Greek beta shares E1h", "\xce\xb2", {0x00E1}},
      {"pound sign", "\xc2\xa3", {0x009C}},
      {"box line (three bytes)", "\xe2\x94\x80", {0x00C4}},
      {"euro sign: not in the code page", "\xe2\x82\xac", {}},
      {"emoji: not in the code page", "\xf0\x9f\x98\x80", {}},
      {"smiling face: a control glyph, not typed text", "\xe2\x98\xba", {}},
      {"text around it", "a\xc3\xa9z", {0x1E61, 0x0082, 0x2C7A}},
      // xterm's 8-bit meta through tmux or screen: the letter + 80h as a character. Alt and
      // the letter where the code page has no glyph for it; a letter where it has.
      {"eth: Alt-P", "\xc3\xb0", {0x1900}},
      {"A grave with a capital's meta: Alt-Shift-A", "\xc3\x81", {0x1E00}},
      {"o stroke: Alt-X", "\xc3\xb8", {0x2D00}},
      {"multiplication sign: Alt-W", "\xc3\x97", {0x1100}},
      {"e acute (Alt-i's form) stays e acute", "\xc3\xa9", {0x0082}},
      {"n tilde (Alt-d's form) stays n tilde", "\xc3\xb1", {0x00A4}},
      {"y acute is } + 80h: no letter, no glyph, nothing", "\xc3\xbd", {}},
  });
}

// The raw 8-bit meta byte (xterm with eightBitInput, no UTF-8 encoding of it) is taken as its
// character's UTF-8 form is: F0h is Alt-P as U+00F0 is, E9h stays e acute.
TEST(InputDecoder, RawEightBitBytesAreTakenAsTheirCharacters) {
  // A lead byte stays open until the next byte or the delay settles it. In F0h 70h the "p" cannot
  // continue a character, so F0h is read alone as Alt-P and the "p" is still a key. After F0h
  // UTF-8 allows only 90h to BFh, so 80h does not join it and is dropped as stray.
  ExpectCases({
      {"F0h alone: Alt-P after the delay", "\xf0", {0x1900}},
      {"F0h and a letter", "\xf0p", {0x1900, 0x1970}},
      {"F0h before a continuation byte no 4-byte form starts with", "\xf0\x80", {0x1900}},
      {"E9h: e acute", "\xe9x", {0x0082, 0x2D78}},
      {"C1h, never a lead byte: Alt-A", "\xc1", {0x1E00}},
      {"C3h then ASCII: Alt-C and the key", "\xc3(", {0x2E00, 0x0A28}},
      {"FFh: y diaeresis, which the code page has", "\xff", {0x0098}},
      {"real UTF-8 around them", "\xf0\xc3\xa9", {0x1900, 0x0082}},
  });
}

// In a locale of one byte a character, bytes 80h-FFh are that charset's, never UTF-8.
TEST(InputDecoder, ASingleByteCharsetsBytesAreItsCharacters) {
  // The table is indexed by the byte less 80h and holds Unicode values: E9h is entry 69h, which
  // the loop fills with U+00E9.
  std::array<char32_t, 128> latin1{};
  for (int i = 0; i < 128; ++i) latin1[i] = static_cast<char32_t>(0x80 + i);
  // Entries not set below stay zero, so a new KOI8-R case must first fill in the entries for the
  // bytes it uses.
  std::array<char32_t, 128> koi8{};  // a few of KOI8-R's: C1h a, F0h PE, A3h io
  koi8[0xC1 - 0x80] = 0x0430;
  koi8[0xF0 - 0x80] = 0x041F;
  koi8[0xA3 - 0x80] = 0x0451;
  struct CharsetCase {
    const char* what;
    const std::array<char32_t, 128>* charset;
    std::string_view bytes;
    std::vector<uint16_t> keys;
  };
  // The Alt reading goes by the character, not by the byte. C3h in Latin-1 is U+00C3, which less
  // 80h is "C", so Alt-C; C1h in this KOI8-R table is U+0430, far outside that range, so it does
  // not become Alt-A as a raw C1h would.
  const CharsetCase cases[] = {
      {"Latin-1 e acute", &latin1, "caf\xe9", {0x2E63, 0x1E61, 0x2166, 0x0082}},
      {"Latin-1 C3h A9h: Alt-C and a copyright sign (no glyph), not UTF-8 e acute",
       &latin1,
       "\xc3\xa9",
       {0x2E00}},
      {"Latin-1 eth: Alt-P", &latin1, "\xf0", {0x1900}},
      {"Latin-1 no break space", &latin1, "\xa0", {0x00FF}},
      {"KOI8-R: no glyph in the code page, no key", &koi8, "\xc1\xf0\xa3z", {0x2C7A}},
  };
  for (const CharsetCase& c : cases) {
    InputDecoder decoder;
    // The character set has to be in place before the first Feed, since these bytes would
    // otherwise be tried as UTF-8 and C3h A9h would come out as one e acute.
    decoder.SetSingleByteCharset(*c.charset);
    std::vector<InputEvent> events;
    decoder.Feed(Bytes(c.bytes), 0, events);
    decoder.Tick(1000, events);
    EXPECT_EQ(Hex(KeysOf(events)), Hex(c.keys)) << c.what;
  }
  // A paste is read in the same character set: its letters are the code page's, what the
  // code page lacks is dropped, and UTF-8's bytes are two characters.
  const struct {
    // In a paste there is no Alt reading. The bytes C3h A9h that gave Alt-C when typed in Latin-1
    // are here two characters without a glyph, so only "caf" is left.
    const std::array<char32_t, 128>* charset;
    std::string_view bytes;
    std::string text;
  } pastes[] = {
      {&latin1,
       "\x1b[200~cr\xe8me br\xfbl\xe9"
       "e\x1b[201~",
       "cr\x8Ame br\x96l\x82"
       "e"},
      {&latin1, "\x1b[200~caf\xc3\xa9\x1b[201~", "caf"},
      {&koi8, "\x1b[200~\xc1z\x1b[201~", "z"},
  };
  for (const auto& p : pastes) {
    InputDecoder decoder;
    decoder.SetSingleByteCharset(*p.charset);
    std::vector<InputEvent> events;
    decoder.Feed(Bytes(p.bytes), 0, events);
    // No Tick comes first: the end marker itself delivers the paste. ASSERT is needed because the
    // lines after it index events[0].
    ASSERT_EQ(events.size(), 1u) << p.bytes;
    EXPECT_EQ(events[0].kind, InputEvent::Kind::Paste) << p.bytes;
    EXPECT_EQ(events[0].text, p.text) << p.bytes;
  }
}

// A bracketed paste is one event: its text as a field takes it, never keys.
struct PasteCase {
  const char* what;
  std::string_view bytes;
  // An empty list means that no Paste event came at all, while a list with one empty text means a
  // paste that held nothing. The too long paste is the first kind, the empty paste the second.
  std::vector<std::string> pastes;  // the texts of the Paste events, in order
  std::vector<uint16_t> keys;
};

TEST(InputDecoder, BracketedPasteIsOnePasteOfText) {
  // 70 * 1024 is 71680 characters, over the limit of 65536. The string is built here and named so
  // that the view in its case stays valid. The "z" behind the end marker must arrive as a key,
  // which shows that the marker is still looked for while the text is being thrown away.
  const std::string big(70 * 1024, 'x');
  const std::string too_long = "\x1b[200~" + big + "\x1b[201~z";
  // In the false start case, ESC [ 2 0 agrees with the end marker until the "x". What was held
  // back must then return to the text, less the ESC, which is a control character: "a[20x". After
  // a line end the rest up to the marker is lost, but the paste is still delivered.
  const std::vector<PasteCase> cases = {
      {"a name", "\x1b[200~renamed.txt\x1b[201~", {"renamed.txt"}, {}},
      {"up to its first line end, the rest thrown away",
       "\x1b[200~renamed.txt\rAEy\x1b[201~",
       {"renamed.txt"},
       {}},
      {"LF as the line end too", "\x1b[200~a\nb\x1b[201~", {"a"}, {}},
      {"ESC sequences inside are text, dropped as control characters",
       "\x1b[200~a\x1b[Ab\x1bOPc\x1b[20d\x1b[201~",
       {"a[AbOPc[20d"},
       {}},
      {"a false start of the end marker", "\x1b[200~a\x1b[20x\x1b[201~", {"a[20x"}, {}},
      {"UTF-8 as code page 437; no glyph, no character",
       "\x1b[200~r\xc3\xa9sum\xc3\xa9\xe2\x82\xac\t.txt\x1b[201~",
       {"r\x82sum\x82.txt"},
       {}},
      {"keys after the paste are keys", "\x1b[200~ab\x1b[201~c", {"ab"}, {0x2E63}},
      {"an empty paste", "\x1b[200~\x1b[201~", {""}, {}},
      {"longer than 64 KiB: thrown away", too_long, {}, {0x2C7A}},
  };
  for (const PasteCase& c : cases) {
    InputDecoder decoder;
    std::vector<InputEvent> events;
    decoder.Feed(Bytes(c.bytes), 0, events);
    decoder.Tick(100, events);
    std::vector<std::string> pastes;
    for (const InputEvent& e : events) {
      if (e.kind == InputEvent::Kind::Paste) pastes.push_back(e.text);
    }
    EXPECT_EQ(pastes, c.pastes) << c.what;
    EXPECT_EQ(Hex(KeysOf(events)), Hex(c.keys)) << c.what;
  }
}

// `stream` fed in two reads split at `cut`, the second within the Esc delay, then the delay
// passed.
std::vector<InputEvent> DecodeInTwoReads(std::string_view stream, size_t cut) {
  // Both reads and the Tick at 5 fall within 25 ms of the start, so nothing may be given up as cut
  // off between the halves. A cut at 0 or at the stream's size makes one of the reads empty, which
  // must change nothing.
  InputDecoder decoder;
  std::vector<InputEvent> events;
  decoder.Feed(Bytes(stream.substr(0, cut)), 0, events);
  decoder.Tick(5, events);
  decoder.Feed(Bytes(stream.substr(cut)), 6, events);
  decoder.Tick(100, events);
  return events;
}

// The cuts fall inside both markers and inside the ESC [ A that is pasted text. The a before and
// the b after must stay keys, so three events come for any cut: key, paste, key.
TEST(InputDecoder, APasteSplitOverReadsIsStillOne) {
  const std::string_view stream = "a\x1b[200~x\x1b[Ay\x1b[201~b";
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    const std::vector<InputEvent> events = DecodeInTwoReads(stream, cut);
    // Checked before events[1] is read; on a wrong count the test stops at this cut instead of
    // reading past the end.
    ASSERT_EQ(events.size(), 3u) << "cut at " << cut;
    EXPECT_EQ(events[1].kind, InputEvent::Kind::Paste) << "cut at " << cut;
    EXPECT_EQ(events[1].text, "x[Ay") << "cut at " << cut;
    EXPECT_EQ(Hex(KeysOf(events)), Hex({0x1E61, 0x3062})) << "cut at " << cut;
  }
}

// The second is counted from the last byte, not from the start marker. Bytes at 0 set the deadline
// to 1000, the "x" at 600 moves it to 1600, so the Tick at 1500 changes nothing and the one at
// 1600 ends the paste.
TEST(InputDecoder, APasteWithNoEndIsThrownAwayAfterASecondOfQuiet) {
  InputDecoder decoder;
  std::vector<InputEvent> events;
  decoder.Feed(Bytes("\x1b[200~AEy"), 0, events);
  decoder.Tick(500, events);
  EXPECT_EQ(decoder.Deadline(), 1000);
  decoder.Feed(Bytes("x"), 600, events);  // still the paste: it goes on later
  decoder.Tick(1500, events);
  EXPECT_TRUE(events.empty());
  // The paste is dropped here without an event. The count of 1 below is the "q" alone, so neither
  // the lost text nor an empty paste has been reported.
  decoder.Tick(1600, events);
  // After it, typed keys are keys again.
  decoder.Feed(Bytes("q"), 1700, events);
  decoder.Tick(1800, events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Hex(KeysOf(events)), Hex({0x1071}));
}

TEST(InputDecoder, BrokenAndUnknownInputIsSwallowedWhole) {
  // A number of 200 digits fits no integer type. The sequence must still be swallowed up to its
  // "~", so that none of the nines is typed and the "x" behind it is a key.
  std::string long_csi = "\x1b[";
  long_csi += std::string(200, '9');
  long_csi += "~x";
  // The "x" at the end of many cases shows where swallowing stops: one byte too many would lose
  // it, one too few would add a key. An ESC or Enter inside a CSI sequence drops the sequence and
  // counts itself. E0h must be followed by A0h to BFh, so in E0h 80h 80h it stands alone as
  // U+00E0, which is 85h in the code page. 9Bh does not open a sequence, hence the plain "A".
  ExpectCases({
      {"unknown tilde key", "\x1b[99~x", {0x2D78}},
      {"SGR mouse report", "\x1b[<0;10;5Mx", {0x2D78}},
      {"device attributes reply", "\x1b[?1;2c", {}},
      {"key the PC lacks (CSI u: left Shift alone)", "\x1b[57441u", {}},
      {"overlong CSI", long_csi, {0x2D78}},
      {"unknown SS3", "\x1bOzx", {0x2D78}},
      {"Linux console key beyond F5", "\x1b[[Zx", {0x2D78}},
      {"ESC and a control character", "\x1b\x01x", {0x2D78}},
      {"CSI cut by a new ESC", "\x1b[1;5\x1b[A", {0x4800}},
      {"CSI cut by Enter", "\x1b[1\r", {0x1C0D}},
      {"stray continuation byte", "\xa9", {}},
      {"overlong UTF-8: the lead byte alone (a raw a grave), the rest stray",
       "\xe0\x80\x80",
       {0x0085}},
      {"C1 CSI byte (8-bit)",
       "\x9b"
       "A",
       {0x1E41}},
  });
}

// The delay runs from the time given to Feed: 100 + 25 is 125. The bound is inclusive, so the key
// is held at 124 and comes at 125. Afterwards the deadline is empty and a later Tick must not
// produce the key again.
TEST(InputDecoder, EscAloneComesAfterTheDelay) {
  InputDecoder decoder;  // 25 ms
  std::vector<InputEvent> events;
  decoder.Feed(Bytes("\x1b"), 100, events);
  EXPECT_TRUE(events.empty());
  // Deadline() is an optional that is empty when nothing is pending, so it is checked before it is
  // dereferenced.
  ASSERT_TRUE(decoder.Deadline().has_value());
  EXPECT_EQ(*decoder.Deadline(), 125);
  decoder.Tick(124, events);
  EXPECT_TRUE(events.empty()) << "Esc before its delay ran out";
  decoder.Tick(125, events);
  EXPECT_EQ(Hex(KeysOf(events)), Hex({0x011B}));
  EXPECT_FALSE(decoder.Deadline().has_value());
  decoder.Tick(500, events);
  EXPECT_EQ(events.size(), 1u) << "one Esc, once";
}

// No Tick follows the last Feed: the final byte "C" completes the key at once. All parts arrive
// within 25 ms of the ESC, so this case does not tell whether a new byte restarts the delay.
TEST(InputDecoder, SequenceCompletedWithinTheDelayIsOneKey) {
  InputDecoder decoder;
  std::vector<InputEvent> events;
  decoder.Feed(Bytes("\x1b"), 0, events);
  decoder.Tick(10, events);
  decoder.Feed(Bytes("[1;5"), 12, events);
  decoder.Tick(20, events);
  decoder.Feed(Bytes("C"), 22, events);
  EXPECT_EQ(Hex(KeysOf(events)), Hex({0x7400}));
}

TEST(InputDecoder, BytesThatWaitedUnreadStillCompleteTheSequence) {
  // The program was busy: ESC and the rest were both in the terminal when it read again, so
  // time alone does not end the sequence; only a read that finds nothing does.
  InputDecoder decoder;
  // The 500 ms gap is far beyond the delay, but no Tick lies in it. An expiry check on the time
  // given to Feed would turn this Down key into Esc, "[" and "B".
  std::vector<InputEvent> events;
  decoder.Feed(Bytes("\x1b"), 0, events);
  decoder.Feed(Bytes("[B"), 500, events);
  EXPECT_EQ(Hex(KeysOf(events)), Hex({0x5000}));
}

// The counterpart of the test above: the Tick at 30 closes the ESC, so "[" and "A" arrive as typed
// characters, 1A5B and 1E41, and not as the Up key.
TEST(InputDecoder, KeysTypedAfterTheDelayAreKeysOfTheirOwn) {
  InputDecoder decoder;
  std::vector<InputEvent> events;
  decoder.Feed(Bytes("\x1b"), 0, events);
  decoder.Tick(30, events);
  decoder.Feed(Bytes("[A"), 31, events);
  EXPECT_EQ(Hex(KeysOf(events)), Hex({0x011B, 0x1A5B, 0x1E41}));
}

// The second ESC settles the first at once, without waiting for the delay, and is itself left
// open. It then either runs out as another Esc, or, with [A behind it, starts the Up sequence. The
// pair is not read as Alt-Esc.
TEST(InputDecoder, EscEscIsEscAndThenAnOpenEsc) {
  InputDecoder decoder;
  std::vector<InputEvent> events;
  decoder.Feed(Bytes("\x1b\x1b"), 0, events);
  EXPECT_EQ(Hex(KeysOf(events)), Hex({0x011B}));
  decoder.Tick(25, events);
  EXPECT_EQ(Hex(KeysOf(events)), Hex({0x011B, 0x011B}));

  EXPECT_EQ(Hex(Decode("\x1b\x1b[A")), Hex({0x011B, 0x4800})) << "Esc, then Up";
}

TEST(InputDecoder, CutOffSequencesEndAtTheDelay) {
  // `first` is fed at 0 and closed by the Tick at 25; `later` comes at 26 and must be read as new
  // input, whatever it would have completed.
  struct TimeoutCase {
    const char* what;
    std::string_view first, later;
    std::vector<uint16_t> keys;
  };
  // ESC [ and ESC O could be a person's Alt key as well as the start of a sequence, so the delay
  // turns them into keys. Once a parameter has come there is no such reading and the rest is
  // dropped. C3h alone is U+00C3, less 80h "C", so Alt-C; two bytes of a three-byte character have
  // no raw reading and give nothing.
  const TimeoutCase cases[] = {
      {"ESC [ alone is Alt-[", "\x1b[", "", {0x1A00}},
      {"ESC O alone is Alt-O", "\x1bO", "", {0x1800}},
      {"half a CSI gives nothing; what follows is new", "\x1b[1;", "C", {0x2E43}},
      {"a lead byte alone is its raw 8-bit form, what follows stray", "\xc3", "\xa9", {0x2E00}},
      {"half a UTF-8 character gives nothing", "\xe2\x94", "\x80", {}},
  };
  for (const TimeoutCase& c : cases) {
    InputDecoder decoder;
    std::vector<InputEvent> events;
    decoder.Feed(Bytes(c.first), 0, events);
    decoder.Tick(25, events);
    decoder.Feed(Bytes(c.later), 26, events);
    decoder.Tick(100, events);
    EXPECT_EQ(Hex(KeysOf(events)), Hex(c.keys)) << c.what;
  }
}

TEST(InputDecoder, SplitReadsJoinUp) {
  // The stream mixes a CSI sequence with parameters, a plain letter, a two-byte character, an SS3
  // key and a tilde key, so the cuts fall inside all of these. F2 is there in two forms, which is
  // why 3C00 is expected twice.
  const std::string_view stream = "\x1b[1;5Cx\xc3\xa9\x1bOQ\x1b[12~";
  const std::vector<uint16_t> expected = {0x7400, 0x2D78, 0x0082, 0x3C00, 0x3C00};
  // Every split into two reads, the second within the delay.
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    const std::vector<InputEvent> events = DecodeInTwoReads(stream, cut);
    EXPECT_EQ(Hex(KeysOf(events)), Hex(expected)) << "cut at " << cut;
  }
}

TEST(InputDecoder, ADelayFromTheEnvironmentIsUsed) {
  // With 100 ms the Tick at 99, long past the default delay, must still hold the Esc back.
  InputDecoder decoder(100);
  std::vector<InputEvent> events;
  decoder.Feed(Bytes("\x1b"), 0, events);
  decoder.Tick(99, events);
  EXPECT_TRUE(events.empty());
  decoder.Tick(100, events);
  EXPECT_EQ(Hex(KeysOf(events)), Hex({0x011B}));

  struct EnvCase {
    const char* value;
    int ms;
  };
  // Text that is not wholly a number of zero or more falls back to 25, trailing letters as in
  // "10ms" included. 0 is a valid setting and not the default, and a large value is cut to 10000
  // rather than refused.
  const EnvCase env[] = {{nullptr, 25}, {"", 25},   {"100", 100}, {"0", 0},
                         {"abc", 25},   {"-5", 25}, {"10ms", 25}, {"99999", 10000}};
  for (const EnvCase& c : env) {
    // An unset variable is a null pointer, which cannot be streamed into the message, so a word
    // takes its place.
    EXPECT_EQ(platform::EscDelayFromEnvironment(c.value), c.ms) << (c.value ? c.value : "unset");
  }
}

// CSI 1;2 R can be a cursor report or Shift-F3, and only the awaited flag tells them apart. The
// report counts cells from 1 and the event from 0, so 5;12 becomes row 4, column 11. The flag
// clears itself with the first report, and keys around the report keep their order.
TEST(InputDecoder, CursorReportIsTakenOnlyWhileAwaited) {
  InputDecoder decoder;
  std::vector<InputEvent> events;
  decoder.ExpectCursorReport(true);
  decoder.Feed(Bytes("a\x1b[5;12Rb"), 0, events);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].key, 0x1E61);
  EXPECT_EQ(events[1].kind, InputEvent::Kind::CursorReport);
  EXPECT_EQ(events[1].row, 4);
  EXPECT_EQ(events[1].col, 11);
  EXPECT_EQ(events[2].key, 0x3062);
  EXPECT_FALSE(decoder.ExpectingCursorReport());

  // Once it has come, the same form is Shift-F3 again.
  events.clear();
  decoder.Feed(Bytes("\x1b[1;2R"), 1, events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, InputEvent::Kind::Key);
  EXPECT_EQ(events[0].key, 0x5600);
}

// Meta is bit 8 of the modifiers, so the parameter is 1 + 8 = 9, and it gives the same words as
// Alt. In the keypad forms the final byte is the character plus 40h: "p" is 70h, less 40h is 30h,
// "0". The words are those of the main keyboard, so keypad 5 is 0635 like a typed 5.
TEST(InputDecoder, KeysOfTheTerminalsOwnModes) {
  ExpectCases({
      // xterm with its Meta key as Meta (modifier bit 8), not Alt.
      {"Meta-Up xterm", "\x1b[1;9A", {0x9800}},
      {"Meta-Del xterm", "\x1b[3;9~", {0xA300}},
      // Keypad transmit mode (smkx), as tmux and xterm send the keypad then.
      {"keypad Enter", "\x1bOM", {0x1C0D}},
      {"keypad *", "\x1bOj", {0x092A}},
      {"keypad +", "\x1bOk", {0x0D2B}},
      {"keypad -", "\x1bOm", {0x0C2D}},
      {"keypad .", "\x1bOn", {0x342E}},
      {"keypad /", "\x1bOo", {0x352F}},
      {"keypad 0", "\x1bOp", {0x0B30}},
      {"keypad 5", "\x1bOu", {0x0635}},
      {"keypad 9", "\x1bOy", {0x0A39}},
      // Meta sends escape (CSI ? 1036 h): Alt-P as ESC p, not the byte F0h.
      {"Alt-P with meta sending escape", "\x1bp", {0x1900}},
  });
}

// The first number is the key's Unicode value, or a private code for keys without one, and the
// second is 1 plus the modifier bits. 112;3 is "p" with Alt. 65 is 1 + 64, Caps Lock alone, which
// must not change Esc. Of 97:65 only the part before the colon names the key. These forms are read
// without SetProgressiveKeys, as Decode never calls it.
TEST(InputDecoder, ProgressiveKeyboardProtocolKeys) {
  ExpectCases({
      {"Esc", "\x1b[27u", {0x011B}},
      {"Enter", "\x1b[13u", {0x1C0D}},
      {"keypad Enter", "\x1b[57414u", {0x1C0D}},
      {"Tab", "\x1b[9u", {0x0F09}},
      {"Shift-Tab", "\x1b[9;2u", {0x0F00}},
      {"Backspace", "\x1b[127u", {0x0E08}},
      {"Alt-P", "\x1b[112;3u", {0x1900}},
      {"Ctrl-A", "\x1b[97;5u", {0x1E01}},
      {"Ctrl-C", "\x1b[99;5u", {0x2E03}},
      {"Ctrl-Z, which the host turns into a stop", "\x1b[122;5u", {0x2C1A}},
      {"Shift-a", "\x1b[97;2u", {0x1E41}},
      {"Alt-Esc", "\x1b[27;3u", {0x0100}},
      {"keypad 7", "\x1b[57406u", {0x0837}},
      {"keypad Left", "\x1b[57417u", {0x4B00}},
      {"keypad Ctrl-Right", "\x1b[57418;5u", {0x7400}},
      {"Caps Lock on does not change Esc", "\x1b[27;65u", {0x011B}},
      {"sub-parameters of the key code", "\x1b[97:65;5u", {0x1E01}},
      {"e acute", "\x1b[233u", {0x0082}},
      {"Ctrl and a key the PC has no Ctrl form of", "\x1b[49;5u", {}},
      {"modifier key alone", "\x1b[57441;2u", {}},
  });
}

TEST(InputDecoder, ProgressiveEscNeedsNoDelay) {
  InputDecoder decoder;
  std::vector<InputEvent> events;
  decoder.Feed(Bytes("\x1b[27u"), 0, events);
  EXPECT_EQ(Hex(KeysOf(events)), Hex({0x011B})) << "there as soon as it is read";
  EXPECT_FALSE(decoder.Deadline().has_value()) << "nothing left open";
}

// Six of the seven answers and keys in this stream give an event; the cut short CSI > c has no
// number and gives none. Event fields are shared between kinds: `key` holds the protocol flags or
// the terminal's number here, so a reader must check `kind` first. Mode reports keep their numbers
// as sent in `row` and `col`, without the 1 taken off for a cursor report.
TEST(InputDecoder, StartUpAnswersAreNotKeys) {
  InputDecoder decoder;
  std::vector<InputEvent> events;
  // GNU screen's secondary device attributes, tmux's, and one cut short.
  decoder.Feed(Bytes("\x1b[?1u\x1b[?1049;2$y\x1b[?1036;0$yx\x1b[>83;40900;0c\x1b[>84;0;0c"
                     "\x1b[>c"),
               0, events);
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[4].kind, InputEvent::Kind::TerminalId);
  EXPECT_EQ(events[4].key, 83);
  EXPECT_EQ(events[5].kind, InputEvent::Kind::TerminalId);
  EXPECT_EQ(events[5].key, 84);
  EXPECT_EQ(events[0].kind, InputEvent::Kind::KeyboardProtocol);
  EXPECT_EQ(events[0].key, 1);
  EXPECT_EQ(events[1].kind, InputEvent::Kind::ModeReport);
  EXPECT_EQ(events[1].row, 1049);
  EXPECT_EQ(events[1].col, 2);
  EXPECT_EQ(events[2].kind, InputEvent::Kind::ModeReport);
  EXPECT_EQ(events[2].row, 1036);
  EXPECT_EQ(events[2].col, 0);
  EXPECT_EQ(events[3].key, 0x2D78);
}

// The lock bits sit in the same parameter as Shift, Alt and Ctrl: 64 for Caps Lock, 128 for Num
// Lock. 197 less 1 is 128 + 64 + 4, both locks and Ctrl. The event turns them into 40h and 20h,
// here 60h. A key without a parameter still reports 00h, so a lock that was switched off is
// noticed.
TEST(InputDecoder, ProgressiveKeysCarryTheLockStates) {
  struct LockCase {
    const char* what;
    std::string_view bytes;
    uint16_t locks;
  };
  const LockCase cases[] = {
      {"Caps Lock on an arrow", "\x1b[1;65A", 0x40},
      {"Num Lock on a CSI u key", "\x1b[13;129u", 0x20},
      {"both, with Ctrl", "\x1b[1;197C", 0x60},
      {"a key without modifiers: both off", "\x1b[A", 0x00},
  };
  for (const LockCase& c : cases) {
    InputDecoder decoder;
    decoder.SetProgressiveKeys(true);
    std::vector<InputEvent> events;
    decoder.Feed(Bytes(c.bytes), 0, events);
    // The loop alone would pass if no lock event came, so its presence is checked separately.
    bool seen = false;
    for (const InputEvent& e : events) {
      if (e.kind != InputEvent::Kind::LockState) continue;
      seen = true;
      EXPECT_EQ(e.key, c.locks) << c.what;
    }
    EXPECT_TRUE(seen) << c.what;
    EXPECT_EQ(KeysOf(events).size(), 1u) << c.what << ": the key itself";
  }
  // Without the protocol, xterm's modifiers have no lock bits to read.
  InputDecoder plain;
  std::vector<InputEvent> events;
  plain.Feed(Bytes("\x1b[1;5C"), 0, events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, InputEvent::Kind::Key);
}

// The sent word has no modifiers in it; they come from the separate shift state. Only the cursor
// keys are changed: Alt adds 50h to the scan code, 4Bh to 9Bh for Left, while Ctrl has its own
// code for each key. Letters and function keys pass through unchanged even with Ctrl held.
TEST(InputDecoder, LinuxConsoleShiftStateGivesTheCtrlKeys) {
  struct ShiftCase {
    const char* what;
    uint16_t sent;
    uint8_t shift_state;  // TIOCLINUX 6: bit 0 Shift, bit 2 Ctrl, bit 3 Alt
    uint16_t word;
  };
  const ShiftCase cases[] = {
      {"Ctrl-Left", 0x4B00, 0x04, 0x7300},
      {"Ctrl-Right", 0x4D00, 0x04, 0x7400},
      {"Ctrl-End", 0x4F00, 0x04, 0x7500},
      {"Ctrl-Home", 0x4700, 0x04, 0x7700},
      {"Alt-Left", 0x4B00, 0x08, 0x9B00},
      {"Shift-Left is Left", 0x4B00, 0x01, 0x4B00},
      {"Left, nothing held", 0x4B00, 0x00, 0x4B00},
      {"a letter is left alone", 0x1E61, 0x04, 0x1E61},
      {"F2 is left alone", 0x3C00, 0x04, 0x3C00},
  };
  for (const ShiftCase& c : cases) {
    EXPECT_EQ(platform::WithConsoleShift(c.sent, c.shift_state), c.word) << c.what;
  }
}

// Mouse reports: each as one mouse event at its cell, never as keys.
std::string Describe(const std::vector<InputEvent>& events) {
  // A mouse event reads as button, + for press or - for release, column and row counted from 0,
  // then x2 for a double click and S, A, C for the modifiers in that order. "left+1,1SAC" is a
  // left press at column 1, row 1 with all three held.
  std::string text;
  for (const InputEvent& e : events) {
    if (!text.empty()) text += ' ';
    if (e.kind == InputEvent::Kind::Key) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "%04X", e.key);
      text += buf;
    } else if (e.kind == InputEvent::Kind::Mouse) {
      const platform::MouseEvent& m = e.mouse;
      // The button's enum value is the index, so the names must stand in the order of that enum,
      // and a button added to it needs a name here.
      constexpr const char* kButtons[] = {"left", "middle", "right", "up", "down"};
      text += kButtons[static_cast<int>(m.button)];
      text += m.action == platform::MouseEvent::Action::Press ? "+" : "-";
      text += std::to_string(e.col) + "," + std::to_string(e.row);
      if (m.clicks != 1) text += "x" + std::to_string(m.clicks);
      if (m.shift) text += "S";
      if (m.alt) text += "A";
      if (m.ctrl) text += "C";
    } else {
      // Events of other kinds are shown, unlike in KeysOf, so an unexpected one makes the
      // comparison fail.
      text += "other";
    }
  }
  return text.empty() ? "(none)" : text;
}

std::string DescribeDecoded(std::string_view bytes) {
  InputDecoder decoder;
  std::vector<InputEvent> events;
  decoder.Feed(Bytes(bytes), 0, events);
  decoder.Tick(1000, events);
  return Describe(events);
}

TEST(InputDecoder, MouseReportsAreMouseEventsAtTheirCells) {
  struct MouseCase {
    const char* what;
    std::string_view bytes;
    const char* events;
  };
  // SGR cells count from 1, so 10;5 is 9,4. Its button number carries flags: 28 is 4 + 8 + 16,
  // Shift, Meta and Ctrl on button 0; 32 marks motion and 64 the wheel. X10 adds 32 to its three
  // bytes: " +%" is button 0, cell 11,5, so 10,4. Its release, "#", is 3 and names no button, so
  // the decoder must give the one last pressed.
  const MouseCase cases[] = {
      {"SGR left press", "\x1b[<0;10;5M", "left+9,4"},
      {"SGR left release", "\x1b[<0;10;5m", "left-9,4"},
      {"SGR middle, right", "\x1b[<1;1;1M\x1b[<2;80;25M", "middle+0,0 right+79,24"},
      {"SGR wheel up and down", "\x1b[<64;3;4M\x1b[<65;3;4M", "up+2,3 down+2,3"},
      {"SGR with Shift, Meta, Ctrl", "\x1b[<28;2;2M", "left+1,1SAC"},
      {"SGR beyond 223 columns", "\x1b[<0;300;2M", "left+299,1"},
      {"SGR motion with a button held: nothing", "\x1b[<32;4;4M", "(none)"},
      {"SGR sideways wheel, extra buttons: nothing", "\x1b[<66;4;4M\x1b[<128;4;4M", "(none)"},
      {"SGR a wheel never lets go", "\x1b[<64;4;4m", "(none)"},
      {"SGR a number missing: nothing", "\x1b[<0;4M", "(none)"},
      {"SGR an empty number: nothing", "\x1b[<0;;4M", "(none)"},
      {"SGR a cell 0: nothing", "\x1b[<0;0;4M", "(none)"},
      {"SGR a fourth number: nothing", "\x1b[<0;1;2;3M", "(none)"},
      {"SGR another final: nothing", "\x1b[<0;1;2X", "(none)"},
      {"X10 press and release", "\x1b[M +%\x1b[M#+%", "left+10,4 left-10,4"},
      {"X10 right press, its release", "\x1b[M\"!!\x1b[M#!!", "right+0,0 right-0,0"},
      {"X10 wheel down", "\x1b[Ma!!", "down+0,0"},
      {"X10 cut by a control byte, which counts", "\x1b[M \r", "1C0D"},
      {"keys around a report stay keys", "a\x1b[<0;2;3Mb", "1E61 left+1,2 3062"},
  };
  for (const MouseCase& c : cases) EXPECT_EQ(DescribeDecoded(c.bytes), c.events) << c.what;
}

TEST(InputDecoder, ASecondPressOfTheSameButtonInTimeIsADoubleClick) {
  struct Step {
    int64_t at_ms;
    std::string_view bytes;
  };
  struct ClickCase {
    const char* what;
    std::vector<Step> steps;
    const char* events;
  };
  const std::string_view press = "\x1b[<0;5;5M";
  const std::string_view release = "\x1b[<0;5;5m";
  // The limit of 400 ms is inclusive. A double click uses up both presses: at 0, 100, 200 and 300
  // the third is a single again, though only 100 ms after the second. Another button, the wheel or
  // a key in between breaks the pair, but a release does not, and the place is left for the screen
  // to judge.
  const std::vector<ClickCase> cases = {
      {"two presses 400 ms apart, releases between",
       {{0, press}, {50, release}, {400, press}},
       "left+4,4 left-4,4 left+4,4x2"},
      {"401 ms apart", {{0, press}, {401, press}}, "left+4,4 left+4,4"},
      {"a third press starts a new pair",
       {{0, press}, {100, press}, {200, press}, {300, press}},
       "left+4,4 left+4,4x2 left+4,4 left+4,4x2"},
      {"elsewhere on the screen still counts (the screen judges the place)",
       {{0, press}, {100, "\x1b[<0;60;20M"}},
       "left+4,4 left+59,19x2"},
      {"another button between",
       {{0, press}, {50, "\x1b[<2;5;5M"}, {100, press}},
       "left+4,4 right+4,4 left+4,4"},
      {"the wheel between",
       {{0, press}, {50, "\x1b[<65;5;5M"}, {100, press}},
       "left+4,4 down+4,4 left+4,4"},
      {"a key between", {{0, press}, {50, "x"}, {100, press}}, "left+4,4 2D78 left+4,4"},
      {"Esc between, which comes at its delay",
       {{0, press}, {10, "\x1b"}, {300, press}},
       "left+4,4 011B left+4,4"},
  };
  for (const ClickCase& c : cases) {
    InputDecoder decoder;
    std::vector<InputEvent> events;
    for (const Step& s : c.steps) {
      // The Tick stands for a read that found nothing up to this moment. In the last case it
      // brings out the Esc from 10 before the press at 300 is fed, so the key really lies between
      // the two presses.
      decoder.Tick(s.at_ms, events);
      decoder.Feed(Bytes(s.bytes), s.at_ms, events);
    }
    decoder.Tick(5000, events);
    EXPECT_EQ(Describe(events), c.events) << c.what;
  }
}

TEST(InputDecoder, AMouseReportSplitOverReadsIsStillOne) {
  // The X10 release names no button and must take "left" from the SGR press before it, so both
  // forms share that memory. Cuts inside "#!!" check that the three bytes after CSI M are still
  // held for the report and not typed as keys.
  const std::string_view stream = "a\x1b[<0;12;7M\x1b[M#!!b";
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    EXPECT_EQ(Describe(DecodeInTwoReads(stream, cut)), "1E61 left+11,6 left-0,0 3062")
        << "cut at " << cut;
  }
}

// A paste that a slow line (ssh over a bad link) brings a byte at a time after its start,
// each under a second after the one before, stays one paste: every byte, the end marker's
// included, with reads that find nothing in between, and the Esc delay long past between the
// marker's own bytes.
TEST(InputDecoder, ASlowPasteWhoseBytesComeUnderASecondApartStaysOnePaste) {
  const std::string_view stream = "a\x1b[Ab\x1b[201~";
  InputDecoder decoder;
  std::vector<InputEvent> events;
  decoder.Feed(Bytes("\x1b[200~"), 0, events);
  // The first byte comes 999 ms after the start marker and the others 999 ms apart. The Tick 30 ms
  // after a byte is past the Esc delay, the one at 990 just short of the second. The eleven bytes
  // take about eleven seconds in all, so the limit must hold between bytes and not for the whole
  // paste.
  int64_t now = 999;
  for (char c : stream) {
    decoder.Feed(Bytes(std::string_view(&c, 1)), now, events);
    decoder.Tick(now + 30, events);
    decoder.Tick(now + 990, events);
    now += 999;
  }
  decoder.Tick(now + 5000, events);
  ASSERT_EQ(events.size(), 1u) << Describe(events);
  EXPECT_EQ(events[0].kind, InputEvent::Kind::Paste);
  EXPECT_EQ(events[0].text, "a[Ab");
}

// Which terminal's forms count. terminfo's strings for TERM decide first; of the built-in
// forms, those that another terminal gives to another key are taken only from the terminals
// known to send them: the Linux console's ESC [ [ B is F2 only there, and CSI P without a
// parameter F1 only from a terminal that speaks the progressive protocol.
TEST(InputDecoder, KeyFormsAreTakenFromTheTerminalThatSendsThem) {
  // What sets one terminal apart for the decoder: its terminfo strings mapped to key words, and
  // two flags that open built-in forms. The entries below give the flags by position, so their
  // order here matters.
  struct Terminal {
    const char* name;
    std::map<std::string, uint16_t> terminfo;
    bool linux_console = false;
    bool progressive = false;
  };
  const Terminal xterm{"xterm", {{"\x1bOP", 0x3B00}, {"\x1bOQ", 0x3C00}, {"\x1b[15~", 0x3F00}}};
  const Terminal linux_console{"linux", {{"\x1b[[A", 0x3B00}, {"\x1b[[B", 0x3C00}}, true};
  const Terminal unknown{"no entry", {}};
  const Terminal progressive{"kitty", {}, false, true};
  // SCO's F1-F12 are CSI M to CSI X.
  const Terminal sco{"scoansi",
                     {{"\x1b[M", 0x3B00},
                      {"\x1b[N", 0x3C00},
                      {"\x1b[O", 0x3D00},
                      {"\x1b[P", 0x3E00},
                      {"\x1b[Q", 0x3F00},
                      {"\x1b[R", 0x4000}}};
  // The same bytes mean different keys by entry: ESC P is F10 here, F1 in the vt52 entry below,
  // and Alt-P for xterm, whose entry has no such string.
  const Terminal screen2{"screen2", {{"\x1bP", 0x4000}, {"\x1bQ", 0x4100}}};
  const Terminal vt52{"vt52",
                      {{"\x1b"
                        "A",
                        0x4800},
                       {"\x1b"
                        "D",
                        0x4B00},
                       {"\x1bP", 0x3B00},
                       {"\x1b?t", 0x3F00}}};
  struct FormCase {
    const Terminal* terminal;
    std::string_view bytes;
    std::vector<uint16_t> keys;
  };
  // SCO's CSI P is F4 by its entry, though the progressive terminal's is F1. Yet CSI 1;2 P is
  // Shift-F1 for it, as the entry has no string for that form. CSI M must be settled by the entry
  // before it can open an X10 report, which would swallow the bytes after it. ESC ? x starts like
  // the vt52 F5 string but ends otherwise, and is dropped whole.
  const FormCase cases[] = {
      {&linux_console, "\x1b[[B", {0x3C00}},
      {&unknown, "\x1b[[B", {}},
      {&xterm, "\x1b[[B", {}},
      {&xterm, "\x1b[P", {}},
      {&unknown, "\x1b[Qx", {0x2D78}},
      {&progressive, "\x1b[P\x1b[Q", {0x3B00, 0x3C00}},
      {&sco, "\x1b[P\x1b[Q", {0x3E00, 0x3F00}},
      // SCO's F1 is no X10 mouse report: the bytes after it are keys.
      {&sco, "\x1b[Mab", {0x3B00, 0x1E61, 0x3062}},
      {&sco, "\x1b[1;2P", {0x5400}},  // xterm's own forms still fill in
      {&screen2, "\x1bP", {0x4000}},
      {&xterm, "\x1bP", {0x1900}},
      {&vt52,
       "\x1b"
       "A\x1b"
       "D",
       {0x4800, 0x4B00}},
      {&xterm,
       "\x1b"
       "A",
       {0x1E00}},
      {&vt52, "\x1b?t\x1bP", {0x3F00, 0x3B00}},
      {&vt52, "\x1b?x", {}},  // neither the entry's string nor a key
      {&vt52, "\x1bOQ", {0x3C00}},
      {&xterm, "\x1bOQ\x1b[15~", {0x3C00, 0x3F00}},
  };
  for (const FormCase& c : cases) {
    InputDecoder decoder;
    // All three settings are made before the first Feed, since they decide how the very first
    // bytes are read. Empty maps and false flags are passed too, so a terminal without an entry
    // goes the same way.
    decoder.SetTerminfoKeys(c.terminal->terminfo);
    decoder.SetLinuxConsole(c.terminal->linux_console);
    decoder.SetProgressiveKeys(c.terminal->progressive);
    std::vector<InputEvent> events;
    decoder.Feed(Bytes(c.bytes), 0, events);
    decoder.Tick(1000, events);
    std::string shown;
    // ESC is spelled out because the raw byte in a failure message would be acted on by the
    // terminal that shows it.
    for (char ch : c.bytes) shown += ch == '\x1b' ? std::string("ESC ") : std::string(1, ch);
    EXPECT_EQ(Hex(KeysOf(events)), Hex(c.keys)) << c.terminal->name << ": " << shown;
  }
}

}  // namespace
