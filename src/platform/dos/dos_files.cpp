// File services: 4300h/4301h, 3Ch, 5Bh, 3Dh, 3Eh, 3Fh, 40h, 42h, 5700h/5701h, 41h and 56h.
//
// Host names of new files. DOS names are upper case and 8.3, host names are neither, so a file
// the program creates needs a host name chosen for it:
// - A file created or renamed under the DOS name of a file it came from (copy or move of a
//   listed file into another directory, where the target path is the directory plus the listed
//   name) takes that file's host name. For a rename the source is known. For 5Bh and 3Ch it is
//   the file open now under that DOS name (a copy holds its source open while it creates the
//   target); what was listed or looked up before never counts, so a name typed is made as typed.
// - Every other new name is the DOS name in lower case.
// 5Bh and 56h make exactly that host name or nothing: the name is taken when that host name is
// there, or when the DOS name, being the host name's own, names an entry there. A DOS name that
// is only an alias standing for the source's host name may name another file in the target
// directory; the new file then gets an alias of its own there. Nothing that exists is ever
// replaced.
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
DosHandle& Install(DosState& state, int slot, host::File file, const host::FileInfo& info,
                   bool can_read, bool can_write, uint16_t& handle) {
  auto entry = std::make_unique<DosHandle>();
  entry->file = std::move(file);
  entry->can_read = can_read;
  entry->can_write = can_write;
  entry->dev = info.dev;
  entry->ino = info.ino;
  entry->opened = info;
  DosHandle& installed = *entry;
  state.handles[static_cast<size_t>(slot)] = std::move(entry);
  handle = static_cast<uint16_t>(slot);
  return installed;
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

// The host name for a new entry `where` names (which does not exist), preferring `preferred`;
// empty when the host's character set cannot write the DOS name.
std::string HostNameFor(const DosState& state, const Resolved& where,
                        const std::string& preferred) {
  if (!preferred.empty() && !where.names->DosOf(preferred)) return preferred;
  return NewHostName(FcbToText(where.name), state.name_charset);
}

// A DOS name that the host's character set cannot write (a box-drawing character where the
// locale is ISO-8859-1) is refused as a name with a character DOS does not take is: no file
// gets bytes that the user's locale shows as another name.
constexpr uint16_t kNameNotWritable = kFileNotFound;

// The entry `host_name` is now in the directory of `where`, under the DOS name it was asked for.
void NoteAdded(DosState& state, const Resolved& where, const std::string& host_name) {
  where.names->AddAs(host_name, FcbToText(where.name));
  state.dir_cache.Changed(*where.dir_handle);
}

// True when the directory `dir` is the current directory of a drive, or lies on the way to
// one from its root. Compared by the host's identity, since two drives may share a tree.
bool HoldsCurrentDirectory(DosState& state, const host::FileInfo& dir) {
  for (DosDrive& drive : state.drives) {
    if (!drive.present || drive.cwd.empty()) continue;
    std::shared_ptr<host::Dir> current;
    if (OpenHostDirectory(drive, {}, current) != 0) continue;
    for (const std::string& name : drive.cwd) {
      auto next = std::make_shared<host::Dir>();
      if (host::OpenSubdirectory(*current, name, *next) != 0) break;
      host::FileInfo info;
      if (host::StatDirectory(*next, info) == 0 && info.dev == dir.dev && info.ino == dir.ino) {
        return true;
      }
      current = std::move(next);
    }
  }
  return false;
}

// The host name a file made at `where` gets, from a file of host name `source_host` and DOS
// name `source_dos` (none when `source_host` is empty), and whether the DOS name it is made
// under is that host name's own. The host name is empty when the host's character set cannot
// write the DOS name.
struct NewName {
  std::string host;
  bool own_dos_name = true;
};
NewName NewNameFor(const DosState& state, const Resolved& where, const std::string& source_host,
                   const std::string& source_dos) {
  const std::string dos_name = FcbToText(where.name);
  if (!source_host.empty() && source_dos == dos_name) {
    return {source_host, PlainDosName(source_host, state.name_charset) == dos_name};
  }
  return {NewHostName(dos_name, state.name_charset), true};
}

// True when the new name is taken in the directory of `where` (see the top). `files_only`: an
// entry that is a directory does not count.
bool NameTakenAt(const Resolved& where, const NewName& name, bool files_only) {
  host::FileInfo info;
  if (files_only) {
    if (host::StatAt(*where.dir_handle, name.host, info) == 0 &&
        info.kind != host::FileKind::Directory) {
      return true;
    }
  } else if (where.confirmed ? where.names->DosOf(name.host) != nullptr
                             : host::EntryAt(*where.dir_handle, name.host) == 0) {
    // Names confirmed at this look hold every entry the directory has; should another program
    // make the name in the instant after it, the host still refuses to make it again (EEXIST
    // from the create, the link or the rename), which tells it as taken then.
    return true;
  }
  if (!where.found || !name.own_dos_name) return false;
  if (!files_only) return true;
  return host::StatAt(*where.dir_handle, where.host_name, info) == 0 &&
         info.kind != host::FileKind::Directory;
}

// The file 5Bh is still making under the DOS name of `where`, whose directory is `dir_info`,
// or null.
WorkFile* PendingWork(DosState& state, const Resolved& where, const host::FileInfo& dir_info) {
  const std::string dos_name = FcbToText(where.name);
  for (auto& entry : state.handles) {
    WorkFile* work = entry ? entry->work.get() : nullptr;
    if (work && work->pending && work->dir_dev == dir_info.dev && work->dir_ino == dir_info.ino &&
        work->dos_name == dos_name) {
      return work;
    }
  }
  return nullptr;
}

// The file open for reading under the DOS name `dos_name`, or null: null too when files of two
// host names are, since neither is then the one meant.
const DosHandle* OpenSource(const DosState& state, const std::string& dos_name) {
  const DosHandle* source = nullptr;
  for (const auto& entry : state.handles) {
    if (!entry || !entry->can_read || entry->work || entry->dos_name != dos_name) continue;
    if (source && source->host_name != entry->host_name) return nullptr;
    source = entry.get();
  }
  return source;
}

// 3Ch: a file that exists is cut; a new one is made at once.
uint16_t Create(std::string_view path, uint16_t attributes, uint16_t& handle) {
  NoteActivity();
  if (Ending()) return kGeneralFailure;  // the machine is going down: no new work
  DosState& state = Dos();
  // A volume label or a directory is no file to create.
  if (attributes & (kAttrVolume | kAttrDirectory)) return kAccessDenied;
  const int slot = FreeHandle(state);
  // Twice at most: a file that appears between the look and the create is then found.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Resolved where;
    if (const uint16_t error = Resolve(state, path, false, where, true)) return error;
    if (where.names_directory) return kAccessDenied;
    if (slot < 0) return kTooManyOpenFiles;
    if (where.found) {
      // A name kept from a look within the directory's last clock tick may have gone since:
      // the names are read again and the file made anew.
      host::FileInfo there;
      if (host::StatAt(*where.dir_handle, where.host_name, there) == ENOENT) {
        state.dir_cache.Stale(*where.dir_handle);
        continue;
      }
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
      const uint16_t held = AttributesOf(state, info, where.host_name);
      if (held & kAttrReadOnly) return kAccessDenied;
      // 3Ch over a hidden or system file whose bits CX does not ask for: 05h, file untouched.
      if (held & (kAttrHidden | kAttrSystem) & ~attributes) return kAccessDenied;
      ShareFile(state, info.dev, info.ino, nullptr, true);
      if (const int cut = file.TruncateHere()) return DosErrorFromErrno(cut);
      Install(state, slot, std::move(file), info, true, true, handle);
      return kOk;
    }
    if (slot < 0) return kTooManyOpenFiles;
    const DosHandle* source = OpenSource(state, FcbToText(where.name));
    const std::string host_name =
        HostNameFor(state, where, source ? source->host_name : std::string());
    if (host_name.empty()) return kNameNotWritable;
    host::File file;
    const int error = host::CreateExclusiveAt(*where.dir_handle, host_name,
                                              (attributes & kAttrReadOnly) ? 0444 : 0666, file);
    if (error == 0) {
      NoteAdded(state, where, host_name);
      host::FileInfo info;
      if (const int stat_error = file.Stat(info)) return DosErrorFromErrno(stat_error);
      Install(state, slot, std::move(file), info, true, true, handle);
      return kOk;
    }
    if (error != EEXIST) return DosErrorFromErrno(error);
    // Someone else made that name since the directory was last read: read it again.
    state.dir_cache.Stale(*where.dir_handle);
  }
  return kAccessDenied;
}

