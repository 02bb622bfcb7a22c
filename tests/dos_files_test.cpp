// File services over a real directory: handles, attributes, create, delete, rename, and what
// they must never do to a file.

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "dos_fixture.h"
#include "platform/host/host_fs.h"

namespace {

using namespace platform::dos;
using tq_test::DosTest;
namespace fs = std::filesystem;

uint32_t ModeOf(const fs::path& path) {
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

void SetModeOf(const fs::path& path, uint32_t mode) {
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

TEST_F(DosTest, HandlesReadWriteSeekAndTruncate) {
  uint16_t handle = 0;
  ASSERT_EQ(CreateFile("NEW.TXT", 0, handle), kOk);
  EXPECT_GE(handle, 5);  // 0 to 4 are the standard devices
  uint16_t done = 0;
  ASSERT_EQ(WriteFile(handle, "hello world", 11, done), kOk);
  EXPECT_EQ(done, 11);
  int64_t position = 0;
  ASSERT_EQ(MoveFilePointer(handle, 0, 6, position), kOk);
  EXPECT_EQ(position, 6);
  char buffer[32] = {};
  ASSERT_EQ(ReadFile(handle, buffer, sizeof(buffer), done), kOk);
  EXPECT_EQ(std::string(buffer, done), "world");
  ASSERT_EQ(MoveFilePointer(handle, 2, 0, position), kOk);
  EXPECT_EQ(position, 11);
  ASSERT_EQ(MoveFilePointer(handle, 1, -6, position), kOk);
  EXPECT_EQ(position, 5);
  // A write of 0 bytes cuts the file at the current position.
  ASSERT_EQ(WriteFile(handle, nullptr, 0, done), kOk);
  // Positions are 64-bit.
  ASSERT_EQ(MoveFilePointer(handle, 0, int64_t{5} << 30, position), kOk);
  EXPECT_EQ(position, int64_t{5} << 30);
  EXPECT_EQ(MoveFilePointer(handle, 3, 0, position), kInvalidFunction);
  ASSERT_EQ(CloseFile(handle), kOk);
  EXPECT_EQ(Slurp(C() / "new.txt"), "hello");  // wholly new names are created in lower case

  // Handles that are not open, or not open for that.
  EXPECT_EQ(CloseFile(handle), kInvalidHandle);
  EXPECT_EQ(ReadFile(handle, buffer, 1, done), kInvalidHandle);
  EXPECT_EQ(WriteFile(1, "x", 1, done), kInvalidHandle);
  EXPECT_EQ(MoveFilePointer(99, 0, 0, position), kInvalidHandle);
  ASSERT_EQ(OpenFile("new.txt", 0, handle), kOk);
  EXPECT_EQ(WriteFile(handle, "x", 1, done), kAccessDenied);
  EXPECT_EQ(ReadFile(handle, buffer, sizeof(buffer), done), kOk);
  EXPECT_EQ(done, 5);
  EXPECT_EQ(CloseFile(handle), kOk);
  ASSERT_EQ(OpenFile("new.txt", 1, handle), kOk);
  EXPECT_EQ(ReadFile(handle, buffer, 1, done), kAccessDenied);
  EXPECT_EQ(CloseFile(handle), kOk);
  EXPECT_EQ(OpenFile("new.txt", 3, handle), kInvalidAccessCode);
}

// A handle open for reading only reads the host file ahead: what the program reads and where
// its file pointer stands must be as if every read went to the disk.
TEST_F(DosTest, ReadOnlyHandleReadsTheFileAsItIsWhereverItSeeks) {
  std::string content;
  for (int i = 0; content.size() < 200000; ++i) content += std::to_string(i) + ",";
  Put("big.txt", content);
  uint16_t handle = 0;
  ASSERT_EQ(OpenFile("BIG.TXT", 0, handle), kOk);
  std::string got;
  char buffer[4096];
  uint16_t done = 0;
  int64_t position = 0;
  // Pieces of odd sizes across the host's larger reads, with a look at the pointer between.
  for (uint16_t size : {10, 4096, 4096, 3000, 65535, 7}) {
    std::string piece(size, '\0');
    ASSERT_EQ(ReadFile(handle, piece.data(), size, done), kOk);
    got += piece.substr(0, done);
    ASSERT_EQ(MoveFilePointer(handle, 1, 0, position), kOk);
    EXPECT_EQ(position, static_cast<int64_t>(got.size()));
  }
  EXPECT_EQ(got, content.substr(0, got.size()));
  // Backwards from here, from the start, from the end, after something was read ahead.
  const struct {
    uint8_t origin;
    int64_t offset;
    int64_t expected;
  } seeks[] = {{1, -5, static_cast<int64_t>(got.size()) - 5},
               {0, 12345, 12345},
               {1, 1000, 12345 + 50 + 1000},
               {2, -100, static_cast<int64_t>(content.size()) - 100}};
  for (const auto& seek : seeks) {
    ASSERT_EQ(MoveFilePointer(handle, seek.origin, seek.offset, position), kOk);
    EXPECT_EQ(position, seek.expected);
    ASSERT_EQ(ReadFile(handle, buffer, 50, done), kOk);
    EXPECT_EQ(std::string(buffer, done), content.substr(position, 50)) << "at " << position;
  }
  // A seek before the start fails and leaves the pointer where it was.
  ASSERT_EQ(MoveFilePointer(handle, 0, 1000, position), kOk);
  ASSERT_EQ(ReadFile(handle, buffer, 10, done), kOk);
  EXPECT_NE(MoveFilePointer(handle, 1, -100000, position), kOk);
  ASSERT_EQ(MoveFilePointer(handle, 1, 0, position), kOk);
  EXPECT_EQ(position, 1010);
  ASSERT_EQ(ReadFile(handle, buffer, 5, done), kOk);
  EXPECT_EQ(std::string(buffer, done), content.substr(1010, 5));
  EXPECT_EQ(CloseFile(handle), kOk);
}

// DOS has one file under all its handles: what one handle writes, cuts or replaces, every other
// handle of the file reads next, whatever it read before (a handle open for reading only reads
// ahead, and writes may be held back until a piece is full).
TEST_F(DosTest, EveryHandleOfAFileSeesEveryChange) {
  auto write_at = [](uint16_t writer, int64_t at, const std::string& bytes) {
    int64_t position = 0;
    uint16_t done = 0;
    ASSERT_EQ(MoveFilePointer(writer, 0, at, position), kOk);
    ASSERT_EQ(WriteFile(writer, bytes.data(), static_cast<uint16_t>(bytes.size()), done), kOk);
    ASSERT_EQ(done, bytes.size());
  };
  const struct {
    const char* what;
    std::function<void(uint16_t writer)> change;
    std::string expected;  // what the reader reads on from offset 1
  } cases[] = {
      {"a write over bytes read ahead", [&](uint16_t w) { write_at(w, 1, "XYZ"); }, "XYZ567890"},
      {"a write past the end", [&](uint16_t w) { write_at(w, 10, "ab"); }, "234567890ab"},
      {"a cut to 0 bytes", [&](uint16_t w) { write_at(w, 0, ""); }, ""},
      {"a cut in the middle", [&](uint16_t w) { write_at(w, 4, ""); }, "234"},
      {"a create over the file",
       [](uint16_t) {
         uint16_t again = 0;
         ASSERT_EQ(CreateFile("DATA.TXT", 0, again), kOk);
         ASSERT_EQ(CloseFile(again), kOk);
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Put("data.txt", "1234567890");
    uint16_t reader = 0;
    uint16_t writer = 0;
    ASSERT_EQ(OpenFile("DATA.TXT", 0, reader), kOk);
    ASSERT_EQ(OpenFile("DATA.TXT", 2, writer), kOk);
    char buffer[64];
    uint16_t done = 0;
    ASSERT_EQ(ReadFile(reader, buffer, 1, done), kOk);  // the reader has read ahead now
    ASSERT_EQ(std::string(buffer, done), "1");
    c.change(writer);
    ASSERT_EQ(ReadFile(reader, buffer, sizeof buffer, done), kOk);
    EXPECT_EQ(std::string(buffer, done), c.expected);
    int64_t position = 0;
    ASSERT_EQ(MoveFilePointer(reader, 1, 0, position), kOk);
    EXPECT_EQ(position, static_cast<int64_t>(1 + c.expected.size()));
    EXPECT_EQ(CloseFile(reader), kOk);
    EXPECT_EQ(CloseFile(writer), kOk);
  }
}

// Bytes held back by a handle that then find the disk full: DOS hears of it from the close, or
// from the next write, which stores nothing (a full disk), and the close after it.
TEST_F(DosTest, HeldBytesOnAFullDiskFailTheNextWriteOrTheClose) {
  constexpr size_t kPiece = platform::host::File::kPieceBytes;
  const fs::path mount_point = base() / "small";
  fs::create_directory(mount_point);
  const std::string options = "size=" + std::to_string(4 * kPiece);
  if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    GTEST_SKIP() << "no tmpfs mount here (needs root)";
  }
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mount_point};
  std::ofstream(mount_point / "fill", std::ios::binary) << std::string(3 * kPiece, 'f');
  Boot([&](platform::DosConfig& config) { config.drives['B'] = mount_point.string(); });
  const std::string bytes(65535, 'x');
  for (const bool write_again : {false, true}) {
    SCOPED_TRACE(write_again ? "a write after the held bytes" : "the close");
    uint16_t handle = 0;
    ASSERT_EQ(CreateNewFile("B:\\OUT.BIN", 0, handle), kOk);
    uint16_t done = 0;
    // One piece, which fits exactly, and 100 bytes held past it.
    ASSERT_EQ(WriteFile(handle, bytes.data(), 65535, done), kOk);
    ASSERT_EQ(WriteFile(handle, bytes.data(), 101, done), kOk);
    EXPECT_EQ(done, 101);
    if (write_again) {
      EXPECT_EQ(WriteFile(handle, bytes.data(), 65535, done), kOk);
      EXPECT_EQ(done, 0);
    }
    // The file never takes its name, and nothing of it is left on the disk.
    EXPECT_NE(CloseFile(handle), kOk);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(mount_point)) {
      left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"fill"});
  }
}

TEST_F(DosTest, HandleTableRunsOut) {
  Put("a.txt");
  std::vector<uint16_t> open;
  uint16_t handle = 0;
  while (OpenFile("A.TXT", 0, handle) == kOk) open.push_back(handle);
  EXPECT_EQ(open.size(), 15u);  // FILES=20, less the five standard handles
  EXPECT_EQ(OpenFile("A.TXT", 0, handle), kTooManyOpenFiles);
  EXPECT_EQ(CreateNewFile("B.TXT", 0, handle), kTooManyOpenFiles);
  EXPECT_FALSE(fs::exists(C() / "b.txt"));
  for (uint16_t h : open) EXPECT_EQ(CloseFile(h), kOk);
  EXPECT_EQ(OpenFile("A.TXT", 0, handle), kOk);
}

TEST_F(DosTest, ErrorCodesOfEachService) {
  Put("a.txt", "a");
  Put("sub/b.txt", "b");
  SetModeOf(Put("ro.txt", "ro"), 0444);
  ASSERT_EQ(mkfifo((C() / "pipe").c_str(), 0666), 0);
  uint16_t handle = 0;
  uint16_t attributes = 0;
  auto open = [&](const char* path, uint8_t mode) {
    const uint16_t error = OpenFile(path, mode, handle);
    if (error == kOk) {
      EXPECT_EQ(CloseFile(handle), kOk);
    }
    return error;
  };
  auto create = [&](const char* path) {
    const uint16_t error = CreateFile(path, 0, handle);
    if (error == kOk) {
      EXPECT_EQ(CloseFile(handle), kOk);
    }
    return error;
  };
  auto create_new = [&](const char* path) {
    const uint16_t error = CreateNewFile(path, 0, handle);
    if (error == kOk) {
      EXPECT_EQ(CloseFile(handle), kOk);
    }
    return error;
  };
  struct Case {
    const char* what;
    std::function<uint16_t()> call;
    uint16_t error;
  };
  const Case cases[] = {
      {"open missing", [&] { return open("NONE.TXT", 0); }, kFileNotFound},
      {"open in missing dir", [&] { return open("NODIR\\A.TXT", 0); }, kPathNotFound},
      {"open through a file", [&] { return open("A.TXT\\B.TXT", 0); }, kPathNotFound},
      {"open on bad drive", [&] { return open("Q:A.TXT", 0); }, kPathNotFound},
      {"open wildcard", [&] { return open("*.TXT", 0); }, kFileNotFound},
      {"open bad name", [&] { return open("A<B.TXT", 0); }, kFileNotFound},
      {"open directory", [&] { return open("SUB", 0); }, kAccessDenied},
      {"open root", [&] { return open("C:\\", 0); }, kAccessDenied},
      {"open FIFO", [&] { return open("PIPE", 0); }, kAccessDenied},
      {"open read-only mode 2", [&] { return open("RO.TXT", 2); }, kAccessDenied},
      {"open read-only mode 1", [&] { return open("RO.TXT", 1); }, kAccessDenied},
      {"open read-only mode 0", [&] { return open("RO.TXT", 0); }, kOk},
      {"open sub file", [&] { return open("sub/b.txt", 2); }, kOk},
      {"create on read-only", [&] { return create("RO.TXT"); }, kAccessDenied},
      {"create on directory", [&] { return create("SUB"); }, kAccessDenied},
      {"create on FIFO", [&] { return create("PIPE"); }, kAccessDenied},
      {"create in missing dir", [&] { return create("NODIR\\X.TXT"); }, kPathNotFound},
      {"create bad name", [&] { return create("A|B.TXT"); }, kFileNotFound},
      {"create directory attribute",
       [&] {
         const uint16_t error = CreateFile("X.TXT", kAttrDirectory, handle);
         if (error == kOk) {
           EXPECT_EQ(CloseFile(handle), kOk);
         }
         return error;
       },
       kAccessDenied},
      {"create new existing", [&] { return create_new("A.TXT"); }, kFileExists},
      {"create new existing, other case", [&] { return create_new("a.TXT"); }, kFileExists},
      {"create new on directory", [&] { return create_new("SUB"); }, kFileExists},
      {"delete missing", [&] { return DeleteFile("NONE.TXT"); }, kFileNotFound},
      {"delete in missing dir", [&] { return DeleteFile("NODIR\\A.TXT"); }, kPathNotFound},
      {"delete read-only", [&] { return DeleteFile("RO.TXT"); }, kAccessDenied},
      {"delete directory", [&] { return DeleteFile("SUB"); }, kAccessDenied},
      {"delete FIFO", [&] { return DeleteFile("PIPE"); }, kAccessDenied},
      {"delete wildcard", [&] { return DeleteFile("*.*"); }, kFileNotFound},
      {"get attributes missing", [&] { return GetFileAttributes("NONE", attributes); },
       kFileNotFound},
      {"get attributes missing dir", [&] { return GetFileAttributes("X\\NONE", attributes); },
       kPathNotFound},
      {"set directory bit", [&] { return SetFileAttributes("A.TXT", kAttrDirectory); },
       kAccessDenied},
      {"set volume bit", [&] { return SetFileAttributes("A.TXT", kAttrVolume); }, kAccessDenied},
      {"set on FIFO", [&] { return SetFileAttributes("PIPE", kAttrArchive); }, kAccessDenied},
      {"set missing", [&] { return SetFileAttributes("NONE", kAttrArchive); }, kFileNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.error) << c.what;
  // None of that touched a file.
  EXPECT_EQ(Slurp(C() / "a.txt"), "a");
  EXPECT_EQ(Slurp(C() / "ro.txt"), "ro");
  EXPECT_EQ(ModeOf(C() / "ro.txt"), 0444u);
  EXPECT_EQ(Names(C()), (std::vector<std::string>{"a.txt", "pipe", "ro.txt", "sub"}));
}

TEST_F(DosTest, CreateTruncatesButCreateNewNeverDoes) {
  Put("Data.Txt", "precious");
  uint16_t handle = 0;
  EXPECT_EQ(CreateNewFile("DATA.TXT", 0, handle), kFileExists);
  EXPECT_EQ(Slurp(C() / "Data.Txt"), "precious");
  ASSERT_EQ(CreateFile("data.txt", 0, handle), kOk);
  EXPECT_EQ(CloseFile(handle), kOk);
  // 3Ch cuts the file its DOS name resolves to; it makes no second one.
  EXPECT_EQ(Names(C()), std::vector<std::string>{"Data.Txt"});
  EXPECT_EQ(Slurp(C() / "Data.Txt"), "");
  // A read-only create gives a read-only file, with a handle that can still write.
  ASSERT_EQ(CreateNewFile("RONEW.TXT", kAttrReadOnly, handle), kOk);
  uint16_t done = 0;
  EXPECT_EQ(WriteFile(handle, "abc", 3, done), kOk);
  EXPECT_EQ(CloseFile(handle), kOk);
  uint16_t attributes = 0;
  ASSERT_EQ(GetFileAttributes("RONEW.TXT", attributes), kOk);
  EXPECT_EQ(attributes & kAttrReadOnly, kAttrReadOnly);
  EXPECT_EQ(Slurp(C() / "ronew.txt"), "abc");
}

TEST_F(DosTest, AttributeSaveSetRestoreKeepsModes) {
  const uint32_t modes[] = {0644, 0444, 0464, 0600, 0400, 0666, 0755, 0555, 0200, 0046, 04755};
  for (uint32_t mode : modes) {
    const fs::path path = Put("f.txt", "x");
    SetModeOf(path, mode);
    uint16_t saved = 0;
    ASSERT_EQ(GetFileAttributes("F.TXT", saved), kOk);
    EXPECT_EQ((saved & kAttrReadOnly) != 0, (mode & 0200) == 0) << std::oct << mode;
    ASSERT_EQ(SetFileAttributes("F.TXT", kAttrArchive), kOk);
    // Archive only: writable now, so the file can be opened for reading and writing.
    uint16_t handle = 0;
    ASSERT_EQ(OpenFile("F.TXT", 2, handle), kOk) << std::oct << mode;
    EXPECT_EQ(CloseFile(handle), kOk);
    ASSERT_EQ(SetFileAttributes("F.TXT", saved), kOk);
    EXPECT_EQ(ModeOf(path), mode) << std::oct << mode;
    fs::remove(path);
  }
}

TEST_F(DosTest, AttributesSurviveARenameBetweenSetAndRestore) {
  // The rename and move commands: save, set 20h, rename, set the saved attribute on the new name.
  Dir("dest");
  const fs::path path = Put("ro.txt", "x");
  SetModeOf(path, 0464);
  uint16_t saved = 0;
  ASSERT_EQ(GetFileAttributes("RO.TXT", saved), kOk);
  ASSERT_EQ(SetFileAttributes("RO.TXT", kAttrArchive), kOk);
  ASSERT_EQ(RenameFile("RO.TXT", "DEST\\RO.TXT"), kOk);
  ASSERT_EQ(SetFileAttributes("DEST\\RO.TXT", saved), kOk);
  EXPECT_EQ(ModeOf(C() / "dest" / "ro.txt"), 0464u);
}

TEST_F(DosTest, ReadOnlyIsTheWritePermission) {
  const fs::path path = Put("f.txt");
  SetModeOf(path, 0666);
  ASSERT_EQ(SetFileAttributes("F.TXT", kAttrReadOnly | kAttrArchive), kOk);
  EXPECT_EQ(ModeOf(path), 0444u);  // nobody may write it now
  uint16_t attributes = 0;
  ASSERT_EQ(GetFileAttributes("F.TXT", attributes), kOk);
  EXPECT_EQ(attributes, kAttrReadOnly | kAttrArchive);
  ASSERT_EQ(SetFileAttributes("F.TXT", kAttrArchive), kOk);
  EXPECT_EQ(ModeOf(path), 0666u);
  EXPECT_EQ(Names(C()), std::vector<std::string>{"f.txt"});
}

// Calls whose checks DOS kernels make and the host would not: each row is the call, the DOS
// error it gives, and afterwards every file is as it was.
TEST_F(DosTest, ChecksAsDosKernelsMakeThem) {
  Put("a.txt", "a");
  Put(".secret", "hidden");  // hidden, shown as SECRET~1
  Put("sub/deep/inner.txt", "inner");
  Put("other/x.txt", "x");
  ASSERT_EQ(mkfifo((C() / "pipe").c_str(), 0666), 0);
  ASSERT_EQ(Find("*.*", kAttrHidden), (std::vector<std::string>{"SECRET~1", "A.TXT"}));
  uint16_t handle = 0;
  int64_t position = 0;
  char buffer[4] = {};
  uint16_t done = 0;
  auto create = [&](const char* path, uint16_t attributes) {
    const uint16_t error = CreateFile(path, attributes, handle);
    if (error == kOk) {
      EXPECT_EQ(CloseFile(handle), kOk);
    }
    return error;
  };
  auto open = [&](const char* path, uint8_t mode) {
    const uint16_t error = OpenFile(path, mode, handle);
    if (error == kOk) {
      EXPECT_EQ(CloseFile(handle), kOk);
    }
    return error;
  };
  auto attributes_of = [](const char* path) {
    uint16_t attributes = 0xFFFF;
    EXPECT_EQ(GetFileAttributes(path, attributes), kOk) << path;
    return attributes;
  };
  struct Case {
    const char* what;
    std::function<uint16_t()> call;
    uint16_t error;
  };
  const Case cases[] = {
      // 3Ch over a hidden or system file whose bits CX does not hold.
      {"create over hidden", [&] { return create("SECRET~1", 0); }, kAccessDenied},
      {"create over hidden, archive", [&] { return create("SECRET~1", kAttrArchive); },
       kAccessDenied},
      {"create over hidden, system", [&] { return create("SECRET~1", kAttrSystem); },
       kAccessDenied},
      {"create over system", [&] { return create("PIPE", kAttrSystem); }, kAccessDenied},
      // 4301h: only what the host holds. Hidden is a leading dot, system a kind of file, and
      // a regular file always has its archive bit.
      {"set hidden", [&] { return SetFileAttributes("A.TXT", kAttrHidden | kAttrArchive); },
       kAccessDenied},
      {"set system", [&] { return SetFileAttributes("A.TXT", kAttrSystem | kAttrArchive); },
       kAccessDenied},
      {"clear archive", [&] { return SetFileAttributes("A.TXT", 0); }, kAccessDenied},
      {"read-only, archive cleared", [&] { return SetFileAttributes("A.TXT", kAttrReadOnly); },
       kAccessDenied},
      {"clear hidden", [&] { return SetFileAttributes("SECRET~1", kAttrArchive); }, kAccessDenied},
      {"hidden as it is", [&] { return SetFileAttributes("SECRET~1", kAttrHidden | kAttrArchive); },
       kOk},
      {"archive as it is", [&] { return SetFileAttributes("A.TXT", kAttrArchive); }, kOk},
      {"read-only on a directory", [&] { return SetFileAttributes("OTHER", kAttrReadOnly); },
       kAccessDenied},
      {"nothing on a directory", [&] { return SetFileAttributes("OTHER", 0); }, kOk},
      // Handles: 0 to 4 are devices, files 5 to 19; 20 lies past the table.
      {"read handle 20", [&] { return ReadFile(20, buffer, 1, done); }, kInvalidHandle},
      {"write handle 20", [&] { return WriteFile(20, "x", 1, done); }, kInvalidHandle},
      {"seek handle 20", [&] { return MoveFilePointer(20, 0, 0, position); }, kInvalidHandle},
      {"close handle 20", [&] { return CloseFile(20); }, kInvalidHandle},
      {"close handle FFFFh", [&] { return CloseFile(0xFFFF); }, kInvalidHandle},
      {"close handle 19, not open", [&] { return CloseFile(19); }, kInvalidHandle},
      // 3Dh: AL bit 3 is reserved; the sharing bits (4 to 6) are taken.
      {"open, reserved bit", [&] { return open("A.TXT", 0x08); }, kInvalidAccessCode},
      {"open, reserved bit, write", [&] { return open("A.TXT", 0x09); }, kInvalidAccessCode},
      {"open, deny none", [&] { return open("A.TXT", 0x40); }, kOk},
      // 56h: the target's directory is looked for before the source.
      {"rename missing onto missing dir", [&] { return RenameFile("NONE.TXT", "NODIR\\B.TXT"); },
       kPathNotFound},
      {"rename onto missing dir", [&] { return RenameFile("A.TXT", "NODIR\\B.TXT"); },
       kPathNotFound},
      // 56h of a drive's current directory, or of one that holds it: 10h.
      {"rename the current directory",
       [&] {
         EXPECT_EQ(ChangeDirectory("\\SUB\\DEEP"), kOk);
         return RenameFile("\\SUB\\DEEP", "\\SUB\\DEEPER");
       },
       kRemoveCurrentDir},
      {"rename the current directory by its own name",
       [&] { return RenameFile("..\\DEEP", "..\\DEEPER"); }, kRemoveCurrentDir},
      {"rename one that holds it", [&] { return RenameFile("\\SUB", "\\SUBNEW"); },
       kRemoveCurrentDir},
      {"rename another drive's current directory",
       [&] {
         EXPECT_EQ(ChangeDirectory("\\"), kOk);
         EXPECT_EQ(ChangeDirectory("D:\\"), kOk);
         EXPECT_EQ(SelectDisk(3), 5);
         EXPECT_EQ(ChangeDirectory("C:\\OTHER"), kOk);  // C:'s, while D: is current
         return RenameFile("C:\\OTHER", "C:\\ELSE");
       },
       kRemoveCurrentDir},
      {"rename a directory no drive is in", [&] { return RenameFile("C:\\SUB", "C:\\SUB2"); }, kOk},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.error) << c.what;
  EXPECT_EQ(Slurp(C() / ".secret"), "hidden");
  EXPECT_EQ(Slurp(C() / "a.txt"), "a");
  EXPECT_EQ(ModeOf(C() / "a.txt") & 0222, 0200u);
  EXPECT_EQ(attributes_of("C:\\A.TXT"), kAttrArchive);
  EXPECT_EQ(attributes_of("C:\\SECRET~1"), kAttrHidden | kAttrArchive);
  EXPECT_EQ(Names(C()), (std::vector<std::string>{".secret", "a.txt", "other", "pipe", "sub2"}));
  EXPECT_EQ(Names(C() / "sub2"), std::vector<std::string>{"deep"});
  std::string path;
  ASSERT_EQ(GetCurrentDirectory(3, path), kOk);
  EXPECT_EQ(path, "OTHER");
}

// Runs `call` on another thread and fails if it has not returned within the time; the FIFO is
// then opened for writing, which releases a reader stuck in it.
void ExpectReturnsWithoutBlocking(const std::function<void()>& call, const fs::path& fifo,
                                  const char* what) {
  auto done = std::async(std::launch::async, call);
  if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << what << " blocked on the FIFO";
    const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    done.wait();
    if (fd >= 0) close(fd);
  }
}

TEST_F(DosTest, FifoIsNeverOpened) {
  const fs::path fifo = C() / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  fs::create_symlink(fifo, C() / "tofifo");
  uint16_t result = 0xFFFF;
  for (const char* name : {"PIPE", "TOFIFO"}) {
    ExpectReturnsWithoutBlocking(
        [&] {
          uint16_t h;
          result = OpenFile(name, 0, h);
        },
        fifo, name);
    EXPECT_EQ(result, kAccessDenied) << name;
    ExpectReturnsWithoutBlocking(
        [&] {
          uint16_t h;
          result = OpenFile(name, 2, h);
        },
        fifo, name);
    EXPECT_EQ(result, kAccessDenied) << name;
    ExpectReturnsWithoutBlocking(
        [&] {
          uint16_t h;
          result = CreateFile(name, 0, h);
        },
        fifo, name);
    EXPECT_EQ(result, kAccessDenied) << name;
  }
  // Listing the directory with every attribute does not open it either.
  ExpectReturnsWithoutBlocking([&] { Find("*.*", 0x37); }, fifo, "find");
  // The host's own open refuses a FIFO without waiting for a writer.
  platform::host::File file;
  platform::host::FileInfo info;
  platform::host::Dir dir;
  ASSERT_EQ(platform::host::OpenDirectory(C().string(), dir), 0);
  ExpectReturnsWithoutBlocking(
      [&] {
        result = static_cast<uint16_t>(platform::host::OpenRegularAt(
            dir, fifo.filename().string(), platform::host::Access::Read, file, info));
      },
      fifo, "host open");
  EXPECT_NE(result, 0);
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(DosTest, DevicesAndFifosAreNotEvenOpenedToBeRefused) {
  // Opening a FIFO or a device can have effects of its own (a tape rewinds, a writer wakes):
  // the kind is checked before the open. inotify reports every open of the watched node.
  const fs::path fifo = C() / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  fs::create_symlink("/dev/null", C() / "device");
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);
  ASSERT_GE(inotify_add_watch(watch, "/dev/null", IN_OPEN), 0);
  // Anything else that opens /dev/null meanwhile would show too: take what is there first.
  char events[4096];
  while (read(watch, events, sizeof events) > 0) {
  }
  uint16_t handle = 0;
  for (const char* name : {"PIPE", "DEVICE"}) {
    for (const uint8_t mode : {0, 1, 2}) EXPECT_EQ(OpenFile(name, mode, handle), kAccessDenied);
    EXPECT_EQ(CreateFile(name, 0, handle), kAccessDenied) << name;
    EXPECT_EQ(SetFileAttributes(name, kAttrReadOnly), kAccessDenied) << name;
    EXPECT_EQ(DeleteFile(name), kAccessDenied) << name;
  }
  // The host's own open refuses them the same way.
  namespace host = platform::host;
  host::Dir dir;
  ASSERT_EQ(host::OpenDirectory(C().string(), dir), 0);
  for (const char* name : {"pipe", "device"}) {
    for (const host::Access access :
         {host::Access::Read, host::Access::Write, host::Access::ReadWrite, host::Access::Inode}) {
      host::File file;
      host::FileInfo info;
      EXPECT_EQ(host::OpenRegularAt(dir, name, access, file, info), EACCES) << name;
    }
  }
  EXPECT_LT(read(watch, events, sizeof events), 0) << "a device or FIFO was opened";
  close(watch);
}

// Calls `swap` at the first moment the host has checked a file and not yet acted on it.
class SwapBetweenCheckAndAct {
 public:
  explicit SwapBetweenCheckAndAct(std::function<void()> swap) : swap_(std::move(swap)) {
    platform::host::SetCheckActHook(&SwapBetweenCheckAndAct::Run, this);
  }
  ~SwapBetweenCheckAndAct() { platform::host::SetCheckActHook(nullptr, nullptr); }
  SwapBetweenCheckAndAct(const SwapBetweenCheckAndAct&) = delete;
  SwapBetweenCheckAndAct& operator=(const SwapBetweenCheckAndAct&) = delete;
  bool swapped() const { return swapped_; }

