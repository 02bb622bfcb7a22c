#pragma once
// What a terminal answers to the questions TQ asks it at start and after a give-back: where its
// cursor is (DSR 6), whether it speaks the progressive keyboard protocol (CSI ? u), the
// state of DEC private modes (DECRQM), and which terminal it is (DA2).

#include <functional>
#include <optional>

#include "platform/host/terminal/input_decoder.h"

namespace platform {

// DEC private modes asked with DECRQM.
inline constexpr int kModeAlternateScreen = 1049;
inline constexpr int kModeMetaSendsEscape = 1036;
// The kind GNU screen gives in its secondary device attributes ('S').
inline constexpr int kTerminalIdGnuScreen = 83;

struct TerminalAnswers {
  std::optional<InputEvent> cursor;  // the cursor report; none when it did not come in time
  bool keyboard_protocol = false;
  // DECRPM: 1 set, 2 reset, 3 always set, 4 always reset, 0 not known; -1: no answer.
  int alternate_screen = -1;
  int meta_sends_escape = -1;
  int terminal_id = -1;  // the secondary device attributes' kind; -1: no answer
  bool hung_up = false;  // the terminal went away meanwhile
};

// Reads the answers to questions that end with a cursor query, on `in_fd`, until the cursor
// report comes: the terminal answers in order, so the others are in by then. Gives up after
// `timeout_ms`, on a hang-up, or when an ending signal comes. Everything else that arrives
// meanwhile (keys typed, a paste, lock states) goes to `other`, in order. The decoder must
// expect the cursor report.
TerminalAnswers ReadAnswers(InputDecoder& decoder, int in_fd, int timeout_ms,
                            const std::function<void(const InputEvent&)>& other);

}  // namespace platform
