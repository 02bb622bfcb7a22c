#pragma once
// The host file system as the DOS drives use it. Each call is wrapped once, in
// host/posix_drive.cpp, and returns 0 or the host's errno; none of them throws.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::host {

// Device, FIFO, socket and a link that leads nowhere are all Other.
enum class FileKind { Regular, Directory, Other };

struct FileInfo {
  FileKind kind = FileKind::Other;
  uint64_t size = 0;
  int64_t mtime = 0;  // seconds since the epoch
  uint32_t mode = 0;  // permission bits (07777)
  uint32_t uid = 0;
  uint32_t gid = 0;
  uint64_t dev = 0;
  uint64_t ino = 0;
};

// Who this process is, for telling whether a file is writable by this user.
struct Identity {
  uint32_t uid = 0;
  std::vector<uint32_t> gids;  // the effective group and the supplementary ones
};
Identity CurrentIdentity();
// The write bit of the mode class (owner, group, other) that applies to `who`.
uint32_t WriteBitFor(const FileInfo& info, const Identity& who);

// An open host file; closed when it goes.
class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  ~File();
  File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // Whole reads and writes: they stop short only at the end of the file or when the disk is full.
  int Read(void* buffer, size_t count, size_t& done);
  int Write(const void* buffer, size_t count, size_t& done);
  // origin 0 = start, 1 = current position, 2 = end.
  int Seek(int origin, int64_t offset, int64_t& position);
  // Cuts the file at the current position.
  int TruncateHere();
  int Close();

 private:
  int fd_ = -1;
};

// The names in `dir` without "." and "..", in no particular order.
int ListDirectory(const std::string& dir, std::vector<std::string>& names);
// Follows symbolic links; a link that leads nowhere is an Other.
int Stat(const std::string& path, FileInfo& info);
// Opens an existing regular file. It never waits: a FIFO or device is refused (EACCES) without
// ever being opened for its data.
int OpenRegular(const std::string& path, bool read, bool write, File& file);
// Opens an existing regular file for writing and cuts it to length 0 (EACCES for anything
// that is not a regular file, which stays untouched).
int OpenTruncate(const std::string& path, File& file);
// Creates `path`, which must not exist (EEXIST otherwise: nothing is ever replaced).
int CreateExclusive(const std::string& path, bool read_only, File& file);
int SetMode(const std::string& path, uint32_t mode);
int Unlink(const std::string& path);
// Renames without ever replacing: EEXIST when `to` exists. renameat2 with RENAME_NOREPLACE,
// and where the file system lacks it, the fallbacks below.
int RenameNoReplace(const std::string& from, const std::string& to, bool directory);
// A file: hard link to the new name (which fails on an existing one), then unlink the old.
int RenameByLink(const std::string& from, const std::string& to);
// A directory: make the new name as an empty directory of our own, then rename over that
// placeholder; a directory someone else put there is never replaced.
int RenameDirectoryByPlaceholder(const std::string& from, const std::string& to);
// Bytes available to this user on the file system holding `path`.
int FreeBytes(const std::string& path, uint64_t& bytes);
bool IsExecutable(const std::string& path);

// The canonical absolute form of `path`; empty when it does not resolve.
std::string RealPath(const std::string& path);
std::string WorkingDirectory();
// The process environment as NAME=VALUE strings.
std::vector<std::string> ProcessEnvironment();
std::string EnvironmentValue(const std::string& name);

// Local calendar time of `seconds` since the epoch.
struct LocalTime {
  int year, month, day, hour, minute, second;
};
LocalTime ToLocalTime(int64_t seconds);

}  // namespace platform::host
