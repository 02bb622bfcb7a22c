#include "platform/dos/dos_state.h"

#include "platform/dos/dos_disk.h"
#include "platform/host/host_env.h"

namespace platform {

namespace {

std::string WithoutTrailingSlash(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

DosState::DosState(const DosConfig& config_in,
                   const std::optional<host::UpperHalf>& name_charset_in)
    : config(config_in),
      name_charset(name_charset_in ? dos::NameCharset(*name_charset_in) : dos::NameCharset()) {
  identity = host::CurrentIdentity();
  if (config.drives.empty()) {
    drives[2].present = true;  // C: is the host's root
  } else {
    for (const auto& [letter, root] : config.drives) {
      const char upper = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 32) : letter;
      if (upper < 'A' || upper > 'Z') continue;
      DosDrive& drive = drives[static_cast<size_t>(upper - 'A')];
      drive.present = true;
      drive.root = WithoutTrailingSlash(root);
    }
  }
  for (DosDrive& drive : drives) {
    if (!drive.present) continue;
    const std::string real = host::RealPath(drive.root.empty() ? "/" : drive.root);
    drive.real_root = real.empty() ? drive.root : WithoutTrailingSlash(real);
  }

  // The current drive: the configured one, else the first present from C: on (then A:, B:).
  current_drive = 0xFF;
  if (config.current_drive != 0) {
    const char upper = (config.current_drive >= 'a' && config.current_drive <= 'z')
                           ? static_cast<char>(config.current_drive - 32)
                           : config.current_drive;
    if (upper >= 'A' && upper <= 'Z' && drives[static_cast<size_t>(upper - 'A')].present) {
      current_drive = static_cast<uint8_t>(upper - 'A');
    }
  }
  const std::string start_dir =
      config.current_host_dir.empty() ? host::WorkingDirectory() : config.current_host_dir;
  uint8_t mapped_drive = 0;
  std::vector<std::string> components;
  if (dos::MapHostDirectory(*this, start_dir, mapped_drive, components) &&
      (current_drive == 0xFF || current_drive == mapped_drive)) {
    current_drive = mapped_drive;
    drives[mapped_drive].SetCurrentDirectory(components);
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

  environment_entries = (config.environment.empty() && config.use_process_environment)
                            ? host::ProcessEnvironment()
                            : config.environment;
}

DosState::~DosState() {
  // The program's record outlives this DOS: it is nobody's DTA now.
  if (dta != &default_dta) dta->dta_of.dos = nullptr;
  dta = &default_dta;
}

const std::string& DosState::EnvironmentBlock() {
  if (environment_ready) return environment_block;
  environment_ready = true;
  std::vector<std::string> entries = environment_entries;
  if (!host::FindVariable(entries, "COMSPEC")) {
    // DOS always sets COMSPEC; here it names the host's shell. Its DOS name takes a look into
    // the shell's directory, so it is worked out the first time the block is wanted, never at
    // start-up.
    std::string shell = config.shell;
    if (shell.empty()) shell = host::FindVariable(entries, "SHELL").value_or("");
    if (shell.empty()) shell = "/bin/sh";
    const std::string dos_path = dos::DosPathOfHostFile(*this, shell);
    if (!dos_path.empty()) entries.push_back("COMSPEC=" + dos_path);
  }
  for (const std::string& entry : entries) {
    environment_block += entry;
    environment_block += '\0';
  }
  environment_block += '\0';
  return environment_block;
}

}  // namespace platform
