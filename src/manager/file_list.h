#pragma once
// The FileList: the current directory's files that match the file spec, in name order, one
// FileEntry for each in the machine's list store, which grows with the directory (the 64 KiB
// pool would hold a few thousand).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/pool.h"

namespace manager {

using platform::PoolRef;
// A reference to a FileEntry of the list store; 0 is the null reference.
using ListRef = platform::StoreRef;

// A field of a packed record held as its bytes. The record is packed (Position starts at byte
// 13), so the value is copied in and out, never read through a reference of its own type,
// which would be misaligned.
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

// The record of the pool's layout with a 32-bit Position: a directory may hold more files than
// 16 bits count.
struct FileEntry {
  platform::PoolString<12> Name;
  PoolField<int32_t> Position;
  uint8_t Marked;
  PoolField<ListRef> Next;
  PoolField<ListRef> Prev;
};
static_assert(sizeof(FileEntry) == 26, "a FileEntry takes 26 bytes of the list store");
static_assert(alignof(FileEntry) == 1, "an entry may start on any byte");
static_assert(offsetof(FileEntry, Position) == 13 && offsetof(FileEntry, Marked) == 17 &&
              offsetof(FileEntry, Next) == 18 && offsetof(FileEntry, Prev) == 22);

extern ListRef ListHead;
extern ListRef ListTail;
extern ListRef CurrentEntry;
extern uint32_t FileCount;
// The last LoadFileList stopped early because the host refused the memory for another entry.
extern bool ListingIncomplete;

inline FileEntry* Entry(ListRef ref) {
  return reinterpret_cast<FileEntry*>(platform::TheListStore().At(ref));
}

// Byte-wise order of names: unsigned bytes over the shorter length, then the shorter first.
int CompareNames(std::string_view a, std::string_view b);

// Frees the list, reads the directory with `spec` and builds the sorted, numbered list. The
// order is the one InsertEntry gives entry by entry, reached by one sort: a directory in any
// order costs n log n comparisons, not n squared.
void LoadFileList(std::string_view spec, ListRef& head, ListRef& tail, uint32_t& count);
// Links `entry` in at its place in name order: after the tail when it sorts above it, else
// before the first entry, walking from the head, whose name is not below its own.
void InsertEntry(ListRef& head, ListRef& tail, ListRef entry);
// Unlinks the entry named `name` and gives its memory back; nothing when there is none.
void RemoveEntry(ListRef& head, ListRef& tail, std::string_view name);

}  // namespace manager
