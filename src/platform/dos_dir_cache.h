#pragma once
// The DOS names of every host directory the program has looked into, by the directory's
// device and inode. One stat of an open directory tells whether its names are still the ones
// kept; only when they may not be is the directory read again, and then only what came and went
// changes (see DirNames).

#include <cstdint>
#include <map>
#include <utility>

#include "platform/dos_dir_names.h"
#include "platform/host_fs.h"

namespace platform::dos {

class DirCache {
 public:
  // The names of the open directory `dir`, brought up to date first when it changed; null (and
  // the host's errno in `error`) when it cannot be read.
  DirNames* Names(const host::Dir& dir, int& error);
  // After the program itself created, removed or renamed an entry of `dir` and told its
  // DirNames: the directory's new times are the ones its names now stand for.
  void Changed(const host::Dir& dir);
  // The names of `dir` may be wrong (an act found the host other than they said): they are read
  // again at the next look.
  void Stale(const host::Dir& dir);

 private:
  struct Cached {
    int64_t mtime_ns = 0;
    int64_t ctime_ns = 0;
    // The times may still be given to a later change: the names are read again next time.
    bool may_repeat = true;
    bool read = false;
    DirNames names;
  };
  static void Stamp(Cached& cached, const host::FileInfo& info);

  std::map<std::pair<uint64_t, uint64_t>, Cached> dirs_;
};

}  // namespace platform::dos
