/*
 * Builds the starting state of DOS from its configuration: the drive table, the current drive and
 * directory, and the environment block. The order matters, because both the start directory and
 * the COMSPEC path are found through MapHostDirectory, which needs every drive's root and
 * real_root filled in first.
 */
#include "platform/dos_state.h"

#include "platform/dos_disk.h"

namespace platform {

namespace {

// "/home/u/" becomes "/home/u" and "/" becomes empty, the form of the host's root that HostPathOf
// and MapHostDirectory expect.
std::string WithoutTrailingSlash(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

// The first matching entry wins. The '=' must follow the name directly, so SHELL does not find
// "SHELLX=1". An unset variable and an empty value both give an empty string.
std::string EnvironmentEntry(const std::vector<std::string>& entries, std::string_view name) {
  for (const std::string& entry : entries) {
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
        entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  return {};
}

// The DOS path of the host file `host_path` ("/bin/bash" -> "C:\BIN\BASH"); empty when no
// drive holds it.
std::string DosPathOfHostFile(const DosState& state, const std::string& host_path) {
  const size_t slash = host_path.rfind('/');
  // A path without a slash, or one ending in a slash, names no file.
  if (slash == std::string::npos || slash + 1 == host_path.size()) return {};
  const std::string dir = slash == 0 ? std::string("/") : host_path.substr(0, slash);
  const std::string name = host_path.substr(slash + 1);
  uint8_t drive = 0;
  std::vector<std::string> components;
  if (!dos::MapHostDirectory(state, dir, drive, components)) return {};
  DosListing listing;
  if (dos::ReadListing(dos::HostPathOf(state.drives[drive], components), listing) != 0) return {};
  for (size_t i = 0; i < listing.host.size(); ++i) {
    if (listing.host[i] != name) continue;
    std::string text(1, static_cast<char>('A' + drive));
    text += ":\\";
    const std::string dirs = dos::DosDirectoryText(state, drive, components);
    // At the drive's root there is no directory text, and adding a separator anyway would double
    // the backslash after "C:".
    if (!dirs.empty()) text += dirs + "\\";
    return text + listing.dos[i];
  }
  return {};
}

}  // namespace

DosState::DosState(const DosConfig& config_in) : config(config_in) {
  identity = host::CurrentIdentity();
  if (config.drives.empty()) {
    drives[2].present = true;  // C: is the host's root
  } else {
    for (const auto& [letter, root] : config.drives) {
      const char upper = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 32) : letter;
      // Anything but a letter is skipped. If the map holds both 'C' and 'c', the lower-case key
      // comes later and its root stands.
      if (upper < 'A' || upper > 'Z') continue;
      DosDrive& drive = drives[static_cast<size_t>(upper - 'A')];
      drive.present = true;
      drive.root = WithoutTrailingSlash(root);
    }
  }
  for (DosDrive& drive : drives) {
    if (!drive.present) continue;
    const std::string real = host::RealPath(drive.root.empty() ? "/" : drive.root);
    // When the root cannot be resolved, real_root repeats it. Left empty, it would stand for the
    // host's root and the drive would claim every absolute path.
    drive.real_root = real.empty() ? drive.root : WithoutTrailingSlash(real);
  }

  // The current drive: the configured one, else the first present from C: on (then A:, B:).
  current_drive = 0xFF;
  if (config.current_drive != 0) {
    const char upper = (config.current_drive >= 'a' && config.current_drive <= 'z')
                           ? static_cast<char>(config.current_drive - 32)
                           : config.current_drive;
    // A configured drive that is not present is ignored, and the choice falls to the steps below.
    if (upper >= 'A' && upper <= 'Z' && drives[static_cast<size_t>(upper - 'A')].present) {
      current_drive = static_cast<uint8_t>(upper - 'A');
    }
  }
  const std::string start_dir =
      config.current_host_dir.empty() ? host::WorkingDirectory() : config.current_host_dir;
  uint8_t mapped_drive = 0;
  std::vector<std::string> components;
  // The start directory decides the drive only when none was configured. With D: configured and a
  // start directory that maps to C:, D: stays current and neither drive's cwd is set here.
  if (dos::MapHostDirectory(*this, start_dir, mapped_drive, components) &&
      (current_drive == 0xFF || current_drive == mapped_drive)) {
    current_drive = mapped_drive;
    drives[mapped_drive].cwd = components;
  }
  if (current_drive == 0xFF) {
    for (uint8_t d : {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                      15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 0,  1}) {
      if (drives[d].present) {
        current_drive = d;
        break;
      }
    }
  }
  if (current_drive == 0xFF) {
    // No drive at all: C: on the host's root, so that every call has somewhere to look.
    drives[2].present = true;
    current_drive = 2;
  }

  // An empty configured environment is replaced by the process's own only while
  // use_process_environment is set; otherwise it stays empty.
  std::vector<std::string> entries = (config.environment.empty() && config.use_process_environment)
                                         ? host::ProcessEnvironment()
                                         : config.environment;
  bool has_comspec = false;
  for (const std::string& entry : entries) {
    if (entry.rfind("COMSPEC=", 0) == 0) has_comspec = true;
  }
  if (!has_comspec) {
    // DOS always sets COMSPEC; here it names the host's shell.
    std::string shell = config.shell;
    // The configured shell comes first, then SHELL from the same entries, then /bin/sh.
    if (shell.empty()) shell = EnvironmentEntry(entries, "SHELL");
    if (shell.empty()) shell = "/bin/sh";
    const std::string dos_path = DosPathOfHostFile(*this, shell);
    // A shell that lies on no drive, or is not in its directory, leaves COMSPEC unset.
    if (!dos_path.empty()) entries.push_back("COMSPEC=" + dos_path);
  }
  // Each entry ends in a zero byte and one more closes the block: "A=1" and "B=2" take 4 bytes
  // each, 9 in all.
  for (const std::string& entry : entries) {
    environment_block += entry;
    environment_block += '\0';
  }
  environment_block += '\0';
}

DosState::~DosState() = default;

}  // namespace platform
