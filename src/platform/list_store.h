#pragma once
// The machine's store for the one structure that grows with the disk, the FileList: records of
// one size, addressed by 32-bit references like the pool's, taken from the host in large
// blocks as the list grows and given back whole when the last record goes. It is not the pool:
// a directory of a million files is listed while windows, the viewer and the copy buffer keep
// the 64 KiB pool and its rules.

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// A reference to a record of the store; 0 is the null reference.
using StoreRef = uint32_t;

class ListStore {
 public:
  // Records per block taken from the host: a block of 26-byte records is about 400 KB.
  static constexpr uint32_t kBlockRecords = 16384;

  // `limit`: at most this many bytes of live records; 0 leaves the limit to the host.
  explicit ListStore(uint64_t limit = 0) : limit_(limit) {}
  ListStore(const ListStore&) = delete;
  ListStore& operator=(const ListStore&) = delete;

  // A record of `bytes` bytes (every record of the store has the size of the first one taken
  // while it was empty), or 0 when the host refuses the memory or the limit is reached. A
  // record stays where it is until it is freed.
  StoreRef Alloc(uint32_t bytes);
  // Gives back a record taken with Alloc. When no record is left, every block goes back to the
  // host.
  void Free(StoreRef ref);

  uint8_t* At(StoreRef ref) {
    const uint32_t index = ref - 1;
    return ref ? blocks_[index / kBlockRecords].get() + size_t{index % kBlockRecords} * size_
               : nullptr;
  }
  uint32_t Live() const { return live_; }
  // The bytes of records the store holds from the host now.
  uint64_t Reserved() const { return uint64_t{blocks_.size()} * kBlockRecords * size_; }
  // How many records have been taken and given back (activity, as the pool's Operations).
  uint64_t Operations() const { return operations_; }

 private:
  uint64_t limit_;
  uint32_t size_ = 0;
  uint32_t used_ = 0;  // records handed out from the blocks, freed ones included
  uint32_t live_ = 0;
  uint64_t operations_ = 0;
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  std::vector<StoreRef> free_;
};

}  // namespace platform
