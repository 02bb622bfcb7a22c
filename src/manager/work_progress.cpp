/*
 * Turns progress reports from a running command into one throttled text row. The caller starts
 * each file with Next, which zeroes size and count, so Sized must come after it, then reports
 * through Moved; both Next and Moved end in Draw, which decides by timer ticks whether to paint.
 * StopAsked is polled separately and paints nothing.
 */
#include "manager/work_progress.h"

#include "manager/current_dir.h"
#include "platform/bios/bios.h"
#include "screen/console.h"
#include "screen/keys.h"
#include "screen/window_stack.h"

namespace manager {

namespace {

namespace bios = platform::bios;

// 6 ticks are 0.33 s: work shorter than that shows nothing. 2 ticks are 0.11 s between two
// drawings of the row.
constexpr uint32_t kQuietTicks = 6;
constexpr uint32_t kDrawTicks = 2;
// Row 4 from column 2 to the frame.
constexpr size_t kRowCells = 77;

std::string Number(uint64_t n) {
  return std::to_string(n);
}

}  // namespace

WorkProgress::WorkProgress(std::string_view verb, uint32_t count)
    : verb_(verb), count_(count), start_tick_(bios::TimerTicks()) {
  looked_tick_ = start_tick_;
}

WorkProgress::~WorkProgress() {
  Clear();
}

std::string WorkProgress::Text(std::string_view verb, std::string_view path, uint64_t size,
                               uint64_t done, uint32_t index, uint32_t count, size_t width) {
  std::string tail;
  // Multiplying by 100 first is exact but could overflow for huge sizes, so those divide size
  // first. That rounding can reach 100 early, hence the cap at 99 below.
  if (size > 0) {
    // Whole percents, rounded down: 100 only once the last byte is there.
    const uint64_t percent = done >= size              ? 100
                             : size > UINT64_MAX / 100 ? done / (size / 100)
                                                       : done * 100 / size;
    tail += ' ';
    tail += Number(std::min<uint64_t>(percent, done >= size ? 100 : 99));
    tail += '%';
  }
  if (count > 1) {
    tail += path.empty() ? " " : " (";
    tail += Number(index) + " of " + Number(count);
    if (!path.empty()) tail += ")";
  }
  std::string text(verb);
  if (!path.empty()) {
    text += ' ';
    // The tail is built first so the path gets what is left: 77 cells less "Copying " (8) and "
    // 50%" (4) leave 65, the cut mark plus the path's last 64 characters.
    const size_t room = width > text.size() + tail.size() ? width - text.size() - tail.size() : 1;
    if (path.size() <= room) {
      text += path;
    } else {
      text += kCutStartGlyph;
      text += path.substr(path.size() - (room - 1));
    }
  }
  text += tail;
  return text.substr(0, width);
}

void WorkProgress::Next(std::string_view path) {
  ++index_;
  path_ = path;
  size_ = 0;
  done_ = 0;
  Draw();
}

void WorkProgress::Sized(uint64_t size) {
  size_ = size;
}

void WorkProgress::Moved(uint64_t done) {
  done_ = done;
  Draw();
}

void WorkProgress::Draw() {
  const uint32_t now = bios::TimerTicks();
  // Unsigned subtraction keeps the span right even if the tick count wraps.
  if (now - start_tick_ < kQuietTicks) return;
  if (drawn_ && now - drawn_tick_ < kDrawTicks) return;
  drawn_ = true;
  drawn_tick_ = now;
  screen::ClearLineAt(2, 4);
  screen::Write(Text(verb_, path_, size_, done_, index_, count_, kRowCells));
}

bool WorkProgress::StopAsked() {
  // The answer latches, since the Esc has already left the key buffer.
  if (stop_) return true;
  const uint32_t now = bios::TimerTicks();
  if (now == looked_tick_) return false;
  looked_tick_ = now;
  stop_ = screen::EscTyped();
  return stop_;
}

void WorkProgress::Clear() {
  if (!drawn_) return;
  // Lets the next Draw paint at once, without waiting out kDrawTicks.
  drawn_ = false;
  screen::ClearLineAt(2, 4);
}

}  // namespace manager
