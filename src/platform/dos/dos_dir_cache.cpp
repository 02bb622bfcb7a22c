#include "platform/dos/dos_dir_cache.h"

#include <algorithm>

#include "platform/dos/dos_work_file.h"

namespace platform::dos {

void DirCache::Stamp(Cached& cached, const host::FileInfo& info) {
  cached.mtime_ns = info.mtime_ns;
  cached.ctime_ns = info.ctime_ns;
  cached.stale = false;
}

DirNames* DirCache::Names(const host::Dir& dir, int& error, bool confirmed) {
  error = 0;
  host::FileInfo info;
  if ((error = host::StatDirectory(dir, info)) != 0) return nullptr;
  Cached& cached = dirs_[{info.dev, info.ino}];
  const bool unchanged =
      !cached.stale && cached.mtime_ns == info.mtime_ns && cached.ctime_ns == info.ctime_ns;
  if (unchanged && (cached.confirmed || !confirmed)) return &cached.names;
  // The times were taken before the read: a change made while it runs shows next time.
  std::vector<std::string> host_names;
  if ((error = host::ListDirectory(dir, host_names)) != 0) {
    if (!cached.read) dirs_.erase({info.dev, info.ino});
    return nullptr;
  }
  // A file still being made has no DOS name until it takes its own.
  std::erase_if(host_names, [](const std::string& name) { return IsWorkName(name); });
  cached.names.Update(std::move(host_names));
  cached.read = true;
  Stamp(cached, info);
  cached.confirmed = !host::TimestampMayRepeat(std::max(info.mtime_ns, info.ctime_ns));
  return &cached.names;
}

void DirCache::Changed(const host::Dir& dir) {
  host::FileInfo info;
  if (host::StatDirectory(dir, info) != 0) return;
  const auto at = dirs_.find({info.dev, info.ino});
  if (at == dirs_.end()) return;
  // Another process may have changed the directory too, between the program's look and its
  // own change, or since within the same tick: what the names hold is there, what they lack is
  // looked for again.
  Stamp(at->second, info);
  at->second.confirmed = false;
}

void DirCache::Stale(const host::Dir& dir) {
  host::FileInfo info;
  if (host::StatDirectory(dir, info) != 0) return;
  const auto at = dirs_.find({info.dev, info.ino});
  if (at != dirs_.end()) at->second.stale = true;
}

}  // namespace platform::dos
