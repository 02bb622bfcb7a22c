/*
 * Translates between DOS paths and host paths through the drives in DosState. Resolve walks a DOS
 * path down from a drive's root or current directory, and ReadListing gives it the DOS names of
 * each directory it looks a name up in. MapHostDirectory and DosDirectoryText go the other way,
 * from a host directory to a drive and components, then to DOS text. Resolve also records the name
 * pairs it finds in the state through NoteRecentName.
 */
#include "platform/dos_disk.h"

#include <algorithm>

namespace platform::dos {

// An empty root stands for the host's "/": components {"usr", "bin"} then give "/usr/bin", and no
// components give an empty string, which has to become "/".
std::string HostPathOf(const DosDrive& drive, const std::vector<std::string>& components) {
  std::string path = drive.root;
  for (const std::string& name : components) path += "/" + name;
  return path.empty() ? std::string("/") : path;
}

std::string JoinHostPath(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// FIXME: every path resolution reads each directory on its way afresh (some 25 ms for 20,000
// names); a cache checked against the directory's mtime would spare copies out of big
// directories most of that.
int ReadListing(const std::string& host_dir, DosListing& listing) {
  listing = DosListing{};
  if (const int error = host::ListDirectory(host_dir, listing.host)) return error;
  // Aliases are decided in byte order of the host names, never in the order the host lists
  // them, so that they stay the same while the directory's names do.
  std::sort(listing.host.begin(), listing.host.end());
  // The three vectors run in parallel: index i is the same entry in host, dos and fcb, so host
  // must not be reordered after this.
  listing.dos = AssignDosNames(listing.host);
  listing.fcb.resize(listing.dos.size());
  for (size_t i = 0; i < listing.dos.size(); ++i) {
    // ToFcbName never produces a zero byte, so an entry filled with zeros matches no name that
    // Resolve has parsed.
    if (!ToFcbName(listing.dos[i], false, listing.fcb[i])) listing.fcb[i].fill('\0');
  }
  return 0;
}

// Compares all 11 bytes exactly; a '?' is no wildcard here.
int FindInListing(const DosListing& listing, const FcbName& name) {
  for (size_t i = 0; i < listing.fcb.size(); ++i) {
    if (listing.fcb[i] == name) return static_cast<int>(i);
  }
  return -1;
}

// Tries each present drive by its root as configured and with links resolved, against the
// directory in both forms, so a link on either side does not hide a match. `drive` and
// `components` are written only on a match.
bool MapHostDirectory(const DosState& state, const std::string& host_dir, uint8_t& drive,
                      std::vector<std::string>& components) {
  size_t best_length = 0;
  bool found = false;
  const std::string real_dir = host::RealPath(host_dir);
  for (uint8_t d = 0; d < state.drives.size(); ++d) {
    const DosDrive& candidate = state.drives[d];
    if (!candidate.present) continue;
    for (const std::string* root : {&candidate.root, &candidate.real_root}) {
      for (const std::string* dir : {&host_dir, &real_dir}) {
        if (dir->empty()) continue;
        // The byte after the root must be a slash or the end, so root "/home/a" does not claim
        // "/home/ab".
        const bool inside = root->empty()
                                ? (*dir)[0] == '/'
                                : dir->compare(0, root->size(), *root) == 0 &&
                                      (dir->size() == root->size() || (*dir)[root->size()] == '/');
        // Only a longer root replaces a match, so on a tie the first one stays. With roots "" and
        // "/home/u", "/home/u/src" goes to the second with components {"src"}. `found` lets an
        // empty root match at all, since its length equals the initial best_length.
        if (!inside || (found && root->size() <= best_length)) continue;
        found = true;
        best_length = root->size();
        drive = d;
        components.clear();
        size_t pos = root->size();
        while (pos < dir->size()) {
          const size_t start = pos + 1;
          size_t end = dir->find('/', start);
          if (end == std::string::npos) end = dir->size();
          const std::string part = dir->substr(start, end - start);
          // Dots are folded as text; a ".." at the drive's root is dropped.
          if (part == "..") {
            if (!components.empty()) components.pop_back();
          } else if (!part.empty() && part != ".") {
            components.push_back(part);
          }
          pos = end;
        }
      }
    }
  }
  return found;
}

// An alias depends on the other names beside it, so every level costs a listing of its parent. For
// example, {"home", "My Files"} becomes HOME\MYFILE~1 when no other name there has taken that
// alias.
std::string DosDirectoryText(const DosState& state, uint8_t drive,
                             const std::vector<std::string>& components) {
  const DosDrive& d = state.drives[drive];
  std::string text;
  std::vector<std::string> parent;
  for (const std::string& name : components) {
    std::string dos_name;
    DosListing listing;
    if (ReadListing(HostPathOf(d, parent), listing) == 0) {
      // The binary search relies on ReadListing having sorted the host names bytewise.
      const auto it = std::lower_bound(listing.host.begin(), listing.host.end(), name);
      if (it != listing.host.end() && *it == name) {
        dos_name = listing.dos[static_cast<size_t>(it - listing.host.begin())];
      }
    }
    // A directory that went away under us keeps the name it would have on its own.
    if (dos_name.empty())
      dos_name = PlainDosName(name).empty() ? MakeAlias(name, 1) : PlainDosName(name);
    if (!text.empty()) text += '\\';
    text += dos_name;
    parent.push_back(name);
  }
  return text;
}

uint16_t Resolve(DosState& state, std::string_view path, bool wildcards, Resolved& out) {
  out = Resolved{};
  DosPath parsed;
  if (!ParseDosPath(path, parsed)) return kPathNotFound;
  // An empty path is refused, but a bare "C:" goes on and names that drive's current directory.
  if (parsed.drive == 0 && !parsed.rooted && parsed.parts.empty()) return kPathNotFound;
  out.drive = parsed.drive ? static_cast<uint8_t>(parsed.drive - 'A') : state.current_drive;
  const DosDrive& drive = state.drives[out.drive];
  if (!drive.present) return kPathNotFound;
  // A relative path starts from the current directory of the drive it names, not of the current
  // drive. This is a copy, so the walk leaves cwd alone.
  out.dir = parsed.rooted ? std::vector<std::string>{} : drive.cwd;
  out.trailing_separator = parsed.trailing_separator;

  // Counts the parts that must be directories: both in "A\B\", only A in "A\B", none in an empty
  // list. The part left over, if there is one, is the final name.
  const size_t dir_parts = parsed.trailing_separator
                               ? parsed.parts.size()
                               : parsed.parts.size() - (parsed.parts.empty() ? 0 : 1);
  for (size_t i = 0; i < dir_parts; ++i) {
    const std::string& part = parsed.parts[i];
    if (part == ".") continue;
    if (part == "..") {
      // ".." never climbs above the drive's root.
      if (out.dir.empty()) return kPathNotFound;
      out.dir.pop_back();
      continue;
    }
    FcbName name;
    // Wildcards are refused in directory parts, whatever the caller allows for the final name.
    if (!ToFcbName(part, false, name)) return kPathNotFound;
    DosListing listing;
    if (ReadListing(HostPathOf(drive, out.dir), listing) != 0) return kPathNotFound;
    const int index = FindInListing(listing, name);
    if (index < 0) return kPathNotFound;
    const std::string& host_name = listing.host[static_cast<size_t>(index)];
    host::FileInfo info;
    if (host::Stat(HostPathOf(drive, out.dir) + "/" + host_name, info) != 0 ||
        info.kind != host::FileKind::Directory) {
      return kPathNotFound;
    }
    out.dir.push_back(host_name);
  }

  if (dir_parts == parsed.parts.size()) {
    out.names_directory = true;
  } else {
    const std::string& last = parsed.parts.back();
    if (last == "." || last == "..") {
      if (last == "..") {
        if (out.dir.empty()) return kPathNotFound;
        out.dir.pop_back();
      }
      out.names_directory = true;
    }
  }
  // Built only now, because a final ".." has just shortened out.dir.
  out.host_dir = HostPathOf(drive, out.dir);
  if (out.names_directory) {
    out.host_path = out.host_dir;
    host::FileInfo info;
    // The walk does not check a directory taken from cwd, so this catches one that has since gone.
    if (host::Stat(out.host_dir, info) != 0 || info.kind != host::FileKind::Directory) {
      return kPathNotFound;
    }
    return kOk;
  }

  const std::string& last = parsed.parts.back();
  // Asked of the raw text, since ToFcbName turns '*' into '?'.
  out.wildcards = HasWildcards(last);
  if (!ToFcbName(last, wildcards, out.name)) return kFileNotFound;
  out.listing = std::make_shared<DosListing>();
  if (ReadListing(out.host_dir, *out.listing) != 0) return kPathNotFound;
  // A pattern keeps index at -1 and leaves matching against the listing to the caller. A plain
  // name that is missing also leaves host_path empty, and HostName() may be called only once index
  // is valid.
  if (!out.wildcards) {
    out.index = FindInListing(*out.listing, out.name);
    if (out.index >= 0) {
      out.host_path = JoinHostPath(out.host_dir, out.HostName());
      NoteRecentName(state, out.listing->dos[static_cast<size_t>(out.index)], out.HostName());
    }
  }
  return kOk;
}

uint16_t AttributesOf(const DosState& state, const host::FileInfo& info,
                      std::string_view host_name) {
  uint16_t attributes = 0;
  // Set before the switch so that directories get it too; they return early and never carry the
  // archive or read-only bit.
  if (!host_name.empty() && host_name.front() == '.') attributes |= kAttrHidden;
  switch (info.kind) {
    case host::FileKind::Directory:
      return attributes | kAttrDirectory;
    case host::FileKind::Regular:
      attributes |= kAttrArchive;
      break;
    case host::FileKind::Other:
      attributes |= kAttrSystem;
      break;
  }
  // Read-only is the write permission of this user's class, as the mode bits give it: root
  // would pass an access() check on every file, and DOS's read-only bit must still show.
  if ((info.mode & host::WriteBitFor(info, state.identity)) == 0) attributes |= kAttrReadOnly;
  return attributes;
}

// Changes ASCII letters only, whatever the locale; other bytes pass through.
std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// README.TXT for "readme.txt" is not kept, but MAKEFILE for "Makefile" is. Only the newest pair is
// checked for a repeat, so a pair can return after another one, and the oldest drops out beyond
// kMaxRecentNames.
void NoteRecentName(DosState& state, const std::string& dos_name, const std::string& host_name) {
  if (host_name == LowerCase(dos_name)) return;
  auto& recent = state.recent_names;
  if (!recent.empty() && recent.back().first == dos_name && recent.back().second == host_name) {
    return;
  }
  recent.emplace_back(dos_name, host_name);
  if (recent.size() > DosState::kMaxRecentNames) recent.pop_front();
}

}  // namespace platform::dos
