#pragma once
// What the DOS services share: the host directory behind a DOS directory, the DOS names of a
// host directory, and the resolution of a DOS path component by component through them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_names.h"
#include "platform/dos_state.h"
#include "platform/host_fs.h"

namespace platform::dos {

// The host path of `components` below the root of `drive`.
std::string HostPathOf(const DosDrive& drive, const std::vector<std::string>& components);
std::string JoinHostPath(const std::string& dir, const std::string& name);

// The names of the host directory `host_dir` and their DOS names (errno on failure).
int ReadListing(const std::string& host_dir, DosListing& listing);
// The index of the entry whose DOS name is `name`, or -1.
int FindInListing(const DosListing& listing, const FcbName& name);

// The drive (0 = A) whose root holds the host directory `host_dir`, and the host names below
// that root; false when no drive holds it. The deepest root wins.
bool MapHostDirectory(const DosState& state, const std::string& host_dir, uint8_t& drive,
                      std::vector<std::string>& components);
// The DOS names of `components` below the root of `drive`, each looked up in its parent: the
// text 47h reports, without drive and leading backslash.
std::string DosDirectoryText(const DosState& state, uint8_t drive,
                             const std::vector<std::string>& components);

// A DOS path resolved to the host.
struct Resolved {
  uint8_t drive = 0;             // 0 = A
  std::vector<std::string> dir;  // host names of the directory that holds the final name
  std::string host_dir;          // the host path of that directory
  bool names_directory = false;  // the path ends at a directory itself: "C:\", ".", "..", "X\"
  bool trailing_separator = false;
  FcbName name{};  // the final name as DOS reads it (a pattern when it has ? *)
  bool wildcards = false;
  std::shared_ptr<DosListing> listing;  // of host_dir; null when names_directory
  int index = -1;         // the entry the final name resolves to, -1 when there is none
  std::string host_path;  // that entry's host path (names_directory: the directory's)

  bool Exists() const { return index >= 0 || names_directory; }
  const std::string& HostName() const { return listing->host[static_cast<size_t>(index)]; }
};

// Resolves `path` against the drives and current directories. 03h for a bad drive or a
// directory part that does not lead to a directory; 02h for a final name DOS refuses (or one
// with wildcards when `wildcards` is false). A final name that does not exist is no error:
// `index` is then -1.
uint16_t Resolve(DosState& state, std::string_view path, bool wildcards, Resolved& out);

// The DOS attribute of a host entry: read-only when this user may not write it, hidden for a
// dot name, system for anything that is neither a regular file nor a directory.
uint16_t AttributesOf(const DosState& state, const host::FileInfo& info,
                      std::string_view host_name);

// Remembers that the DOS name `dos_name` stood for the host name `host_name` (when that is not
// simply the DOS name in lower case).
void NoteRecentName(DosState& state, const std::string& dos_name, const std::string& host_name);
std::string LowerCase(std::string_view text);

}  // namespace platform::dos
