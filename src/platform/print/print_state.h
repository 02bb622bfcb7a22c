#pragma once
// The resident PRINT spooler behind INT 2Fh AH=01h.

#include <array>
#include <cstdint>
#include <memory>

#include "platform/host/host_spooler.h"

namespace platform {

struct PrintState {
  std::unique_ptr<Spooler> spooler;
  // The copy of the queue that 0104h hands out; CUPS keeps printing meanwhile, so the copy is
  // what stands still until 0105h.
  std::array<uint8_t, 32 * 64> queue_table{};
};

}  // namespace platform
