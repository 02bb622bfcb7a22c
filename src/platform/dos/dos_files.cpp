// File services: 4300h/4301h, 3Ch, 5Bh, 3Dh, 3Eh, 3Fh, 40h, 42h, 41h and 56h.
//
// Host names of new files. DOS names are upper case and 8.3, host names are neither, so a file
// the program creates needs a host name chosen for it:
// - A file created or renamed under the DOS name of a file it came from (copy or move of a
//   listed file into another directory, where the target path is the directory plus the listed
//   name) takes that file's host name. For a rename the source is known. For a create it is the
//   entry most recently listed by find first/next or reached through a path under that DOS name
//   (copy opens its source just before it creates the target).
// - That host name is used only when the target directory has no entry of that host name;
//   otherwise, and for every wholly new name, the DOS name in lower case is created.
// Either way the new entry is shown under exactly the DOS name the program asked for, which was
// free, and it is created exclusively: nothing that exists is ever replaced.
//
// Every check is made on what is acted on: a file is opened first and its attributes are read
// from the open descriptor, so a file put in its place between a look and the act is never the
// one truncated, chmodded or written.

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/dos/dos_disk.h"
#include "platform/dos/dos_errors.h"
#include "platform/machine.h"

namespace platform::dos {

namespace {

// How much a handle open for reading only reads from the host at a time (see ReadFile).
constexpr size_t kReadAheadBytes = 65536;
// A read at least this large, with nothing read ahead left, is read as it is asked for.
constexpr size_t kDirectReadBytes = 16384;

DosHandle* HandleOf(DosState& state, uint16_t handle) {
  if (handle < DosState::kFirstFileHandle || handle >= DosState::kHandleCount) return nullptr;
  return state.handles[handle].get();
}

int FreeHandle(const DosState& state) {
  for (int h = DosState::kFirstFileHandle; h < DosState::kHandleCount; ++h) {
    if (!state.handles[static_cast<size_t>(h)]) return h;
  }
  return -1;
}

// `info`: the open file's own.
uint16_t Install(DosState& state, int slot, host::File file, const host::FileInfo& info,
                 bool can_read, bool can_write, uint16_t& handle) {
  auto entry = std::make_unique<DosHandle>();
  entry->file = std::move(file);
  entry->can_read = can_read;
  entry->can_write = can_write;
  entry->dev = info.dev;
  entry->ino = info.ino;
  state.handles[static_cast<size_t>(slot)] = std::move(entry);
  handle = static_cast<uint16_t>(slot);
  return kOk;
}

// Gives back what `entry` read ahead and has not handed out: the host file goes back to where
// the program stands.
int DropReadAhead(DosHandle& entry) {
  if (entry.ahead_at == entry.ahead_end) return 0;
  int64_t here = 0;
  const int64_t unread = static_cast<int64_t>(entry.ahead_end - entry.ahead_at);
  if (const int error = entry.file.Seek(1, -unread, here)) return error;
  entry.ahead_at = entry.ahead_end = 0;
  return 0;
}

// On DOS every handle of a file reaches one file. Before a handle is used, the bytes any other
// handle of the file still holds back are stored; before the file is changed (`changing`: a
// write, a cut, a create over it, its delete), what other handles read ahead is dropped.
void ShareFile(DosState& state, uint64_t dev, uint64_t ino, const DosHandle* self, bool changing) {
  for (const auto& other : state.handles) {
    if (!other || other.get() == self || other->dev != dev || other->ino != ino) continue;
    // A store that fails stays with that handle: its next write and its close report it.
    if (other->file.HoldsBytes()) (void)other->file.Flush();
    if (changing) (void)DropReadAhead(*other);
  }
}

void ShareFile(DosState& state, const DosHandle& self, bool changing) {
  ShareFile(state, self.dev, self.ino, &self, changing);
}

// Resolves a path that must name an existing entry (not a directory by ".", "\\" and the like);
// its host data in `info`.
uint16_t ResolveExisting(DosState& state, std::string_view path, Resolved& where,
                         host::FileInfo& info) {
  if (const uint16_t error = Resolve(state, path, false, where)) return error;
  if (where.names_directory) return kAccessDenied;
  if (!where.found) return kFileNotFound;
  if (host::StatAt(*where.dir_handle, where.host_name, info) != 0) return kFileNotFound;
  return kOk;
}

// The host name for a new entry `where` names (which does not exist), preferring `preferred`.
std::string HostNameFor(const Resolved& where, const std::string& preferred) {
  if (!preferred.empty() && !where.names->DosOf(preferred)) return preferred;
  return NewHostName(FcbToText(where.name));
}

// The host name a file created under the DOS name of `where` came from (see the top).
std::string RecentHostName(const DosState& state, const Resolved& where) {
  const std::string dos_name = FcbToText(where.name);
  for (auto it = state.recent_names.rbegin(); it != state.recent_names.rend(); ++it) {
    if (it->first == dos_name) return it->second;
  }
  return {};
}

// The entry `host_name` is now in the directory of `where`, under the DOS name it was asked for.
void NoteAdded(DosState& state, const Resolved& where, const std::string& host_name) {
  where.names->AddAs(host_name, FcbToText(where.name));
  state.dir_cache.Changed(*where.dir_handle);
}

// 3Ch and 5Bh. `replace`: 3Ch truncates an existing file; 5Bh fails on it (50h).
uint16_t Create(std::string_view path, uint16_t attributes, bool replace, uint16_t& handle) {
  NoteActivity();
  DosState& state = Dos();
  // A volume label or a directory is no file to create.
  if (attributes & (kAttrVolume | kAttrDirectory)) return kAccessDenied;
  const int slot = FreeHandle(state);
  // Twice at most: a file that appears between the look and the create is then found.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Resolved where;
    if (const uint16_t error = Resolve(state, path, false, where, true)) return error;
    if (where.names_directory) return kAccessDenied;
    if (where.found) {
      // A name kept from a look within the directory's last clock tick may have gone since:
      // the names are read again and the file made anew.
      host::FileInfo there;
      if (host::StatAt(*where.dir_handle, where.host_name, there) == ENOENT) {
        state.dir_cache.Stale(*where.dir_handle);
        continue;
      }
      if (!replace) return kFileExists;
      if (slot < 0) return kTooManyOpenFiles;
      // Opened first and judged on the descriptor: only the file that passed is cut.
      host::File file;
      host::FileInfo info;
      const int error = host::OpenRegularAt(*where.dir_handle, where.host_name,
                                            host::Access::ReadWrite, file, info);
      if (error == ENOENT) {
        state.dir_cache.Stale(*where.dir_handle);
        continue;
      }
      if (error != 0) return error == EISDIR ? kAccessDenied : DosErrorFromErrno(error);
      if (AttributesOf(state, info, where.host_name) & kAttrReadOnly) return kAccessDenied;
      ShareFile(state, info.dev, info.ino, nullptr, true);
      if (const int cut = file.TruncateHere()) return DosErrorFromErrno(cut);
      return Install(state, slot, std::move(file), info, true, true, handle);
    }
    if (slot < 0) return kTooManyOpenFiles;
    const std::string host_name = HostNameFor(where, RecentHostName(state, where));
    host::File file;
    const int error = host::CreateExclusiveAt(*where.dir_handle, host_name,
                                              (attributes & kAttrReadOnly) != 0, file);
    if (error == 0) {
      NoteAdded(state, where, host_name);
      host::FileInfo info;
      if (const int stat_error = file.Stat(info)) return DosErrorFromErrno(stat_error);
      return Install(state, slot, std::move(file), info, true, true, handle);
    }
    if (error != EEXIST) return DosErrorFromErrno(error);
    // Someone else made that name since the directory was last read: read it again.
    state.dir_cache.Stale(*where.dir_handle);
    if (!replace) return kFileExists;
  }
  return kAccessDenied;
}

}  // namespace

