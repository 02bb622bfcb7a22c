/*
 * Hands out equal-sized records by 1-based number, taking the last freed one before a fresh one
 * from the newest block.
 */
#include "platform/list_store.h"

#include <new>

namespace platform {

StoreRef ListStore::Alloc(uint32_t bytes) {
  ++operations_;
  if (bytes == 0) bytes = 1;
  if (live_ == 0 && blocks_.empty()) size_ = bytes;
  if (bytes > size_) return 0;
  if (limit_ != 0 && uint64_t{live_ + 1} * size_ > limit_) return 0;
  if (!free_.empty()) {
    const StoreRef ref = free_.back();
    free_.pop_back();
    ++live_;
    return ref;
  }
  if (used_ == UINT32_MAX - 1) return 0;
  // With used_ at 16384 the first block is full; reference 16385 then becomes index 0 of a second.
  if (used_ == blocks_.size() * kBlockRecords) {
    const uint64_t block_bytes = uint64_t{kBlockRecords} * size_;
    // The host may refuse: the caller then has what it got so far, never an exception.
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[block_bytes]);
    if (!block) return 0;
    blocks_.push_back(std::move(block));
  }
  ++live_;
  return ++used_;
}

void ListStore::Free(StoreRef ref) {
  if (ref == 0) return;
  ++operations_;
  --live_;
  if (live_ == 0) {
    // Old references die with the blocks, so free_ and used_ must reset too; the next Alloc may
    // set another size.
    blocks_.clear();
    blocks_.shrink_to_fit();
    free_.clear();
    free_.shrink_to_fit();
    used_ = 0;
    return;
  }
  free_.push_back(ref);
}

}  // namespace platform
