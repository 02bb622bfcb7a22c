#pragma once
// The state of the machine's DOS: drives, current drive and directories, open handles,
// the disk transfer area, the searches in progress, the environment block and the version.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_dir_cache.h"
#include "platform/dos/dos_dir_names.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_work_file.h"
#include "platform/host/host_fs.h"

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
  // The shell that COMSPEC names when the environment has none; empty: $SHELL, else /bin/sh.
  std::string shell;
  // A host file that a child run by 4B00h reads as standard input; empty: this process's own
  // (the terminal). Tests feed commands to a shell this way.
  std::string child_input;
};

struct DosDrive {
  bool present = false;
  std::string root;              // host directory of the drive's root, without a trailing slash
  std::string real_root;         // the same, with symbolic links resolved
  std::vector<std::string> cwd;  // host names of the current directory below the root
  std::shared_ptr<host::Dir> root_dir;  // the root, open once it was first wanted
  // The directories from the root to the current one, open once they were first wanted: the
  // current directory is held as a process holds its working directory, not looked up again by
  // name at every call.
  dos::DirChain cwd_chain;
  // The directories of the last path resolved on this drive: the next lookup below them steps
  // in without opening them again (see Resolve).
  dos::DirChain last_walk;

  void SetCurrentDirectory(std::vector<std::string> components) {
    cwd = std::move(components);
    cwd_chain.clear();
    last_walk.clear();
  }
};

// A find first that find next continues: the directory, open, and its names as they were
// listed. The DTA's reserved bytes name the search and hold the place in it.
struct DosSearch {
  std::shared_ptr<const host::Dir> dir;
  std::shared_ptr<const dos::DosListing> listing;
  dos::FcbName pattern{};
  uint16_t attributes = 0;
};

struct DosHandle {
  host::File file;
  bool can_read = false;
  bool can_write = false;
  // The DOS and host names the file was opened under (3Dh), and the file being made when 5Bh
  // made it.
  std::string dos_name;
  std::string host_name;
  std::unique_ptr<dos::WorkFile> work;
  // The file's identity: every handle of one file sees what any of them wrote (see dos_files.cpp).
  uint64_t dev = 0;
  uint64_t ino = 0;
  // The file as it was when it was opened: its size, modification time, mode and the room it
  // took on its disk.
  host::FileInfo opened;
  // The kernel would not copy into this file from another (another kind of file system): the
  // bytes go through the program's buffer from then on.
  bool kernel_copy_refused = false;
  // A handle open for reading only reads the host file ahead in larger pieces than the program
  // asks for, as DOS's buffers and disk caches did: bytes ahead[ahead_at, ahead_end) are next.
  std::unique_ptr<uint8_t[]> ahead;
  size_t ahead_at = 0;
  size_t ahead_end = 0;
};

// What a change of the read-only attribute did to a file's write bits, so that the opposite
// change puts back exactly those bits.
struct WriteBitChange {
  uint32_t bits = 0;
  bool added = false;
};

// Disk faults a test sets, since a host disk cannot be made to give them on demand. All unset
// in production.
struct DosFaults {
  // 36h answers what this gives for the drive (0 = A) and the figure the host gave.
  std::function<int64_t(uint8_t drive, int64_t bytes)> free_space;
  // 40h stores at most this many more bytes in all; a write that goes past it fails with
  // write_error and stores nothing, or, when that is 0, stores what fits (a full disk).
  std::optional<uint64_t> write_room;
  uint16_t write_error = 0;
  std::optional<uint64_t> read_room;  // 3Fh delivers at most this many more bytes, then 1Fh
  uint16_t close_error = 0;           // 3Eh of a handle open for writing fails with this
};

struct DosState {
  // Host names in `name_charset` (nullopt: UTF-8).
  explicit DosState(const DosConfig& config,
                    const std::optional<host::UpperHalf>& name_charset = std::nullopt);
  ~DosState();
  DosState(const DosState&) = delete;
  DosState& operator=(const DosState&) = delete;

  // The environment block (see dos.h), made the first time it is wanted.
  const std::string& EnvironmentBlock();

  // DOS's handle table: 0 to 4 are the standard devices, files get 5 and up (FILES=20).
  static constexpr int kHandleCount = 20;
  static constexpr int kFirstFileHandle = 5;
  // Searches kept for find next; the oldest is dropped beyond this (find next then answers 12h).
  static constexpr size_t kMaxSearches = 64;

  DosConfig config;
  std::array<DosDrive, 26> drives;
  uint8_t current_drive = 2;  // 0 = A
  // Declared before the default record, so that it is still there while that record goes.
  dos::SearchRec* dta = &default_dta;
  dos::SearchRec default_dta;
  std::map<uint32_t, DosSearch> searches;
  uint32_t next_search_id = 1;
  std::array<std::unique_ptr<DosHandle>, kHandleCount> handles;
  // The host environment and, once the block is first asked for, the block itself: finding
  // COMSPEC's DOS name reads a directory, work that start-up does not need.
  std::vector<std::string> environment_entries;
  std::string environment_block;
  bool environment_ready = false;
  // How host names read as DOS text and back; declared before the names that use it.
  dos::NameCharset name_charset;
  // Every host directory's DOS names, kept while the program runs.
  dos::DirCache dir_cache{name_charset};
  host::Identity identity;
  std::map<std::pair<uint64_t, uint64_t>, WriteBitChange> write_bit_changes;  // by (dev, ino)
  int child_exit_code = 0;  // what the last program run by 4B00h ended with (4Dh)
  // Directories (dev, ino) whose stale work files are gone this run, and the last date and time
  // 5700h gave with the host's exact time behind it.
  std::set<std::pair<uint64_t, uint64_t>> swept_dirs;
  struct {
    uint16_t date = 0, time = 0;
    int64_t time_ns = 0;
    bool valid = false;
  } last_file_time;
  DosFaults faults;
};

}  // namespace platform