 private:
  static void Run(void* self) {
    auto* me = static_cast<SwapBetweenCheckAndAct*>(self);
    if (me->swapped_) return;
    me->swapped_ = true;
    me->swap_();
  }
  std::function<void()> swap_;
  bool swapped_ = false;
};

TEST_F(DosTest, AFileSwappedInAfterTheCheckIsNeverTheOneChanged) {
  // A.TXT passes every check; then another file takes its name. Whatever is acted on must be
  // the file that was checked: the newcomer (a second name of D:\PRECIOUS) stays as it was.
  struct Case {
    const char* what;
    std::function<uint16_t()> call;
  };
  const Case cases[] = {
      {"create (truncate)",
       [] {
         uint16_t handle = 0;
         return CreateFile("A.TXT", 0, handle);
       }},
      {"open for writing",
       [] {
         uint16_t handle = 0;
         const uint16_t error = OpenFile("A.TXT", 1, handle);
         if (error == kOk) {
           uint16_t done = 0;
           // Judged by the newcomer's content below, not by what the write returns.
           static_cast<void>(WriteFile(handle, "XX", 2, done));
           EXPECT_EQ(CloseFile(handle), kOk);
         }
         return error;
       }},
      {"set read-only", [] { return SetFileAttributes("A.TXT", kAttrReadOnly | kAttrArchive); }},
      {"delete", [] { return DeleteFile("A.TXT"); }},
  };
  const fs::path precious = D() / "precious";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("a.txt", "mine");
    std::ofstream(precious, std::ios::trunc) << "precious";
    fs::permissions(precious, fs::perms(0644));
    {
      SwapBetweenCheckAndAct swap([&] {
        fs::remove(C() / "a.txt");
        fs::create_hard_link(precious, C() / "a.txt");
      });
      EXPECT_EQ(c.call(), kAccessDenied);
      EXPECT_TRUE(swap.swapped());
    }
    EXPECT_EQ(Slurp(precious), "precious");
    EXPECT_EQ(static_cast<unsigned>(fs::status(precious).permissions()), 0644u);
    EXPECT_EQ(fs::hard_link_count(precious), 2u);
    EXPECT_EQ(Names(C()), std::vector<std::string>{"a.txt"});
    fs::remove(C() / "a.txt");
  }
  // A FIFO swapped in is opened, without waiting, only to be found out by its descriptor: after
  // a look at the name, and after names listed and up to date, which are the only check a read
  // makes then; and with times that repeat, where such names are never up to date for sure.
  for (const bool repeating : {false, true}) {
    SCOPED_TRACE(repeating ? "times that repeat" : "names up to date");
    const std::string name = repeating ? "c.txt" : "b.txt";
    const std::string dos_name = repeating ? "C.TXT" : "B.TXT";
    Put(name, "mine");
    // Listed once the clock has moved past the directory's times: the names are then sure.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    platform::host::SetRepeatingDirectoryTimes(repeating ? 1700000000123456789 : 0);
    EXPECT_EQ(Find(dos_name, 0), std::vector<std::string>{dos_name});
    uint16_t result = 0xFFFF;
    {
      SwapBetweenCheckAndAct swap([&] {
        fs::remove(C() / name);
        ASSERT_EQ(mkfifo((C() / name).c_str(), 0666), 0);
      });
      ExpectReturnsWithoutBlocking(
          [&] {
            uint16_t handle = 0;
            result = OpenFile(dos_name, 0, handle);
          },
          C() / name, "open of a FIFO swapped in");
      EXPECT_TRUE(swap.swapped());
    }
    platform::host::SetRepeatingDirectoryTimes(0);
    EXPECT_EQ(result, kAccessDenied);
    fs::remove(C() / name);
  }
}

