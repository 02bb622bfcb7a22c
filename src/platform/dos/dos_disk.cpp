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

// The host name shown as `name` in `dir`, or null; `names` is left at the directory's names. A
// name the kept names lack is looked for again in confirmed names unless `trust_miss`.
const std::string* LookUp(DosState& state, const host::Dir& dir, const FcbName& name,
                          bool trust_miss, DirNames*& names) {
  int error = 0;
  names = state.dir_cache.Names(dir, error);
  if (!names) return nullptr;
  if (const std::string* host_name = names->HostOf(name)) return host_name;
  if (trust_miss) return nullptr;
  names = state.dir_cache.Names(dir, error, true);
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
      dos_name = PlainDosName(name).empty() ? MakeAlias(name, 1) : PlainDosName(name);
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

uint16_t Resolve(DosState& state, std::string_view path, bool wildcards, Resolved& out,
                 bool for_new) {
  out = Resolved{};
  DosPath parsed;
  if (!ParseDosPath(path, parsed)) return kPathNotFound;
  // An empty path names no file: 02h, as DOS gives it.
  if (parsed.drive == 0 && !parsed.rooted && parsed.parts.empty()) return kFileNotFound;
  out.drive = parsed.drive ? static_cast<uint8_t>(parsed.drive - 'A') : state.current_drive;
  const DosDrive& drive = state.drives[out.drive];
  if (!drive.present) return kPathNotFound;
  out.dir = parsed.rooted ? std::vector<std::string>{} : drive.cwd;

  // The open directories from the root down to out.dir: ".." steps back one without a look.
  DosDrive& held = state.drives[out.drive];
  std::vector<std::shared_ptr<host::Dir>> chain(1);
  if (OpenHostDirectory(held, {}, chain[0]) != 0) return kPathNotFound;
  if (!parsed.rooted && held.cwd_chain.size() == held.cwd.size() + 1) {
    chain = held.cwd_chain;
  } else {
    for (const std::string& name : out.dir) {
      auto next = std::make_shared<host::Dir>();
      if (host::OpenSubdirectory(*chain.back(), name, *next) != 0) return kPathNotFound;
      chain.push_back(std::move(next));
    }
    if (!parsed.rooted) held.cwd_chain = chain;
  }
  auto up = [&] {
    // ".." never climbs above the drive's root.
    if (out.dir.empty()) return false;
    out.dir.pop_back();
    chain.pop_back();
    return true;
  };

  const size_t dir_parts = parsed.trailing_separator
                               ? parsed.parts.size()
                               : parsed.parts.size() - (parsed.parts.empty() ? 0 : 1);
  for (size_t i = 0; i < dir_parts; ++i) {
    const std::string& part = parsed.parts[i];
    if (part == ".") continue;
    if (part == "..") {
      if (!up()) return kPathNotFound;
      continue;
    }
    FcbName name;
    if (!ToFcbName(part, false, name)) return kPathNotFound;
    DirNames* names = nullptr;
    const std::string* host_name = LookUp(state, *chain.back(), name, false, names);
    if (!host_name) return kPathNotFound;
    auto next = std::make_shared<host::Dir>();
    if (host::OpenSubdirectory(*chain.back(), *host_name, *next) != 0) return kPathNotFound;
    out.dir.push_back(*host_name);
    chain.push_back(std::move(next));
  }

  if (dir_parts == parsed.parts.size()) {
    out.names_directory = true;
  } else {
    const std::string& last = parsed.parts.back();
    if (last == "." || last == "..") {
      if (last == ".." && !up()) return kPathNotFound;
      out.names_directory = true;
    }
  }
  out.dir_handle = chain.back();
  if (out.names_directory) return kOk;

  const std::string& last = parsed.parts.back();
  out.wildcards = HasWildcards(last);
  if (!ToFcbName(last, wildcards, out.name)) return kFileNotFound;
  if (out.wildcards) {
    // A search lists the directory: only confirmed names will do.
    int error = 0;
    out.names = state.dir_cache.Names(*out.dir_handle, error, true);
    if (!out.names) return kPathNotFound;
  } else {
    const std::string* host_name = LookUp(state, *out.dir_handle, out.name, for_new, out.names);
    if (!out.names) return kPathNotFound;
    if (host_name) {
      out.found = true;
      out.host_name = *host_name;
      out.dos_name = *out.names->DosOf(*host_name);
    }
  }
  return kOk;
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
