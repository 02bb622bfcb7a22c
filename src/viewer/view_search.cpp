#include "viewer/view_search.h"

#include <algorithm>
#include <string>

#include "platform/dos/dos.h"
#include "screen/console.h"
#include "screen/line_editor.h"
#include "screen/window_stack.h"
#include "viewer/text_search.h"
#include "viewer/view_file.h"
#include "viewer/view_text.h"

namespace viewer {

using namespace screen;

namespace {

// The field on the status line: "Search:" and the text from column 9 to 76, before the lock
// indicators.
constexpr int kFieldX = 9;
constexpr int kFieldWidth = 68;

enum class Outcome : uint8_t { Found, NotFound, Stopped };

uint64_t FirstLineOf(int32_t page) {
  return static_cast<uint64_t>(page - 1) * kPageLines + 1;
}

uint64_t TopLine() {
  return FirstLineOf(page::PageNo(Viewer.CurrentPage)) + static_cast<uint64_t>(Viewer.TopShift);
}

// Looked at between the buffers of a search, every 16th (64 KiB, a few hundredths of a
// millisecond of scanning): an Esc typed stops it; any other key is dropped (an extended key
// whole). Asking the keyboard at every 4096-byte buffer cost more than the scan.
constexpr int kPiecesPerLook = 16;

bool EscTyped(int& pieces) {
  if (++pieces < kPiecesPerLook) return false;
  pieces = 0;
  while (KeyPressed()) {
    const uint8_t ch = ReadKey();
    if (ch == 0 && KeyPressed()) {
      (void)ReadKey();
    } else if (ch == kc::Esc) {
      return true;
    }
  }
  return false;
}

// The reader at the start of line `line` (from 1), read from the nearest noted page before it.
void ReadFromLine(uint64_t line) {
  const auto page = static_cast<int32_t>(
      std::min<uint64_t>((line - 1) / kPageLines + 1, static_cast<uint64_t>(kLastPage)));
  const int32_t from = RewindToNotedPage(page);
  for (uint64_t left = line - FirstLineOf(from); left > 0 && !Viewer.Text.Eof();) {
    const auto step = static_cast<uint32_t>(std::min<uint64_t>(left, UINT32_MAX));
    const uint32_t went = Viewer.Text.SkipLines(step);
    if (went < step) break;
    left -= went;
  }
}

// The first line from `from` on that holds the text.
Outcome SearchForward(const SearchPattern& pattern, uint64_t from, uint64_t& found) {
  ReadFromLine(from);
  LineReader& text = Viewer.Text;
  text.BeginFind();
  uint64_t passed = 0;
  int pieces = 0;
  for (;;) {
    switch (text.FindForward(pattern, passed)) {
      case FindStop::Found:
        found = from + passed;
        return Outcome::Found;
      case FindStop::End:
        return Outcome::NotFound;
      case FindStop::Piece:
        if (EscTyped(pieces)) return Outcome::Stopped;
        break;
    }
  }
}

// The last line up to `last` that holds the text. The file is read forward, a stretch of pages
// at a time from the noted page before `last` back to the first: the last match in a stretch
// is the one looked for, and the stretch before is read only when there is none.
Outcome SearchBackward(const SearchPattern& pattern, uint64_t last, uint64_t& found) {
  LineReader& text = Viewer.Text;
  auto page = static_cast<int32_t>((last - 1) / kPageLines + 1);
  int pieces = 0;
  for (;;) {
    const int32_t from = RewindToNotedPage(page);
    const uint64_t first = FirstLineOf(from);
    uint64_t match = 0;
    uint64_t passed = 0;
    text.BeginFind();
    for (bool more = true; more && first + passed <= last;) {
      switch (text.FindForward(pattern, passed)) {
        case FindStop::Found:
          if (first + passed > last) {
            more = false;
            break;
          }
          match = first + passed;
          ++passed;  // the line found, and on from the next
          text.BeginFind();
          break;
        case FindStop::End:
          more = false;
          break;
        case FindStop::Piece:
          if (EscTyped(pieces)) return Outcome::Stopped;
          break;
      }
    }
    if (match != 0) {
      found = match;
      return Outcome::Found;
    }
    if (from == 1) return Outcome::NotFound;
    last = first - 1;
    page = from - 1;
  }
}

PoolRef PageNumbered(int32_t n) {
  PoolRef p = Viewer.PageHead;
  while (p != 0 && page::PageNo(p) != n) p = page::Next(p);
  return p;
}

// Where the read-ahead was before the search moved the reader: the file offset it reads on
// from, when it still has pages to read.
struct ReadAheadPlace {
  bool reading = false;
  uint64_t offset = 0;
};

void PutBack(const ReadAheadPlace& place) {
  if (place.reading) (void)ResumeAtOffset(place.offset);
}

// How much of a match in columns `from` to `to` (from 1, inclusive) a view from `first` (1 or
// 10; 80 columns, never past the 89th) shows: 2 all of it, 1 its start, 0 nothing.
int Shows(uint64_t from, uint64_t to, uint64_t first) {
  const uint64_t last = first + 79 < 89 ? first + 79 : 89;
  if (from >= first && to <= last) return 2;
  return from >= first && from <= last ? 1 : 0;
}

// The horizontal view for a match that begins at column `column`: the shift by 9 when it shows
// more of the match (all of it, or its start where the view as it is shows nothing).
void ShowMatchColumn(const SearchPattern& pattern, uint64_t column) {
  if (column == 0) return;
  const uint64_t to = column + static_cast<uint64_t>(pattern.size()) - 1;
  const uint64_t other = Viewer.FirstColumn == 1 ? 10 : 1;
  if (Shows(column, to, other) > Shows(column, to, Viewer.FirstColumn)) {
    Viewer.FirstColumn = static_cast<uint8_t>(other);
  }
}

// Makes line `line` the top line of the screen: its page current, read or the window rebuilt as
// moving there would, and the page after it at hand for the rows below.
void ShowLine(const SearchPattern& pattern, uint64_t line, const ReadAheadPlace& place) {
  ViewerState& v = Viewer;
  // Where on the line its first match begins, however far out: the line read as shown.
  ReadFromLine(line);
  v.FoundLine = line;
  v.FoundColumn = 0;
  if (!v.Text.MatchLine(pattern, &v.FoundColumn)) v.FoundColumn = 0;
  const auto page_no = static_cast<int32_t>((line - 1) / kPageLines + 1);
  const int shift = static_cast<int>((line - 1) % kPageLines);
  const int32_t needed = shift > 0 ? page_no + 1 : page_no;
  if (!v.Windowed) {
    // Every page up to it is read in order, as idle time would read them (and the switch to
    // the window made where the pool runs short).
    PutBack(place);
    while (!v.Windowed && !v.EndReached && page::PageNo(v.PageTail) < needed) ReadAheadStep();
  }
  if (v.Windowed) {
    const int32_t tail = page::PageNo(v.PageTail);
    const bool in_window = page_no >= v.FirstBuffered && page_no <= tail;
    bool next_at_hand = needed <= tail || page_no == v.PageCount;
    if (in_window && !next_at_hand && page_no == tail && !v.FillComplete) {
      PutBack(place);
      ReadAheadStep();  // the next page of the window, which idle time would read next
      next_at_hand = true;
    } else if (in_window && next_at_hand) {
      if (ReadingAhead()) PutBack(place);
    }
    if (!in_window || !next_at_hand) {
      RebuildWindow(std::min(needed, v.PageCount));
    }
  }
  v.CurrentPage = PageNumbered(page_no);
  if (v.CurrentPage == 0) v.CurrentPage = v.PageTail;  // not to be met: the line was read
  v.TopShift = page::PageNo(v.CurrentPage) == page_no ? shift : 0;
  ShowMatchColumn(pattern, v.FoundColumn);
  ShowPage(v.FirstColumn);
  (void)DropTypeAhead();  // the search is over: what was typed meanwhile goes
}

void RunSearch(bool forward) {
  ViewerState& v = Viewer;
  v.FoundLine = 0;  // the line the last text was found on; this text is another search
  const SearchPattern pattern(v.SearchText, CaseMap(), v.Text.Encoding());
  ReadAheadPlace place;
  place.reading = ReadingAhead();
  place.offset = v.Text.Offset();
  const uint64_t top = TopLine();
  uint64_t found = 0;
  Outcome outcome = Outcome::NotFound;
  if (forward) {
    outcome = SearchForward(pattern, top + 1, found);
  } else if (top > 1) {
    outcome = SearchBackward(pattern, top - 1, found);
  }
  if (outcome == Outcome::Found) {
    ShowLine(pattern, found, place);
    return;
  }
  PutBack(place);
  if (outcome == Outcome::NotFound) ShowMessage(1, 25, "Not Found");
  ShowPage(v.FirstColumn);
}

// "Search:" and the field, with the last text in it: Enter with nothing typed looks for it
// again. False when the field was left with Esc, or nothing is to be looked for.
bool AskForText() {
  ViewerState& v = Viewer;
  ClearLineAt(1, 25);
  HighVideo();
  Write("Search:");
  LowVideo();
  std::string text = v.SearchText;
  EditEndKey = 0;
  PromptLine(kFieldX, 25, kFieldWidth, text);
  SetCursorVisible(false);
  if (EditEndKey == kc::Esc || text.empty()) {
    ShowPage(v.FirstColumn);
    return false;
  }
  v.SearchText = text;
  return true;
}

}  // namespace

std::array<uint8_t, 256> CaseMap() {
  std::array<uint8_t, 256> map{};
  for (int c = 0; c < 256; ++c) {
    map[static_cast<size_t>(c)] = platform::dos::UpperCaseChar(static_cast<uint8_t>(c));
  }
  return map;
}

void SearchKey(KeyCode key) {
  ViewerState& v = Viewer;
  switch (key) {
    case '/':
    case '?':
      if (!AskForText()) return;
      v.SearchForward = key == '/';
      RunSearch(v.SearchForward);
      break;
    case 'n':
    case 'N':
      if (v.SearchText.empty()) return;
      RunSearch(key == 'n' ? v.SearchForward : !v.SearchForward);
      break;
    default:
      break;
  }
}

}  // namespace viewer
