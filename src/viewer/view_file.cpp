#include "viewer/view_file.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "platform/run_time.h"
#include "screen/command_table.h"
#include "screen/console.h"
#include "screen/keys.h"
#include "screen/window_stack.h"
#include "viewer/text_search.h"
#include "viewer/view_search.h"
#include "viewer/view_text.h"

namespace viewer {

using namespace screen;

namespace {

constexpr int kWheelLines = 3;

void WriteDecimal(int32_t n) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  Write(std::string_view(digits, static_cast<size_t>(end - digits)));
}

// The pool gives TextBuf and the first two pages, or the viewer does not open: every later page
// is taken only while the largest free block keeps MemoryReserve.
bool TakeTextBuf() {
  platform::Heap& pool = platform::TheHeap();
  Viewer.TextBuf = pool.Alloc(Viewer.TextBufSize);
  if (Viewer.TextBuf == 0) return false;
  // ReadPage writes into its block without testing it for 0, and ReadAhead takes page 2 before it
  // first looks at MaxAvail, so room for both pages at once is proved here.
  const PoolRef first = pool.Alloc(sizeof(PageNode));
  const PoolRef second = first ? pool.Alloc(sizeof(PageNode)) : 0;
  // Given back at once: the pool is first fit and nothing else takes from it before the pages
  // are read, so they get these blocks again.
  if (second) pool.Free(second, sizeof(PageNode));
  if (first) pool.Free(first, sizeof(PageNode));
  if (second) return true;
  pool.Free(Viewer.TextBuf, Viewer.TextBufSize);
  Viewer.TextBuf = 0;
  return false;
}

// Whether page `n` is in memory: outside the window every page read so far is; in it, the
// pages from FirstBuffered to the last one read.
bool InMemory(int32_t n) {
  const ViewerState& v = Viewer;
  return n >= (v.Windowed ? v.FirstBuffered : 1) && n <= page::PageNo(v.PageTail);
}

// Page `n`, walked to from CurrentPage; 0 when it is not in memory.
PoolRef FindPage(int32_t n) {
  PoolRef p = Viewer.CurrentPage;
  while (p != 0 && page::PageNo(p) < n) p = page::Next(p);
  while (p != 0 && page::PageNo(p) > n) p = page::Prev(p);
  return p;
}

// Moves the top line of the screen by `delta` lines, as the wheel does. The top line goes no
// further than line 1 and the first line of the last page: of the file once the pages are
// counted (in the window), else of the pages read so far, so that every row shown is of a page
// in memory. Where the window does not hold the two pages the screen then shows, it is read
// again around them; the events that came meanwhile are not thrown away: they are the wheel's
// next notches.
void ScrollLines(int delta) {
  ViewerState& v = Viewer;
  const int32_t last = v.Windowed ? v.PageCount : page::PageNo(v.PageTail);
  int64_t top = int64_t{page::PageNo(v.CurrentPage) - 1} * kPageLines + v.TopShift + delta;
  top = std::clamp<int64_t>(top, 0, int64_t{last - 1} * kPageLines);
  const auto target = static_cast<int32_t>(top / kPageLines + 1);
  const auto shift = static_cast<int>(top % kPageLines);
  const int32_t below = shift > 0 ? target + 1 : target;
  if (v.Windowed && !(InMemory(target) && InMemory(below))) RebuildWindow(below);
  const PoolRef found = FindPage(target);
  if (found != 0) {
    v.CurrentPage = found;
    // A window of one page cannot show two: its page from the first line.
    v.TopShift = InMemory(below) ? shift : 0;
  }
  v.Redraw = true;
}

// The commands, each a row: its keys, what it does and its piece of the key legend.
// Where the top line lies inside its page (after a search), Down and PgDn go on to the next
// page as ever, Up and PgUp first show this page from its first line, Home and End go where
// they always go.
void PageOn() {
  ViewerState& v = Viewer;
  const int32_t page_no = page::PageNo(v.CurrentPage);
  v.TopShift = 0;
  if (!v.Windowed) {
    if (page::Next(v.CurrentPage) != 0) v.CurrentPage = page::Next(v.CurrentPage);
  } else if (page_no < v.PageCount) {
    if (page::Next(v.CurrentPage) != 0) {
      v.CurrentPage = page::Next(v.CurrentPage);
    } else {
      FillBuffer(page_no + 1);
    }
  }
}
void PageBack() {
  ViewerState& v = Viewer;
  const int32_t page_no = page::PageNo(v.CurrentPage);
  const int shift = v.TopShift;
  v.TopShift = 0;
  if (shift > 0) return;
  if (!v.Windowed) {
    if (page::Prev(v.CurrentPage) != 0) v.CurrentPage = page::Prev(v.CurrentPage);
  } else if (page_no > 1) {
    if (page::Prev(v.CurrentPage) != 0) {
      v.CurrentPage = page::Prev(v.CurrentPage);
    } else {
      FillBuffer(page_no - 1);
    }
  }
}
void FirstPage() {
  ViewerState& v = Viewer;
  v.TopShift = 0;
  v.FirstColumn = 1;
  if (v.Windowed && v.FirstBuffered > 1) {
    FillBuffer(1);
  } else {
    v.CurrentPage = v.PageHead;
  }
}
void LastPage() {
  ViewerState& v = Viewer;
  v.TopShift = 0;
  v.FirstColumn = 1;
  if (v.Windowed && v.FirstBuffered + v.BufferCapacity - 1 < v.PageCount && v.FillComplete) {
    FillBuffer(v.PageCount);
  } else {
    v.CurrentPage = v.PageTail;
  }
}
void ShiftLeft() {
  Viewer.FirstColumn = 1;
}
void ShiftRight() {
  Viewer.FirstColumn = 10;
}
void SearchCommand() {
  SearchKey(Viewer.ViewerKey);
}

// The legend on row 25 from column 54 is the rows' words in order, each with the blank before
// it: code page 437 26, 24, 25, 27 (arrows right, up, down and left), " <Home> <End> <Esc>".
// Every key of a row that redraws draws the page again, even where it changes nothing.
constexpr int kLegendX = 54;
constexpr Command kCommands[] = {
    {.keys = {kc::Right}, .action = ShiftRight, .word = "\x1a", .redraws = true},
    {.keys = {kc::Up, kc::PgUp}, .action = PageBack, .word = "\x18", .redraws = true},
    {.keys = {kc::Down, kc::PgDn}, .action = PageOn, .word = "\x19", .redraws = true},
    {.keys = {kc::Left}, .action = ShiftLeft, .word = "\x1b", .redraws = true},
    {.keys = {kc::Home}, .action = FirstPage, .word = " <Home>", .redraws = true},
    {.keys = {kc::End}, .action = LastPage, .word = " <End>", .redraws = true},
    {.keys = {kc::Esc}, .word = " <Esc>", .closes = true},
    // The search draws what it shows itself. n and N differ: the viewer does not upper-case.
    {.keys = {'/', '?'}, .action = SearchCommand},
    {.keys = {'n', 'N'}, .action = SearchCommand},
};
static_assert(WellFormed(kCommands));

// The line shown on row `r` (1 to 24): of the current page, or after a search of the page after
// it; empty past the end.
std::string_view RowLine(int r) {
  const ViewerState& v = Viewer;
  const int index = v.TopShift + r;
  if (index <= kPageLines) return page::Line(v.CurrentPage, index);
  const PoolRef next = page::Next(v.CurrentPage);
  return next != 0 ? page::Line(next, index - kPageLines) : std::string_view{};
}

// The number (from 1) of the line on row `r`.
uint64_t LineOfRow(int r) {
  const ViewerState& v = Viewer;
  return static_cast<uint64_t>(page::PageNo(v.CurrentPage) - 1) * kPageLines +
         static_cast<uint64_t>(v.TopShift + r);
}

// Every match of the last text searched for, on the screen: its cells in 70h, as the cursor bar
// of the File Manager. A row whose characters move the cursor (07h, 08h, 0Ah, 0Dh) shows them
// elsewhere than their columns, and is left as it is.
void HighlightMatches(uint8_t first_column) {
  const ViewerState& v = Viewer;
  if (v.SearchText.empty()) return;
  const SearchPattern pattern(v.SearchText, CaseMap(), v.Text.Encoding());
  const int left = first_column - 1;
  for (int r = 1; r <= kPageLines; ++r) {
    const std::string_view line = RowLine(r);
    if (line.size() <= static_cast<size_t>(left)) continue;
    const std::string_view shown = line.substr(static_cast<size_t>(left), 80);
    if (shown.find_first_of(std::string_view("\x07\x08\x0a\x0d", 4)) != std::string_view::npos) {
      continue;
    }
    auto mark = [&](int at) {
      const int from = std::max(at, left);
      const int to = std::min(at + pattern.size(), left + static_cast<int>(shown.size()));
      if (from >= to) return;
      WriteDirect(from - left + 1, r, to - from, 0x7000,
                  line.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
    };
    for (int at = FindInCells(pattern, line); at >= 0; at = FindInCells(pattern, line, at + 1)) {
      mark(at);
    }
    // The line found: its match also where it goes on past the characters kept.
    const uint64_t number = LineOfRow(r);
    if (number == v.FoundLine && v.FoundColumn >= 1 && v.FoundColumn <= kLineMax) {
      mark(static_cast<int>(v.FoundColumn) - 1);
    }
  }
}

}  // namespace

void ShowPage(uint8_t first_column) {
  const ViewerState& v = Viewer;
  ClrScr();
  HighVideo();
  GotoXY(1, 25);
  Write(v.ViewName);
  Write("  Page: ");
  WriteDecimal(page::PageNo(v.CurrentPage));
  Write(" of ");
  WriteDecimal(v.PageCount != 0 ? v.PageCount : page::PageNo(v.PageTail));
  GotoXY(kLegendX, 25);
  Write(BarText(kCommands, 0));
  LowVideo();
  for (int r = 1; r <= kPageLines; ++r) {
    const std::string_view line = RowLine(r);
    GotoXY(1, r);
    if (line.size() >= first_column) Write(line.substr(first_column - 1, 80));
  }
  HighlightMatches(first_column);
  Viewer.Redraw = false;
}

void ViewFile(std::string_view file_name) {
  ViewerState& v = Viewer;
  v = ViewerState{};
  v.ViewName = std::string(file_name.substr(0, 12));
  PushWindow(PlainWindow);
  ClrScr();
  v.TextBufSize = kTextBufSize;
  if (!TakeTextBuf()) {
    // Too little memory to read the file: the File Manager screen comes back as it was.
    PopWindow();
    return;
  }
  v.PageHead = v.PageTail = v.CurrentPage = 0;
  if (OpenViewText()) {
    v.Redraw = true;
    v.Windowed = false;
    v.FillComplete = true;
    v.EndReached = false;
    v.PageCount = 0;
    v.BufferCapacity = 0;
    IndicatorFill.assign(1, ' ');
    SetCursorVisible(false);
    v.FirstColumn = 1;
    ReadPage(1);
    v.CurrentPage = v.PageHead;
    const KeySet key_set = KeySetOf(kCommands);
    for (;;) {
      if (v.Redraw) ShowPage(v.FirstColumn);
      ReadAhead();
      std::optional<MouseEvent> mouse;
      v.ViewerKey = GetKey(key_set, false, nullptr, &mouse);
      if (mouse) {
        // The wheel scrolls three lines a notch; clicks do nothing here.
        v.Redraw = false;
        if (mouse->button == MouseEvent::Button::WheelDown) ScrollLines(kWheelLines);
        if (mouse->button == MouseEvent::Button::WheelUp) ScrollLines(-kWheelLines);
      } else {
        const Command* command = FindCommand(kCommands, v.ViewerKey);
        v.Redraw = command != nullptr && command->redraws;
        if (command != nullptr && command->action != nullptr) command->action();
      }
      // A refill may leave the Esc typed while it read in ViewerKey: it closes the viewer too.
      const Command* after = FindCommand(kCommands, v.ViewerKey);
      if (after != nullptr && after->closes) break;
    }
  }
  CloseViewText();
  ReleasePages();
  ReleasePageOffsets();
  platform::TheHeap().Free(v.TextBuf, v.TextBufSize);
  v.TextBuf = 0;
  PopWindow();
  IndicatorFill = std::string(1, static_cast<char>(196));
}

}  // namespace viewer
