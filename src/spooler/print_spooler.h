#pragma once
// The program's side of the resident PRINT spooler.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace spooler {

// Set once at start-up by DetectSpooler.
extern bool SpoolerInstalled;
// The number of files the last ReadSpoolQueue found queued, also those past the queue table's 32
// slots, which the table cannot show (0 when it failed).
extern uint32_t QueuedFiles;

struct DosVersionInfo {
  uint8_t major, minor;
};

// One slot of PRINT's queue table: a zero-terminated path, or 64 characters without the zero.
using SpoolQueueEntry = std::array<uint8_t, 64>;
using SpoolQueue = std::array<SpoolQueueEntry, 32>;
static_assert(sizeof(SpoolQueue) == 2048);

DosVersionInfo DosVersion();
// True only on DOS 3.0 or later with PRINT reporting itself installed.
void DetectSpooler(bool& installed);
// Hands the zero-terminated path to PRINT. A path of 80 characters or more leaves no room for
// the zero byte in the name buffer and is refused rather than cut to another file's name.
void SubmitToSpool(std::string_view path_name, bool& ok);
// Has PRINT cancel every queued file that matches the spec (wildcards allowed). A spec of 80
// characters or more is refused as SubmitToSpool refuses such a path.
void RemoveFromSpool(std::string_view queue_spec, bool& ok);
void CancelAllSpool(bool& ok);
// Copies PRINT's queue table while the queue is held still; `queue` is left as it was when
// the status call fails.
void ReadSpoolQueue(SpoolQueue& queue, bool& ok);

}  // namespace spooler
