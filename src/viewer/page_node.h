#pragma once
// PageNode: one page of 24 lines of the viewed file, a record of the memory pool. Its fields
// are read and written through memcpy at their offsets: the pool places records on 8-byte
// boundaries, and the links after 24 lines of 91 bytes sit at odd addresses.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/pool.h"

namespace viewer {

using platform::PoolRef;

inline constexpr int kPageLines = 24;
inline constexpr int kLineMax = 90;

#pragma pack(push, 1)
struct PageNode {
  int32_t PageNo;  // 32-bit: a file of any size has every one of its pages
  platform::PoolString<kLineMax> Lines[kPageLines];  // Lines 1 to 24 at index 0 to 23
  PoolRef Next;
  PoolRef Prev;
};
#pragma pack(pop)
// 2196 bytes, rounded by the pool to the same 2200 as the 2194 of a 16-bit page number.
static_assert(sizeof(PageNode) == 2196, "a PageNode takes 2196 bytes of the pool");

namespace page {

inline uint8_t* Bytes(PoolRef page) {
  return platform::TheHeap().At(page);
}

template <class T>
T Load(PoolRef page, size_t offset) {
  T value;
  std::memcpy(&value, Bytes(page) + offset, sizeof value);
  return value;
}
template <class T>
void Store(PoolRef page, size_t offset, T value) {
  std::memcpy(Bytes(page) + offset, &value, sizeof value);
}

inline constexpr size_t kPageNoAt = offsetof(PageNode, PageNo);
inline constexpr size_t kLinesAt = offsetof(PageNode, Lines);
inline constexpr size_t kLineBytes = sizeof(platform::PoolString<kLineMax>);
inline constexpr size_t kNextAt = offsetof(PageNode, Next);
inline constexpr size_t kPrevAt = offsetof(PageNode, Prev);

inline int32_t PageNo(PoolRef p) {
  return Load<int32_t>(p, kPageNoAt);
}
inline PoolRef Next(PoolRef p) {
  return Load<PoolRef>(p, kNextAt);
}
inline PoolRef Prev(PoolRef p) {
  return Load<PoolRef>(p, kPrevAt);
}
inline void SetPageNo(PoolRef p, int32_t n) {
  Store(p, kPageNoAt, n);
}
inline void SetNext(PoolRef p, PoolRef n) {
  Store(p, kNextAt, n);
}
inline void SetPrev(PoolRef p, PoolRef n) {
  Store(p, kPrevAt, n);
}

// Line r (1 to 24): its length byte, then its characters.
inline uint8_t* LineBytes(PoolRef p, int r) {
  return Bytes(p) + kLinesAt + static_cast<size_t>(r - 1) * kLineBytes;
}
inline std::string_view Line(PoolRef p, int r) {
  const uint8_t* line = LineBytes(p, r);
  const size_t length = line[0] < kLineMax ? line[0] : kLineMax;
  return {reinterpret_cast<const char*>(line + 1), length};
}

}  // namespace page

}  // namespace viewer
