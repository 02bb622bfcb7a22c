// Copies as the kernel makes them: the bytes file to file, holes of a sparse file left holes,
// and a source that changes while it is read never gives a copy. What is on the disk afterwards,
// and the one call that moves the bytes, as the program sees it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <optional>

#include "dos_fixture.h"
#include "manager_screen.h"
#include "platform/dos/dos.h"
#include "platform/machine.h"
#include "tmpfs_mount.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::key;
using namespace tq_test;

constexpr off_t kGiB = off_t{1} << 30;

// The stretches of stored bytes of a file, by SEEK_DATA and SEEK_HOLE.
std::vector<std::pair<off_t, off_t>> DataStretches(const fs::path& path) {
  std::vector<std::pair<off_t, off_t>> stretches;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return stretches;
  for (off_t at = 0;;) {
    const off_t data = lseek(fd, at, SEEK_DATA);
    if (data < 0) break;
    const off_t hole = lseek(fd, data, SEEK_HOLE);
    stretches.emplace_back(data, hole);
    at = hole;
  }
  close(fd);
  return stretches;
}

std::string BytesAt(const fs::path& path, off_t at, size_t count) {
  std::string bytes(count, '\0');
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const ssize_t got = fd < 0 ? -1 : pread(fd, bytes.data(), count, at);
  if (fd >= 0) close(fd);
  bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
  return bytes;
}

uint64_t Allocated(const fs::path& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return static_cast<uint64_t>(st.st_blocks) * 512;
}

// A disk image of 1 GiB holding 8 KiB: 4 KiB at its start, 4 KiB at 512 MiB, a hole at its end.
void MakeSparseImage(const fs::path& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const std::string head(4096, 'h');
  const std::string middle(4096, 'm');
  ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), 4096);
  ASSERT_EQ(pwrite(fd, middle.data(), middle.size(), kGiB / 2), 4096);
  ASSERT_EQ(ftruncate(fd, kGiB), 0);
  close(fd);
}

struct SparseCase {
  const char* name;
  bool other_disk;  // C:\MNT, a tmpfs of 16 MiB: the kernel will not copy there from C:
};
void PrintTo(const SparseCase& c, std::ostream* os) {
  *os << c.name;
}

class SparseSource : public ::testing::TestWithParam<SparseCase> {};

// The copy is 1 GiB long and holds the same 8 KiB where the source holds them, on at most twice
// the source's blocks plus 64 KiB; a disk of 1 or 16 MiB free takes it, since what counts is
// the room the copy takes.
TEST_P(SparseSource, StaysSparseAndFitsWhereItsBytesFit) {
  const SparseCase& c = GetParam();
  TempDir root;
  std::optional<Tmpfs> mnt;
  if (c.other_disk) {
    mnt.emplace(root.path() / "mnt", "16m");
    if (!mnt->mounted()) GTEST_SKIP() << "no tmpfs mount here (needs root)";
  }
  const fs::path source = root.path() / "disk.img";
  MakeSparseImage(source);
  if (Allocated(source) >= 1u << 20) GTEST_SKIP() << "this file system keeps no holes";
  MachineOptions options;
  options.drive_c = root.path();
  TwoDrives t(std::move(options));
  // Drive A: says it has 1 MiB free.
  t.m.machine().dos.faults.free_space = [](uint8_t drive, int64_t host) {
    return drive == 0 ? int64_t{1} << 20 : host;
  };
  t.m.Type(key::kF2);
  t.Mark({1}, 1);
  t.Enter('c', c.other_disk ? "mnt" : "a:");
  t.m.Check([&] { EXPECT_EQ(Line(t.m, 4), ""); });
  t.Finish();
  const fs::path copy = (c.other_disk ? root.path() / "mnt" : t.A()) / "disk.img";
  ASSERT_TRUE(fs::exists(copy));
  EXPECT_EQ(fs::file_size(copy), static_cast<uintmax_t>(kGiB));
  EXPECT_LE(Allocated(copy), 2 * Allocated(source) + 65536);
  EXPECT_EQ(DataStretches(copy), DataStretches(source));
  EXPECT_EQ(BytesAt(copy, 0, 4096), std::string(4096, 'h'));
  EXPECT_EQ(BytesAt(copy, kGiB / 2, 4096), std::string(4096, 'm'));
  EXPECT_EQ(BytesAt(copy, kGiB / 4, 16), std::string(16, '\0'));
  EXPECT_EQ(BytesAt(copy, kGiB - 16, 16), std::string(16, '\0'));
}

INSTANTIATE_TEST_SUITE_P(Destinations, SparseSource,
                         ::testing::Values(SparseCase{"same disk", false},
                                           SparseCase{"another file system", true}));

// ---- A source that changes while it is copied ----

struct ChangeCase {
  const char* name;
  std::function<void(const fs::path&)> change;  // done to the source once the copy has it open
  bool copied;                                  // the copy is made
};
void PrintTo(const ChangeCase& c, std::ostream* os) {
  *os << c.name;
}

