#include "platform/dos/dos_dir_cache.h"

#include <algorithm>

#include "platform/dos/dos_work_file.h"

namespace platform::dos {

void DirCache::Stamp(Cached& cached, const host::FileInfo& info, bool confirmed) {
  cached.stamp.mtime_ns = info.mtime_ns;
  cached.stamp.ctime_ns = info.ctime_ns;
  cached.stamp.confirmed = confirmed;
  cached.stale = false;
}

DirNames* DirCache::Names(const host::Dir& dir, int& error, bool confirmed, DirStamp* stamp) {
  error = 0;
  host::FileInfo info;
  if ((error = host::StatDirectory(dir, info)) != 0) return nullptr;
  // Judged at the look: a change after it gets other times unless these may repeat.
  const bool may_repeat = host::TimesMayRepeat(info);
  Cached& cached = dirs_.try_emplace({info.dev, info.ino}, *charset_).first->second;
  const bool unchanged = !cached.stale && cached.stamp.mtime_ns == info.mtime_ns &&
                         cached.stamp.ctime_ns == info.ctime_ns;
  if (unchanged && (cached.stamp.confirmed || !confirmed)) {
    if (stamp) *stamp = cached.stamp;
    return &cached.names;
  }
  // The times were taken before the read: a change made while it runs shows next time.
  std::vector<std::string> host_names;
  std::vector<host::EntryKind> kinds;
  ++reads_;
  if ((error = host::ListDirectory(dir, host_names, kinds)) != 0) {
    if (!cached.read) dirs_.erase({info.dev, info.ino});
    return nullptr;
  }
  // A file still being made has no DOS name until it takes its own.
  size_t kept = 0;
  for (size_t i = 0; i < host_names.size(); ++i) {
    if (IsWorkName(host_names[i])) continue;
    if (kept != i) {
      host_names[kept] = std::move(host_names[i]);
      kinds[kept] = kinds[i];
    }
    ++kept;
  }
  host_names.resize(kept);
  kinds.resize(kept);
  cached.names.Update(std::move(host_names), std::move(kinds));
  cached.read = true;
  Stamp(cached, info, !may_repeat);
  if (stamp) *stamp = cached.stamp;
  return &cached.names;
}

void DirCache::Changed(const host::Dir& dir) {
  host::FileInfo info;
  if (host::StatDirectory(dir, info) != 0) return;
  const bool may_repeat = host::TimesMayRepeat(info);
  const auto at = dirs_.find({info.dev, info.ino});
  if (at == dirs_.end()) return;
  // The names were brought up to date with the program's own change; what another process did
  // in the same tick cannot be told from it, so the names stay confirmed only when the new
  // times are final.
  Stamp(at->second, info, at->second.stamp.confirmed && !may_repeat);
}

void DirCache::Stale(const host::Dir& dir) {
  host::FileInfo info;
  if (host::StatDirectory(dir, info) != 0) return;
  const auto at = dirs_.find({info.dev, info.ino});
  if (at != dirs_.end()) at->second.stale = true;
}

}  // namespace platform::dos
