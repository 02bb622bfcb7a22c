#pragma once
// The resident PRINT spooler behind INT 2Fh AH=01h.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One job in the spooler's queue: its id there and its title in code page 437.
struct SpoolJob {
  int32_t id = 0;
  std::string title;
};

// Gives the next bytes of a job's data: up to `size` bytes into `buffer`, their count in
// `done` (0 at the end). False when the file cannot be read any further.
using JobData = std::function<bool(char* buffer, size_t size, size_t& done)>;

// A print spooler as the multiplex interface sees it: this user's jobs on one destination.
// CUPS serves the program; tests may use an in-memory one. The multiplex interface does the
// DOS side (files, the queue table, PRINT's name matching) on top of these.
class Spooler {
 public:
  virtual ~Spooler() = default;
  // Whether there is a destination to print on. Asked once, at start-up.
  virtual bool Installed() = 0;
  // Prints the bytes `data` gives as one job titled `title`. False when the job was refused or
  // could not be sent whole (no part of it is then left queued).
  virtual bool Submit(const std::string& title, const JobData& data) = 0;
  // This user's jobs that have not completed, in the order they print; false when the queue
  // cannot be read.
  virtual bool Jobs(std::vector<SpoolJob>& jobs) = 0;
  // Cancels the jobs; a job that has meanwhile ended counts as cancelled. False when any other
  // could not be cancelled.
  virtual bool Cancel(const std::vector<int32_t>& ids) = 0;
};

struct PrintState {
  std::unique_ptr<Spooler> spooler;
  // The copy of the queue that 0104h hands out; CUPS keeps printing meanwhile, so the copy is
  // what stands still until 0105h.
  std::array<uint8_t, 32 * 64> queue_table{};
};

}  // namespace platform