// 5Bh: a work file that takes its name at the close (see dos.h).
uint16_t CreateNew(std::string_view path, uint16_t attributes, uint16_t& handle) {
  NoteActivity();
  if (Ending()) return kGeneralFailure;  // the machine is going down: no new work
  DosState& state = Dos();
  if (attributes & (kAttrVolume | kAttrDirectory)) return kAccessDenied;
  Resolved where;
  if (const uint16_t error = Resolve(state, path, false, where, true)) return error;
  if (where.found) {
    // A name kept from a look within the directory's last clock tick may have gone since: the
    // names are read again, so that a file gone is not taken for one there.
    host::FileInfo there;
    if (host::StatAt(*where.dir_handle, where.host_name, there) == ENOENT) {
      state.dir_cache.Stale(*where.dir_handle);
      if (const uint16_t error = Resolve(state, path, false, where, true)) return error;
    }
  }
  if (where.names_directory) return kAccessDenied;
  // Who the directory is: the lookup above has just asked.
  host::FileInfo dir_info;
  if (const int error = where.dir_handle->Identity(dir_info.dev, dir_info.ino)) {
    return DosErrorFromErrno(error);
  }
  if (PendingWork(state, where, dir_info)) return kFileExists;
  const std::string dos_name = FcbToText(where.name);
  const DosHandle* source = OpenSource(state, dos_name);
  const NewName name = source ? NewNameFor(state, where, source->host_name, source->dos_name)
                              : NewNameFor(state, where, {}, dos_name);
  if (name.host.empty()) return kNameNotWritable;
  if (NameTakenAt(where, name, false)) return kFileExists;
  const int slot = FreeHandle(state);
  if (slot < 0) return kTooManyOpenFiles;
  // A copy is no wider than its source: its permission bits, less the umask. A file made
  // without the read-only attribute (CX = 0, as a copy is made) is one its owner may write.
  uint32_t mode = 0666;
  if (source) mode = (source->opened.mode & 0777) | 0200u;
  if (attributes & kAttrReadOnly) mode &= ~0222u;
  SweepWorkFiles(state, *where.dir_handle, dir_info);
  auto work = std::make_unique<WorkFile>();
  work->dir = where.dir_handle;
  work->dir_dev = dir_info.dev;
  work->dir_ino = dir_info.ino;
  work->host_name = name.host;
  work->dos_name = dos_name;
  work->own_dos_name = name.own_dos_name;
  host::File file;
  int error = host::CreateUnnamedAt(*where.dir_handle, mode, file);
  work->unnamed = error == 0;
  if (error == EOPNOTSUPP) {
    // A name of ours that someone else took is passed over: the work file is never theirs.
    error = EEXIST;
    for (int attempt = 0; attempt < 8 && error == EEXIST; ++attempt) {
      work->work_name = NewWorkName();
      error = host::CreateExclusiveAt(*where.dir_handle, work->work_name, mode, file);
    }
    if (error == 0) state.dir_cache.Changed(*where.dir_handle);
  }
  if (error != 0) return error == EEXIST ? kAccessDenied : DosErrorFromErrno(error);
  work->pending = true;
  if (const int stat_error = file.Stat(work->made)) return DosErrorFromErrno(stat_error);
  const host::FileInfo made = work->made;
  Install(state, slot, std::move(file), made, true, true, handle).work = std::move(work);
  return kOk;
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
  // Hidden is the dot of the host name, system the kind of file, and a regular file always
  // has its archive bit: a pattern that differs there is one the host cannot hold, refused
  // rather than reported as done with another read-back. What can change is read-only, as the
  // write permission of a regular file.
  constexpr uint16_t kFixed = kAttrHidden | kAttrSystem | kAttrArchive;
  Resolved where;
  if (const uint16_t error = Resolve(state, path, false, where)) return error;
  if (where.names_directory) return attributes == 0 ? kOk : kAccessDenied;
  if (!where.found) return kFileNotFound;
  host::FileInfo info;
  if (host::StatAt(*where.dir_handle, where.host_name, info) != 0) return kFileNotFound;
  // A directory's host permissions are no DOS attribute; devices and pipes are left alone.
  if (info.kind == host::FileKind::Directory) {
    const uint16_t held = AttributesOf(state, info, where.host_name) & ~kAttrDirectory;
    return attributes == held ? kOk : kAccessDenied;
  }
  if (info.kind == host::FileKind::Other) return kAccessDenied;
  // The mode is judged and set on the file held open, not on whatever the name leads to later.
  host::File file;
  if (const int error = host::OpenRegularAt(*where.dir_handle, where.host_name, host::Access::Inode,
                                            file, info)) {
    return error == ENOENT ? kFileNotFound : kAccessDenied;
  }
  if ((attributes & kFixed) != (AttributesOf(state, info, where.host_name) & kFixed)) {
    return kAccessDenied;
  }
  const uint32_t own_bit = host::WriteBitFor(info, state.identity);
  const bool writable = (info.mode & own_bit) != 0;
  const bool want_read_only = (attributes & kAttrReadOnly) != 0;
  if (want_read_only != writable) return kOk;
  // Going down, attributes are put back, never opened up.
  if (!want_read_only && Ending()) return kAccessDenied;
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
  return Create(path, attributes, handle);
}