uint16_t GetFileAttributes(std::string_view path, uint16_t& attributes) {
  NoteActivity();
  DosState& state = Dos();
  attributes = 0;
  Resolved where;
  if (const uint16_t error = Resolve(state, path, false, where)) return error;
  if (where.names_directory) {
    attributes = kAttrDirectory;
    return kOk;
  }
  if (!where.found) return kFileNotFound;
  host::FileInfo info;
  if (host::StatAt(*where.dir_handle, where.host_name, info) != 0) return kFileNotFound;
  attributes = AttributesOf(state, info, where.host_name);
  return kOk;
}

uint16_t SetFileAttributes(std::string_view path, uint16_t attributes) {
  NoteActivity();
  DosState& state = Dos();
  // 4301h sets read-only, hidden, system and archive only.
  if (attributes & ~(kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive)) {
    return kAccessDenied;
  }
  Resolved where;
  if (const uint16_t error = Resolve(state, path, false, where)) return error;
  if (where.names_directory) return kOk;
  if (!where.found) return kFileNotFound;
  host::FileInfo info;
  if (host::StatAt(*where.dir_handle, where.host_name, info) != 0) return kFileNotFound;
  // A directory's host permissions are no DOS attribute; devices and pipes are left alone.
  if (info.kind == host::FileKind::Directory) return kOk;
  if (info.kind == host::FileKind::Other) return kAccessDenied;
  // The mode is judged and set on the file held open, not on whatever the name leads to later.
  host::File file;
  if (const int error = host::OpenRegularAt(*where.dir_handle, where.host_name, host::Access::Inode,
                                            file, info)) {
    return error == ENOENT ? kFileNotFound : kAccessDenied;
  }
  // Hidden is the dot of the host name and system the kind of file: neither can be set. What
  // can be set is read-only, as the write permission.
  const uint32_t own_bit = host::WriteBitFor(info, state.identity);
  const bool writable = (info.mode & own_bit) != 0;
  const bool want_read_only = (attributes & kAttrReadOnly) != 0;
  if (want_read_only != writable) return kOk;
  const auto key = std::make_pair(info.dev, info.ino);
  const auto record = state.write_bit_changes.find(key);
  uint32_t mode = info.mode;
  WriteBitChange change;
  if (want_read_only) {
    if (record != state.write_bit_changes.end() && record->second.added &&
        (mode & record->second.bits) == record->second.bits) {
      // Take away exactly what clearing read-only gave.
      mode &= ~record->second.bits;
    } else {
      change = {mode & 0222u, false};
      mode &= ~0222u;
    }
  } else {
    if (record != state.write_bit_changes.end() && !record->second.added &&
        (mode & record->second.bits) == 0 && (record->second.bits & own_bit) != 0) {
      // Give back exactly what setting read-only took.
      mode |= record->second.bits;
    } else {
      change = {own_bit, true};
      mode |= own_bit;
    }
  }
  if (const int error = file.SetMode(mode)) return DosErrorFromErrno(error);
  if (change.bits != 0) {
    state.write_bit_changes[key] = change;
  } else if (record != state.write_bit_changes.end()) {
    state.write_bit_changes.erase(record);
  }
  return kOk;
}

