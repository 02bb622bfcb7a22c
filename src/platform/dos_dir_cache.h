#pragma once
// The DOS names of every host directory the program has looked into, by the directory's
// device and inode. One stat of an open directory tells whether its names are still the ones
// kept; only when they may not be is the directory read again, and then only what came and went
// changes (see DirNames).
//
// A directory's times tell a change only once the clock has moved past them: file systems stamp
// changes from a coarse clock, so two changes within one tick can carry the same time. Names
// read or changed within the tick of the directory's time are therefore "unconfirmed": every name
// they hold is there (a name another process removed since is found gone by the act on it, as
// on a fresh read), but a name they lack may have come meanwhile. A lookup that misses, and every
// listing, asks for confirmed names, which reads the directory again while it is unconfirmed.

#include <cstdint>
#include <map>
#include <utility>

#include "platform/dos_dir_names.h"
#include "platform/host_fs.h"

namespace platform::dos {

class DirCache {
 public:
  // The names of the open directory `dir`, brought up to date first when it changed, and read
  // again when `confirmed` is asked for and they are not; null (and the host's errno in `error`)
  // when it cannot be read.
  DirNames* Names(const host::Dir& dir, int& error, bool confirmed = false);
  // After the program itself created, removed or renamed an entry of `dir` and told its
  // DirNames: the directory's new times are the ones its names now stand for, unconfirmed.
  void Changed(const host::Dir& dir);
  // The names of `dir` are wrong (an act found the host other than they said): they are read
  // again at the next look.
  void Stale(const host::Dir& dir);

 private:
  struct Cached {
    int64_t mtime_ns = 0;
    int64_t ctime_ns = 0;
    bool confirmed = false;
    bool stale = true;
    bool read = false;  // once read, the names stay: lookups in progress hold them
    DirNames names;
  };
  static void Stamp(Cached& cached, const host::FileInfo& info);

  std::map<std::pair<uint64_t, uint64_t>, Cached> dirs_;
};

}  // namespace platform::dos
