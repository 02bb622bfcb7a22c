// The host file system behind the DOS drives: POSIX calls, each wrapped once.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/host/host_env.h"
#include "platform/host/host_fs.h"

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
  info.allocated = static_cast<uint64_t>(st.st_blocks) * 512;  // st_blocks counts 512 bytes
  info.mtime = st.st_mtim.tv_sec;
  info.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  info.ctime_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  info.mode = st.st_mode & 07777;
  info.uid = st.st_uid;
  info.gid = st.st_gid;
  info.dev = st.st_dev;
  info.ino = st.st_ino;
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

void (*check_act_hook)(void*) = nullptr;
int64_t repeating_directory_times = 0;
void* check_act_context = nullptr;

void BetweenCheckAndAct() {
  if (check_act_hook) check_act_hook(check_act_context);
}

// True when a read of `fd` would not wait. A file of a disk always answers so.
bool ReadableNow(int fd) {
  struct pollfd ask = {fd, POLLIN, 0};
  int ready = 0;
  do {
    ready = poll(&ask, 1, 0);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

bool SameFile(const FileInfo& a, const FileInfo& b) {
  return a.dev == b.dev && a.ino == b.ino;
}

int Errno(int result) {
  return result == 0 ? 0 : errno;
}

// The access time left alone, the modification time set.
void ModificationTimes(int64_t time_ns, struct timespec (&times)[2]) {
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(time_ns / 1000000000);
  times[1].tv_nsec = static_cast<long>(time_ns % 1000000000);
  if (times[1].tv_nsec < 0) {
    times[1].tv_nsec += 1000000000;
    --times[1].tv_sec;
  }
}

bool IsFull(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

// write() until all of `count` is stored; a full disk ends it short (0 once any byte went).
int WriteAll(int fd, const uint8_t* bytes, size_t count, size_t& done) {
  done = 0;
  while (done < count) {
    const ssize_t n = write(fd, bytes + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (IsFull(errno) && done > 0) return 0;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

unsigned private_names = 0;

// A name of our own beside `name` in the same directory, for a file on its way out.
std::string PrivateName(const std::string& name) {
  return ".tq-gone-" + std::to_string(getpid()) + "-" + std::to_string(++private_names) + "-" +
         name.substr(0, 64);
}

// Renames `from` to `to` in one step, never replacing: renameat2 where the file system has it,
// else a plain renameat, for a `to` that is a private name of this process. (The link fallback
// of RenameNoReplaceAt takes two steps, and between them `from` could be another file.)
int RenameAsideAt(const Dir& dir, const std::string& from, const std::string& to) {
#ifdef SYS_renameat2
  constexpr unsigned kRenameNoReplace = 1;  // RENAME_NOREPLACE
  if (syscall(SYS_renameat2, dir.Descriptor(), from.c_str(), dir.Descriptor(), to.c_str(),
              kRenameNoReplace) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
#endif
  return Errno(renameat(dir.Descriptor(), from.c_str(), dir.Descriptor(), to.c_str()));
}

}  // namespace

Identity CurrentIdentity() {
  Identity who;
  who.uid = geteuid();
  who.gids.push_back(getegid());
  const int count = getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) who.gids.push_back(groups[static_cast<size_t>(i)]);
  }
  return who;
}

uint32_t WriteBitFor(const FileInfo& info, const Identity& who) {
  if (info.uid == who.uid) return S_IWUSR;
  for (uint32_t gid : who.gids) {
    if (gid == info.gid) return S_IWGRP;
  }
  return S_IWOTH;
}

File::~File() {
  // A destructor has no one to tell; whoever must know that the data reached the disk closes
  // the file first and looks at what Close says.
  static_cast<void>(Close());
}

File::File(File&& other) noexcept
    : fd_(other.fd_),
      held_(std::move(other.held_)),
      held_size_(other.held_size_),
      position_(other.position_),
      lost_(other.lost_) {
  other.fd_ = -1;
  other.Forget();
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    static_cast<void>(Close());  // as in the destructor
    fd_ = other.fd_;
    held_ = std::move(other.held_);
    held_size_ = other.held_size_;
    position_ = other.position_;
    lost_ = other.lost_;
    other.fd_ = -1;
    other.Forget();
  }
  return *this;
}

void File::Forget() {
  held_size_ = 0;
  position_ = -1;
  lost_ = 0;
}

int File::Position(int64_t& position) {
  if (position_ < 0) {
    const off_t here = lseek(fd_, 0, SEEK_CUR);
    if (here < 0) return errno;
    position_ = here;
  }
  position = position_;
  return 0;
}

int File::Flush() {
  if (held_size_ == 0) return 0;
  const size_t count = held_size_;
  held_size_ = 0;
  size_t done = 0;
  while (done < count) {
    const ssize_t n = write(fd_, held_.get() + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      lost_ = n < 0 ? errno : ENOSPC;
      // The program's pointer stands past the held bytes, stored or not.
      position_ = lseek(fd_, position_ + static_cast<int64_t>(count), SEEK_SET);
      return lost_;
    }
    done += static_cast<size_t>(n);
  }
  position_ += static_cast<int64_t>(count);
  return 0;
}

int File::Read(void* buffer, size_t count, size_t& done) {
  done = 0;
  // A lost write is the business of the next write and the close; the read goes on.
  (void)Flush();
  auto* bytes = static_cast<char*>(buffer);
  while (done < count) {
    const ssize_t n = read(fd_, bytes + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      position_ = -1;
      return errno;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  if (position_ >= 0) position_ += static_cast<int64_t>(done);
  return 0;
}

int File::Write(const void* buffer, size_t count, size_t& done) {
  done = 0;
  if (lost_ != 0) return lost_;
  if (count == 0) return 0;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  int64_t start = 0;
  if (Position(start) != 0) {
    // A file without a position (none the drives open) is written as it comes.
    return WriteAll(fd_, bytes, count, done);
  }
  // What goes out now ends at the last page boundary the write reaches; the rest is held.
  const uint64_t end = static_cast<uint64_t>(start) + held_size_ + count;
  const uint64_t boundary = end & ~uint64_t{kPieceBytes - 1};
  const size_t keep = boundary <= static_cast<uint64_t>(start)
                          ? held_size_ + count
                          : static_cast<size_t>(end - boundary);
  const size_t out = held_size_ + count - keep;
  size_t stored = 0;  // of held_ and then of this write, together
  while (stored < out) {
    struct iovec pieces[2];
    int used = 0;
    if (stored < held_size_) {
      pieces[used++] = {held_.get() + stored, held_size_ - stored};
      pieces[used++] = {const_cast<uint8_t*>(bytes), out - held_size_};
    } else {
      pieces[used++] = {const_cast<uint8_t*>(bytes) + (stored - held_size_), out - stored};
    }
    const ssize_t n = writev(fd_, pieces, used);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      const size_t earlier = held_size_;
      held_size_ = 0;
      position_ = -1;
      if (stored < earlier) {
        // Bytes an earlier write was told were stored are not: that write's error stays.
        lost_ = error;
        (void)lseek(fd_, start + static_cast<int64_t>(earlier), SEEK_SET);
        return IsFull(error) ? ENOSPC : error;
      }
      done = stored - earlier;
      // A full disk ends the write short, as it does on DOS; the caller sees the count.
      if (IsFull(error) && done > 0) return 0;
      return error;
    }
    stored += static_cast<size_t>(n);
  }
  // Either everything held went out and the end of this write is held now, or nothing went out
  // and this write joins what is held.
  const size_t from_write = std::min(keep, count);
  if (!held_) held_ = std::make_unique<uint8_t[]>(kPieceBytes);
  if (out > 0) held_size_ = 0;
  std::memcpy(held_.get() + held_size_, bytes + (count - from_write), from_write);
  held_size_ += from_write;
  position_ = start + static_cast<int64_t>(out);
  done = count;
  return 0;
}

int File::Seek(int origin, int64_t offset, int64_t& position) {
  (void)Flush();
  const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  const off_t result = lseek(fd_, static_cast<off_t>(offset), whence);
  if (result < 0) return errno;
  position = position_ = result;
  return 0;
}

int File::TruncateHere() {
  (void)Flush();
  const off_t here = lseek(fd_, 0, SEEK_CUR);
  if (here < 0) return errno;
  position_ = here;
  return ftruncate(fd_, here) == 0 ? 0 : errno;
}

int File::CopyFrom(File& source, size_t count, size_t& moved) {
  moved = 0;
  if (lost_ != 0) return lost_;
  if (const int flushed = Flush()) return flushed;
  (void)source.Flush();  // its own business, as for a read
  // Unknown positions are learnt after the copy from the descriptors themselves.
  for (;;) {
    const ssize_t n = copy_file_range(source.fd_, nullptr, fd_, nullptr, count, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    moved = static_cast<size_t>(n);
    break;
  }
  if (position_ >= 0) position_ += static_cast<int64_t>(moved);
  if (source.position_ >= 0) source.position_ += static_cast<int64_t>(moved);
  return 0;
}

int File::DataAt(int64_t from, int64_t& start, int64_t& end) {
  (void)Flush();
  int64_t here = 0;
  if (const int error = Position(here)) return error;
  const off_t data = lseek(fd_, from, SEEK_DATA);
  int error = 0;
  if (data >= 0) {
    start = data;
    const off_t hole = lseek(fd_, data, SEEK_HOLE);
    if (hole < 0) error = errno;
    end = hole;
  } else if (errno == ENXIO) {
    // Nothing stored from `from` on: a hole to the end, or `from` at or past the end.
    struct stat st;
    if (fstat(fd_, &st) != 0) error = errno;
    start = end = std::max<int64_t>(from, st.st_size);
  } else {
    error = errno;
  }
  if (lseek(fd_, here, SEEK_SET) != here) {
    position_ = -1;
    return errno;
  }
  return error;
}

int File::SkipTo(int64_t size) {
  if (lost_ != 0) return lost_;
  if (const int flushed = Flush()) return flushed;
  struct stat st;
  if (fstat(fd_, &st) != 0) return errno;
  if (st.st_size < size && ftruncate(fd_, size) != 0) return errno;
  const off_t at = lseek(fd_, size, SEEK_SET);
  if (at < 0) return errno;
  position_ = at;
  return 0;
}

int File::SetMode(uint32_t mode) {
  if (fchmod(fd_, static_cast<mode_t>(mode)) == 0) return 0;
  if (errno != EBADF) return errno;
  // An O_PATH descriptor takes no fchmod; its /proc link leads to the same inode, never by name.
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  return Errno(chmod(self.c_str(), static_cast<mode_t>(mode)));
}

int File::Stat(FileInfo& info) const {
  struct stat st;
  if (fstat(fd_, &st) != 0) return errno;
  Fill(st, info);
  return 0;
}

int File::SetModificationTime(int64_t time_ns) {
  // Bytes still held would stamp the file again when they go out.
  if (const int flushed = Flush()) return flushed;
  struct timespec times[2];
  ModificationTimes(time_ns, times);
  return Errno(futimens(fd_, times));
}

namespace {
// Set once linkat by descriptor alone was refused where the way through /proc worked: a kernel
// before 6.10 for a process without CAP_DAC_READ_SEARCH. The kernel stays what it is.
bool link_by_descriptor_refused = false;
}  // namespace

void SetLinkByDescriptorRefused(bool refused) {
  link_by_descriptor_refused = refused;
}

int File::LinkAt(const Dir& dir, const std::string& name) {
  if (const int flushed = Flush()) return flushed;
  if (lost_ != 0) return lost_;
  // By the descriptor alone (AT_EMPTY_PATH): Linux 6.10 on lets the process that opened the
  // file do so, and it costs no walk through /proc. Older kernels answer ENOENT unless the
  // process has CAP_DAC_READ_SEARCH; the descriptor's entry in /proc then leads to the same
  // file for any user.
  if (!link_by_descriptor_refused) {
    if (linkat(fd_, "", dir.Descriptor(), name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    const int error = errno;
    if (error != ENOENT && error != EINVAL && error != EPERM) return error;
  }
  char path[32];
  snprintf(path, sizeof path, "/proc/self/fd/%d", fd_);
  if (linkat(AT_FDCWD, path, dir.Descriptor(), name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    return errno;
  }
  // ENOENT may also have meant a directory removed meanwhile: only a link that then worked
  // tells that the kernel refuses the short way.
  link_by_descriptor_refused = true;
  return 0;
}

int File::Close() {
  if (fd_ < 0) return 0;
  const int flushed = Flush();
  const int lost = lost_;
  const int result = close(fd_);
  fd_ = -1;
  Forget();
  if (lost != 0) return lost;
  if (flushed != 0) return flushed;
  return result == 0 ? 0 : errno;
}

Dir::~Dir() {
  if (fd_ >= 0) close(fd_);
}

Dir& Dir::operator=(Dir&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    dev_ = other.dev_;
    ino_ = other.ino_;
    known_ = other.known_;
    other.fd_ = -1;
    other.known_ = false;
  }
  return *this;
}

int Dir::Identity(uint64_t& dev, uint64_t& ino) const {
  if (!known_) {
    FileInfo info;
    if (const int error = StatDirectory(*this, info)) return error;
  }
  dev = dev_;
  ino = ino_;
  return 0;
}

int OpenDirectory(const std::string& path, Dir& dir) {
  const int fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  dir = Dir(fd);
  return 0;
}

int OpenSubdirectory(const Dir& parent, const std::string& name, Dir& dir) {
  // O_PATH reads nothing and needs no permission on the directory itself, as a path walk does.
  const int fd = openat(parent.Descriptor(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  dir = Dir(fd);
  return 0;
}

int StatDirectory(const Dir& dir, FileInfo& info) {
  struct stat st;
  if (fstat(dir.Descriptor(), &st) != 0) return errno;
  Fill(st, info);
  dir.dev_ = info.dev;
  dir.ino_ = info.ino;
  dir.known_ = true;
  if (repeating_directory_times != 0) info.mtime_ns = info.ctime_ns = repeating_directory_times;
  return 0;
}

int ListDirectory(const Dir& dir, std::vector<std::string>& names) {
  std::vector<EntryKind> kinds;
  return ListDirectory(dir, names, kinds);
}

namespace {

EntryKind KindOf(unsigned char type) {
  switch (type) {
    case DT_REG:
      return EntryKind::Regular;
    case DT_DIR:
      return EntryKind::Directory;
    case DT_LNK:
      return EntryKind::Link;
    case DT_FIFO:
    case DT_SOCK:
    case DT_CHR:
    case DT_BLK:
      return EntryKind::Other;
    default:
      return EntryKind::Unknown;
  }
}

}  // namespace

int ListDirectory(const Dir& dir, std::vector<std::string>& names, std::vector<EntryKind>& kinds) {
  names.clear();
  kinds.clear();
  const int fd = openat(dir.Descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  std::unique_ptr<DIR, DirCloser> handle(fdopendir(fd));
  if (!handle) {
    const int error = errno;
    close(fd);
    return error;
  }
  errno = 0;
  while (const dirent* entry = readdir(handle.get())) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    names.emplace_back(name);
    kinds.push_back(KindOf(entry->d_type));
    errno = 0;
  }
  return errno;
}

int StatAt(const Dir& dir, const std::string& name, FileInfo& info) {
  struct stat st;
  if (fstatat(dir.Descriptor(), name.c_str(), &st, 0) == 0) {
    Fill(st, info);
    return 0;
  }
  const int error = errno;
  // A link whose target is gone is still an entry of the directory: a system file.
  if (fstatat(dir.Descriptor(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    Fill(st, info);
    info.kind = FileKind::Other;
    return 0;
  }
  return error;
}

int EntryAt(const Dir& dir, const std::string& name) {
  struct stat st;
  return Errno(fstatat(dir.Descriptor(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW));
}

int OpenRegularAt(const Dir& dir, const std::string& name, Access access, File& file,
                  FileInfo& info, bool listed_regular) {
  // Only a read may take the listing for the check: whatever regular file the name then opens
  // is the one read, while a write must reach the very file that was judged.
  const bool looked = !(listed_regular && access == Access::Read);
  FileInfo checked;
  if (looked) {
    if (const int error = StatAt(dir, name, checked)) return error;
    if (checked.kind != FileKind::Regular) {
      return checked.kind == FileKind::Directory ? EISDIR : EACCES;
    }
  }
  BetweenCheckAndAct();
  const int flags = access == Access::Read        ? O_RDONLY
                    : access == Access::Write     ? O_WRONLY
                    : access == Access::ReadWrite ? O_RDWR
                                                  : O_PATH;
  // O_NONBLOCK: should a FIFO have taken the name after all, open() does not wait for a writer.
  const int fd = openat(dir.Descriptor(), name.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  File opened(fd);
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  FileInfo now;
  Fill(st, now);
  if (!looked && now.kind == FileKind::Directory) return EISDIR;
  if (now.kind != FileKind::Regular || (looked && !SameFile(now, checked))) return EACCES;
  // O_NONBLOCK stays: a regular file of a disk ignores it, and a file the kernel makes up whose
  // reads wait for something to happen (/proc/kmsg) answers EAGAIN instead of holding the
  // program in a read for good. Such files say they are empty; asked whether a read would
  // wait, one with nothing to give is refused at its open, before a byte of it is taken.
  if (access != Access::Write && access != Access::Inode && now.size == 0 && !ReadableNow(fd)) {
    return EAGAIN;
  }
  file = std::move(opened);
  info = now;
  return 0;
}

int CreateExclusiveAt(const Dir& dir, const std::string& name, uint32_t mode, File& file) {
  // The kernel takes the umask off.
  const int fd =
      openat(dir.Descriptor(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
             static_cast<mode_t>(mode & 07777));
  if (fd < 0) return errno;
  file = File(fd, 0);
  return 0;
}

namespace {
bool unnamed_refused = false;
}

void SetUnnamedFilesRefused(bool refused) {
  unnamed_refused = refused;
}

int CreateUnnamedAt(const Dir& dir, uint32_t mode, File& file) {
  static const bool proc_fds = access("/proc/self/fd", X_OK) == 0;
  if (unnamed_refused || !proc_fds) return EOPNOTSUPP;
  // The kernel takes the umask off, as for a file made with a name.
  const int fd = openat(dir.Descriptor(), ".", O_TMPFILE | O_RDWR | O_NOCTTY | O_CLOEXEC,
                        static_cast<mode_t>(mode & 07777));
  if (fd < 0) {
    // A kernel before 3.11 takes O_TMPFILE for O_DIRECTORY and answers EISDIR; a file system
    // without such files answers EOPNOTSUPP (some EINVAL).
    if (errno == EISDIR || errno == EOPNOTSUPP || errno == EINVAL) return EOPNOTSUPP;
    return errno;
  }
  file = File(fd, 0);
  return 0;
}

int RemoveAt(const Dir& dir, const std::string& name) {
  return Errno(unlinkat(dir.Descriptor(), name.c_str(), 0));
}

int SetModificationTimeAt(const Dir& dir, const std::string& name, int64_t time_ns) {
  struct timespec times[2];
  ModificationTimes(time_ns, times);
  return Errno(utimensat(dir.Descriptor(), name.c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int UnlinkChecked(const Dir& dir, const std::string& name, const FileInfo& checked) {
  BetweenCheckAndAct();
  // POSIX cannot remove a file by descriptor. Moving the name aside first is atomic: what then
  // lies under the private name is the file to judge, and it is put back when it is another.
  // Should the name have been taken meanwhile when it goes back, the file stays under the
  // private name: nothing is ever replaced or removed that was not checked.
  const std::string aside = PrivateName(name);
  if (const int error = RenameAsideAt(dir, name, aside)) return error == EEXIST ? EACCES : error;
  FileInfo now;
  const int looked = StatAt(dir, aside, now);
  if (looked != 0 || !SameFile(now, checked)) {
    // Put back where it can be; if the name was taken meanwhile, the file stays under the
    // private name (see above), and what is reported is why nothing was removed.
    static_cast<void>(
        RenameNoReplaceAt(dir, aside, dir, name, looked == 0 && now.kind == FileKind::Directory));
    return looked != 0 ? looked : EACCES;
  }
  // The directory's times are looked at just before the unlink, as after the move aside: where
  // the file system stamps a change that follows a look with a fine time of its own (Linux's
  // ext4, XFS, Btrfs, tmpfs), the times after the unlink are final, and the names the program
  // keeps for the directory stay confirmed instead of being read again at the next listing.
  struct stat dir_times;
  static_cast<void>(fstat(dir.Descriptor(), &dir_times));
  if (unlinkat(dir.Descriptor(), aside.c_str(), 0) != 0) {
    const int error = errno;
    static_cast<void>(RenameNoReplaceAt(dir, aside, dir, name, false));  // as above
    return error;
  }
  return 0;
}

int RenameByLinkAt(const Dir& from_dir, const std::string& from, const Dir& to_dir,
                   const std::string& to) {
  if (linkat(from_dir.Descriptor(), from.c_str(), to_dir.Descriptor(), to.c_str(), 0) != 0) {
    return errno;
  }
  if (unlinkat(from_dir.Descriptor(), from.c_str(), 0) != 0) {
    const int error = errno;
    unlinkat(to_dir.Descriptor(), to.c_str(), 0);  // the new link was ours; the old name stays
    return error;
  }
  return 0;
}

int RenameDirectoryByPlaceholderAt(const Dir& from_dir, const std::string& from, const Dir& to_dir,
                                   const std::string& to) {
  if (mkdirat(to_dir.Descriptor(), to.c_str(), 0700) != 0) return errno;
  if (renameat(from_dir.Descriptor(), from.c_str(), to_dir.Descriptor(), to.c_str()) != 0) {
    const int error = errno;
    // rmdir removes only an empty directory: whatever someone put into ours meanwhile stays.
    unlinkat(to_dir.Descriptor(), to.c_str(), AT_REMOVEDIR);
    return error;
  }
  return 0;
}

int RenameNoReplaceAt(const Dir& from_dir, const std::string& from, const Dir& to_dir,
                      const std::string& to, bool directory) {
#ifdef SYS_renameat2
  constexpr unsigned kRenameNoReplace = 1;  // RENAME_NOREPLACE
  if (syscall(SYS_renameat2, from_dir.Descriptor(), from.c_str(), to_dir.Descriptor(), to.c_str(),
              kRenameNoReplace) == 0) {
    return 0;
  }
  const int error = errno;
  if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return error;
#endif
  return directory ? RenameDirectoryByPlaceholderAt(from_dir, from, to_dir, to)
                   : RenameByLinkAt(from_dir, from, to_dir, to);
}

bool TimesMayRepeat(const FileInfo& info) {
  if (repeating_directory_times != 0) return true;
  // File systems stamp changes from the kernel's coarse clock; while it still reads the stamp,
  // another change can get the very same one. A stamp of whole seconds may come from a file
  // system that keeps no finer times, where the same holds for up to two seconds.
  struct timespec coarse;
  struct timespec fine;
  if (clock_gettime(CLOCK_REALTIME_COARSE, &coarse) != 0 ||
      clock_gettime(CLOCK_REALTIME, &fine) != 0) {
    return true;
  }
  const int64_t coarse_ns = static_cast<int64_t>(coarse.tv_sec) * 1000000000 + coarse.tv_nsec;
  const int64_t fine_ns = static_cast<int64_t>(fine.tv_sec) * 1000000000 + fine.tv_nsec;
  // A change time past the coarse clock came from the fine one: Linux gives it (ext4, XFS,
  // Btrfs, tmpfs) to a change that follows a look at the times, and every change after a look
  // gets a later time than the look saw. The look that took `info` was such a look.
  if (info.ctime_ns > coarse_ns && info.ctime_ns <= fine_ns) return false;
  const int64_t time_ns = std::max(info.mtime_ns, info.ctime_ns);
  const int64_t margin = time_ns % 1000000000 == 0 ? 2000000000 : 0;
  return time_ns + margin >= coarse_ns;
}

void SetRepeatingDirectoryTimes(int64_t time_ns) {
  repeating_directory_times = time_ns;
}

void SetCheckActHook(void (*hook)(void* context), void* context) {
  check_act_hook = hook;
  check_act_context = context;
}

int FreeBytes(const Dir& dir, uint64_t& bytes) {
  struct statvfs fs;
  if (fstatvfs(dir.Descriptor(), &fs) != 0) return errno;
  bytes = static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_frsize);
  return 0;
}

int FreeBlocks(const Dir& dir, uint64_t& blocks, uint64_t& block_size) {
  struct statvfs fs;
  if (fstatvfs(dir.Descriptor(), &fs) != 0) return errno;
  blocks = static_cast<uint64_t>(fs.f_bavail);
  block_size = static_cast<uint64_t>(fs.f_frsize);
  return 0;
}

bool IsExecutable(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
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
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
          parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

int64_t FromLocalTime(const LocalTime& time) {
  struct tm parts {};
  parts.tm_year = time.year - 1900;
  parts.tm_mon = time.month - 1;
  parts.tm_mday = time.day;
  parts.tm_hour = time.hour;
  parts.tm_min = time.minute;
  parts.tm_sec = time.second;
  parts.tm_isdst = -1;  // whatever the zone says for that day
  return static_cast<int64_t>(mktime(&parts));
}

std::string ReadFileUpTo(const std::string& path, size_t limit) {
  std::string bytes;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  bytes.resize(limit);
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  bytes.resize(got);
  return bytes;
}

int ProcessId() {
  return static_cast<int>(getpid());
}

bool ProcessAlive(int pid) {
  if (pid <= 0) return false;
  // EPERM: it runs, as another user.
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace platform::host