void Append(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

const std::vector<ChangeCase> kChanges = {
    {"unchanged", [](const fs::path&) {}, true},
    {"cut short", [](const fs::path& p) { fs::resize_file(p, 1000); }, false},
    {"grown", [](const fs::path& p) { Append(p, std::string(5000, 'g')); }, false},
    {"rewritten at the same size",
     [](const fs::path& p) {
       const int fd = open(p.c_str(), O_WRONLY | O_CLOEXEC);
       ASSERT_EQ(pwrite(fd, "XX", 2, 100), 2);
       close(fd);
     },
     false},
};

// Watches the free-space test, which the copy makes with the source open and measured: the
// change lands there, between the measure and the first byte read.
void ChangeWhenMeasured(TwoDrives& t, const fs::path& source,
                        const std::function<void(const fs::path&)>& change) {
  auto armed = std::make_shared<bool>(false);
  t.m.machine().dos.faults.free_space = [armed, source, change](uint8_t drive, int64_t host) {
    if (drive == 0 && *armed) {
      *armed = false;
      change(source);
    }
    return host;
  };
  t.m.Check([armed] { *armed = true; });
}

class ChangingSource : public ::testing::TestWithParam<ChangeCase> {};

// A copy reads the source to the size it had and looks at it again at the end: a source cut
// short, grown or written meanwhile is no copy of anything: nothing under its name, and the
// command's error.
TEST_P(ChangingSource, DropsTheCopy) {
  const ChangeCase& c = GetParam();
  TwoDrives t;
  const fs::path source = t.C() / "big.bin";
  Touch(source, std::string(300000, 'b'));
  // An old time, so that a write now gives another.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
  t.m.Type(key::kF2);
  t.Mark({1}, 1);
  t.m.Type(key::ForChar('c'));
  t.m.TypeText("a:");
  ChangeWhenMeasured(t, source, c.change);
  t.m.Type(key::kEnter);
  if (!c.copied) t.ExpectMessage("ERROR: Unable to Copy BIG.BIN");
  t.Finish();
  if (c.copied) {
    EXPECT_EQ(HostNames(t.A()), std::vector<std::string>{"big.bin"});
    EXPECT_EQ(Slurp(t.A() / "big.bin"), Slurp(source));
  } else {
    EXPECT_TRUE(HostNames(t.A()).empty());
  }
}

// A move across file systems copies, and keeps its source when the copy is dropped.
TEST_P(ChangingSource, AMoveAcrossFileSystemsKeepsItsSource) {
  const ChangeCase& c = GetParam();
  TempDir root;
  Tmpfs mnt(root.path() / "mnt", "4m");
  if (!mnt.mounted()) GTEST_SKIP() << "no tmpfs mount here (needs root)";
  const fs::path source = root.path() / "big.bin";
  Touch(source, std::string(300000, 'b'));
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
  MachineOptions options;
  options.drive_c = root.path();
  TwoDrives t(std::move(options));
  t.m.Type(key::kF2);
  t.Mark({1}, 1);
  t.m.Type(key::ForChar('m'));
  t.m.TypeText("mnt");
  auto armed = std::make_shared<bool>(false);
  t.m.machine().dos.faults.free_space = [armed, source, &c](uint8_t, int64_t host) {
    if (*armed) {
      *armed = false;
      c.change(source);
    }
    return host;
  };
  t.m.Check([armed] { *armed = true; });
  t.m.Type(key::kEnter);
  if (!c.copied) t.ExpectMessage("Unable to Move C:\\BIG.BIN");
  t.Finish();
  EXPECT_EQ(fs::exists(source), !c.copied);
  EXPECT_EQ(HostNames(root.path() / "mnt"),
            c.copied ? std::vector<std::string>{"big.bin"} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangingSource, ::testing::ValuesIn(kChanges));

// A disk that fills while the kernel copies (the free-space test told a lie): the copy stops
// with "Disk Full", as a short write does, and nothing of it is left.
TEST(KernelCopyFaults, ADiskThatFillsDuringTheCopyLeavesNothing) {
  TempDir root;
  Tmpfs mnt(root.path() / "mnt", "1m");
  if (!mnt.mounted()) GTEST_SKIP() << "no tmpfs mount here (needs root)";
  const std::string data(700000, 'd');
  Touch(root.path() / "mnt" / "src" / "big.bin", data);
  fs::create_directories(root.path() / "mnt" / "dst");
  MachineOptions options;
  options.drive_c = root.path();
  options.start_dir = "mnt/src";
  TwoDrives t(std::move(options));
  t.m.machine().dos.faults.free_space = [](uint8_t, int64_t) { return int64_t{1} << 40; };
  t.m.Type(key::kF2);
  t.Mark({1}, 1);
  t.Enter('c', "c:\\mnt\\dst");
  t.ExpectMessage("Disk Full");
  t.Finish();
  EXPECT_TRUE(HostNames(root.path() / "mnt" / "dst").empty());
  EXPECT_EQ(Slurp(root.path() / "mnt" / "src" / "big.bin"), data);
}

// ---- The call that moves the bytes ----

class CopyFileDataTest : public DosTest {};

// Read and written counts as a read and a write would give them, the positions of both files
// moved on, the end of the source as a read of 0, a full disk as a short count, and the holes
// of a sparse source skipped whole in one call.
TEST_F(CopyFileDataTest, MovesWhatAReadAndAWriteWould) {
  namespace dos = platform::dos;
  platform::DosState& state = this->dos();
  std::string data(3 * dos::kCopyPiece + 123, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 % 251);
  Put("src.bin", data);
  uint8_t buffer[4096];
  uint16_t in = 0, out = 0;
  ASSERT_EQ(dos::OpenFile("SRC.BIN", 0, in), dos::kOk);
  ASSERT_EQ(dos::CreateNewFile("DST.BIN", 0, out), dos::kOk);
  uint32_t read = 0, written = 0;
  // A piece at most a call, of any count asked.
  ASSERT_EQ(dos::CopyFileData(in, out, UINT32_MAX, buffer, sizeof buffer, read, written), dos::kOk);
  EXPECT_EQ(read, dos::kCopyPiece);
  EXPECT_EQ(written, read);
  ASSERT_EQ(dos::CopyFileData(in, out, 1000, buffer, sizeof buffer, read, written), dos::kOk);
  EXPECT_EQ(read, 1000u);
  // A read and a write of the program's own go on where the call left both files.
  uint16_t done = 0;
  ASSERT_EQ(dos::ReadFile(in, buffer, 10, done), dos::kOk);
  ASSERT_EQ(dos::WriteFile(out, buffer, done, done), dos::kOk);
  uint64_t total = dos::kCopyPiece + 1010;
  for (;;) {
    ASSERT_EQ(dos::CopyFileData(in, out, UINT32_MAX, buffer, sizeof buffer, read, written),
              dos::kOk);
    if (read == 0) break;
    EXPECT_EQ(written, read);
    total += read;
  }
  EXPECT_EQ(total, data.size());
  ASSERT_EQ(dos::CloseFile(in), dos::kOk);
  ASSERT_EQ(dos::CloseFile(out), dos::kOk);
  EXPECT_EQ(Slurp(C() / "dst.bin"), data);

  // A full disk: the write part comes back short, as 40h's does.
  state.faults.write_room = 5000;
  ASSERT_EQ(dos::OpenFile("SRC.BIN", 0, in), dos::kOk);
  ASSERT_EQ(dos::CreateNewFile("FULL.BIN", 0, out), dos::kOk);
  ASSERT_EQ(dos::CopyFileData(in, out, 4096, buffer, sizeof buffer, read, written), dos::kOk);
  EXPECT_EQ(read, 4096u);
  EXPECT_EQ(written, 4096u);
  ASSERT_EQ(dos::CopyFileData(in, out, 4096, buffer, sizeof buffer, read, written), dos::kOk);
  EXPECT_EQ(read, 4096u);
  EXPECT_EQ(written, 904u);
  state.faults.write_room.reset();
  ASSERT_EQ(dos::DeleteFile("FULL.BIN"), dos::kOk);
  ASSERT_EQ(dos::CloseFile(out), dos::kOk);
  ASSERT_EQ(dos::CloseFile(in), dos::kOk);

  // A hole of 1 GiB goes in one call, without a byte written.
  MakeSparseImage(C() / "disk.img");
  if (Allocated(C() / "disk.img") >= 1u << 20) GTEST_SKIP() << "this file system keeps no holes";
  ASSERT_EQ(dos::OpenFile("DISK.IMG", 0, in), dos::kOk);
  ASSERT_EQ(dos::CreateNewFile("COPY.IMG", 0, out), dos::kOk);
  ASSERT_EQ(dos::CopyFileData(in, out, UINT32_MAX, buffer, sizeof buffer, read, written), dos::kOk);
  EXPECT_EQ(read, 4096u);  // the head
  ASSERT_EQ(dos::CopyFileData(in, out, UINT32_MAX, buffer, sizeof buffer, read, written), dos::kOk);
  EXPECT_EQ(read, static_cast<uint32_t>(kGiB / 2 - 4096));  // the hole before the middle
  EXPECT_EQ(written, read);
  int64_t at = 0;
  ASSERT_EQ(dos::MoveFilePointer(out, 1, 0, at), dos::kOk);
  EXPECT_EQ(at, kGiB / 2);
  ASSERT_EQ(dos::CloseFile(out), dos::kOk);
  ASSERT_EQ(dos::CloseFile(in), dos::kOk);
}

}  // namespace
