#include "platform/dos/dos_work_file.h"

#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_state.h"

namespace platform::dos {

namespace {

constexpr std::string_view kWorkPrefix = ".tq-work-";

unsigned work_names = 0;

// The process id a work name carries, or 0 for a name that is none.
int WorkNameProcess(std::string_view name) {
  if (name.substr(0, kWorkPrefix.size()) != kWorkPrefix) return 0;
  name.remove_prefix(kWorkPrefix.size());
  int pid = 0;
  size_t digits = 0;
  for (; digits < name.size() && name[digits] >= '0' && name[digits] <= '9'; ++digits) {
    if (pid > 99999999) return 0;
    pid = pid * 10 + (name[digits] - '0');
  }
  if (digits == 0 || digits == name.size() || name[digits] != '-') return 0;
  return pid;
}

}  // namespace

bool IsWorkName(std::string_view name) {
  return WorkNameProcess(name) != 0;
}

WorkFile::~WorkFile() {
  if (dir && pending && !unnamed) (void)host::RemoveAt(*dir, work_name);
}

std::string NewWorkName() {
  return std::string(kWorkPrefix) + std::to_string(host::ProcessId()) + "-" +
         std::to_string(++work_names);
}

void SweepWorkFiles(DosState& state, const host::Dir& dir, const host::FileInfo& dir_info) {
  if (!state.swept_dirs.insert({dir_info.dev, dir_info.ino}).second) return;
  std::vector<std::string> names;
  if (host::ListDirectory(dir, names) != 0) return;
  const int self = host::ProcessId();
  bool removed = false;
  for (const std::string& name : names) {
    const int pid = WorkNameProcess(name);
    if (pid == 0 || pid == self || host::ProcessAlive(pid)) continue;
    // Only a regular file of this user's: a name that merely looks like ours in a shared
    // directory is someone else's business.
    host::FileInfo info;
    if (host::StatAt(dir, name, info) != 0 || info.kind != host::FileKind::Regular ||
        info.uid != state.identity.uid) {
      continue;
    }
    removed |= host::RemoveAt(dir, name) == 0;
  }
  if (removed) state.dir_cache.Stale(dir);
}

void DiscardWorkFile(DosState& state, WorkFile& work) {
  if (!work.pending) return;
  work.pending = false;
  // An unnamed file goes with its handle.
  if (work.unnamed) return;
  (void)host::RemoveAt(*work.dir, work.work_name);
  state.dir_cache.Changed(*work.dir);
}

namespace {

// Gives the unnamed file of `file` its name and closes it: 0 or the errno; EEXIST when the
// name was taken. A close that fails after the name was given takes the name back.
int LinkAndClose(WorkFile& work, host::File& file, uint16_t close_fault, uint16_t& fault) {
  int error = work.time_ns ? file.SetModificationTime(*work.time_ns) : 0;
  if (error == 0) error = file.LinkAt(*work.dir, work.host_name);
  const int closed = file.Close();
  if (error != 0) return error;
  if (closed == 0 && close_fault == 0) return 0;
  // Removed only while the name holds this very file.
  (void)host::UnlinkChecked(*work.dir, work.host_name, work.made);
  fault = close_fault;
  return closed != 0 ? closed : EIO;
}

// Closes the file of a hidden work name and renames it onto its name: as LinkAndClose.
int CloseAndRename(WorkFile& work, host::File& file, uint16_t close_fault, uint16_t& fault) {
  if (const int closed = file.Close()) return closed;
  if (close_fault != 0) {
    fault = close_fault;
    return EIO;
  }
  if (work.time_ns) (void)host::SetModificationTimeAt(*work.dir, work.work_name, *work.time_ns);
  return host::RenameNoReplaceAt(*work.dir, work.work_name, *work.dir, work.host_name, false);
}

}  // namespace

uint16_t CloseWorkFile(DosState& state, WorkFile& work, host::File& file, uint16_t close_fault) {
  if (!work.pending) {  // discarded by 41h
    const int closed = file.Close();
    return close_fault != 0 ? close_fault : DosErrorFromErrno(closed);
  }
  FcbName fcb;
  const bool have_fcb = ToFcbName(work.dos_name, false, fcb);
  // Taken before the file gets its name, so that the program's own change is no reason to
  // read the directory again.
  int error = 0;
  DirNames* names = state.dir_cache.Names(*work.dir, error);
  // Its own DOS name given to another file since the create: the file would be shown as
  // something else than it was made as.
  if (work.own_dos_name && names && have_fcb && names->HostOf(fcb)) {
    DiscardWorkFile(state, work);
    (void)file.Close();
    return kFileExists;
  }
  uint16_t fault = 0;
  error = work.unnamed ? LinkAndClose(work, file, close_fault, fault)
                       : CloseAndRename(work, file, close_fault, fault);
  if (error != 0) {
    DiscardWorkFile(state, work);
    if (error == EEXIST) {
      state.dir_cache.Stale(*work.dir);
      return kFileExists;
    }
    return fault != 0 ? fault : DosErrorFromErrno(error);
  }
  work.pending = false;
  if (names) {
    if (have_fcb && !names->HostOf(fcb)) {
      names->AddAs(work.host_name, work.dos_name);
    } else {
      // The DOS name stood for the host name only: the file gets a name of its own here.
      names->Remove(work.host_name);
      names->Add({work.host_name});
    }
    state.dir_cache.Changed(*work.dir);
  }
  return kOk;
}

}  // namespace platform::dos