TEST_F(DosTest, RenameRules) {
  Put("a.txt", "a");
  Put("Other.TXT", "other");
  Put("sub/inner.txt", "inner");
  Dir("dest");
  std::ofstream(D() / "d.txt") << "d";
  struct Case {
    const char* from;
    const char* to;
    uint16_t error;
  };
  const Case cases[] = {
      {"A.TXT", "OTHER.TXT", kAccessDenied},  // exists, under another case
      {"A.TXT", "other.txt", kAccessDenied},
      {"A.TXT", "A.TXT", kAccessDenied},  // itself
      {"A.TXT", "SUB", kAccessDenied},    // an existing directory
      {"A.TXT", "D:\\NEW.TXT", kNotSameDevice},
      {"A.TXT", "NODIR\\A.TXT", kPathNotFound},
      {"A.TXT", "B*.TXT", kFileNotFound},
      {"NONE.TXT", "B.TXT", kFileNotFound},
      {"NODIR\\A.TXT", "B.TXT", kPathNotFound},
      {"SUB", "DEST\\SUB", kAccessDenied},  // a directory does not move
      {"SUB", "SUBNEW", kOk},               // but may be renamed in its place
      {"SUBNEW\\INNER.TXT", "SUBNEW\\INNER2.TXT", kOk},
      {"A.TXT", "DEST\\A.TXT", kOk},  // moving a file to another directory works
      {"DEST\\A.TXT", "\\B.TXT", kOk},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RenameFile(c.from, c.to), c.error) << c.from << " -> " << c.to;
  EXPECT_EQ(Names(C()), (std::vector<std::string>{"Other.TXT", "b.txt", "dest", "subnew"}));
  EXPECT_EQ(Slurp(C() / "b.txt"), "a");
  EXPECT_EQ(Slurp(C() / "Other.TXT"), "other");
  EXPECT_EQ(Slurp(C() / "subnew" / "inner2.txt"), "inner");
  EXPECT_TRUE(Names(C() / "dest").empty());
}

