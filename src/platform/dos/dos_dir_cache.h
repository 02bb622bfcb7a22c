#pragma once
// The DOS names of every host directory the program has looked into, by the directory's
// device and inode. One stat of an open directory tells whether its names are still the ones
// kept; only when they may not be is the directory read again, and then only what came and went
// changes (see DirNames).
//
// A directory's times tell a change only once the clock has moved past them: many file systems
// stamp changes from a coarse clock, so two changes within one tick can carry the same time.
// Names read or changed while the directory's times may still be given to another change are
// therefore "unconfirmed": every name they hold is there (a name another process removed since
// is found gone by the act on it, as on a fresh read), but a name they lack may have come
// meanwhile. A lookup that misses, and every listing, asks for confirmed names, which reads the
// directory again while it is unconfirmed. (Where the host stamps every change after a look
// with a finer time, as Linux does on its main file systems, names are confirmed at once.)
//
// The program's own create, remove and rename tell the names what changed and take the
// directory's times after the change as the ones the names stand for: only a change made by
// someone else then reads the directory again.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos_dir_names.h"
#include "platform/host/host_fs.h"

namespace platform::dos {

// The times a directory's names stand for, and whether they are confirmed.
struct DirStamp {
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;
  bool confirmed = false;
  // Two stamps of one directory are the same when no change came between them: only confirmed
  // names can say so.
  bool SameAs(const DirStamp& other) const {
    return confirmed && other.confirmed && mtime_ns == other.mtime_ns && ctime_ns == other.ctime_ns;
  }
};

// A directory on the way from a drive's root to a name: its host name in its parent (empty for
// the root), the directory itself, open, and the parent's stamp when it was opened there. While
// the parent's names still stand for that stamp, the name leads to this very directory, and a
// lookup may step into it without opening it again.
struct HeldDir {
  std::string host_name;
  std::shared_ptr<host::Dir> dir;
  DirStamp parent_stamp;
  std::string dos_name;  // as the parent shows it; kept for a current directory only
};
using DirChain = std::vector<HeldDir>;

class DirCache {
 public:
  // Host names read in `charset`, which must outlive the cache.
  explicit DirCache(const NameCharset& charset = kUtf8Names) : charset_(&charset) {}
  DirCache(const DirCache&) = delete;
  DirCache& operator=(const DirCache&) = delete;
  const NameCharset& Charset() const { return *charset_; }

  // The names of the open directory `dir`, brought up to date first when it changed, and read
  // again when `confirmed` is asked for and they are not; null (and the host's errno in `error`)
  // when it cannot be read. `stamp`, when given, gets the times the names stand for.
  DirNames* Names(const host::Dir& dir, int& error, bool confirmed = false,
                  DirStamp* stamp = nullptr);
  // After the program itself created, removed or renamed an entry of `dir` and told its
  // DirNames: the directory's new times are the ones its names now stand for, confirmed when
  // they were before and the new times cannot be given to another change.
  void Changed(const host::Dir& dir);
  // The names of `dir` are wrong (an act found the host other than they said): they are read
  // again at the next look.
  void Stale(const host::Dir& dir);
  // How many times a directory has been read (listed from the host) in this run.
  uint64_t Reads() const { return reads_; }

 private:
  struct Cached {
    explicit Cached(const NameCharset& charset) : names(charset) {}
    DirStamp stamp;
    bool stale = true;
    bool read = false;  // once read, the names stay: lookups in progress hold them
    DirNames names;
  };
  static void Stamp(Cached& cached, const host::FileInfo& info, bool confirmed);

  const NameCharset* charset_;
  std::map<std::pair<uint64_t, uint64_t>, Cached> dirs_;
  uint64_t reads_ = 0;
};

}  // namespace platform::dos
