#include "viewer/view_file.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "platform/run_time.h"
#include "screen/console.h"
#include "screen/keys.h"
#include "screen/window_stack.h"
#include "viewer/text_search.h"
#include "viewer/view_search.h"
#include "viewer/view_text.h"

namespace viewer {

using namespace screen;

namespace {

// Code page 437 26, 24, 25, 27: arrows right, up, down and left.
constexpr char kLegend[] = "\x1a\x18\x19\x1b <Home> <End> <Esc>";

bool IsViewerKey(KeyCode key) {
  switch (key) {
    case kc::Home:
    case kc::Up:
    case kc::PgUp:
    case kc::Left:
    case kc::Right:
    case kc::End:
    case kc::Down:
    case kc::PgDn:
      return true;
    default:
      return false;
  }
}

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

void ActOnKey() {
  ViewerState& v = Viewer;
  const int32_t page_no = page::PageNo(v.CurrentPage);
  // After a search the top line may lie inside the page: Down and PgDn go on to the next page
  // as ever, Up and PgUp first show this page from its first line, Home and End go where they
  // always go.
  const int shift = v.TopShift;
  switch (v.ViewerKey) {
    case kc::Up:
    case kc::PgUp:
    case kc::Down:
    case kc::PgDn:
    case kc::Home:
    case kc::End:
      v.TopShift = 0;
      break;
    default:
      break;
  }
  switch (v.ViewerKey) {
    case kc::Down:
    case kc::PgDn:
      if (!v.Windowed) {
        if (page::Next(v.CurrentPage) != 0) v.CurrentPage = page::Next(v.CurrentPage);
      } else if (page_no < v.PageCount) {
        if (page::Next(v.CurrentPage) != 0) {
          v.CurrentPage = page::Next(v.CurrentPage);
        } else {
          FillBuffer(page_no + 1);
        }
      }
      break;
    case kc::Up:
    case kc::PgUp:
      if (shift > 0) break;
      if (!v.Windowed) {
        if (page::Prev(v.CurrentPage) != 0) v.CurrentPage = page::Prev(v.CurrentPage);
      } else if (page_no > 1) {
        if (page::Prev(v.CurrentPage) != 0) {
          v.CurrentPage = page::Prev(v.CurrentPage);
        } else {
          FillBuffer(page_no - 1);
        }
      }
      break;
    case kc::Home:
      v.FirstColumn = 1;
      if (v.Windowed && v.FirstBuffered > 1) {
        FillBuffer(1);
      } else {
        v.CurrentPage = v.PageHead;
      }
      break;
    case kc::End:
      v.FirstColumn = 1;
      if (v.Windowed && v.FirstBuffered + v.BufferCapacity - 1 < v.PageCount && v.FillComplete) {
        FillBuffer(v.PageCount);
      } else {
        v.CurrentPage = v.PageTail;
      }
      break;
    case kc::Left:
      v.FirstColumn = 1;
      break;
    case kc::Right:
      v.FirstColumn = 10;
      break;
    case '/':
    case '?':
    case 'n':
    case 'N':
      SearchKey(v.ViewerKey);
      break;
    default:
      break;
  }
}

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
  GotoXY(54, 25);
  Write(kLegend);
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
    // Every extended key, Esc, and the search keys (n and N differ: no upper-casing).
    const KeySet key_set = std::string("\0\x1b/?nN", 6);
    for (;;) {
      if (v.Redraw) ShowPage(v.FirstColumn);
      ReadAhead();
      v.ViewerKey = GetKey(key_set, false);
      v.Redraw = IsViewerKey(v.ViewerKey);
      ActOnKey();
      if (v.ViewerKey == kc::Esc) break;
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