TEST_F(DosTest, HostRenameNeverReplaces) {
  // The target appears after the DOS-level look, or the file system lacks renameat2: each way
  // of renaming gives EEXIST and leaves both files as they were.
  namespace host = platform::host;
  host::Dir c;
  ASSERT_EQ(host::OpenDirectory(C().string(), c), 0);
  const std::string from = "from.txt";
  const std::string to = "to.txt";
  const std::string from_dir = "fromdir";
  const std::string to_dir = "todir";
  const std::string to_empty = "emptydir";
  Put("from.txt", "from");
  Put("to.txt", "to");
  Put("fromdir/x", "x");
  Dir("todir");
  Dir("emptydir");
  struct Case {
    const char* what;
    std::function<int()> call;
  };
  const Case cases[] = {
      {"renameat2 file", [&] { return host::RenameNoReplaceAt(c, from, c, to, false); }},
      {"link fallback", [&] { return host::RenameByLinkAt(c, from, c, to); }},
      {"renameat2 dir", [&] { return host::RenameNoReplaceAt(c, from_dir, c, to_dir, true); }},
      {"renameat2 onto empty dir",
       [&] { return host::RenameNoReplaceAt(c, from_dir, c, to_empty, true); }},
      {"placeholder fallback",
       [&] { return host::RenameDirectoryByPlaceholderAt(c, from_dir, c, to_dir); }},
      {"placeholder onto empty dir",
       [&] { return host::RenameDirectoryByPlaceholderAt(c, from_dir, c, to_empty); }},
  };
  for (const Case& row : cases) EXPECT_EQ(row.call(), EEXIST) << row.what;
  EXPECT_EQ(Slurp(C() / from), "from");
  EXPECT_EQ(Slurp(C() / to), "to");
  EXPECT_EQ(Slurp(C() / from_dir / "x"), "x");
  EXPECT_TRUE(fs::is_directory(C() / to_dir));
  EXPECT_TRUE(fs::is_directory(C() / to_empty));
  // And where the name is free, each fallback renames.
  EXPECT_EQ(host::RenameByLinkAt(c, from, c, "moved.txt"), 0);
  EXPECT_EQ(Slurp(C() / "moved.txt"), "from");
  EXPECT_FALSE(fs::exists(C() / from));
  EXPECT_EQ(host::RenameDirectoryByPlaceholderAt(c, from_dir, c, "moveddir"), 0);
  EXPECT_EQ(Slurp(C() / "moveddir" / "x"), "x");
  EXPECT_FALSE(fs::exists(C() / from_dir));
}

