// The memory pool: first fit, 8-byte blocks, merged neighbours, MaxAvail and MemAvail.

#include "platform/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using platform::Heap;
using platform::PoolRef;

TEST(Heap, StartsWithOneFreeBlockOfItsSize) {
  Heap heap;
  EXPECT_EQ(heap.Size(), 65536u);
  EXPECT_EQ(heap.MaxAvail(), 65536u);
  EXPECT_EQ(heap.MemAvail(), 65536u);
  Heap small(1000);
  EXPECT_EQ(small.MaxAvail(), 1000u);
}

// The pool's memory is the host's, mapped as it is first written: it still reads as zero
// throughout, and keeps what is written at both of its ends.
TEST(Heap, AFreshPoolReadsAsZeroAndKeepsWhatIsWritten) {
  Heap heap;
  const PoolRef whole = heap.Alloc(65536);
  ASSERT_NE(whole, 0u);
  uint8_t* bytes = heap.At(whole);
  EXPECT_TRUE(std::all_of(bytes, bytes + 65536, [](uint8_t b) { return b == 0; }));
  bytes[0] = 0xA5;
  bytes[65535] = 0x5A;
  EXPECT_EQ(heap.At(whole)[0], 0xA5);
  EXPECT_EQ(heap.At(whole)[65535], 0x5A);
  EXPECT_EQ(heap.At(whole)[1], 0);
}

TEST(Heap, BlocksAreRoundedToEightBytes) {
  struct Case {
    uint32_t asked, taken;
  };
  for (const Case c : {Case{1, 8}, Case{8, 8}, Case{9, 16}, Case{24, 24}, Case{2194, 2200},
                       Case{4000, 4000}, Case{4096, 4096}, Case{65530, 65536}}) {
    Heap heap;
    const PoolRef ref = heap.Alloc(c.asked);
    ASSERT_NE(ref, 0u) << c.asked;
    EXPECT_EQ(heap.MemAvail(), 65536 - c.taken) << c.asked;
    heap.Free(ref, c.asked);
    EXPECT_EQ(heap.MaxAvail(), 65536u) << c.asked;
  }
}

TEST(Heap, ABlockThatDoesNotFitGivesNullAndChangesNothing) {
  Heap heap(4096);
  const PoolRef a = heap.Alloc(4000);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(heap.Alloc(4000), 0u);
  EXPECT_EQ(heap.Alloc(97), 0u);
  EXPECT_EQ(heap.MemAvail(), 96u);
  EXPECT_NE(heap.Alloc(96), 0u);
  EXPECT_EQ(heap.MaxAvail(), 0u);
  EXPECT_EQ(heap.Alloc(1), 0u);
}

TEST(Heap, FirstFitAndMergedNeighbours) {
  Heap heap(1024);
  const PoolRef a = heap.Alloc(100);  // 104
  const PoolRef b = heap.Alloc(200);  // 200
  const PoolRef c = heap.Alloc(100);  // 104
  const PoolRef d = heap.Alloc(16);
  ASSERT_TRUE(a && b && c && d);
  heap.Free(b, 200);
  // A small block goes into the first hole that fits, the one b left.
  const PoolRef e = heap.Alloc(50);
  EXPECT_EQ(e, b);
  heap.Free(e, 50);
  // a and c freed around the hole: one block of 104 + 200 + 104.
  heap.Free(a, 100);
  heap.Free(c, 100);
  EXPECT_EQ(heap.MaxAvail(), 600u);  // the rest after d; the merged hole is 408
  EXPECT_EQ(heap.MemAvail(), 1008u);
  EXPECT_EQ(heap.Alloc(408), a);  // the merged hole, first in the pool
  heap.Free(a, 408);
  heap.Free(d, 16);
  EXPECT_EQ(heap.MaxAvail(), 1024u);
  EXPECT_EQ(heap.MemAvail(), 1024u);
}

TEST(Heap, BlocksDoNotOverlap) {
  Heap heap;
  std::vector<PoolRef> refs;
  for (int i = 0; i < 100; ++i) {
    const PoolRef r = heap.Alloc(24);
    ASSERT_NE(r, 0u);
    std::memset(heap.At(r), i, 24);
    refs.push_back(r);
  }
  for (int i = 0; i < 100; ++i) {
    for (int j = 0; j < 24; ++j) ASSERT_EQ(heap.At(refs[i])[j], i);
  }
  EXPECT_EQ(heap.At(0), nullptr);
}

}  // namespace
