#pragma once
// A file that 5Bh is making: it takes its own name only when its handle is closed and every
// byte is stored. Until then it has no name at all where the host's file system can make such
// files (a process cut off, even by SIGKILL, leaves nothing); elsewhere it is written under a
// hidden work name of this process in its directory, which no listing shows and which the next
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
  std::string work_name;  // the hidden name, of a work file that has one
  bool unnamed = false;   // no name until it takes its own
  bool pending = false;   // neither discarded nor under its name yet
  host::FileInfo made;    // the file itself, as made (its device and inode)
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
// Closes `file`, the work file's handle, and gives the file its name without replacing
// anything: 0; 50h when the name was taken meanwhile; the error of a close that failed or
// `close_fault` (a test's). After any failure nothing of the file is left.
uint16_t CloseWorkFile(DosState& state, WorkFile& work, host::File& file, uint16_t close_fault);
// Removes the work file; nothing is made.
void DiscardWorkFile(DosState& state, WorkFile& work);

}  // namespace platform::dos