uint16_t CreateNewFile(std::string_view path, uint16_t attributes, uint16_t& handle) {
  return CreateNew(path, attributes, handle);
}

uint16_t OpenFile(std::string_view path, uint8_t mode, uint16_t& handle) {
  NoteActivity();
  if (Ending()) return kGeneralFailure;  // the machine is going down: no new work
  DosState& state = Dos();
  // AL bits 0-2: access (0 to 2); bit 3 is reserved; bits 4-6 share and bit 7 inherit, which
  // a single program on this DOS has no use for.
  const uint8_t access = mode & 0x07;
  if (access > 2 || (mode & 0x08) != 0) return kInvalidAccessCode;
  Resolved where;
  if (const uint16_t error = Resolve(state, path, false, where)) return error;
  if (where.names_directory) return kAccessDenied;
  if (!where.found) return kFileNotFound;
  const int slot = FreeHandle(state);
  if (slot < 0) return kTooManyOpenFiles;
  const bool can_read = access != 1;
  const bool can_write = access != 0;
  // Directories, devices, pipes and sockets are never opened: nothing waits on a FIFO. Names
  // just listed as regular files are the check for a read.
  host::File file;
  host::FileInfo info;
  const host::Access host_access = !can_write ? host::Access::Read
                                   : can_read ? host::Access::ReadWrite
                                              : host::Access::Write;
  if (const int error = host::OpenRegularAt(*where.dir_handle, where.host_name, host_access, file,
                                            info, where.kind == host::EntryKind::Regular)) {
    if (error == ENOENT) return kFileNotFound;
    return error == EISDIR ? kAccessDenied : DosErrorFromErrno(error);
  }
  // 3Dh for writing on a read-only file: 05h, whatever the host would let this user do.
  if (can_write && (AttributesOf(state, info, where.host_name) & kAttrReadOnly)) {
    return kAccessDenied;
  }
  DosHandle& entry = Install(state, slot, std::move(file), info, can_read, can_write, handle);
  entry.dos_name = where.dos_name;
  entry.host_name = where.host_name;
  return kOk;
}

