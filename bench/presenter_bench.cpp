// What the terminal presenter costs: a full redraw (the File Manager popping up) and a
// one-cell change (the cursor bar moving, an indicator), in time and in bytes sent.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/host/presenter.h"

namespace {

using platform::CursorDialect;
using platform::CursorState;
using platform::Presenter;
using platform::ScreenMemory;

void Put(ScreenMemory& s, int row, int col, const char* text, uint8_t attr) {
  for (; *text && col < 80; ++text, ++col) {
    s[(row * 80 + col) * 2] = static_cast<uint8_t>(*text);
    s[(row * 80 + col) * 2 + 1] = attr;
  }
}

// A File Manager page: the frame in 17h, its title in 1Fh, the bottom line in 07h, eighty
// names in five columns, one of them under the 70h cursor bar.
ScreenMemory ManagerScreen() {
  ScreenMemory s{};
  for (int i = 0; i < 2000; ++i) {
    s[2 * i] = ' ';
    s[2 * i + 1] = 0x17;
  }
  for (int col = 1; col < 79; ++col) {
    Put(s, 0, col, "\xcd", 0x17);
    Put(s, 24, col, "\xc4", 0x07);
  }
  Put(s, 0, 0, "\xc9", 0x17);
  Put(s, 0, 79, "\xbb", 0x17);
  Put(s, 24, 0, "\xc0", 0x07);
  Put(s, 24, 79, "\xd9", 0x07);
  Put(s, 0, 33, " File Manager ", 0x1F);
  for (int row = 1; row < 24; ++row) {
    Put(s, row, 0, "\xba", 0x17);
    Put(s, row, 79, "\xba", 0x17);
  }
  Put(s, 1, 2, "85450264576 Bytes Free", 0x17);
  Put(s, 2, 2, "Directory: C:\\HOME\\USER\\", 0x17);
  for (int n = 0; n < 80; ++n) Put(s, 5 + n / 5, 3 + (n % 5) * 15, "FILE0000.TXT", 0x17);
  Put(s, 5, 3, "FILE0000.TXT", 0x70);
  return s;
}

CursorState Hidden() {
  CursorState c;
  c.visible = false;
  return c;
}

// What the terminal's terminfo entry offers for blanks and line drawing.
platform::TerminalTraits Repertoire(int64_t which) {
  platform::TerminalTraits t;
  switch (which) {
    case 1:  // xterm-256color, the Linux console: ech, el, bce
      t.erase_chars = t.erase_line = t.back_colour_erase = true;
      break;
    case 2:  // a 7-bit terminal with the VT100 line-drawing set (vt220 in a C locale)
      t.utf8 = false;
      t.enter_line_drawing = "\x1b(0";
      t.leave_line_drawing = "\x1b(B";
      t.line_drawing_map = "jjkkllmmnnqqttuuvvwwxx";
      t.erase_chars = t.erase_line = true;
      break;
    default:  // tmux-256color: none of them
      break;
  }
  return t;
}

// colour: 1 a colour adapter, 0 monochrome. terminal: 0 tmux-256color, 1 xterm-256color,
// 2 vt220 in a C locale.
void BM_FullRedraw(benchmark::State& state) {
  const ScreenMemory screen = ManagerScreen();
  Presenter presenter(state.range(0) != 0, CursorDialect::Decscusr, Repertoire(state.range(1)));
  std::string out;
  for (auto _ : state) {
    out.clear();
    presenter.BeginFullScreen();
    presenter.Frame(screen, Hidden(), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_FullRedraw)->ArgNames({"colour", "terminal"})->ArgsProduct({{1, 0}, {0, 1, 2}});

void BM_OneCellChange(benchmark::State& state) {
  ScreenMemory screen = ManagerScreen();
  Presenter presenter(true, CursorDialect::Decscusr);
  std::string out;
  presenter.BeginFullScreen();
  presenter.Frame(screen, Hidden(), out);
  bool on = false;
  for (auto _ : state) {
    // Num Lock's indicator at column 77 of row 25, on and off.
    on = !on;
    screen[(24 * 80 + 76) * 2] = on ? '#' : 0xC4;
    screen[(24 * 80 + 76) * 2 + 1] = on ? 0x70 : 0x07;
    out.clear();
    presenter.Frame(screen, Hidden(), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_OneCellChange);

void BM_UnchangedFrame(benchmark::State& state) {
  const ScreenMemory screen = ManagerScreen();
  Presenter presenter(true, CursorDialect::Decscusr);
  std::string out;
  presenter.BeginFullScreen();
  presenter.Frame(screen, Hidden(), out);
  for (auto _ : state) {
    out.clear();
    presenter.Frame(screen, Hidden(), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_UnchangedFrame);

}  // namespace
