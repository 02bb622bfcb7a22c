#pragma once
// The program's memory pool: at most 65536 bytes, first fit, blocks rounded up to 8 bytes,
// free neighbours merged. Records that live in it are addressed by 4-byte pool references.

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// A 4-byte reference into the pool; 0 is the null reference.
using PoolRef = uint32_t;

class Heap {
 public:
  static constexpr uint32_t kDefaultSize = 65536;
  static constexpr uint32_t kGranule = 8;

  explicit Heap(uint32_t size = kDefaultSize);
  ~Heap();
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  // A block of at least `bytes` bytes, or 0 when no free block is large enough.
  PoolRef Alloc(uint32_t bytes);
  // Gives back a block taken with Alloc; `bytes` is the size asked for then.
  void Free(PoolRef ref, uint32_t bytes);

  // How many blocks have been taken and given back: the key poll counts them as work done, so
  // that a program that only computes and allocates between two asks is not taken as idle.
  uint64_t Operations() const { return operations_; }

  uint32_t MaxAvail() const;  // the largest free block
  uint32_t MemAvail() const;  // all free bytes
  uint32_t Size() const { return size_; }

  uint8_t* At(PoolRef ref) { return ref ? base_ + (ref - 1) : nullptr; }
  const uint8_t* At(PoolRef ref) const { return ref ? base_ + (ref - 1) : nullptr; }

 private:
  struct FreeBlock {
    uint32_t offset;
    uint32_t size;
  };
  static uint32_t Round(uint32_t bytes) { return (bytes + kGranule - 1) / kGranule * kGranule; }

  struct Memory;  // the host's, zero until the program writes it (heap.cpp)
  std::unique_ptr<Memory> pool_;
  uint8_t* base_ = nullptr;
  uint32_t size_ = 0;
  std::vector<FreeBlock> free_;  // in address order, never adjacent
  uint64_t operations_ = 0;
};

}  // namespace platform