uint16_t CreateFile(std::string_view path, uint16_t attributes, uint16_t& handle) {
  return Create(path, attributes, true, handle);
}

uint16_t CreateNewFile(std::string_view path, uint16_t attributes, uint16_t& handle) {
  return Create(path, attributes, false, handle);
}

uint16_t OpenFile(std::string_view path, uint8_t mode, uint16_t& handle) {
  NoteActivity();
  DosState& state = Dos();
  const uint8_t access = mode & 0x07;
  if (access > 2) return kInvalidAccessCode;
  Resolved where;
  if (const uint16_t error = Resolve(state, path, false, where)) return error;
  if (where.names_directory) return kAccessDenied;
  if (!where.found) return kFileNotFound;
  const int slot = FreeHandle(state);
  if (slot < 0) return kTooManyOpenFiles;
  const bool can_read = access != 1;
  const bool can_write = access != 0;
  // Directories, devices, pipes and sockets are never opened: nothing waits on a FIFO.
  host::File file;
  host::FileInfo info;
  const host::Access host_access = !can_write ? host::Access::Read
                                   : can_read ? host::Access::ReadWrite
                                              : host::Access::Write;
  if (const int error =
          host::OpenRegularAt(*where.dir_handle, where.host_name, host_access, file, info)) {
    if (error == ENOENT) return kFileNotFound;
    return error == EISDIR ? kAccessDenied : DosErrorFromErrno(error);
  }
  // 3Dh for writing on a read-only file: 05h, whatever the host would let this user do.
  if (can_write && (AttributesOf(state, info, where.host_name) & kAttrReadOnly)) {
    return kAccessDenied;
  }
  return Install(state, slot, std::move(file), info, can_read, can_write, handle);
}

