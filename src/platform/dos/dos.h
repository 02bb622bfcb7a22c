#pragma once
// The DOS INT 21h services the program calls, over the host file system. Each call returns the
// DOS error code (0 = success) the way the interrupt returns it in AX with CF set; nothing here
// throws or writes to the screen.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {
struct DosState;
}

namespace platform::dos {

// DOS error codes (AX after a call that failed).
inline constexpr uint16_t kOk = 0x00;
inline constexpr uint16_t kInvalidFunction = 0x01;
inline constexpr uint16_t kFileNotFound = 0x02;
inline constexpr uint16_t kPathNotFound = 0x03;
inline constexpr uint16_t kTooManyOpenFiles = 0x04;
inline constexpr uint16_t kAccessDenied = 0x05;
inline constexpr uint16_t kInvalidHandle = 0x06;
inline constexpr uint16_t kNotEnoughMemory = 0x08;
inline constexpr uint16_t kInvalidAccessCode = 0x0C;
inline constexpr uint16_t kInvalidDrive = 0x0F;
inline constexpr uint16_t kRemoveCurrentDir = 0x10;
inline constexpr uint16_t kNotSameDevice = 0x11;
inline constexpr uint16_t kNoMoreFiles = 0x12;
inline constexpr uint16_t kWriteProtect = 0x13;
inline constexpr uint16_t kGeneralFailure = 0x1F;
inline constexpr uint16_t kFileExists = 0x50;

// File attribute bits.
inline constexpr uint16_t kAttrReadOnly = 0x01;
inline constexpr uint16_t kAttrHidden = 0x02;
inline constexpr uint16_t kAttrSystem = 0x04;
inline constexpr uint16_t kAttrVolume = 0x08;
inline constexpr uint16_t kAttrDirectory = 0x10;
inline constexpr uint16_t kAttrArchive = 0x20;

// The DOS whose disk transfer area a record is. A copy of a record is no DOS's DTA until 1Ah
// makes it one, so the link is never copied.
class DtaLink {
 public:
  DtaLink() = default;
  DtaLink(const DtaLink&) {}
  // A record given another's contents keeps its own link: nothing is copied, not even to itself.
  // NOLINTNEXTLINE(bugprone-unhandled-self-assignment)
  DtaLink& operator=(const DtaLink&) { return *this; }
  DosState* dos = nullptr;  // set by 1Ah; cleared when another record is made the DTA or DOS goes
};

// The disk transfer area as find first / find next fill it. `reserved` is DOS's own: it holds
// the search state that find next continues from.
struct SearchRec {
  // A record that goes while it is the DTA gives the DTA back to DOS's default one.
  ~SearchRec();

  uint8_t reserved[21] = {};
  uint8_t attr = 0;
  uint16_t time = 0;   // DOS packed time
  uint16_t date = 0;   // DOS packed date
  uint64_t size = 0;   // 64-bit: the host's files can be larger than 4 GB
  char name[13] = {};  // ASCIIZ, upper case 8.3
  DtaLink dta_of;
  // Not DOS's: set by a program that reads the names alone (a listing of a directory of any
  // size). Where the host's directory tells an entry's kind, the entry is then not looked at
  // apart: `attr` holds what its kind and name tell (no read-only bit), `time`, `date` and
  // `size` are 0. Which entries are found is the same.
  bool names_only = false;
};

// 19h: the current drive, 0 = A.
[[nodiscard]] uint8_t GetCurrentDrive();
// 0Eh: selects drive `drive` (0 = A); an invalid drive changes nothing. Returns the number of
// logical drives (AL).
[[nodiscard]] uint8_t SelectDisk(uint8_t drive);
// 47h: the current directory of `drive` (0 = default, 1 = A), without drive and leading
// backslash, upper case, empty at the root. 0Fh for an invalid drive.
[[nodiscard]] uint16_t GetCurrentDirectory(uint8_t drive, std::string& path);
// 3Bh: changes the current directory of the drive the path names (or the current drive).
[[nodiscard]] uint16_t ChangeDirectory(std::string_view path);

// 1Ah: sets the disk transfer area used by find first and find next.
void SetDta(SearchRec* dta);
// 4Eh: the first entry that matches `spec` (a path whose last part may hold wildcards) and
// the search attribute, into the DTA.
[[nodiscard]] uint16_t FindFirst(std::string_view spec, uint16_t attributes);
// 4Fh: the next match of the search whose state the DTA holds.
[[nodiscard]] uint16_t FindNext();

// 7303h, Get Extended Free Space, as DOS 7 lays out its answer (44 bytes). Sectors per cluster
// and bytes per sector are chosen so that the cluster counts fit their 32 bits; their product
// with the available clusters, taken in 64 bits, is the exact free figure.
struct ExtFreeSpace {
  uint16_t size = 0;     // of the structure returned: 44
  uint16_t version = 0;  // 0
  uint32_t sectors_per_cluster = 0;
  uint32_t bytes_per_sector = 0;
  uint32_t available_clusters = 0;
  uint32_t total_clusters = 0;
  uint32_t available_sectors = 0;  // physical, without compression
  uint32_t total_sectors = 0;
  uint32_t available_units = 0;  // allocation units, without compression
  uint32_t total_units = 0;
  uint8_t reserved[8] = {};

