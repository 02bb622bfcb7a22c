#pragma once
// Memory from the host for the machine's own stores. Defined in posix/posix_memory.cpp.

#include <cstddef>
#include <cstdint>

namespace platform::host {

// `size` bytes that read as zero, and take memory only as they are first written: a store the
// program fills a little at a time (the 64 KiB pool) costs nothing at start for the rest. The
// block is empty when the host has no memory for it.
class ZeroedBlock {
 public:
  explicit ZeroedBlock(size_t size);
  ~ZeroedBlock();
  ZeroedBlock(const ZeroedBlock&) = delete;
  ZeroedBlock& operator=(const ZeroedBlock&) = delete;

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool mapped_ = false;
};

}  // namespace platform::host
