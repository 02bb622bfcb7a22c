/*
 * Waits for terminal input against a single deadline, runs the bytes through the caller's decoder,
 * and sorts the decoded events into answers to keep and input to hand on.
 */
#include "platform/host/terminal/terminal_answers.h"

#include <cstdint>
#include <vector>

#include "platform/host/terminal/terminal_state.h"
#include "platform/host/terminal/tty_io.h"

namespace platform {

TerminalAnswers ReadAnswers(InputDecoder& decoder, int in_fd, int timeout_ms,
                            const std::function<void(const InputEvent&)>& other) {
  TerminalAnswers answers;
  const int64_t deadline = terminal::NowMs() + timeout_ms;
  std::vector<uint8_t> bytes;
  std::vector<InputEvent> events;
  while (!answers.cursor) {
    // Worked out anew each round, so wake-ups and typed keys don't extend the wait: of 200 ms,
    // input at 150 leaves 50.
    const int64_t left = deadline - terminal::NowMs();
    if (left <= 0) break;
    const terminal::WaitResult r =
        terminal::WaitForInput(in_fd, static_cast<int>(left), terminal::WakeFd());
    if (r == terminal::WaitResult::HungUp) {
      answers.hung_up = true;
      break;
    }
    if (r == terminal::WaitResult::Woken) terminal::DrainWake();
    if (terminal::EndingSignal()) break;
    if (r != terminal::WaitResult::Input) continue;
    bytes.clear();
    const terminal::ReadResult read = terminal::ReadAvailable(in_fd, bytes);
    // Readable, yet nothing to read: the other side of the terminal is gone.
    if (read.hung_up || read.bytes == 0) answers.hung_up = true;
    events.clear();
    decoder.Feed(bytes, terminal::NowMs(), events);
    // The whole batch is handled even after a cursor report or a hang-up, so keys decoded behind
    // either still reach `other`.
    for (const InputEvent& event : events) {
      switch (event.kind) {
        case InputEvent::Kind::CursorReport:
          answers.cursor = event;
          break;
        case InputEvent::Kind::KeyboardProtocol:
          answers.keyboard_protocol = true;
          break;
        case InputEvent::Kind::TerminalId:
          answers.terminal_id = event.key;
          break;
        case InputEvent::Kind::ModeReport:
          // Here `row` holds the mode's number and `col` its state; a report on another mode is
          // dropped, not passed to `other`.
          if (event.row == kModeAlternateScreen) answers.alternate_screen = event.col;
          if (event.row == kModeMetaSendsEscape) answers.meta_sends_escape = event.col;
          break;
        default:
          other(event);
          break;
      }
    }
    if (answers.hung_up) break;
  }
  return answers;
}

}  // namespace platform