uint16_t CloseFile(uint16_t handle) {
  NoteActivity();
  DosState& state = Dos();
  DosHandle* entry = HandleOf(state, handle);
  if (!entry) return kInvalidHandle;
  const uint16_t fault = entry->can_write ? state.faults.close_error : 0;
  uint16_t result = kOk;
  if (entry->work) {
    // A file being made takes its name only when the close stored all of it.
    result = CloseWorkFile(state, *entry->work, entry->file, fault);
  } else {
    result = DosErrorFromErrno(entry->file.Close());
    if (fault != 0) result = fault;
  }
  state.handles[handle].reset();
  return result;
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
  if (Ending()) return kGeneralFailure;  // the machine is going down: no new work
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
  if (Ending()) return kGeneralFailure;  // the machine is going down: no new work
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
  // A file still being made is the one the name means here, whatever else the DOS name names
  // in that directory: it is discarded, and its handle has nothing left to name.
  const bool making = std::any_of(state.handles.begin(), state.handles.end(),
                                  [](const auto& entry) { return entry && entry->work; });
  if (making && Resolve(state, path, false, where, true) == kOk && !where.names_directory) {
    host::FileInfo dir_info;
    WorkFile* work = where.dir_handle->Identity(dir_info.dev, dir_info.ino) == 0
                         ? PendingWork(state, where, dir_info)
                         : nullptr;
    if (work) {
      DiscardWorkFile(state, *work);
      return kOk;
    }
  }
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
  if (Ending()) return kGeneralFailure;  // the machine is going down: no new work
  DosState& state = Dos();
  // The target's directory is looked for first: 03h before anything is known of the source.
  Resolved to;
  if (const uint16_t error = Resolve(state, new_path, false, to, true)) return error;
  Resolved from;
  host::FileInfo info;
  if (const uint16_t error = ResolveExisting(state, old_path, from, info)) return error;
  if (to.drive != from.drive) return kNotSameDevice;  // 56h across drives: 11h
  // 56h: a target that exists is 05h (access denied).
  if (to.names_directory) return kAccessDenied;
  const bool directory = info.kind == host::FileKind::Directory;
  // A drive's current directory, or one on the way to it, keeps its name: 10h.
  if (directory && HoldsCurrentDirectory(state, info)) return kRemoveCurrentDir;
  // A directory may get a new name in its place but may not move.
  if (directory && to.dir != from.dir) return kAccessDenied;
  // Under its own DOS name elsewhere (a move) a file keeps its host name.
  const NewName name = NewNameFor(state, to, from.host_name, from.dos_name);
  if (name.host.empty()) return kNameNotWritable;
  if (NameTakenAt(to, name, false)) return kAccessDenied;
  const std::string& target = name.host;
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
  if (to.found) {
    // The DOS name stood for the host name only and names another file here: the file gets a
    // name of its own.
    to.names->Remove(target);
    to.names->Add({target});
    state.dir_cache.Changed(*to.dir_handle);
  } else {
    NoteAdded(state, to, target);
  }
  return kOk;
}