uint16_t CloseFile(uint16_t handle) {
  NoteActivity();
  DosState& state = Dos();
  DosHandle* entry = HandleOf(state, handle);
  if (!entry) return kInvalidHandle;
  const int error = entry->file.Close();
  state.handles[handle].reset();
  return DosErrorFromErrno(error);
}

namespace {

int ReadThrough(DosHandle& entry, void* buffer, uint16_t count, uint16_t& done) {
  size_t got = 0;
  const int error = entry.file.Read(buffer, count, got);
  done = static_cast<uint16_t>(got);
  return error;
}

// A handle open for reading only: small reads come out of the piece read ahead, a large one
// goes straight into the program's buffer (a copy would gain nothing from a detour). What other
// handles change in the file drops the piece (ShareFile), and so does a seek.
int ReadAhead(DosHandle& entry, void* buffer, uint16_t count, uint16_t& done) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t want = count;
  while (want > 0) {
    if (entry.ahead_at == entry.ahead_end) {
      size_t got = 0;
      if (want >= kDirectReadBytes) {
        const int error = entry.file.Read(out, want, got);
        done = static_cast<uint16_t>(done + got);
        return done == 0 ? error : 0;
      }
      if (!entry.ahead) entry.ahead = std::make_unique<uint8_t[]>(kReadAheadBytes);
      const int error = entry.file.Read(entry.ahead.get(), kReadAheadBytes, got);
      entry.ahead_at = 0;
      entry.ahead_end = got;
      if (error != 0 && done == 0) return error;
      if (got == 0) break;
    }
    const size_t n = std::min(want, entry.ahead_end - entry.ahead_at);
    std::memcpy(out, entry.ahead.get() + entry.ahead_at, n);
    entry.ahead_at += n;
    out += n;
    want -= n;
    done = static_cast<uint16_t>(done + n);
  }
  return 0;
}

}  // namespace

uint16_t ReadFile(uint16_t handle, void* buffer, uint16_t count, uint16_t& done) {
  NoteActivity();
  done = 0;
  DosHandle* entry = HandleOf(Dos(), handle);
  if (!entry) return kInvalidHandle;
  if (!entry->can_read) return kAccessDenied;
  std::optional<uint64_t>& room = Dos().faults.read_room;
  if (room && *room == 0) return kGeneralFailure;
  if (room) count = static_cast<uint16_t>(std::min<uint64_t>(count, *room));
  ShareFile(Dos(), *entry, false);
  const int error = entry->can_write ? ReadThrough(*entry, buffer, count, done)
                                     : ReadAhead(*entry, buffer, count, done);
  if (room) *room -= done;
  return DosErrorFromErrno(error);
}

