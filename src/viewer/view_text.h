#pragma once
// The viewer's reading side: the viewed file and its read buffer, the pages of 24 lines in the
// memory pool, idle-time reading ahead, and the sliding window of pages that memory allows once
// it runs short, rebuilt by reading the file again from its start.

#include <cstdint>
#include <string>

#include "platform/pool.h"
#include "screen/keys.h"
#include "viewer/line_reader.h"
#include "viewer/page_node.h"

namespace viewer {

// The largest free block below which idle-time reading stops taking pages and the viewer turns
// to a window of the pages it has.
inline constexpr uint32_t MemoryReserve = 10240;
inline constexpr uint16_t kTextBufSize = 4096;
// Page numbers are 32-bit; the count stops at the largest, a file of 51 billion lines.
inline constexpr int32_t kLastPage = INT32_MAX;
// While the pages are counted the viewer notes where every 64th page begins, so that a refill
// reads from the nearest such page before its window instead of from the file's first byte.
// The offsets are 64-bit, 8 bytes each in the pool: at most 1024 of them (8 KiB), fewer when the
// pool has less to give. When they are all taken, every other one is given up and from then on
// only every 128th page is noted, then every 256th, ...: a file of any length is covered, and a
// refill skips at most one stride of pages.
inline constexpr int32_t kPagesPerOffset = 64;
inline constexpr uint16_t kMaxOffsets = 1024;

// The viewed file, read through TextBuf with DOS read calls of up to 4096 bytes.
class ViewTextSource : public TextSource {
 public:
  uint16_t Fill(uint8_t* buffer, uint16_t count) override;
  // 42h from the start, with a 64-bit offset.
  bool Seek(uint64_t offset) override;
  uint16_t handle = 0;
  bool open = false;
};

struct ViewerState {
  std::string ViewName;  // at most 12 characters, in the current directory
  ViewTextSource ViewText;
  LineReader Text;  // the lines of ViewText
  PoolRef TextBuf = 0;
  uint16_t TextBufSize = 0;
  PoolRef PageHead = 0, PageTail = 0;
  PoolRef CurrentPage = 0;
  int32_t PageCount = 0;  // 0 until known
  bool EndReached = false;
  bool Windowed = false;
  int32_t BufferCapacity = 0;
  int32_t FirstBuffered = 0;
  int32_t BufferedCount = 0;
  bool FillComplete = true;
  uint8_t FirstColumn = 1;  // 1 or 10
  // Entry k - 1 is the file offset of the first line of page OffsetStride x k + 1, for k from
  // 1 to OffsetCount; the block has room for OffsetRoom entries (none: no block).
  PoolRef PageOffsets = 0;
  uint16_t OffsetRoom = 0;
  uint16_t OffsetCount = 0;
  int32_t OffsetStride = kPagesPerOffset;
  screen::KeyCode ViewerKey = 0;
  bool Redraw = false;
  // The lines of CurrentPage above the screen's first row: 0, or after a search the line found
  // stands at the top and the screen shows the rest of its page and the start of the next.
  int TopShift = 0;
  // The last text searched for (upper case), and its direction.
  std::string SearchText;
  bool SearchForward = true;
  // The line the last search found (from 1; 0: none) and the column where its match begins:
  // a match that goes on past the 90 characters a page keeps is highlighted there too.
  uint64_t FoundLine = 0;
  uint64_t FoundColumn = 0;
};

extern ViewerState Viewer;

// Opens the file for reading through TextBuf; its attributes are not touched.
bool OpenViewText();
// Closes the file if it is open.
void CloseViewText();

// Links `page` in at its place in PageNo order.
void InsertPage(PoolRef& head, PoolRef& tail, PoolRef page);
// Unlinks the page numbered `n` and gives its block back; nothing when there is none.
void RemovePage(PoolRef& head, PoolRef& tail, int32_t n);
// Frees every page in memory.
void ReleasePages();
// Reads the next 24 lines into a new page numbered `n` and links it in.
void ReadPage(int32_t n);
// Idle-time reading; returns when a key is waiting or there is nothing left to read.
void ReadAhead();
// One page of it: the next page read, and the switch to the window when the pool runs short.
void ReadAheadStep();
// Idle-time reading still has pages to read.
bool ReadingAhead();
// At the switch to the window: counts the pages after the last one in memory, and notes where
// every 64th page (or every stride's) begins while the pool has room for it.
void CountRemainingPages();
// Gives the block of page offsets back to the pool.
void ReleasePageOffsets();
// Rebuilds the window around page `target` and shows it; throws away the keys typed meanwhile.
void FillBuffer(int32_t target);
// The window rebuilt around page `target`, the target current; nothing shown.
void RebuildWindow(int32_t target);
// Throws away the keys typed meanwhile; the KeyCode of the last of them, 0 when there was none.
screen::KeyCode DropTypeAhead();
// Reads the file again from the first line of the nearest page at or before `page` whose
// offset is noted (page 1 when there is none); returns that page.
int32_t RewindToNotedPage(int32_t page);
// Reads on from file offset `offset`, a line start; false (and read from the file's start)
// when the file cannot be moved there.
bool ResumeAtOffset(uint64_t offset);

}  // namespace viewer
