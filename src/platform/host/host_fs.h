#pragma once
// The host file system as the DOS drives use it. Each call is wrapped once, in
// posix/posix_drive.cpp, and returns 0 or the host's errno; none of them throws.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::host {

// Device, FIFO, socket and a link that leads nowhere are all Other.
enum class FileKind { Regular, Directory, Other };

struct FileInfo {
  FileKind kind = FileKind::Other;
  uint64_t size = 0;
  uint64_t allocated = 0;  // bytes the file takes on its disk: less than its size with holes
  int64_t mtime = 0;       // seconds since the epoch
  // Modification and status-change times in nanoseconds: what tells that a directory changed.
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;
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
[[nodiscard]] Identity CurrentIdentity();
// The write bit of the mode class (owner, group, other) that applies to `who`.
[[nodiscard]] uint32_t WriteBitFor(const FileInfo& info, const Identity& who);

class Dir;

// An open host file; closed when it goes.
//
// Writes are stored in pieces that end on a 64 KiB boundary of the file: the kernel charges for
// a write that ends inside a page (a copy through a buffer of 61,512 bytes runs at 0.6 x the
// pace of one of 64 KiB), and the page cache takes an aligned 64 KiB in one large folio where a
// page at a time costs a third more. The bytes past the last boundary are held until the next
// write, read, seek, cut, flush or close of this file, which store them first. Held bytes that
// cannot be stored are never dropped in silence: the write that finds them so comes back with
// nothing of its own stored (a full disk) or the host's error, and every later write and the
// close fail.
class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  // A file whose pointer is known to stand at `position` (a file just made: 0).
  File(int fd, int64_t position) : fd_(fd), position_(position) {}
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Whole reads and writes: they stop short only at the end of the file or when the disk is
  // full (0 returned once any byte of the write was stored; the host's error when none was).
  [[nodiscard]] int Read(void* buffer, size_t count, size_t& done);
  [[nodiscard]] int Write(const void* buffer, size_t count, size_t& done);
  // origin 0 = start, 1 = current position, 2 = end.
  [[nodiscard]] int Seek(int origin, int64_t offset, int64_t& position);
  // Cuts the file at the current position.
  [[nodiscard]] int TruncateHere();
  // Moves up to `count` bytes from `source`, at its position, to this file, at its position,
  // inside the kernel (copy_file_range; a file system that shares blocks clones them): `moved`
  // bytes were taken and stored, 0 at the end of `source`. The host's error where the kernel
  // cannot (EXDEV, EINVAL, EOPNOTSUPP, ENOSYS: the caller then moves them itself) or the disk
  // is full (ENOSPC, EDQUOT, EFBIG: nothing moved by this call).
  [[nodiscard]] int CopyFrom(File& source, size_t count, size_t& moved);
  // The stretch of stored bytes at or after `from`: [start, end). A file system that keeps no
  // holes has one stretch, to the end of the file; `start` is the file's size when only a hole
  // follows `from`. The position stays.
  [[nodiscard]] int DataAt(int64_t from, int64_t& start, int64_t& end);
  // Makes the file `size` bytes long where it is shorter (the new bytes a hole, reading as
  // zeros, that takes no room on the disk) and moves the position there.
  [[nodiscard]] int SkipTo(int64_t size);
  // Stores the bytes held back; the host's error when they could not all be stored.
  [[nodiscard]] int Flush();
  [[nodiscard]] bool HoldsBytes() const { return held_size_ > 0; }
  // Sets the permission bits of this very file (not of whatever its name leads to now).
  [[nodiscard]] int SetMode(uint32_t mode);
  // The open file's own data.
  [[nodiscard]] int Stat(FileInfo& info) const;
  // Sets the modification time (nanoseconds since the epoch); the access time stays.
  [[nodiscard]] int SetModificationTime(int64_t time_ns);
  // Gives a file made by CreateUnnamedAt the name `name` in `dir`, never replacing (EEXIST when
  // the name is taken). The held bytes are stored first; a file that lost bytes takes no name.
  [[nodiscard]] int LinkAt(const Dir& dir, const std::string& name);
  [[nodiscard]] int Close();
  [[nodiscard]] int Descriptor() const { return fd_; }

  static constexpr size_t kPieceBytes = 65536;

