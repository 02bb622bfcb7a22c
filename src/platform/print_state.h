#pragma once
// The resident PRINT spooler behind INT 2Fh AH=01h.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// A print spooler as the multiplex interface sees it. CUPS serves the program; tests may use an
// in-memory one.
class Spooler {
 public:
  virtual ~Spooler() = default;
  virtual bool Installed() = 0;
  virtual bool Submit(const std::string& dos_path) = 0;
  virtual bool Remove(const std::string& dos_spec) = 0;
  virtual bool CancelAll() = 0;
  // The queued names in order; false when the queue cannot be read.
  virtual bool Queue(std::vector<std::string>& names) = 0;
};

struct PrintState {
  std::unique_ptr<Spooler> spooler;
  std::array<uint8_t, 32 * 64> queue_table{};
  bool frozen = false;
};

}  // namespace platform