  // sectors per cluster x bytes per sector x available clusters.
  [[nodiscard]] uint64_t FreeBytes() const {
    return uint64_t{sectors_per_cluster} * bytes_per_sector * available_clusters;
  }
};
static_assert(sizeof(ExtFreeSpace) == 44);

// 7303h: the free space of the disk that holds `path`. DOS 7 takes the root of a drive ("C:");
// here any directory of a drive will do, since C: spans many file systems. 0Fh for a drive
// that does not exist, 03h for a directory that does not.
[[nodiscard]] uint16_t GetExtendedFreeSpace(std::string_view path, ExtFreeSpace& space);

// 36h: free bytes of `drive` (0 = default, 1 = A) as one 64-bit figure (sectors per cluster x
// available clusters x bytes per sector); -1 (AX = FFFFh) for an invalid drive.
[[nodiscard]] int64_t GetFreeSpace(uint8_t drive);

// 4300h / 4301h.
[[nodiscard]] uint16_t GetFileAttributes(std::string_view path, uint16_t& attributes);
[[nodiscard]] uint16_t SetFileAttributes(std::string_view path, uint16_t attributes);

// 3Ch: creates or truncates. 5Bh: creates only a file that does not exist yet (50h otherwise).
// A file 5Bh makes takes its own name when its handle is closed and the close stored every
// byte, so that a program cut off while it writes never leaves a part of a file under that
// name. Until then it has no name at all where the host's file system can make such files,
// and elsewhere a hidden work name of this process in its directory; the DOS name is found by
// nothing but another 5Bh (50h) and 41h, which discards the file. When the name was taken
// meanwhile, the close answers 50h and the file is gone; any failed close removes it. Work
// files that a process no longer running left behind are removed by the next 5Bh into their
// directory.
// A file created while another under the same DOS name is open for reading (a copy) gets that
// file's permission bits less the umask, and its host name; no other name is ever made for it.
// Made without the read-only attribute it is writable by its owner (a copy of a read-only file
// is not read-only on DOS); with it, nobody may write it. A new name with a character that the
// host's character set lacks (the locale's, where it has one byte a character) is refused with
// 02h, as 56h refuses it.
[[nodiscard]] uint16_t CreateFile(std::string_view path, uint16_t attributes, uint16_t& handle);
[[nodiscard]] uint16_t CreateNewFile(std::string_view path, uint16_t attributes, uint16_t& handle);
// 3Dh: access mode 0 (read), 1 (write) or 2 (read and write) in the low bits of `mode`.
[[nodiscard]] uint16_t OpenFile(std::string_view path, uint8_t mode, uint16_t& handle);
// 3Eh.
[[nodiscard]] uint16_t CloseFile(uint16_t handle);
// 3Fh / 40h. A write of 0 bytes truncates the file at the current position, as DOS does.
[[nodiscard]] uint16_t ReadFile(uint16_t handle, void* buffer, uint16_t count, uint16_t& done);
[[nodiscard]] uint16_t WriteFile(uint16_t handle, const void* buffer, uint16_t count,
                                 uint16_t& done);
// 42h: origin 0 = start, 1 = current, 2 = end. Positions are 64-bit.
[[nodiscard]] uint16_t MoveFilePointer(uint16_t handle, uint8_t origin, int64_t offset,
                                       int64_t& position);
// Not a DOS call, but what a copy program does with 3Fh and 40h in one: moves up to `count`
// bytes from the file open as `source` to the file open as `target`, each from its position, as
// a read of up to `count` bytes and a write of what was read would. `read`: the bytes taken
// from the source (0 at its end); `written`: those of them stored, fewer on a full disk, as 40h
// stores fewer. The bytes go file to file inside the host's kernel where it can, and never
// pass through the program, a piece of at most kCopyPiece bytes a call, so that the program
// is back soon; else they pass through `buffer` (`buffer_size` bytes, which is then the most
// one call moves). What the source never stored (a hole of a sparse file) is not written: the
// target gets a hole there too, and both positions move past it, the whole hole in one call.
// 1 MiB: the kernel copies it in under a millisecond from the page cache and in a tenth of a
// second from a 10 MB/s disk; pieces of it cost no more than one call for the whole file.
inline constexpr uint32_t kCopyPiece = 1 << 20;
[[nodiscard]] uint16_t CopyFileData(uint16_t source, uint16_t target, uint32_t count, void* buffer,
                                    uint16_t buffer_size, uint32_t& read, uint32_t& written);
// Not a DOS call: whether the file open as `handle` still has the size and modification time
// (to the host's nanosecond) it had when it was opened, for a copy that must not name a copy
// of a file that changed while it was read.
[[nodiscard]] uint16_t FileUnchangedSinceOpen(uint16_t handle, bool& unchanged);
// Not a DOS call: the size of the file open as `handle` when it was opened, which is what a copy
// reads, and the bytes it took on its disk then (a DOS disk stores every byte of a file; here
// a file with holes takes fewer than its size). A file the kernel makes up as it is read
// (under /proc) says 0.
[[nodiscard]] uint16_t GetOpenedSize(uint16_t handle, uint64_t& size, uint64_t& allocated);
// 5700h / 5701h: the date and time of the file open as `handle`, DOS packed. 5701h with the
// date and time that 5700h last gave keeps the host's time to the nanosecond.
[[nodiscard]] uint16_t GetFileDateTime(uint16_t handle, uint16_t& date, uint16_t& time);
[[nodiscard]] uint16_t SetFileDateTime(uint16_t handle, uint16_t date, uint16_t time);
// 41h.
[[nodiscard]] uint16_t DeleteFile(std::string_view path);
// 56h: never replaces an existing file; 11h across drives, and between two file systems of
// one drive, which only a copy crosses.
[[nodiscard]] uint16_t RenameFile(std::string_view old_path, std::string_view new_path);

// 7160h CL = 02h, the long file name API's "get long path name", for the final name alone: the
// host name of the entry `path` names, in code page 437 (a character the code page lacks, or a
// byte that is no character of the host's character set, as "?"); empty when that host name is
// the DOS name itself, case aside.
// The errors of 4300h.
[[nodiscard]] uint16_t GetLongName(std::string_view path, std::string& long_name);
// Not a DOS call, but what 5Bh and 56h judge by, for a program that must ask before it acts:
// true when a file made at `target` from the file at `source` (5Bh while `source` is open, or
// 56h of `source`) finds its name taken. The host name it would get is taken by a file there,
// or the DOS name, when it is that host name's own, names a file there (hidden and system
// included; subdirectories are no files). A DOS name that is only an alias standing for the
// source's host name does not count: the new file gets an alias of its own there.
[[nodiscard]] bool NameTaken(std::string_view source, std::string_view target);

// 30h.
struct Version {
  uint8_t major, minor;
};
[[nodiscard]] Version GetVersion();

// 6520h: `ch` in upper case as the country's case map gives it: a to z, and the accented
// letters of code page 437 whose capitals it holds (82h to 90h, 81h to 9Ah, ...).
[[nodiscard]] uint8_t UpperCaseChar(uint8_t ch);

// The environment block of the program segment prefix (the word at offset 2Ch): NAME=VALUE
// entries, each ended by a zero byte, and an empty entry at the end.
[[nodiscard]] std::string_view EnvironmentBlock();

// 4B00h: loads and runs the program at the DOS path `path` with the command tail `tail`
// (without the length byte and the carriage return) and the program's own environment; returns
// when it ends. The current drive and directory afterwards are the ones the child left.
[[nodiscard]] uint16_t Exec(std::string_view path, std::string_view tail);

}  // namespace platform::dos
