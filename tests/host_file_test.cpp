// The host file layer under the DOS handles: writes stored in whole pieces with the tail held
// back, which must read, seek, cut and close as if every byte went straight to the disk, and
// must never lose a byte or an error when the disk is full.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "machine_fixture.h"
#include "platform/host/host_fs.h"

namespace {

namespace fs = std::filesystem;
using platform::host::File;
using tq_test::TempDir;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

File OpenFile(const fs::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  EXPECT_GE(fd, 0) << path;
  return File(fd);
}

// A long walk of writes of every size, at every offset, mixed with reads, seeks, cuts and
// closes, beside a plain string doing the same: the file and every answer must agree.
TEST(HostFile, HeldBytesReadSeekCutAndCloseAsIfWritten) {
  TempDir dir;
  const fs::path path = dir.path() / "walk.bin";
  std::mt19937 random(20260101);
  std::string model;
  int64_t at = 0;
  File file = OpenFile(path, O_RDWR | O_CREAT | O_TRUNC);
  auto pick = [&](int64_t low, int64_t high) {
    return std::uniform_int_distribution<int64_t>(low, high)(random);
  };
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const int64_t what = pick(0, 99);
    if (what < 50) {
      // Sizes around the page, the piece and the copy buffer, and small ones that stay held.
      constexpr size_t kPiece = File::kPieceBytes;
      static const size_t sizes[] = {1,     7,          100,    4095,       4096,
                                     61512, kPiece - 1, kPiece, kPiece + 1, 2 * kPiece + 7};
      const size_t size = what < 25 ? sizes[pick(0, 9)] : static_cast<size_t>(pick(1, 9000));
      std::string bytes(size, '\0');
      for (char& c : bytes) c = static_cast<char>('a' + pick(0, 25));
      size_t done = 0;
      ASSERT_EQ(file.Write(bytes.data(), bytes.size(), done), 0);
      ASSERT_EQ(done, size);
      if (model.size() < static_cast<size_t>(at) + size) model.resize(at + size, '\0');
      model.replace(static_cast<size_t>(at), size, bytes);
      at += static_cast<int64_t>(size);
    } else if (what < 70) {
      const int origin = static_cast<int>(pick(0, 2));
      const int64_t base = origin == 0 ? 0 : origin == 1 ? at : static_cast<int64_t>(model.size());
      const int64_t target = pick(0, static_cast<int64_t>(model.size()) + 5000);
      int64_t position = -1;
      ASSERT_EQ(file.Seek(origin, target - base, position), 0);
      ASSERT_EQ(position, target);
      at = target;
    } else if (what < 85) {
      std::string got(static_cast<size_t>(pick(1, 10000)), '\0');
      size_t done = 0;
      ASSERT_EQ(file.Read(got.data(), got.size(), done), 0);
      const std::string expected =
          static_cast<size_t>(at) < model.size() ? model.substr(at, got.size()) : "";
      ASSERT_EQ(got.substr(0, done), expected);
      at += static_cast<int64_t>(done);
    } else if (what < 90) {
      ASSERT_EQ(file.TruncateHere(), 0);
      model.resize(static_cast<size_t>(at), '\0');
    } else if (what < 95) {
      // Another reader of the file sees what was flushed.
      ASSERT_EQ(file.Flush(), 0);
      ASSERT_EQ(Slurp(path), model);
    } else {
      ASSERT_EQ(file.Close(), 0);
      ASSERT_EQ(Slurp(path), model);
      file = OpenFile(path, O_RDWR);
      at = 0;
    }
  }
  ASSERT_EQ(file.Close(), 0);
  EXPECT_EQ(Slurp(path), model);
}

constexpr size_t kPiece = File::kPieceBytes;

// A tmpfs of four pieces, three of them taken: room for one piece more.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string options = "size=" + std::to_string(4 * kPiece);
    if (::mount("tmpfs", mount_.path().c_str(), "tmpfs", 0, options.c_str()) != 0) {
      GTEST_SKIP() << "no tmpfs mount here (needs root)";
    }
    mounted_ = true;
    std::ofstream(mount_.path() / "fill", std::ios::binary) << std::string(3 * kPiece, 'f');
  }
  void TearDown() override {
    if (mounted_) ::umount2(mount_.path().c_str(), MNT_DETACH);
  }
  fs::path At(const std::string& name) const { return mount_.path() / name; }

 private:
  TempDir mount_;
  bool mounted_ = false;
};

// The last piece is stored, the 100 bytes after it are held: they find the disk full only when
// they go, and that is the close's error or the next write's.
TEST_F(FullDisk, HeldTailThatDoesNotFitIsTheClosesError) {
  File file = OpenFile(At("out.bin"), O_RDWR | O_CREAT | O_EXCL);
  const std::string bytes(kPiece + 100, 'x');
  size_t done = 0;
  ASSERT_EQ(file.Write(bytes.data(), bytes.size(), done), 0);
  EXPECT_EQ(done, bytes.size());
  EXPECT_EQ(file.Close(), ENOSPC);
  EXPECT_EQ(fs::file_size(At("out.bin")), kPiece);
}

TEST_F(FullDisk, HeldTailThatDoesNotFitFailsTheNextWriteAndTheClose) {
  File file = OpenFile(At("out.bin"), O_RDWR | O_CREAT | O_EXCL);
  const std::string bytes(kPiece + 100, 'x');
  size_t done = 0;
  ASSERT_EQ(file.Write(bytes.data(), bytes.size(), done), 0);
  // Nothing of this write is stored (the disk is full), and the bytes told stored before are
  // not either: every later write and the close say so.
  EXPECT_EQ(file.Write(bytes.data(), bytes.size(), done), ENOSPC);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(file.Write("y", 1, done), ENOSPC);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(file.Close(), ENOSPC);
}

// A disk that fills inside a write that starts in a piece stores what fits and says how much.
TEST_F(FullDisk, AWriteThatFillsTheDiskComesBackShort) {
  File file = OpenFile(At("out.bin"), O_RDWR | O_CREAT | O_EXCL);
  const std::string bytes(3 * kPiece, 'x');
  size_t done = 0;
  ASSERT_EQ(file.Write(bytes.data(), 10, done), 0);  // held
  ASSERT_EQ(file.Write(bytes.data(), bytes.size(), done), 0);
  EXPECT_EQ(done, kPiece - 10);
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(fs::file_size(At("out.bin")), kPiece);
}

}  // namespace
