// The host file system behind the DOS drives: POSIX calls, each wrapped once.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/host_fs.h"

// Wraps POSIX file calls so that callers need not deal with errno themselves: operations return 0
// or the errno of the step that failed and hand results back by reference, while simple lookups
// return false, an empty string or a fallback. Opening an existing file goes through one checked
// path that accepts only regular files and yields a File, which owns the descriptor until it is
// closed, destroyed or moved from. Renames try a single atomic kernel call first and fall back to
// two-step methods that also refuse an existing target.
extern char** environ;

namespace platform::host {

namespace {

FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::Regular;
  if (S_ISDIR(mode)) return FileKind::Directory;
  return FileKind::Other;
}

void Fill(const struct stat& st, FileInfo& info) {
  info.kind = KindOf(st.st_mode);
  info.size = static_cast<uint64_t>(st.st_size);
  info.mtime = st.st_mtim.tv_sec;
  // Drops the file type bits and keeps permissions, set-id and sticky: 0100644 becomes 0644.
  info.mode = st.st_mode & 07777;
  info.uid = st.st_uid;
  info.gid = st.st_gid;
  info.dev = st.st_dev;
  info.ino = st.st_ino;
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Opens without following into a FIFO's or device's data: O_NONBLOCK keeps open() of a FIFO
// from waiting for a writer, and the check on the open descriptor (not on the name) leaves no
// gap in which the name could be swapped for something else.
int OpenChecked(const std::string& path, int flags, File& file) {
  const int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  // From here the descriptor has an owner, so every early return closes it; the errno being
  // returned is read before that destructor runs.
  File opened(fd);
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EACCES;
  const int status = fcntl(fd, F_GETFL);
  // Non-blocking mode was wanted for the open alone; the other status flags are kept.
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return errno;
  file = std::move(opened);
  return 0;
}

}  // namespace

Identity CurrentIdentity() {
  Identity who;
  who.uid = geteuid();
  // POSIX leaves open whether getgroups lists the effective group, so it is added by itself; a
  // duplicate does no harm.
  who.gids.push_back(getegid());
  const int count = getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // The first call, with size 0, only asked for the count. If this one fails, got is -1 and the
    // loop adds nothing.
    const int got = getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) who.gids.push_back(groups[static_cast<size_t>(i)]);
  }
  return who;
}

// The first class that matches decides, as in the kernel's own check: an owner of a file with mode
// 0464 gets S_IWUSR, which is clear there, although the group could write.
uint32_t WriteBitFor(const FileInfo& info, const Identity& who) {
  if (info.uid == who.uid) return S_IWUSR;
  for (uint32_t gid : who.gids) {
    if (gid == info.gid) return S_IWGRP;
  }
  return S_IWOTH;
}

File::~File() {
  Close();
}