TEST_F(DosTest, RenameOntoADifferentCaseNeverReplaces) {
  Put("readme.txt", "keep");
  Put("notes.txt", "notes");
  EXPECT_EQ(RenameFile("NOTES.TXT", "README.TXT"), kAccessDenied);
  EXPECT_EQ(RenameFile("NOTES.TXT", "Readme.Txt"), kAccessDenied);
  EXPECT_EQ(Slurp(C() / "readme.txt"), "keep");
  EXPECT_EQ(Slurp(C() / "notes.txt"), "notes");
}

// The copy command: list, check the target, open the source, create the target.
void CopyListed(const std::string& source_dir, const std::string& name, const std::string& dest) {
  platform::dos::SearchRec rec;
  SetDta(&rec);
  ASSERT_EQ(FindFirst(source_dir + "*.*", kAttrReadOnly), kOk);
  while (std::string(rec.name) != name) ASSERT_EQ(FindNext(), kOk);
  ASSERT_EQ(FindFirst(dest + name, 0x07), kNoMoreFiles);
  uint16_t in = 0, out = 0, done = 0;
  ASSERT_EQ(OpenFile(source_dir + name, 2, in), kOk);
  ASSERT_EQ(CreateFile(dest + name, 0, out), kOk);
  char buffer[256];
  ASSERT_EQ(ReadFile(in, buffer, sizeof(buffer), done), kOk);
  ASSERT_EQ(WriteFile(out, buffer, done, done), kOk);
  EXPECT_EQ(CloseFile(in), kOk);
  EXPECT_EQ(CloseFile(out), kOk);
}

