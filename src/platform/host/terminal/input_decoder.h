#pragma once
// Terminal bytes to BIOS key words, for xterm-family terminals, tmux, screen and the Linux
// console. Pure: the caller gives the time, so the delay that tells a lone Esc from the start
// of a sequence can be tested without sleeping.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bios/mouse.h"

namespace platform {

struct InputEvent {
  enum class Kind {
    Key,               // key: the BIOS key word, scan code high, character low
    CursorReport,      // row, col: the terminal's cursor, from 0
    KeyboardProtocol,  // the terminal speaks the progressive keyboard protocol (CSI ? flags u)
    ModeReport,        // row: a DEC private mode, col: its state (DECRPM: 0 unknown, 1 set,
                       // 2 reset, 3 always set, 4 always reset)
    LockState,         // key: Caps Lock (bit 6) and Num Lock (bit 5), as a key's modifiers tell
    TerminalId,        // key: the terminal's kind in its secondary device attributes
                       // (CSI > kind ; version ; ... c): 83 GNU screen, 84 tmux, 41 xterm
    Paste,             // text: a bracketed paste as code page 437 characters, up to its first
                       // line end, without control characters and characters the code page
                       // has not
    Mouse,             // mouse: a button pressed or let go, or the wheel turned; row, col:
                       // the terminal cell under the pointer, from 0 (mouse's col and row
                       // are left for the host to set)
  };
  Kind kind = Kind::Key;
  uint16_t key = 0;
  int row = 0;
  int col = 0;
  std::string text = {};
  MouseEvent mouse = {};
};

// The Linux console sends Ctrl and Alt with the cursor and editing keys as the plain keys; the
// console's shift state (TIOCLINUX 6: bit 0 Shift, bit 2 Ctrl, bit 3 Alt) read as such a key
// arrives tells them apart. True for the keys it matters for.
bool ConsoleShiftMatters(uint16_t word);
// The BIOS word of `word` with the console's `shift_state` held.
uint16_t WithConsoleShift(uint16_t word, uint8_t shift_state);

inline constexpr int kDefaultEscDelayMs = 25;
// A paste whose end does not come this long after its last byte is thrown away; so is one
// longer than kMaxPasteBytes.
inline constexpr int kPasteQuietMs = 1000;
inline constexpr size_t kMaxPasteBytes = 64 * 1024;

// The Esc delay that an ESCDELAY environment value (milliseconds) asks for; the default when
// the value is missing or not a number.
int EscDelayFromEnvironment(const char* value);

class InputDecoder {
 public:
  explicit InputDecoder(int esc_delay_ms = kDefaultEscDelayMs) : esc_delay_ms_(esc_delay_ms) {}

  // Bytes read from the terminal at `now_ms`; the keys they complete are appended to `out`.
  // A sequence left open waits for more bytes or for Tick.
  void Feed(std::span<const uint8_t> bytes, int64_t now_ms, std::vector<InputEvent>& out);
  // A read found nothing at `now_ms`: a sequence open for the Esc delay or longer ends here,
  // a lone Esc as the Esc key, a cut-off sequence as nothing.
  void Tick(int64_t now_ms, std::vector<InputEvent>& out);
  // When Tick must be called to end the open sequence; nullopt when none is open.
  std::optional<int64_t> Deadline() const;

  // A cursor position report (CSI row ; col R) is awaited. xterm sends Shift-F3 in the same
  // form, so the report is only taken as one while it is awaited.
  void ExpectCursorReport(bool expect) { expect_report_ = expect; }
  bool ExpectingCursorReport() const { return expect_report_; }

  // The terminal was told to disambiguate its keys (CSI > 1 u): the lock bits of the modifiers
  // are reported as LockState, and F1-F4 come as CSI P to S without a parameter.
  void SetProgressiveKeys(bool on) { progressive_ = on; }

