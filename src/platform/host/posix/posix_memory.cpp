#include <sys/mman.h>

#include <cstdlib>

#include "platform/host/host_memory.h"

namespace platform::host {

ZeroedBlock::ZeroedBlock(size_t size) {
  if (size == 0) return;
  // Anonymous pages are the kernel's zero page until written; a vector of zeros would write
  // every one of them (16 page faults for 64 KiB) before the program starts.
  void* pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages != MAP_FAILED) {
    data_ = static_cast<uint8_t*>(pages);
    mapped_ = true;
  } else {
    data_ = static_cast<uint8_t*>(std::calloc(size, 1));
  }
  if (data_) size_ = size;
}

ZeroedBlock::~ZeroedBlock() {
  if (mapped_) {
    ::munmap(data_, size_);
  } else {
    std::free(data_);
  }
}

}  // namespace platform::host
