#include "platform/dos/dos_disk.h"

#include <algorithm>

#include "platform/machine.h"

namespace platform::dos {

DosState& Dos() {
  return TheMachine().dos;
}

std::string HostPathOf(const DosDrive& drive, const std::vector<std::string>& components) {
  std::string path = drive.root;
  for (const std::string& name : components) path += "/" + name;
  return path.empty() ? std::string("/") : path;
}

std::string JoinHostPath(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

int OpenHostDirectory(DosDrive& drive, const std::vector<std::string>& components,
                      std::shared_ptr<host::Dir>& dir) {
  // The root stays open for the run, the one directory taken by its host path.
  if (!drive.root_dir) {
    auto root = std::make_shared<host::Dir>();
    if (const int error = host::OpenDirectory(drive.root.empty() ? "/" : drive.root, *root)) {
      return error;
    }
    drive.root_dir = std::move(root);
  }
  std::shared_ptr<host::Dir> current = drive.root_dir;
  for (const std::string& name : components) {
    auto next = std::make_shared<host::Dir>();
    if (const int error = host::OpenSubdirectory(*current, name, *next)) return error;
    current = std::move(next);
  }
  dir = std::move(current);
  return 0;
}

bool MapHostDirectory(const DosState& state, const std::string& host_dir, uint8_t& drive,
                      std::vector<std::string>& components) {
  size_t best_length = 0;
  bool found = false;
  const std::string real_dir = host::RealPath(host_dir);
  for (size_t d = 0; d < state.drives.size(); ++d) {
    const DosDrive& candidate = state.drives[d];
    if (!candidate.present) continue;
    for (const std::string* root : {&candidate.root, &candidate.real_root}) {
      for (const std::string* dir : {&host_dir, &real_dir}) {
        if (dir->empty()) continue;
        const bool inside = root->empty()
                                ? (*dir)[0] == '/'
                                : dir->compare(0, root->size(), *root) == 0 &&
                                      (dir->size() == root->size() || (*dir)[root->size()] == '/');
        if (!inside || (found && root->size() <= best_length)) continue;
        found = true;
        best_length = root->size();
        drive = static_cast<uint8_t>(d);
        components.clear();
        size_t pos = root->size();
        while (pos < dir->size()) {
          const size_t start = pos + 1;
          size_t end = dir->find('/', start);
          if (end == std::string::npos) end = dir->size();
          const std::string part = dir->substr(start, end - start);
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

namespace {

// The host name shown as `name` in `dir`, or null; `names` is left at the directory's names and
// `stamp` at the times they stand for. A name the kept names lack is looked for again in
// confirmed names unless `trust_miss`.
const std::string* LookUp(DosState& state, const host::Dir& dir, const FcbName& name,
                          bool trust_miss, DirNames*& names, DirStamp& stamp) {
  int error = 0;
  names = state.dir_cache.Names(dir, error, false, &stamp);
  if (!names) return nullptr;
  if (const std::string* host_name = names->HostOf(name)) return host_name;
  // Confirmed names already tell a miss.
  if (trust_miss || stamp.confirmed) return nullptr;
  names = state.dir_cache.Names(dir, error, true, &stamp);
  return names ? names->HostOf(name) : nullptr;
}

}  // namespace

const std::string* KnownDosName(DosState& state, const host::Dir& dir,
                                const std::string& host_name) {
  int error = 0;
  DirNames* names = state.dir_cache.Names(dir, error);
  if (!names) return nullptr;
  if (const std::string* dos_name = names->DosOf(host_name)) return dos_name;
  names = state.dir_cache.Names(dir, error, true);
  return names ? names->DosOf(host_name) : nullptr;
}

std::string DosDirectoryText(DosState& state, uint8_t drive,
                             const std::vector<std::string>& components) {
  std::string text;
  std::shared_ptr<host::Dir> parent;
  if (OpenHostDirectory(state.drives[drive], {}, parent) != 0) parent.reset();
  for (const std::string& name : components) {
    std::string dos_name;
    if (const std::string* known = parent ? KnownDosName(state, *parent, name) : nullptr) {
      dos_name = *known;
    }
    // A directory that went away under us keeps the name it would have on its own.
    if (dos_name.empty()) {
      dos_name = PlainDosName(name, state.name_charset);
      if (dos_name.empty()) dos_name = MakeAlias(name, 1, state.name_charset);
    }
    if (!text.empty()) text += '\\';
    text += dos_name;
    if (parent) {
      auto next = std::make_shared<host::Dir>();
      if (host::OpenSubdirectory(*parent, name, *next) == 0) {
        parent = std::move(next);
      } else {
        parent.reset();
      }
    }
  }
  return text;
}

std::string DosPathOfHostFile(DosState& state, const std::string& host_path) {
  const size_t slash = host_path.rfind('/');
  if (slash == std::string::npos || slash + 1 == host_path.size()) return {};
  const std::string dir = slash == 0 ? std::string("/") : host_path.substr(0, slash);
  const std::string name = host_path.substr(slash + 1);
  uint8_t drive = 0;
  std::vector<std::string> components;
  if (!MapHostDirectory(state, dir, drive, components)) return {};
  std::shared_ptr<host::Dir> handle;
  if (OpenHostDirectory(state.drives[drive], components, handle) != 0) return {};
  const std::string* found = KnownDosName(state, *handle, name);
  if (!found) return {};
  const std::string dos_name = *found;
  std::string text(1, static_cast<char>('A' + drive));
  text += ":\\";
  const std::string dirs = DosDirectoryText(state, drive, components);
  if (!dirs.empty()) text += dirs + "\\";
  return text + dos_name;
}

namespace {

// The drive's root, open for the run.
bool RootOf(DosDrive& drive, DirChain& chain) {
  std::shared_ptr<host::Dir> root;
  if (OpenHostDirectory(drive, {}, root) != 0) return false;
  chain.assign(1, HeldDir{{}, std::move(root), {}, {}});
  return true;
}

// The directory `host_name` of the last directory of `chain` (whose names stand for
// `parent_stamp`), added to the chain. A directory already held at that place, by the drive's
// current directory or its last walk, is taken as it is while the parent is unchanged since it
// was opened; anything else is opened.
bool StepInto(const DosDrive& drive, DirChain& chain, const std::string& host_name,
              const DirStamp& parent_stamp) {
  const size_t depth = chain.size();
  for (const DirChain* held : {&drive.cwd_chain, &drive.last_walk}) {
    if (held->size() <= depth) continue;
    const HeldDir& candidate = (*held)[depth];
    // The same parent handle: the way down to it was the same.
    if ((*held)[depth - 1].dir == chain.back().dir && candidate.host_name == host_name &&
        candidate.parent_stamp.SameAs(parent_stamp)) {
      chain.push_back(candidate);
      return true;
    }
  }
  auto next = std::make_shared<host::Dir>();
  if (host::OpenSubdirectory(*chain.back().dir, host_name, *next) != 0) return false;
  chain.push_back(HeldDir{host_name, std::move(next), parent_stamp, {}});
  return true;
}

// The drive's current directory, opened the first time it is wanted and held from then on.
bool CurrentChain(DosState& state, DosDrive& drive, DirChain& chain) {
  if (drive.cwd_chain.size() != drive.cwd.size() + 1) {
    DirChain opened;
    if (!RootOf(drive, opened)) return false;
    for (const std::string& name : drive.cwd) {
      // The parent's stamp, so that a path from the root through here can use what is held.
      int error = 0;
      DirStamp stamp;
      const DirNames* names = state.dir_cache.Names(*opened.back().dir, error, false, &stamp);
      const std::string* dos_name = names ? names->DosOf(name) : nullptr;
      auto next = std::make_shared<host::Dir>();
      if (host::OpenSubdirectory(*opened.back().dir, name, *next) != 0) return false;
      opened.push_back(
          HeldDir{name, std::move(next), names ? stamp : DirStamp{}, dos_name ? *dos_name : ""});
    }
    drive.cwd_chain = std::move(opened);
  }
  chain = drive.cwd_chain;
  return true;
}

// The directories the first `count` parts of `parts` lead to, from the root or the current
// directory; 03h when one is not there or is no directory. ".." never climbs above the root.
uint16_t Walk(DosState& state, DosDrive& drive, bool rooted, const std::vector<std::string>& parts,
              size_t count, DirChain& chain) {
  if (!(rooted ? RootOf(drive, chain) : CurrentChain(state, drive, chain))) return kPathNotFound;
  for (size_t i = 0; i < count; ++i) {
    const std::string& part = parts[i];
    if (part == ".") continue;
    if (part == "..") {
      if (chain.size() == 1) return kPathNotFound;
      chain.pop_back();
      continue;
    }
    FcbName name;
    if (!ToFcbName(part, false, name)) return kPathNotFound;
    // The way to the current directory is held open, as a process holds its working directory:
    // a path from the root through it steps down without a look.
    const size_t depth = chain.size();
    if (drive.cwd_chain.size() > depth && drive.cwd_chain[depth - 1].dir == chain.back().dir &&
        !drive.cwd_chain[depth].dos_name.empty() &&
        drive.cwd_chain[depth].dos_name == FcbToText(name)) {
      chain.push_back(drive.cwd_chain[depth]);
      continue;
    }
    DirNames* names = nullptr;
    DirStamp stamp;
    const std::string* host_name = LookUp(state, *chain.back().dir, name, false, names, stamp);
    if (!host_name || !StepInto(drive, chain, *host_name, stamp)) return kPathNotFound;
  }
  return kOk;
}

// The final name `part` of a path, in the directory `out` already holds.
uint16_t Leaf(DosState& state, const std::string& part, bool wildcards, bool for_new,
              Resolved& out) {
  out.wildcards = HasWildcards(part);
  if (!ToFcbName(part, wildcards, out.name)) return kFileNotFound;
  int error = 0;
  if (out.wildcards) {
    // A search lists the directory: only confirmed names will do.
    out.names = state.dir_cache.Names(*out.dir_handle, error, true);
    return out.names ? kOk : kPathNotFound;
  }
  DirStamp stamp;
  const std::string* host_name =
      LookUp(state, *out.dir_handle, out.name, for_new, out.names, stamp);
  if (!out.names) return kPathNotFound;
  out.confirmed = stamp.confirmed;
  if (host_name) {
    out.found = true;
    const DosListing& entries = out.names->Entries();
    const size_t place = out.names->Find(out.name);
    out.host_name = entries.host[place];
    out.dos_name = entries.dos[place];
    if (stamp.confirmed) out.kind = entries.kind[place];
  }
  return kOk;
}

}  // namespace

uint16_t Resolve(DosState& state, std::string_view path, bool wildcards, Resolved& out,
                 bool for_new) {
  out = Resolved{};
  DosPath parsed;
  if (!ParseDosPath(path, parsed)) return kPathNotFound;
  // An empty path names no file: 02h, as DOS gives it.
  if (parsed.drive == 0 && !parsed.rooted && parsed.parts.empty()) return kFileNotFound;
  out.drive = parsed.drive ? static_cast<uint8_t>(parsed.drive - 'A') : state.current_drive;
  DosDrive& drive = state.drives[out.drive];
  if (!drive.present) return kPathNotFound;

  // The last part names an entry unless the path ends in a separator or in "." or "..".
  bool leaf = !parsed.trailing_separator && !parsed.parts.empty();
  const size_t dir_parts = parsed.parts.size() - (leaf ? 1 : 0);
  DirChain chain;
  if (const uint16_t error = Walk(state, drive, parsed.rooted, parsed.parts, dir_parts, chain)) {
    return error;
  }
  if (leaf && (parsed.parts.back() == "." || parsed.parts.back() == "..")) {
    if (parsed.parts.back() == "..") {
      if (chain.size() == 1) return kPathNotFound;
      chain.pop_back();
    }
    leaf = false;
  }
  out.dir.reserve(chain.size() - 1);
  for (size_t i = 1; i < chain.size(); ++i) out.dir.push_back(chain[i].host_name);
  out.dir_handle = chain.back().dir;
  // A walk that ends in the root or on the way to the current directory holds nothing new: the
  // last walk that went elsewhere stays held (a copy looks up its source and its destination in
  // turn, and each lookup in the destination would otherwise open it again).
  const size_t depth = chain.size();
  const bool held_anyway = depth == 1 || (drive.cwd_chain.size() >= depth &&
                                          drive.cwd_chain[depth - 1].dir == chain.back().dir);
  if (!held_anyway) drive.last_walk = std::move(chain);
  if (!leaf) {
    out.names_directory = true;
    return kOk;
  }
  return Leaf(state, parsed.parts.back(), wildcards, for_new, out);
}

uint16_t AttributesOf(const DosState& state, const host::FileInfo& info,
                      std::string_view host_name) {
  uint16_t attributes = 0;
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

}  // namespace platform::dos