File& File::operator=(File&& other) noexcept {
  // Without this test a self-move would close the descriptor it is meant to keep.
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

// Repeats short reads, so a return of 0 with done below count means end of file: with 60 bytes
// left and 100 asked for, done is 60. On an error, done still tells how much arrived before it.
int File::Read(void* buffer, size_t count, size_t& done) {
  done = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (done < count) {
    const ssize_t n = read(fd_, bytes + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return 0;
}

int File::Write(const void* buffer, size_t count, size_t& done) {
  done = 0;
  const auto* bytes = static_cast<const char*>(buffer);
  while (done < count) {
    const ssize_t n = write(fd_, bytes + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A full disk ends the write short, as it does on DOS; the caller sees the count.
      if ((errno == ENOSPC || errno == EDQUOT || errno == EFBIG) && done > 0) return 0;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

int File::Seek(int origin, int64_t offset, int64_t& position) {
  const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  const off_t result = lseek(fd_, static_cast<off_t>(offset), whence);
  if (result < 0) return errno;
  position = result;
  return 0;
}

int File::TruncateHere() {
  const off_t here = lseek(fd_, 0, SEEK_CUR);
  if (here < 0) return errno;
  return ftruncate(fd_, here) == 0 ? 0 : errno;
}

int File::Close() {
  if (fd_ < 0) return 0;
  const int result = close(fd_);
  // Forgotten even when close reports an error, since the number may already belong to another
  // file; a second Close then returns 0.
  fd_ = -1;
  return result == 0 ? 0 : errno;
}

int ListDirectory(const std::string& dir, std::vector<std::string>& names) {
  names.clear();
  std::unique_ptr<DIR, DirCloser> handle(opendir(dir.c_str()));
  if (!handle) return errno;
  // readdir returns null both at the end and on failure, and only errno tells them apart. It is
  // cleared again after each stored name because the allocation may have changed it.
  errno = 0;
  while (const dirent* entry = readdir(handle.get())) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    names.emplace_back(name);
    errno = 0;
  }
  return errno;
}

int Stat(const std::string& path, FileInfo& info) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    Fill(st, info);
    return 0;
  }
  // Saved because lstat overwrites errno; if both calls fail, the caller gets the reason from
  // stat.
  const int error = errno;
  // A link whose target is gone is still an entry of the directory: a system file.
  if (lstat(path.c_str(), &st) == 0) {
    Fill(st, info);
    info.kind = FileKind::Other;
    return 0;
  }
  return error;
}

int OpenRegular(const std::string& path, bool read, bool write, File& file) {
  return OpenChecked(path, !write ? O_RDONLY : read ? O_RDWR : O_WRONLY, file);
}

int OpenTruncate(const std::string& path, File& file) {
  File opened;
  if (const int error = OpenChecked(path, O_RDWR, opened)) return error;
  // Only now, with a regular file open, is anything cut.
  if (const int error = opened.TruncateHere()) return error;
  file = std::move(opened);
  return 0;
}

int CreateExclusive(const std::string& path, bool read_only, File& file) {
  // The umask still applies, and the mode governs later opens only: a file created 0444 can be
  // written through this descriptor.
  const mode_t mode = read_only ? 0444 : 0666;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) return errno;
  file = File(fd);
  return 0;
}

int SetMode(const std::string& path, uint32_t mode) {
  return chmod(path.c_str(), static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

int Unlink(const std::string& path) {
  return unlink(path.c_str()) == 0 ? 0 : errno;
}

// link fails with EEXIST when the target name is taken, which plain rename would silently replace.
int RenameByLink(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  if (unlink(from.c_str()) != 0) {
    const int error = errno;
    unlink(to.c_str());  // the new link was ours; the file keeps its old name
    return error;
  }
  return 0;
}

// Directories cannot be hard linked, so mkdir claims the new name, failing if it exists, and
// rename then replaces that empty directory.
int RenameDirectoryByPlaceholder(const std::string& from, const std::string& to) {
  if (mkdir(to.c_str(), 0700) != 0) return errno;
  if (rename(from.c_str(), to.c_str()) != 0) {
    const int error = errno;
    // rmdir removes only an empty directory: whatever someone put into ours meanwhile stays.
    rmdir(to.c_str());
    return error;
  }
  return 0;
}

int RenameNoReplace(const std::string& from, const std::string& to, bool directory) {
#ifdef SYS_renameat2
  constexpr unsigned kRenameNoReplace = 1;  // RENAME_NOREPLACE
  if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), kRenameNoReplace) == 0) {
    return 0;
  }
  const int error = errno;
  // These errors can mean that the kernel or file system lacks the flag; others, such as EEXIST,
  // are final.
  if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return error;
#endif
  return directory ? RenameDirectoryByPlaceholder(from, to) : RenameByLink(from, to);
}

int FreeBytes(const std::string& path, uint64_t& bytes) {
  struct statvfs fs;
  if (statvfs(path.c_str(), &fs) != 0) return errno;
  // Blocks available to unprivileged users, counted in f_frsize units and widened before
  // multiplying: 1000 blocks of 4096 give 4096000.
  bytes = static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_frsize);
  return 0;
}

bool IsExecutable(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // For a privileged user access may succeed without any execute bit, so one is required as well.
  return access(path.c_str(), X_OK) == 0 && (st.st_mode & 0111) != 0;
}

std::string RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  return resolved ? std::string(resolved.get()) : std::string();
}

std::string WorkingDirectory() {
  std::unique_ptr<char, decltype(&free)> dir(getcwd(nullptr, 0), &free);
  return dir ? std::string(dir.get()) : std::string("/");
}

std::vector<std::string> ProcessEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
  return entries;
}

std::string EnvironmentValue(const std::string& name) {
  const char* value = getenv(name.c_str());
  return value ? std::string(value) : std::string();
}

LocalTime ToLocalTime(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm parts {};
  localtime_r(&t, &parts);
  // struct tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
          parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

}  // namespace platform::host
