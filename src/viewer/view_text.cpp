#include "viewer/view_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/run_time.h"
#include "screen/console.h"
#include "screen/window_stack.h"
#include "viewer/view_file.h"

namespace viewer {

namespace dos = platform::dos;
using namespace screen;

ViewerState Viewer;

namespace {

platform::Heap& Pool() {
  return platform::TheHeap();
}

// A number in decimal with no leading blanks, at the cursor.
void WritePageNumber(int n) {
  char digits[8];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  Write(std::string_view(digits, static_cast<size_t>(end - digits)));
}

void WriteNumberAt(int x, int n) {
  GotoXY(x, 25);
  WritePageNumber(n);
}

// Opens the file and reads it from its first byte. `encoding` is what the file's first buffer
// decided when it was first read; Unknown the first time.
bool OpenForReading(TextEncoding encoding) {
  ViewTextSource& file = Viewer.ViewText;
  file.open = dos::OpenFile(Viewer.ViewName, 0, file.handle) == dos::kOk;
  Viewer.Text.Reset(Pool().At(Viewer.TextBuf), Viewer.TextBufSize, &file, encoding);
  return file.open;
}

void CloseFileIfOpen() {
  ViewTextSource& file = Viewer.ViewText;
  if (file.open) (void)dos::CloseFile(file.handle);
  file.open = false;
}

// Back to the first byte: the handle is closed and the file opened again, on the same buffer.
// The file is read as it was decided the first time.
void RewindViewText() {
  const TextEncoding encoding = Viewer.Text.Encoding();
  CloseFileIfOpen();
  OpenForReading(encoding);
}

// Reads the file again from the first line of page `page` (1, or 64 x k + 1 with its offset
// noted): the handle is closed and the file opened again, and moved to that line's offset.
// Returns the page it reads from; 1 when the file cannot be moved there.
int RewindToPage(int page) {
  RewindViewText();
  if (page == 1 || !Viewer.ViewText.open) return 1;
  uint32_t offset = 0;
  const int k = (page - 1) / kPagesPerOffset;
  std::memcpy(&offset, Pool().At(Viewer.PageOffsets) + static_cast<size_t>(k - 1) * 4, 4);
  int64_t position = 0;
  if (dos::MoveFilePointer(Viewer.ViewText.handle, 0, offset, position) != dos::kOk ||
      position != static_cast<int64_t>(offset)) {
    RewindViewText();
    return 1;
  }
  Viewer.Text.ResumeAt(Pool().At(Viewer.TextBuf), Viewer.TextBufSize, &Viewer.ViewText, offset,
                       Viewer.Text.Encoding());
  return page;
}

// Takes the block for the page offsets at the switch to the window: 2 KiB, or what the pool's
// largest free block holds. The refills that follow free and take back the same page blocks, so
// they fit whatever this takes.
void TakePageOffsets() {
  const uint32_t room = std::min<uint32_t>(kMaxOffsets, Pool().MaxAvail() / 4);
  if (room == 0) return;
  Viewer.PageOffsets = Pool().Alloc(room * 4);
  if (Viewer.PageOffsets != 0) Viewer.OffsetRoom = static_cast<uint16_t>(room);
}

// Notes where page `page` begins when it is the next 64th page and there is room: the entries
// stay consecutive from page 65 on. An offset beyond 4-byte reach is not noted, nor any after it.
void NotePageStart(int page) {
  ViewerState& v = Viewer;
  if ((page - 1) % kPagesPerOffset != 0 || (page - 1) / kPagesPerOffset != v.OffsetCount + 1) {
    return;
  }
  const uint64_t offset = v.Text.Offset();
  if (v.OffsetCount == v.OffsetRoom || offset > UINT32_MAX) return;
  const auto entry = static_cast<uint32_t>(offset);
  std::memcpy(Pool().At(v.PageOffsets) + static_cast<size_t>(v.OffsetCount) * 4, &entry, 4);
  ++v.OffsetCount;
}

// The file goes no further for the viewer: its text has ended, or the page is the last that a
// signed 16-bit page number reaches.
bool LastPage(int16_t n) {
  return n == kLastPage || Viewer.Text.Eof();
}

}  // namespace

uint16_t ViewTextSource::Fill(uint8_t* buffer, uint16_t count) {
  if (!open) return 0;
  uint16_t done = 0;
  // A read error ends the text where it happens, as the physical end would.
  if (dos::ReadFile(handle, buffer, count, done) != dos::kOk) return 0;
  return done;
}

// The file is only read: a read-only file opens for reading as it is, so its attributes are
// left alone and there is nothing to put back, even when TQ is cut off while viewing.
bool OpenViewText() {
  return OpenForReading(TextEncoding::Unknown);
}

void CloseViewText() {
  CloseFileIfOpen();
}

void InsertPage(PoolRef& head, PoolRef& tail, PoolRef p) {
  page::SetNext(p, 0);
  page::SetPrev(p, 0);
  if (head == 0) {
    head = tail = p;
    return;
  }
  const int16_t n = page::PageNo(p);
  PoolRef e = head;
  while (e != 0 && page::PageNo(e) < n) e = page::Next(e);
  page::SetNext(p, e);
  if (e == head) {
    head = p;
    page::SetPrev(e, p);
  } else if (e == 0) {
    page::SetPrev(p, tail);
    page::SetNext(tail, p);
    tail = p;
  } else {
    const PoolRef before = page::Prev(e);
    page::SetPrev(p, before);
    page::SetNext(before, p);
    page::SetPrev(e, p);
  }
}

void RemovePage(PoolRef& head, PoolRef& tail, int16_t n) {
  if (head == 0) return;
  PoolRef v = 0;
  if (page::PageNo(head) == n) {
    v = head;
    head = page::Next(v);
    if (head != 0) {
      page::SetPrev(head, 0);
    } else {
      tail = 0;
    }
  } else if (page::PageNo(tail) == n) {
    v = tail;
    tail = page::Prev(v);
    page::SetNext(tail, 0);
  } else {
    for (PoolRef e = head; e != 0; e = page::Next(e)) {
      if (page::PageNo(e) == n) {
        v = e;
        break;
      }
    }
    if (v != 0) {
      page::SetPrev(page::Next(v), page::Prev(v));
      page::SetNext(page::Prev(v), page::Next(v));
    }
  }
  if (v != 0) Pool().Free(v, sizeof(PageNode));
}

void ReleasePages() {
  while (Viewer.PageHead != 0) {
    RemovePage(Viewer.PageHead, Viewer.PageTail, page::PageNo(Viewer.PageHead));
  }
}

void ReadPage(int16_t n) {
  // The block is taken before the lines are read so that they go straight into it; nothing
  // else takes from the pool in between.
  const PoolRef p = Pool().Alloc(sizeof(PageNode));
  for (int r = 1; r <= kPageLines; ++r) {
    uint8_t* line = page::LineBytes(p, r);
    line[0] = Viewer.Text.ReadLine(line + 1);
  }
  if (LastPage(n)) {
    Viewer.EndReached = true;
    Viewer.PageCount = n;
  }
  page::SetPageNo(p, n);
  InsertPage(Viewer.PageHead, Viewer.PageTail, p);
  if (!Viewer.Windowed && Viewer.CurrentPage != 0) {
    HighVideo();
    GotoXY(1, 25);
    Write(Viewer.ViewName);
    Write("  Page: ");
    WritePageNumber(page::PageNo(Viewer.CurrentPage));
    Write(" of ");
    WritePageNumber(n);
    Write("    ");
    LowVideo();
  }
}

void ReadAhead() {
  if (!Viewer.Windowed) {
    while (!KeyPressed() && !Viewer.EndReached) {
      ReadPage(static_cast<int16_t>(page::PageNo(Viewer.PageTail) + 1));
      if (!Viewer.EndReached && Pool().MaxAvail() < MemoryReserve) {
        Viewer.Windowed = true;
        Viewer.FirstBuffered = 1;
        Viewer.BufferCapacity = page::PageNo(Viewer.PageTail);
        Viewer.BufferedCount = Viewer.BufferCapacity;
        TakePageOffsets();
        CountRemainingPages();
        ShowPage(Viewer.FirstColumn);
        break;
      }
    }
  }
  if (Viewer.Windowed) {
    while (!KeyPressed() && !Viewer.FillComplete) {
      ReadPage(static_cast<int16_t>(page::PageNo(Viewer.PageTail) + 1));
      ++Viewer.BufferedCount;
      Viewer.FillComplete =
          Viewer.BufferedCount == Viewer.BufferCapacity || LastPage(page::PageNo(Viewer.PageTail));
    }
  }
}

void CountRemainingPages() {
  Viewer.PageCount = static_cast<int16_t>(Viewer.BufferCapacity + 1);
  ClearLineAt(1, 25);
  Write("Reading Page ");
  WritePageNumber(Viewer.PageCount);
  NotePageStart(Viewer.PageCount);
  uint32_t lines = 0;  // of page PageCount, counted so far
  while (!Viewer.Text.Eof()) {
    if (lines == kPageLines) {
      if (Viewer.PageCount == kLastPage) break;
      WriteNumberAt(14, Viewer.PageCount);
      ++Viewer.PageCount;
      lines = 0;
      NotePageStart(Viewer.PageCount);
    }
    lines += Viewer.Text.SkipLines(kPageLines - lines);
  }
}

void ReleasePageOffsets() {
  if (Viewer.PageOffsets != 0) Pool().Free(Viewer.PageOffsets, Viewer.OffsetRoom * 4u);
  Viewer.PageOffsets = 0;
  Viewer.OffsetRoom = Viewer.OffsetCount = 0;
}

void FillBuffer(int16_t target) {
  ReleasePages();
  Viewer.BufferedCount = 0;
  const int count = Viewer.PageCount;
  const int capacity = Viewer.BufferCapacity;
  int first = target == count ? count - capacity + 1 : target - capacity / 2;
  if (first + capacity - 1 >= count) first = count - capacity + 1;
  if (first < 1) first = 1;
  Viewer.FirstBuffered = static_cast<int16_t>(first);

  // From the nearest noted page at or before the window's first, else from the file's start.
  const int noted = std::min<int>((first - 1) / kPagesPerOffset, Viewer.OffsetCount);
  const int from = RewindToPage(noted * kPagesPerOffset + 1);
  ClearLineAt(1, 25);
  Write("Reading Page");
  for (int p = from; p < first; ++p) {
    Viewer.Text.SkipLines(kPageLines);
    WriteNumberAt(14, p);
  }
  GotoXY(1, 25);
  Write("Filling Buffer, Page ");
  WritePageNumber(first);
  for (int p = first; p <= target; ++p) {
    ReadPage(static_cast<int16_t>(p));
    ++Viewer.BufferedCount;
    WriteNumberAt(22, p);
  }
  Viewer.CurrentPage = Viewer.PageTail;
  ShowPage(Viewer.FirstColumn);
  Viewer.FillComplete =
      Viewer.BufferedCount == Viewer.BufferCapacity || LastPage(page::PageNo(Viewer.PageTail));
  // The keys typed while the window was read are thrown away; an Esc last among them ends the
  // viewer, as if it had been pressed now.
  while (KeyPressed()) Viewer.ViewerKey = ReadKey();
}

}  // namespace viewer
