#include "viewer/view_file.h"

#include <charconv>
#include <string>

#include "platform/run_time.h"
#include "screen/console.h"
#include "screen/keys.h"
#include "screen/window_stack.h"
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
    default:
      break;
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
    const std::string_view line = page::Line(v.CurrentPage, r);
    GotoXY(1, r);
    if (line.size() >= first_column) Write(line.substr(first_column - 1, 80));
  }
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
    const KeySet key_set = std::string("\0\x1b", 2);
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
