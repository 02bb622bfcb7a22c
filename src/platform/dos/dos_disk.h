#pragma once
// What the DOS services share: the host directory behind a DOS directory, opened component by
// component from the drive's root, the DOS names kept for it, and the resolution of a DOS path
// through them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_dir_names.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_state.h"
#include "platform/host/host_fs.h"

namespace platform::dos {

// The DOS of the current machine.
DosState& Dos();

// The host path of `components` below the root of `drive`, for what the host takes only by
// path (a program to run, a directory to start it in).
std::string HostPathOf(const DosDrive& drive, const std::vector<std::string>& components);
std::string JoinHostPath(const std::string& dir, const std::string& name);

// Opens the directory `components` below the root of `drive`, one component at a time, so that
// no path of it is ever built: depth does not matter. errno on failure.
int OpenHostDirectory(DosDrive& drive, const std::vector<std::string>& components,
                      std::shared_ptr<host::Dir>& dir);

// The drive (0 = A) whose root holds the host directory `host_dir`, and the host names below
// that root; false when no drive holds it. The deepest root wins.
bool MapHostDirectory(const DosState& state, const std::string& host_dir, uint8_t& drive,
                      std::vector<std::string>& components);
// The DOS names of `components` below the root of `drive`, each looked up in its parent: the
// text 47h reports, without drive and leading backslash.
std::string DosDirectoryText(DosState& state, uint8_t drive,
                             const std::vector<std::string>& components);
// The DOS path of the host file `host_path` ("/bin/bash" -> "C:\BIN\BASH"); empty when no
// drive holds it.
std::string DosPathOfHostFile(DosState& state, const std::string& host_path);

// A DOS path resolved to the host.
struct Resolved {
  uint8_t drive = 0;             // 0 = A
  std::vector<std::string> dir;  // host names of the directory that holds the final name
  // That directory, open; when the path names a directory itself ("C:\", ".", "..", "X\"),
  // that directory.
  std::shared_ptr<host::Dir> dir_handle;
  DirNames* names = nullptr;  // the DOS names of dir_handle; null when names_directory
  bool names_directory = false;
  FcbName name{};  // the final name as DOS reads it (a pattern when it has ? *)
  bool wildcards = false;
  bool found = false;     // the final name is an entry of the directory
  std::string host_name;  // that entry's host name and DOS name
  std::string dos_name;
  // The names of the directory were confirmed at this look (see DirCache): they hold every entry
  // it has, so a host name they lack is not there.
  bool confirmed = false;
  // What the directory's listing says the entry is, where confirmed names say it: Unknown when
  // they are not, or the listing did not tell.
  host::EntryKind kind = host::EntryKind::Unknown;
};

// Resolves `path` against the drives and current directories. 03h for a bad drive or a
// directory part that does not lead to a directory; 02h for an empty path or a final name DOS
// refuses (or one with wildcards when `wildcards` is false). A final name that does not exist
// is no error: `found` is then false.
// `for_new`: the final name is to be made; a miss in names kept from within the last clock tick
// is then taken as it is, since the host refuses to make a name that exists.
uint16_t Resolve(DosState& state, std::string_view path, bool wildcards, Resolved& out,
                 bool for_new = false);
// The DOS name of the entry `host_name` of `dir`, or null.
const std::string* KnownDosName(DosState& state, const host::Dir& dir,
                                const std::string& host_name);

// The DOS attribute of a host entry: read-only when this user may not write it, hidden for a
// dot name, system for anything that is neither a regular file nor a directory.
uint16_t AttributesOf(const DosState& state, const host::FileInfo& info,
                      std::string_view host_name);

// A host time (seconds since the epoch) as DOS packs a file's date and time, held within
// 1980 to 2107; and back, to the local time it stands for.
void PackDosDateTime(int64_t seconds, uint16_t& date, uint16_t& time);
int64_t UnpackDosDateTime(uint16_t date, uint16_t time);

}  // namespace platform::dos
