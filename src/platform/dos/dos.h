#pragma once
// The DOS INT 21h services the program calls, over the host file system. Each call returns the
// DOS error code (0 = success) the way the interrupt returns it in AX with CF set; nothing here
// throws or writes to the screen.

#include <cstdint>
#include <string>
#include <string_view>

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

// 36h: free bytes of `drive` (0 = default, 1 = A) as one 64-bit figure (sectors per cluster x
// available clusters x bytes per sector); -1 (AX = FFFFh) for an invalid drive.
[[nodiscard]] int64_t GetFreeSpace(uint8_t drive);

// 4300h / 4301h.
[[nodiscard]] uint16_t GetFileAttributes(std::string_view path, uint16_t& attributes);
[[nodiscard]] uint16_t SetFileAttributes(std::string_view path, uint16_t attributes);

// 3Ch: creates or truncates. 5Bh: creates only a file that does not exist yet (50h otherwise).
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
// 41h.
[[nodiscard]] uint16_t DeleteFile(std::string_view path);
// 56h: never replaces an existing file; 11h across drives.
[[nodiscard]] uint16_t RenameFile(std::string_view old_path, std::string_view new_path);

// 30h.
struct Version {
  uint8_t major, minor;
};
[[nodiscard]] Version GetVersion();

// The environment block of the program segment prefix (the word at offset 2Ch): NAME=VALUE
// entries, each ended by a zero byte, and an empty entry at the end.
[[nodiscard]] std::string_view EnvironmentBlock();

// 4B00h: loads and runs the program at the DOS path `path` with the command tail `tail`
// (without the length byte and the carriage return) and the program's own environment; returns
// when it ends. The current drive and directory afterwards are the ones the child left.
[[nodiscard]] uint16_t Exec(std::string_view path, std::string_view tail);

}  // namespace platform::dos