TEST_F(DosTest, CopiesAndMovesKeepHostNames) {
  Put("a/Long File Name.txt", "long");
  Put("a/Readme", "readme");
  Put("a/plain.txt", "plain");
  Dir("b");
  CopyListed("C:\\A\\", "LONGFI~1.TXT", "C:\\B\\");
  CopyListed("C:\\A\\", "README", "C:\\B\\");
  CopyListed("C:\\A\\", "PLAIN.TXT", "C:\\B\\");
  EXPECT_EQ(Names(C() / "b"),
            (std::vector<std::string>{"Long File Name.txt", "Readme", "plain.txt"}));
  EXPECT_EQ(Slurp(C() / "b" / "Long File Name.txt"), "long");
  // A move is a rename: the host name goes along.
  Dir("c");
  ASSERT_EQ(RenameFile("A\\LONGFI~1.TXT", "C\\LONGFI~1.TXT"), kOk);
  EXPECT_EQ(Names(C() / "c"), std::vector<std::string>{"Long File Name.txt"});
  // A new DOS name is a new name: lower case.
  ASSERT_EQ(RenameFile("C\\LONGFI~1.TXT", "C\\Short.Txt"), kOk);
  EXPECT_EQ(Names(C() / "c"), std::vector<std::string>{"short.txt"});
}