bool NameTaken(std::string_view source, std::string_view target) {
  NoteActivity();
  DosState& state = Dos();
  Resolved from;
  Resolved to;
  if (Resolve(state, target, false, to) != kOk || to.names_directory) return false;
  const bool have_source = Resolve(state, source, false, from) == kOk && from.found;
  const NewName name = have_source ? NewNameFor(state, to, from.host_name, from.dos_name)
                                   : NewNameFor(state, to, std::string(), std::string());
  // A name the host cannot write is refused, not taken.
  return !name.host.empty() && NameTakenAt(to, name, true);
}

namespace {

// A copy_file_range refusal after which the bytes can still go through the program.
bool KernelCannotCopy(int error) {
  return error == EXDEV || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS ||
         error == EBADF || error == ETXTBSY;
}

// A disk that took nothing more: 40h tells it, by the bytes it stored.
bool DiskFull(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

}  // namespace

uint16_t CopyFileData(uint16_t source, uint16_t target, uint32_t count, void* buffer,
                      uint16_t buffer_size, uint32_t& read, uint32_t& written) {
  NoteActivity();
  if (Ending()) return kGeneralFailure;  // the machine is going down: no new work
  read = written = 0;
  DosState& state = Dos();
  DosHandle* in = HandleOf(state, source);
  DosHandle* out = HandleOf(state, target);
  if (!in || !out) return kInvalidHandle;
  if (!in->can_read || !out->can_write) return kAccessDenied;
  if (count == 0) return kOk;
  ShareFile(state, *in, false);
  ShareFile(state, *out, true);
  if (const int error = DropReadAhead(*in)) return DosErrorFromErrno(error);
  // A file with holes (fewer bytes on its disk than it is long): what it never stored is
  // skipped in both files, and what it stored is copied a stretch at a time.
  if (in->opened.allocated < in->opened.size) {
    int64_t from = 0;
    int64_t start = 0;
    int64_t end = 0;
    if (in->file.Seek(1, 0, from) == 0 && in->file.DataAt(from, start, end) == 0) {
      if (start > from) {
        const auto skip = static_cast<uint32_t>(std::min<int64_t>(count, start - from));

        int64_t to = 0;
        int64_t moved = 0;
        if (const int error = out->file.Seek(1, 0, to)) return DosErrorFromErrno(error);
        if (const int error = out->file.SkipTo(to + skip)) {
          // Nothing of the hole is stored when the disk cannot even take its length.
          return DiskFull(error) ? kOk : DosErrorFromErrno(error);
        }
        if (const int error = in->file.Seek(0, from + skip, moved)) return DosErrorFromErrno(error);
        read = written = skip;
        return kOk;
      }
      if (end > start) count = static_cast<uint32_t>(std::min<int64_t>(count, end - start));
    }
  }
  // The kernel copies what the file says it holds; a file that says it is empty (the kernel's
  // own, under /proc) is read to its end through the program's buffer.
  const DosFaults& faults = state.faults;
  const bool faults_set = faults.write_room || faults.read_room || faults.write_error != 0;
  if (!out->kernel_copy_refused && !faults_set && in->opened.size > 0) {
    size_t moved = 0;
    const int error = out->file.CopyFrom(in->file, std::min(count, kCopyPiece), moved);
    if (error == 0 && moved > 0) {
      read = written = static_cast<uint32_t>(moved);
      return kOk;
    }
    if (KernelCannotCopy(error)) {
      out->kernel_copy_refused = true;
    } else if (error != 0 && !DiskFull(error)) {
      return DosErrorFromErrno(error);
    }
    // Else the end of the file, a full disk or a kernel that will not: the read and write
    // below say which, as DOS would.
  }
  if (buffer_size == 0) return kInvalidFunction;
  uint16_t got = 0;
  const auto piece = static_cast<uint16_t>(std::min<uint32_t>(count, buffer_size));
  if (const uint16_t error = ReadFile(source, buffer, piece, got)) return error;
  read = got;
  if (got == 0) return kOk;
  uint16_t put = 0;
  const uint16_t error = WriteFile(target, buffer, got, put);
  written = put;
  return error;
}

uint16_t FileUnchangedSinceOpen(uint16_t handle, bool& unchanged) {
  NoteActivity();
  unchanged = false;
  DosHandle* entry = HandleOf(Dos(), handle);
  if (!entry) return kInvalidHandle;
  host::FileInfo now;
  if (const int error = entry->file.Stat(now)) return DosErrorFromErrno(error);
  unchanged = now.size == entry->opened.size && now.mtime_ns == entry->opened.mtime_ns;
  return kOk;
}

uint16_t GetOpenedSize(uint16_t handle, uint64_t& size, uint64_t& allocated) {
  NoteActivity();
  size = allocated = 0;
  DosHandle* entry = HandleOf(Dos(), handle);
  if (!entry) return kInvalidHandle;
  size = entry->opened.size;
  allocated = entry->opened.allocated;
  return kOk;
}

uint16_t GetFileDateTime(uint16_t handle, uint16_t& date, uint16_t& time) {
  NoteActivity();
  DosState& state = Dos();
  DosHandle* entry = HandleOf(state, handle);
  if (!entry) return kInvalidHandle;
  host::FileInfo info;
  if (const int error = entry->file.Stat(info)) return DosErrorFromErrno(error);
  PackDosDateTime(info.mtime, date, time);
  state.last_file_time.date = date;
  state.last_file_time.time = time;
  state.last_file_time.time_ns = info.mtime_ns;
  state.last_file_time.valid = true;
  return kOk;
}

uint16_t SetFileDateTime(uint16_t handle, uint16_t date, uint16_t time) {
  NoteActivity();
  DosState& state = Dos();
  DosHandle* entry = HandleOf(state, handle);
  if (!entry) return kInvalidHandle;
  const auto& last = state.last_file_time;
  const int64_t time_ns = last.valid && last.date == date && last.time == time
                              ? last.time_ns
                              : UnpackDosDateTime(date, time) * 1000000000;
  // A file being made gets it again once its last byte is stored, as DOS writes the time
  // into the directory entry at the close.
  if (entry->work) entry->work->time_ns = time_ns;
  return DosErrorFromErrno(entry->file.SetModificationTime(time_ns));
}

}  // namespace platform::dos