  // The strings that TERM's terminfo entry gives to keys, each with its BIOS word: such a
  // string means that key whatever the built-in forms would make of it (SCO's F4 is CSI P,
  // which xterm's forms read as F1; screen2's F6 is ESC P, otherwise Alt-P). Strings that do
  // not begin with ESC are left to the plain keys.
  void SetTerminfoKeys(std::map<std::string, uint16_t> keys) { terminfo_keys_ = std::move(keys); }
  // The terminal is the Linux console, whose F1-F5 are ESC [ [ A to E. Nowhere else is that
  // form taken: F2 there pops the File Manager up.
  void SetLinuxConsole(bool on) { linux_console_ = on; }
  // The terminal writes a character set of one byte a character (the locale's, when it is not
  // UTF-8): bytes 80h-FFh are the characters `upper` gives them (0: none), each taken as its
  // UTF-8 form would be.
  void SetSingleByteCharset(const std::array<char32_t, 128>& upper) {
    upper_ = upper;
    single_byte_ = true;
  }

 private:
  enum class State { Ground, Escape, Csi, CsiLinux, Ss3, Utf8, Paste, X10Mouse, Terminfo };

  void TickSequence(int64_t now_ms, std::vector<InputEvent>& out);
  void Byte(uint8_t b, int64_t now_ms, std::vector<InputEvent>& out);
  void Ground(uint8_t b, int64_t now_ms, std::vector<InputEvent>& out);
  void Escape(uint8_t b, int64_t now_ms, std::vector<InputEvent>& out);
  void FinishCsi(uint8_t final_byte, std::vector<InputEvent>& out);
  bool FinishPrivateReply(uint8_t final_byte, std::vector<InputEvent>& out);
  void ReportLocks(int modifier, std::vector<InputEvent>& out);
  void FinishSs3(uint8_t final_byte, std::vector<InputEvent>& out);
  void Utf8Byte(uint8_t b, int64_t now_ms, std::vector<InputEvent>& out);
  void Character(char32_t code_point, std::vector<InputEvent>& out);
  void PasteByte(uint8_t b, int64_t now_ms, std::vector<InputEvent>& out);
  bool FinishSgrMouse(uint8_t final_byte, int64_t now_ms, std::vector<InputEvent>& out);
  void X10MouseByte(uint8_t b, int64_t now_ms, std::vector<InputEvent>& out);
  void PushMouse(int code, bool release, int col, int row, int64_t now_ms,
                 std::vector<InputEvent>& out);
  void KeysEndClickPair(const std::vector<InputEvent>& out, size_t from);

  int esc_delay_ms_;
  State state_ = State::Ground;
  int64_t started_ms_ = 0;  // when the open sequence began
  std::string params_;      // parameter and intermediate bytes of the open CSI or SS3
  bool params_overflow_ = false;
  char32_t code_point_ = 0;  // the open UTF-8 character
  int utf8_left_ = 0;
  uint8_t utf8_lead_ = 0;
  bool utf8_continued_ = false;  // a continuation byte of the open character came
  char32_t utf8_min_ = 0;
  std::string paste_;  // the open paste's bytes so far
  bool paste_overflow_ = false;
  size_t paste_end_matched_ = 0;  // bytes of the end marker seen at the paste's end
  // The key of `intro` + the open sequence's parameters + `final_byte` in terminfo; 0 when
  // terminfo gives that string to no key.
  uint16_t TerminfoKey(std::string_view intro, uint8_t final_byte) const;
  // True when a terminfo key string is longer than `bytes` and begins with them.
  bool TerminfoPrefix(const std::string& bytes) const;
  void TerminfoByte(uint8_t b, std::vector<InputEvent>& out);

  bool expect_report_ = false;
  bool progressive_ = false;
  bool linux_console_ = false;
  std::map<std::string, uint16_t> terminfo_keys_;
  std::string terminfo_open_;
  bool single_byte_ = false;
  std::array<char32_t, 128> upper_{};  // the bytes so far of a terminfo string outside CSI and SS3
  uint8_t x10_[3] = {0, 0, 0};         // the open X10 mouse report's bytes so far
  int x10_count_ = 0;
  // The press that a second one of the same button makes a double click, if it comes in time.
  int click_button_ = -1;
  int64_t click_ms_ = 0;
  int last_pressed_ = -1;  // the button pressed last, for an X10 release
};

}  // namespace platform
