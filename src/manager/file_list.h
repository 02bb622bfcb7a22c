#pragma once
// The FileList: the current directory's files that match the file spec, in name order, one
// FileEntry in the memory pool for each.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/pool.h"

namespace manager {

using platform::PoolRef;

// A field of a pool record held as its bytes. The record is packed (Position starts at byte 13),
// so the value is copied in and out, never read through a reference of its own type, which
// would be misaligned.
template <class T>
class PoolField {
 public:
  PoolField& operator=(T value) {
    std::memcpy(bytes_, &value, sizeof(T));
    return *this;
  }
  operator T() const {
    T value;
    std::memcpy(&value, bytes_, sizeof(T));
    return value;
  }

 private:
  uint8_t bytes_[sizeof(T)];
};

struct FileEntry {
  platform::PoolString<12> Name;
  PoolField<int16_t> Position;
  uint8_t Marked;
  PoolField<PoolRef> Next;
  PoolField<PoolRef> Prev;
};
static_assert(sizeof(FileEntry) == 24, "a FileEntry takes 24 bytes of the pool");
static_assert(alignof(FileEntry) == 1, "an entry may start on any byte of the pool");
static_assert(offsetof(FileEntry, Position) == 13 && offsetof(FileEntry, Marked) == 15 &&
              offsetof(FileEntry, Next) == 16 && offsetof(FileEntry, Prev) == 20);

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
// Links `entry` in at its place in name order: after the tail when it sorts above it, else
// before the first entry, walking from the head, whose name is not below its own.
void InsertEntry(PoolRef& head, PoolRef& tail, PoolRef entry);
// Unlinks the entry named `name` and gives its memory back; nothing when there is none.
void RemoveEntry(PoolRef& head, PoolRef& tail, std::string_view name);

}  // namespace manager