uint16_t WriteFile(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done) {
  NoteActivity();
  done = 0;
  DosHandle* entry = HandleOf(Dos(), handle);
  if (!entry) return kInvalidHandle;
  if (!entry->can_write) return kAccessDenied;
  ShareFile(Dos(), *entry, true);
  // 40h with CX = 0 cuts the file at the current position.
  if (count == 0) return DosErrorFromErrno(entry->file.TruncateHere());
  DosFaults& faults = Dos().faults;
  if (faults.write_room && count > *faults.write_room) {
    if (faults.write_error != 0) return faults.write_error;
    count = static_cast<uint16_t>(*faults.write_room);
    if (count == 0) return kOk;  // full: nothing stored
  }
  size_t put = 0;
  const int error = entry->file.Write(buffer, count, put);
  done = static_cast<uint16_t>(put);
  if (faults.write_room) *faults.write_room -= put;
  // A full disk is no error on DOS: the write comes back short.
  if (error == ENOSPC || error == EDQUOT || error == EFBIG) return kOk;
  return DosErrorFromErrno(error);
}

uint16_t MoveFilePointer(uint16_t handle, uint8_t origin, int64_t offset, int64_t& position) {
  NoteActivity();
  DosHandle* entry = HandleOf(Dos(), handle);
  if (!entry) return kInvalidHandle;
  if (origin > 2) return kInvalidFunction;
  // The end is where the last byte any handle wrote lies.
  ShareFile(Dos(), *entry, false);
  // The host file is ahead of the program by what was read ahead and not taken yet: it goes
  // back there first, so that a seek that fails leaves the position where it was.
  if (const int error = DropReadAhead(*entry)) return DosErrorFromErrno(error);
  return DosErrorFromErrno(entry->file.Seek(origin, offset, position));
}

uint16_t DeleteFile(std::string_view path) {
  NoteActivity();
  DosState& state = Dos();
  Resolved where;
  host::FileInfo info;
  if (const uint16_t error = ResolveExisting(state, path, where, info)) return error;
  if (info.kind != host::FileKind::Regular) return kAccessDenied;
  // 41h on a read-only file: 05h.
  if (AttributesOf(state, info, where.host_name) & kAttrReadOnly) return kAccessDenied;
  ShareFile(state, info.dev, info.ino, nullptr, true);
  // Removed only while the name still holds the file judged above.
  const int error = host::UnlinkChecked(*where.dir_handle, where.host_name, info);
  if (error == ENOENT) {
    state.dir_cache.Stale(*where.dir_handle);
    return kFileNotFound;
  }
  if (error != 0) return DosErrorFromErrno(error);
  where.names->Remove(where.host_name);
  state.dir_cache.Changed(*where.dir_handle);
  return kOk;
}

uint16_t RenameFile(std::string_view old_path, std::string_view new_path) {
  NoteActivity();
  DosState& state = Dos();
  Resolved from;
  host::FileInfo info;
  if (const uint16_t error = ResolveExisting(state, old_path, from, info)) return error;
  Resolved to;
  if (const uint16_t error = Resolve(state, new_path, false, to, true)) return error;
  if (to.drive != from.drive) return kNotSameDevice;  // 56h across drives: 11h
  // 56h: a target that exists, under any case or alias, is 05h (access denied).
  if (to.names_directory || to.found) return kAccessDenied;
  const bool directory = info.kind == host::FileKind::Directory;
  // A directory may get a new name in its place but may not move.
  if (directory && to.dir != from.dir) return kAccessDenied;
  // Under its own DOS name elsewhere (a move) a file keeps its host name.
  FcbName from_name;
  const bool same_dos_name = ToFcbName(from.dos_name, false, from_name) && from_name == to.name;
  const std::string target = HostNameFor(to, same_dos_name ? from.host_name : std::string());
  const int error =
      host::RenameNoReplaceAt(*from.dir_handle, from.host_name, *to.dir_handle, target, directory);
  if (error != 0) {
    // A target that appeared after the look above is still never replaced.
    if (error == EEXIST || error == ENOTEMPTY) {
      state.dir_cache.Stale(*to.dir_handle);
      return kAccessDenied;
    }
    return DosErrorFromErrno(error);
  }
  // Removed before the new name goes in: within one directory the entry keeps nothing of its
  // old DOS name.
  from.names->Remove(from.host_name);
  state.dir_cache.Changed(*from.dir_handle);
  NoteAdded(state, to, target);
  return kOk;
}

}  // namespace platform::dos
