/*
 * Hands out pieces of one zeroed host block and records just the free ranges, so a block's size
 * has to come back with it. Alloc cuts from the front of the first range that fits; Free reinserts
 * the range by address and joins it to its neighbours, which the next search relies on.
 */
#include "platform/heap.h"

#include <algorithm>

#include "platform/host/host_memory.h"

namespace platform {

struct Heap::Memory {
  explicit Memory(size_t size) : block(size) {}
  host::ZeroedBlock block;
};

Heap::Heap(uint32_t size)
    : pool_(std::make_unique<Memory>(size / kGranule * kGranule)),
      base_(pool_->block.data()),
      size_(static_cast<uint32_t>(pool_->block.size())) {
  if (size_ != 0) free_.push_back({0, size_});
}

Heap::~Heap() = default;

PoolRef Heap::Alloc(uint32_t bytes) {
  ++operations_;
  // A request for nothing still takes 8 bytes, so its reference is its own; Free makes the same
  // substitution.
  if (bytes == 0) bytes = 1;
  const uint32_t need = Round(bytes);
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    if (it->size < need) continue;
    const uint32_t offset = it->offset;
    if (it->size == need) {
      free_.erase(it);
    } else {
      it->offset += need;
      it->size -= need;
    }
    // Adding one keeps offset 0 apart from the null reference: in a fresh pool a 10-byte request
    // returns 1, the next 17.
    return offset + 1;
  }
  return 0;
}

void Heap::Free(PoolRef ref, uint32_t bytes) {
  if (ref == 0) return;
  ++operations_;
  if (bytes == 0) bytes = 1;
  const uint32_t offset = ref - 1;
  const uint32_t size = Round(bytes);
  auto it = std::lower_bound(free_.begin(), free_.end(), offset,
                             [](const FreeBlock& b, uint32_t o) { return b.offset < o; });
  it = free_.insert(it, {offset, size});
  // Merge with the following block, then with the preceding one.
  auto next = it + 1;
  // Following block first: erasing it leaves `it` valid for the second merge. Freeing 8 bytes at 8
  // between {0, 8} and {16, 8} leaves {0, 24}.
  if (next != free_.end() && it->offset + it->size == next->offset) {
    it->size += next->size;
    free_.erase(next);
  }
  if (it != free_.begin()) {
    auto prev = it - 1;
    if (prev->offset + prev->size == it->offset) {
      prev->size += it->size;
      free_.erase(it);
    }
  }
}

uint32_t Heap::MaxAvail() const {
  uint32_t best = 0;
  for (const auto& b : free_) best = std::max(best, b.size);
  return best;
}

uint32_t Heap::MemAvail() const {
  uint32_t sum = 0;
  for (const auto& b : free_) sum += b.size;
  return sum;
}

}  // namespace platform