TEST_F(DosTest, KeptHostNameMustKeepTheDosName) {
  // In A the second long name is LONGFI~2.TXT; alone in B it would be LONGFI~1.TXT, but the copy
  // keeps its host name and B shows it as LONGFI~2.TXT, the name the program asked for.
  Put("a/longfile one.txt", "1");
  Put("a/longfile two.txt", "2");
  Dir("b");
  CopyListed("C:\\A\\", "LONGFI~2.TXT", "C:\\B\\");
  EXPECT_EQ(Names(C() / "b"), std::vector<std::string>{"longfile two.txt"});
  EXPECT_EQ(Find("B\\*.*", 0), std::vector<std::string>{"LONGFI~2.TXT"});
  uint16_t attributes = 0;
  EXPECT_EQ(GetFileAttributes("B\\LONGFI~2.TXT", attributes), kOk);
  // The same host name already in the target directory, there under another alias: the move
  // makes no other name, it refuses, and nothing moves.
  Put("d/longfile two.txt", "old");
  EXPECT_EQ(RenameFile("A\\LONGFI~2.TXT", "D\\LONGFI~2.TXT"), kAccessDenied);
  EXPECT_EQ(Names(C() / "d"), std::vector<std::string>{"longfile two.txt"});
  EXPECT_EQ(Slurp(C() / "a" / "longfile two.txt"), "2");
  // An alias that only stands for the moved file's host name and names another file there is
  // no taken name: the file moves under its host name and gets an alias of its own.
  ASSERT_EQ(RenameFile("A\\LONGFI~1.TXT", "D\\LONGFI~1.TXT"), kOk);
  EXPECT_EQ(Names(C() / "d"), (std::vector<std::string>{"longfile one.txt", "longfile two.txt"}));
  EXPECT_EQ(Slurp(C() / "d" / "longfile two.txt"), "old");
  // In byte order of the host names: the one moved in, then the one that kept its alias.
  EXPECT_EQ(Find("D\\*.*", 0), (std::vector<std::string>{"LONGFI~2.TXT", "LONGFI~1.TXT"}));
  uint16_t handle = 0;
  ASSERT_EQ(OpenFile("D\\LONGFI~1.TXT", 0, handle), kOk);
  char text[8] = {};
  uint16_t done = 0;
  ASSERT_EQ(ReadFile(handle, text, sizeof text, done), kOk);
  EXPECT_EQ(std::string(text, done), "old");
  EXPECT_EQ(CloseFile(handle), kOk);
}

}  // namespace
