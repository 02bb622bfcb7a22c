#pragma once
// The state of the machine's DOS: drives, current drive and directories, open handles,
// the disk transfer area, the environment block and the version it reports.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace platform {

struct DosConfig {
  // Drive letter (upper case) to the host directory that is its root. Empty: C: is "/".
  std::map<char, std::string> drives;
  // The current drive and the host directory that is current on it at start. Empty: the host's
  // working directory, on the drive whose root holds it.
  char current_drive = 0;
  std::string current_host_dir;
  dos::Version version{5, 0};
  // The host environment as NAME=VALUE strings; empty: the process's own environment.
  std::vector<std::string> environment;
  bool use_process_environment = true;
};

struct DosState {
  explicit DosState(const DosConfig& config);
  ~DosState();

  DosConfig config;
  dos::SearchRec* dta = nullptr;
  std::string environment_block;
  // FIXME: drives, current directories and handles arrive with the DOS services.
};

}  // namespace platform
