#pragma once
// A file that 5Bh is making: written under a hidden name of this process in its directory, it
// takes its own name only when its handle is closed and every byte is stored. A process cut
// off (hang-up, SIGKILL) leaves at most a work file, which no listing shows and which the next
// 5Bh into that directory removes once its process is gone.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/host_fs.h"

namespace platform {
struct DosState;
}

namespace platform::dos {

struct WorkFile {
  WorkFile() = default;
  // A work file whose handle was never closed (the machine ends first) goes with it.
  ~WorkFile();
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;

  std::shared_ptr<host::Dir> dir;
  uint64_t dir_dev = 0;
  uint64_t dir_ino = 0;
  std::string work_name;  // empty once the file is gone or has its name
  std::string host_name;  // the name it takes
  std::string dos_name;   // the DOS name it was made under
  // The DOS name is the host name's own (not an alias standing for it): it is shown under it.
  bool own_dos_name = false;
  // The modification time 5701h gave, set once the last byte is stored.
  std::optional<int64_t> time_ns;
};

// A fresh work name of this process: ".tq-work-PID-N".
std::string NewWorkName();
// True for a name of that form (of any process).
bool IsWorkName(std::string_view name);
// Removes from `dir` (whose identity `dir_info` gives) the work files of this user's processes
// that no longer run; once a run for each directory.
void SweepWorkFiles(DosState& state, const host::Dir& dir, const host::FileInfo& dir_info);
// Gives the work file, closed, its name without replacing anything: 0, or 50h when the name
// was taken meanwhile (the work file is then gone, as after any failure).
uint16_t CommitWorkFile(DosState& state, WorkFile& work);
// Removes the work file; nothing is made.
void DiscardWorkFile(DosState& state, WorkFile& work);

}  // namespace platform::dos