 private:
  // Where the host's file pointer stands: the held bytes go there. -1 until first needed.
  int Position(int64_t& position);
  void Forget();

  int fd_ = -1;
  std::unique_ptr<uint8_t[]> held_;
  size_t held_size_ = 0;
  int64_t position_ = -1;
  int lost_ = 0;  // the error that lost held bytes, for every later write and the close
};

// An open directory, the base of every name below it: work relative to it never builds a path,
// so a directory deeper than the host's path limit is as good as any other.
class Dir {
 public:
  Dir() = default;
  explicit Dir(int fd) : fd_(fd) {}
  ~Dir();
  Dir(Dir&& other) noexcept
      : fd_(other.fd_), dev_(other.dev_), ino_(other.ino_), known_(other.known_) {
    other.fd_ = -1;
    other.known_ = false;
  }
  Dir& operator=(Dir&& other) noexcept;
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;

  [[nodiscard]] int Descriptor() const { return fd_; }
  // The device and inode of this very directory. An open directory stays the one it is, so
  // they are asked of the host once (StatDirectory notes them too).
  [[nodiscard]] int Identity(uint64_t& dev, uint64_t& ino) const;

 private:
  friend int StatDirectory(const Dir& dir, FileInfo& info);
  int fd_ = -1;
  mutable uint64_t dev_ = 0;
  mutable uint64_t ino_ = 0;
  mutable bool known_ = false;
};

// Opens the directory at `path` (links followed).
[[nodiscard]] int OpenDirectory(const std::string& path, Dir& dir);
// Opens the directory `name` of `parent` (links followed); ENOTDIR when it is something else.
[[nodiscard]] int OpenSubdirectory(const Dir& parent, const std::string& name, Dir& dir);
[[nodiscard]] int StatDirectory(const Dir& dir, FileInfo& info);
// The names in `dir` without "." and "..", in no particular order.
[[nodiscard]] int ListDirectory(const Dir& dir, std::vector<std::string>& names);
// What an entry's type in its directory says of it, without a look at the entry (d_type): a
// link and an entry the file system does not type must be looked at.
enum class EntryKind : uint8_t { Unknown, Regular, Directory, Other, Link };
// The same, with the kind of each name in `kinds`.
[[nodiscard]] int ListDirectory(const Dir& dir, std::vector<std::string>& names,
                                std::vector<EntryKind>& kinds);
// `name` in `dir`, links followed; a link that leads nowhere is an Other.
[[nodiscard]] int StatAt(const Dir& dir, const std::string& name, FileInfo& info);
// 0 when `name` is an entry of `dir`, whatever it is (a link whose target is gone too); errno
// else. One look, for where only the name's being taken matters.
[[nodiscard]] int EntryAt(const Dir& dir, const std::string& name);

// Inode: neither read nor write, enough to set the permissions of a file this user may not open.
enum class Access { Read, Write, ReadWrite, Inode };
// Opens the regular file `name` of `dir`. Its kind is checked before the open, so a FIFO or
// device is never opened, not even to be refused (EACCES; EISDIR for a directory); after the
// open the descriptor is confirmed to be the very file that was checked (EACCES when the name
// was meanwhile given to another). `info` is the open file's own, for checks on what is acted on.
// The descriptor is non-blocking: a read that would wait answers EAGAIN, and a file opened for
// reading whose first read would wait (a file the kernel makes up, as /proc/kmsg) is refused
// with EAGAIN at the open.
// `listed_regular`, for a read alone: the caller has just seen the name listed as a regular
// file in names that are up to date with the directory, which is the check; the name is opened
// without another look (one system call less a file), and a FIFO or device that took the name
// in the instant between is found out by its descriptor (EACCES), never waited on.
[[nodiscard]] int OpenRegularAt(const Dir& dir, const std::string& name, Access access, File& file,
                                FileInfo& info, bool listed_regular = false);
// Creates `name` in `dir`, which must not exist (EEXIST otherwise: nothing is ever replaced),
// with the permission bits `mode` less the process's umask, open for reading and writing.
[[nodiscard]] int CreateExclusiveAt(const Dir& dir, const std::string& name, uint32_t mode,
                                    File& file);
