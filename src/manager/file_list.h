#pragma once
// The FileList: the current directory's files that match the file spec, in name order, one
// FileEntry in the memory pool for each.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pool.h"

namespace manager {

using platform::PoolRef;

#pragma pack(push, 1)
struct FileEntry {
  platform::PoolString<12> Name;
  int16_t Position;
  uint8_t Marked;
  PoolRef Next;
  PoolRef Prev;
};
#pragma pack(pop)
static_assert(sizeof(FileEntry) == 24, "a FileEntry takes 24 bytes of the pool");

extern PoolRef ListHead;
extern PoolRef ListTail;
extern PoolRef CurrentEntry;
extern uint16_t FileCount;
// The last LoadFileList stopped early because the pool ran short.
extern bool ListingIncomplete;

// What must stay free in the pool while a listing is read, so that the deepest screens can
// still open over it: the viewer's window (4000), read buffer (4096) and first two pages (2 x
// 2200 as the pool rounds them).
inline constexpr uint32_t kListingReserve = 4000 + 4096 + 2 * 2200;

inline FileEntry* Entry(PoolRef ref) {
  return platform::Deref<FileEntry>(ref);
}

// Byte-wise order of names: unsigned bytes over the shorter length, then the shorter first.
int CompareNames(std::string_view a, std::string_view b);

// Frees the list, reads the directory with `spec` and builds the sorted, numbered list.
void LoadFileList(std::string_view spec, PoolRef& head, PoolRef& tail, uint16_t& count);
// Links `entry` in at its place in name order, walking from the head.
void InsertEntry(PoolRef& head, PoolRef& tail, PoolRef entry);
// Unlinks the entry named `name` and gives its memory back; nothing when there is none.
void RemoveEntry(PoolRef& head, PoolRef& tail, std::string_view name);

}  // namespace manager
