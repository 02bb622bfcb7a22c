// Drives and current directories: 19h, 0Eh, 47h, 3Bh, 36h and 7303h.

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/dos/dos.h"
#include "platform/dos/dos_disk.h"
#include "platform/machine.h"

namespace platform::dos {

namespace {

// The drive of a DL-style number (0 = default, 1 = A); false for one that does not exist.
bool DriveOfNumber(const DosState& state, uint8_t number, uint8_t& drive) {
  drive = number == 0 ? state.current_drive : static_cast<uint8_t>(number - 1);
  return drive < state.drives.size() && state.drives[drive].present;
}

}  // namespace

uint8_t GetCurrentDrive() {
  NoteActivity();
  return Dos().current_drive;
}

uint8_t SelectDisk(uint8_t drive) {
  NoteActivity();
  DosState& state = Dos();
  // 0Eh: an invalid drive changes nothing and reports nothing.
  if (drive < state.drives.size() && state.drives[drive].present) state.current_drive = drive;
  // AL: the number of logical drives, as LASTDRIVE gives it (at least 5, A: to E:).
  uint8_t last = 5;
  for (size_t d = 0; d < state.drives.size(); ++d) {
    if (state.drives[d].present && d + 1 > last) last = static_cast<uint8_t>(d + 1);
  }
  return last;
}

uint16_t GetCurrentDirectory(uint8_t drive_number, std::string& path) {
  NoteActivity();
  DosState& state = Dos();
  path.clear();
  uint8_t drive = 0;
  if (!DriveOfNumber(state, drive_number, drive)) return kInvalidDrive;
  path = DosDirectoryText(state, drive, state.drives[drive].cwd);
  return kOk;
}

uint16_t ChangeDirectory(std::string_view path) {
  NoteActivity();
  if (Ending()) return kGeneralFailure;  // the machine is going down: no new work
  DosState& state = Dos();
  Resolved target;
  // 3Bh knows one failure: 03h, whatever was wrong with the path.
  if (Resolve(state, path, false, target) != kOk) return kPathNotFound;
  std::vector<std::string> components = target.dir;
  if (!target.names_directory) {
    if (!target.found) return kPathNotFound;
    components.push_back(target.host_name);
  }
  // "." and ".." step through the directories held open on the way to the current one, which
  // another program may have removed or replaced meanwhile: the new current directory is
  // opened by its names, so that one that is gone is not there, and one made again is the
  // one entered.
  std::shared_ptr<host::Dir> dir;
  if (OpenHostDirectory(state.drives[target.drive], components, dir) != 0) return kPathNotFound;
  // The host opens a directory to hold it without any right to it; DOS's current directory is
  // one whose files can be found. One this user may not both enter and read would list as
  // empty: refused as one that is not there. Its names are read now, for the listing to come.
  int error = 0;
  if (!state.dir_cache.Names(*dir, error)) return kPathNotFound;
  // "X:path" changes drive X's directory and leaves the current drive alone.
  state.drives[target.drive].SetCurrentDirectory(std::move(components));
  return kOk;
}

int64_t GetFreeSpace(uint8_t drive_number) {
  NoteActivity();
  DosState& state = Dos();
  uint8_t drive = 0;
  if (!DriveOfNumber(state, drive_number, drive)) return -1;  // AX = FFFFh
  DosDrive& d = state.drives[drive];
  // The drive's current directory may lie on another host file system than its root.
  uint64_t bytes = 0;
  std::shared_ptr<host::Dir> dir;
  if ((OpenHostDirectory(d, d.cwd, dir) != 0 || host::FreeBytes(*dir, bytes) != 0) &&
      (OpenHostDirectory(d, {}, dir) != 0 || host::FreeBytes(*dir, bytes) != 0)) {
    return -1;
  }
  constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  const auto free = static_cast<int64_t>(bytes > kMax ? kMax : bytes);
  return state.faults.free_space ? state.faults.free_space(drive, free) : free;
}

namespace {

// The answer of 7303h for `bytes` free in blocks of `block_size`: a block is a sector while
// that is exact, else a byte; clusters of a power of two of them keep the counts in 32 bits
// (clusters of more than 4 GiB free only from 2^32 sectors on, where a cluster less counts).
void FillExtFreeSpace(uint64_t bytes, uint64_t block_size, ExtFreeSpace& space) {
  space = ExtFreeSpace{};
  space.size = sizeof(ExtFreeSpace);
  const uint64_t sector =
      block_size != 0 && block_size <= 0xFFFFFFFFu && bytes % block_size == 0 ? block_size : 1;
  const uint64_t sectors = bytes / sector;
  uint32_t per_cluster = 1;
  int shift = 0;
  while (shift < 31 && (sectors >> shift) > 0xFFFFFFFFu) ++shift;
  per_cluster <<= shift;
  const uint64_t clusters = std::min<uint64_t>(sectors >> shift, 0xFFFFFFFFu);
  space.sectors_per_cluster = per_cluster;
  space.bytes_per_sector = static_cast<uint32_t>(sector);
  space.available_clusters = static_cast<uint32_t>(clusters);
  space.total_clusters = space.available_clusters;
  space.available_sectors = static_cast<uint32_t>(std::min<uint64_t>(sectors, 0xFFFFFFFFu));
  space.total_sectors = space.available_sectors;
  space.available_units = space.available_clusters;
  space.total_units = space.total_clusters;
}

}  // namespace

uint16_t GetExtendedFreeSpace(std::string_view path, ExtFreeSpace& space) {
  NoteActivity();
  DosState& state = Dos();
  space = ExtFreeSpace{};
  DosPath parsed;
  if (!ParseDosPath(path, parsed)) return kInvalidDrive;
  const uint8_t drive =
      parsed.drive ? static_cast<uint8_t>(parsed.drive - 'A') : state.current_drive;
  if (drive >= state.drives.size() || !state.drives[drive].present) return kInvalidDrive;
  Resolved where;
  if (Resolve(state, path, false, where) != kOk) return kPathNotFound;
  // A path that names a file or nothing yet asks for the disk of its directory.
  uint64_t blocks = 0;
  uint64_t block_size = 0;
  if (const int error = host::FreeBlocks(*where.dir_handle, blocks, block_size)) {
    return error == ENOENT ? kPathNotFound : kGeneralFailure;
  }
  uint64_t bytes = blocks * block_size;
  if (block_size != 0 && bytes / block_size != blocks) bytes = ~uint64_t{0};  // overflow
  if (state.faults.free_space) {
    constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    const int64_t figure =
        state.faults.free_space(drive, static_cast<int64_t>(std::min(bytes, kMax)));
    if (figure < 0) return kInvalidDrive;
    bytes = static_cast<uint64_t>(figure);
  }
  FillExtFreeSpace(bytes, block_size, space);
  return kOk;
}

}  // namespace platform::dos