// Creates a file in `dir` that has no name until File::LinkAt gives it one (O_TMPFILE), with
// the permission bits `mode` less the umask, open for reading and writing: a process cut off,
// even by SIGKILL, leaves nothing of it. EOPNOTSUPP where the file system or the kernel has no
// such files, or where the name could not be given later (no /proc).
[[nodiscard]] int CreateUnnamedAt(const Dir& dir, uint32_t mode, File& file);
// For tests: CreateUnnamedAt answers EOPNOTSUPP while `refused`, as on a file system without
// unnamed files.
void SetUnnamedFilesRefused(bool refused);
// For tests: File::LinkAt names an unnamed file through /proc alone while `refused`, as on a
// kernel that refuses linkat by descriptor (before Linux 6.10, without CAP_DAC_READ_SEARCH).
void SetLinkByDescriptorRefused(bool refused);
// Removes `name` from `dir`, for a file of this process's own making (a work file).
[[nodiscard]] int RemoveAt(const Dir& dir, const std::string& name);
// Sets the modification time of `name` in `dir` (a file of this process's own making).
[[nodiscard]] int SetModificationTimeAt(const Dir& dir, const std::string& name, int64_t time_ns);
// Removes `name` from `dir` only while it still is the file `checked` describes (dev, ino):
// EACCES, and nothing removed, when another file has taken the name since the check. The name
// is first moved aside to a hidden private one (.tq-gone-...), judged there and removed; a
// process killed in between leaves the file under that name.
[[nodiscard]] int UnlinkChecked(const Dir& dir, const std::string& name, const FileInfo& checked);
// Renames without ever replacing: EEXIST when `to` exists. renameat2 with RENAME_NOREPLACE, and
// where the file system lacks it, a hard link (files) or a placeholder directory of our own.
[[nodiscard]] int RenameNoReplaceAt(const Dir& from_dir, const std::string& from, const Dir& to_dir,
                                    const std::string& to, bool directory);
// The fallbacks. A file: hard link to the new name (which fails on an existing one), then
// unlink the old. A directory: make the new name as an empty directory of our own, then rename
// over that placeholder; a directory someone else put there is never replaced.
[[nodiscard]] int RenameByLinkAt(const Dir& from_dir, const std::string& from, const Dir& to_dir,
                                 const std::string& to);
[[nodiscard]] int RenameDirectoryByPlaceholderAt(const Dir& from_dir, const std::string& from,
                                                 const Dir& to_dir, const std::string& to);

// True while the times of `info`, a directory's just looked at, may still be given to another
// change: a directory stamped so recently cannot be told unchanged by its times alone.
[[nodiscard]] bool TimesMayRepeat(const FileInfo& info);

// For tests: directories whose times repeat, as on a file system whose clock has not ticked
// since: while `time_ns` is not 0 every directory reports it as both its times, and those times
// may always repeat. 0: the host's own times.
void SetRepeatingDirectoryTimes(int64_t time_ns);

// For tests: called between the check of a file and the act on it (open, unlink), where a
// test can swap the file to show that the act never reaches the newcomer. Null: none.
void SetCheckActHook(void (*hook)(void* context), void* context);

// Bytes available to this user on the file system holding `dir`.
[[nodiscard]] int FreeBytes(const Dir& dir, uint64_t& bytes);
// The same as blocks available to this user and the size of a block.
[[nodiscard]] int FreeBlocks(const Dir& dir, uint64_t& blocks, uint64_t& block_size);
[[nodiscard]] bool IsExecutable(const std::string& path);

// Up to `limit` bytes of the file or device at `path`, from its start: the small files the
// host devices read whole (CUPS's settings, the console's screen, a shell's directory). Empty
// when it cannot be opened.
[[nodiscard]] std::string ReadFileUpTo(const std::string& path, size_t limit);

// The canonical absolute form of `path`; empty when it does not resolve.
[[nodiscard]] std::string RealPath(const std::string& path);
[[nodiscard]] std::string WorkingDirectory();

// Local calendar time of `seconds` since the epoch.
struct LocalTime {
  int year, month, day, hour, minute, second;
};
[[nodiscard]] LocalTime ToLocalTime(int64_t seconds);
// Seconds since the epoch of a local calendar time.
[[nodiscard]] int64_t FromLocalTime(const LocalTime& time);

// This process's id, and whether the process `pid` is still running (one of another user
// counts as running).
[[nodiscard]] int ProcessId();
[[nodiscard]] bool ProcessAlive(int pid);

}  // namespace platform::host
