#include "platform/dos_dir_cache.h"

#include <algorithm>

namespace platform::dos {

void DirCache::Stamp(Cached& cached, const host::FileInfo& info) {
  cached.mtime_ns = info.mtime_ns;
  cached.ctime_ns = info.ctime_ns;
  cached.may_repeat = host::TimestampMayRepeat(std::max(info.mtime_ns, info.ctime_ns));
}

DirNames* DirCache::Names(const host::Dir& dir, int& error) {
  error = 0;
  host::FileInfo info;
  if ((error = host::StatDirectory(dir, info)) != 0) return nullptr;
  Cached& cached = dirs_[{info.dev, info.ino}];
  if (cached.read && !cached.may_repeat && cached.mtime_ns == info.mtime_ns &&
      cached.ctime_ns == info.ctime_ns) {
    return &cached.names;
  }
  // The times were taken before the read: a change made while it runs shows next time.
  std::vector<std::string> host_names;
  if ((error = host::ListDirectory(dir, host_names)) != 0) {
    if (!cached.read) dirs_.erase({info.dev, info.ino});
    return nullptr;
  }
  cached.names.Update(std::move(host_names));
  cached.read = true;
  Stamp(cached, info);
  return &cached.names;
}

void DirCache::Changed(const host::Dir& dir) {
  host::FileInfo info;
  if (host::StatDirectory(dir, info) != 0) return;
  const auto at = dirs_.find({info.dev, info.ino});
  if (at == dirs_.end()) return;
  // Whatever else changed the directory between the program's look just before and its own
  // change cannot be told from the times; that window is one system call wide.
  Stamp(at->second, info);
}

void DirCache::Stale(const host::Dir& dir) {
  host::FileInfo info;
  if (host::StatDirectory(dir, info) != 0) return;
  const auto at = dirs_.find({info.dev, info.ino});
  if (at != dirs_.end()) at->second.may_repeat = true;
}

}  // namespace platform::dos
