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
void WritePageNumber(int32_t n) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  Write(std::string_view(digits, static_cast<size_t>(end - digits)));
}

void WriteNumberAt(int x, int32_t n) {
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

// Reads on from file offset `offset`, the start of a line: the handle is closed and the file
// opened again, then moved there (42h with a 64-bit offset: past 4 GiB as below it). When it
// cannot be moved, the file is read again from its first byte and the result is false.
}  // namespace

bool ResumeAtOffset(uint64_t offset) {
  RewindViewText();
  if (offset == 0) return true;
  if (!Viewer.ViewText.Seek(offset)) {
    RewindViewText();
    return false;
  }
  Viewer.Text.ResumeAt(Pool().At(Viewer.TextBuf), Viewer.TextBufSize, &Viewer.ViewText, offset,
                       Viewer.Text.Encoding());
  return true;
}

namespace {

uint8_t* OffsetEntry(int k) {
  return Pool().At(Viewer.PageOffsets) + static_cast<size_t>(k - 1) * sizeof(uint64_t);
}

// Reads the file again from the first line of page `page` (1, or OffsetStride x k + 1 with its
// offset noted): the handle is closed and the file opened again, and moved to that line's
// offset. Returns the page it reads from; 1 when the file cannot be moved there.
int32_t RewindToPage(int32_t page) {
  if (page == 1) {
    RewindViewText();
    return 1;
  }
  uint64_t offset = 0;
  std::memcpy(&offset, OffsetEntry((page - 1) / Viewer.OffsetStride), sizeof offset);
  return ResumeAtOffset(offset) ? page : 1;
}

// Takes the block for the page offsets at the switch to the window: 8 KiB, or what the pool's
// largest free block holds. The refills that follow free and take back the same page blocks, so
// they fit whatever this takes.
void TakePageOffsets() {
  const uint32_t room =
      std::min<uint32_t>(kMaxOffsets, Pool().MaxAvail() / static_cast<uint32_t>(sizeof(uint64_t)));
  Viewer.OffsetStride = kPagesPerOffset;
  if (room == 0) return;
  Viewer.PageOffsets = Pool().Alloc(room * static_cast<uint32_t>(sizeof(uint64_t)));
  if (Viewer.PageOffsets != 0) Viewer.OffsetRoom = static_cast<uint16_t>(room);
}

// Every entry full: every other one is given up (those of the odd multiples of the stride), and
// the stride doubles. What is kept is the entries of the new stride's multiples, in order.
void ThinPageOffsets() {
  ViewerState& v = Viewer;
  const int kept = v.OffsetCount / 2;
  for (int k = 1; k <= kept; ++k) std::memmove(OffsetEntry(k), OffsetEntry(2 * k), 8);
  v.OffsetCount = static_cast<uint16_t>(kept);
  v.OffsetStride *= 2;
}

// Notes where page `page` begins when it is the next page of the stride and there is room:
// the entries stay consecutive from page OffsetStride + 1 on.
void NotePageStart(int32_t page) {
  ViewerState& v = Viewer;
  if (v.OffsetRoom == 0) return;
  const auto due = [&] {
    return (page - 1) % v.OffsetStride == 0 && (page - 1) / v.OffsetStride == v.OffsetCount + 1;
  };
  if (!due()) return;
  if (v.OffsetCount == v.OffsetRoom) {
    // With an entry or none left after thinning, one stride more changes nothing.
    if (v.OffsetRoom < 2 || v.OffsetStride > kLastPage / 2) return;
    ThinPageOffsets();
    if (!due()) return;
  }
  const uint64_t offset = v.Text.Offset();
  std::memcpy(OffsetEntry(v.OffsetCount + 1), &offset, sizeof offset);
  ++v.OffsetCount;
}

// The file goes no further for the viewer: its text has ended, or the page is the last that a
// page number reaches.
bool LastPage(int32_t n) {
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

bool ViewTextSource::Seek(uint64_t offset) {
  if (!open || offset > static_cast<uint64_t>(INT64_MAX)) return false;
  int64_t position = 0;
  return dos::MoveFilePointer(handle, 0, static_cast<int64_t>(offset), position) == dos::kOk &&
         position == static_cast<int64_t>(offset);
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
  const int32_t n = page::PageNo(p);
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

void RemovePage(PoolRef& head, PoolRef& tail, int32_t n) {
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

void ReadPage(int32_t n) {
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

void ReadAheadStep() {
  ViewerState& v = Viewer;
  if (!v.Windowed) {
    if (v.EndReached) return;
    ReadPage(page::PageNo(v.PageTail) + 1);
    if (!v.EndReached && Pool().MaxAvail() < MemoryReserve) {
      v.Windowed = true;
      v.FirstBuffered = 1;
      v.BufferCapacity = page::PageNo(v.PageTail);
      v.BufferedCount = v.BufferCapacity;
      TakePageOffsets();
      CountRemainingPages();
      ShowPage(v.FirstColumn);
    }
    return;
  }
  if (v.FillComplete) return;
  ReadPage(page::PageNo(v.PageTail) + 1);
  ++v.BufferedCount;
  v.FillComplete = v.BufferedCount == v.BufferCapacity || LastPage(page::PageNo(v.PageTail));
}

bool ReadingAhead() {
  return Viewer.Windowed ? !Viewer.FillComplete : !Viewer.EndReached;
}

void ReadAhead() {
  while (!Viewer.Windowed && !Viewer.EndReached && !KeyPressed()) ReadAheadStep();
  if (!Viewer.Windowed) return;
  while (!Viewer.FillComplete && !KeyPressed()) ReadAheadStep();
}

void CountRemainingPages() {
  Viewer.PageCount = Viewer.BufferCapacity + 1;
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

int32_t RewindToNotedPage(int32_t page) {
  const int32_t stride = Viewer.OffsetStride;
  const int32_t noted = std::min<int32_t>((page - 1) / stride, Viewer.OffsetCount);
  return RewindToPage(noted * stride + 1);
}

void ReleasePageOffsets() {
  if (Viewer.PageOffsets != 0) {
    Pool().Free(Viewer.PageOffsets, Viewer.OffsetRoom * static_cast<uint32_t>(sizeof(uint64_t)));
  }
  Viewer.PageOffsets = 0;
  Viewer.OffsetRoom = Viewer.OffsetCount = 0;
  Viewer.OffsetStride = kPagesPerOffset;
}

void RebuildWindow(int32_t target) {
  ReleasePages();
  Viewer.BufferedCount = 0;
  const int32_t count = Viewer.PageCount;
  const int32_t capacity = Viewer.BufferCapacity;
  int32_t first = target == count ? count - capacity + 1 : target - capacity / 2;
  if (first + capacity - 1 >= count) first = count - capacity + 1;
  if (first < 1) first = 1;
  Viewer.FirstBuffered = first;

  // From the nearest noted page at or before the window's first, else from the file's start.
  const int32_t from = RewindToNotedPage(first);
  ClearLineAt(1, 25);
  Write("Reading Page");
  for (int32_t p = from; p < first; ++p) {
    Viewer.Text.SkipLines(kPageLines);
    WriteNumberAt(14, p);
  }
  GotoXY(1, 25);
  Write("Filling Buffer, Page ");
  WritePageNumber(first);
  for (int32_t p = first; p <= target; ++p) {
    ReadPage(p);
    ++Viewer.BufferedCount;
    WriteNumberAt(22, p);
  }
  Viewer.CurrentPage = Viewer.PageTail;
  Viewer.FillComplete =
      Viewer.BufferedCount == Viewer.BufferCapacity || LastPage(page::PageNo(Viewer.PageTail));
}

KeyCode DropTypeAhead() {
  KeyCode last = 0;
  // An extended key is read whole, as GetKey reads it: its 00h lead and its scan code are one
  // key, and a scan code of 1Bh (Alt-]) is no Esc.
  while (KeyPressed()) {
    const uint8_t ch = ReadKey();
    if (ch == 0 && KeyPressed()) {
      const uint8_t scan = ReadKey();
      last = static_cast<KeyCode>(scan < 128 ? scan + 128 : scan);
    } else {
      last = ch;
    }
  }
  return last;
}

void FillBuffer(int32_t target) {
  RebuildWindow(target);
  Viewer.TopShift = 0;
  ShowPage(Viewer.FirstColumn);
  // The keys typed while the window was read are thrown away; an Esc last among them ends the
  // viewer, as if it had been pressed now.
  if (const KeyCode last = DropTypeAhead()) Viewer.ViewerKey = last;
}

}  // namespace viewer
