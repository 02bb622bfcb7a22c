// 5Bh's work files, 7303h's free space by path and 5700h/5701h, at the DOS calls.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "dos_fixture.h"

namespace {

using namespace platform::dos;
using namespace tq_test;

// The hidden names in `dir` that are work files.
std::vector<std::string> WorkFiles(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".tq-work-", 0) == 0) found.push_back(name);
  }
  return found;
}

uint16_t Write(uint16_t handle, const std::string& text) {
  uint16_t done = 0;
  return WriteFile(handle, text.data(), static_cast<uint16_t>(text.size()), done);
}

// The ways a file being made is kept until its close: with no name at all (where the host's
// file system has such files), named at the close by its descriptor or, where the kernel
// refuses that, through /proc; and under a hidden work name.
enum class Making { Unnamed, UnnamedThroughProc, WorkName };

class MakingTest : public DosTest, public ::testing::WithParamInterface<Making> {
 protected:
  void SetUp() override {
    platform::host::SetUnnamedFilesRefused(GetParam() == Making::WorkName);
    platform::host::SetLinkByDescriptorRefused(GetParam() == Making::UnnamedThroughProc);
    DosTest::SetUp();
    if (Unnamed() && !HostMakesUnnamedFiles()) {
      GTEST_SKIP() << "the file system of the test directory has no unnamed files";
    }
  }
  void TearDown() override {
    platform::host::SetUnnamedFilesRefused(false);
    platform::host::SetLinkByDescriptorRefused(false);
  }

  bool HostMakesUnnamedFiles() {
    platform::host::Dir dir;
    platform::host::File file;
    return platform::host::OpenDirectory(C().string(), dir) == 0 &&
           platform::host::CreateUnnamedAt(dir, 0600, file) == 0;
  }
  bool Unnamed() const { return GetParam() != Making::WorkName; }
};

INSTANTIATE_TEST_SUITE_P(Ways, MakingTest,
                         ::testing::Values(Making::Unnamed, Making::UnnamedThroughProc,
                                           Making::WorkName),
                         [](const auto& info) {
                           return info.param == Making::Unnamed              ? "Unnamed"
                                  : info.param == Making::UnnamedThroughProc ? "UnnamedThroughProc"
                                                                             : "WorkName";
                         });

TEST_P(MakingTest, AFileMadeBy5BhHasItsNameOnlyOnceClosed) {
  uint16_t handle = 0;
  ASSERT_EQ(CreateNewFile("NEW.TXT", 0, handle), kOk);
  ASSERT_EQ(Write(handle, "half"), kOk);
  // Written, not closed: no name, or a hidden work name, which no search and no open finds.
  EXPECT_EQ(Names(C()).size(), Unnamed() ? 0u : 1u);
  EXPECT_EQ(WorkFiles(C()).size(), Unnamed() ? 0u : 1u);
  EXPECT_EQ(Find("*.*", kAttrHidden | kAttrSystem), std::vector<std::string>{});
  uint16_t other = 0;
  EXPECT_EQ(OpenFile("NEW.TXT", 0, other), kFileNotFound);
  // The name is still spoken for.
  EXPECT_EQ(CreateNewFile("new.txt", 0, other), kFileExists);
  ASSERT_EQ(Write(handle, " and whole"), kOk);
  ASSERT_EQ(CloseFile(handle), kOk);
  EXPECT_EQ(Names(C()), std::vector<std::string>{"new.txt"});
  EXPECT_EQ(Slurp(C() / "new.txt"), "half and whole");
  EXPECT_EQ(Find("*.*", 0), std::vector<std::string>{"NEW.TXT"});
}

TEST_P(MakingTest, AWorkFileNeverTakesANameThatWasTakenMeanwhile) {
  uint16_t handle = 0;
  ASSERT_EQ(CreateNewFile("RACE.TXT", 0, handle), kOk);
  ASSERT_EQ(Write(handle, "ours"), kOk);
  Put("race.txt", "theirs");
  EXPECT_EQ(CloseFile(handle), kFileExists);
  EXPECT_EQ(Slurp(C() / "race.txt"), "theirs");
  EXPECT_EQ(Names(C()), std::vector<std::string>{"race.txt"});
}

// Another host name whose DOS name is the one being made (NOTES.TXT beside notes.txt): the
// close answers 50h and leaves theirs alone, as it does for the very host name.
TEST_P(MakingTest, AWorkFileWhoseDosNameAnotherHostNameTookIsDropped) {
  uint16_t handle = 0;
  ASSERT_EQ(CreateNewFile("NOTES.TXT", 0, handle), kOk);
  ASSERT_EQ(Write(handle, "ours"), kOk);
  Put("NOTES.TXT", "theirs");
  EXPECT_EQ(CloseFile(handle), kFileExists);
  EXPECT_EQ(Names(C()), std::vector<std::string>{"NOTES.TXT"});
  EXPECT_EQ(Slurp(C() / "NOTES.TXT"), "theirs");
  EXPECT_EQ(Find("*.*", 0), std::vector<std::string>{"NOTES.TXT"});
}

// A directory read while work files lie in it (ours, and a running process's) shows none of
// them, hidden files asked for included; a user's hidden file that only looks like one
// (.tq-work-999999998x-notes) is a file like any other: listed, and never swept.
TEST_P(MakingTest, WorkFilesAreNeverListedAndLookAlikesNeverSwept) {
  Put(".tq-work-1-3", "init's");  // process 1 always runs
  Put(".tq-work-999999998x-notes", "my notes");
  Put(".tq-work-999999998-1", "a dead run's");
  uint16_t handle = 0;
  ASSERT_EQ(CreateNewFile("MADE.TXT", 0, handle), kOk);
  ASSERT_EQ(Write(handle, "half"), kOk);
  const std::vector<std::string> listed = Find("*.*", kAttrHidden | kAttrSystem);
  ASSERT_EQ(listed.size(), 1u);
  std::string long_name;
  ASSERT_EQ(GetLongName(listed[0], long_name), kOk);
  EXPECT_EQ(long_name, ".tq-work-999999998x-notes");
  ASSERT_EQ(CloseFile(handle), kOk);
  EXPECT_EQ(Find("*.*", kAttrHidden | kAttrSystem).size(), 2u);
  // The create swept the dead run's work file only.
  std::vector<std::string> expected = {".tq-work-1-3", ".tq-work-999999998x-notes", "made.txt"};
  EXPECT_EQ(Names(C()), expected);
  EXPECT_EQ(Slurp(C() / ".tq-work-999999998x-notes"), "my notes");
}

// Whatever ends a file being made before its close stored it, nothing is left.
TEST_P(MakingTest, AFileBeingMadeLeavesNothingWhenItFails) {
  Put("other.txt", "stays");
  uint16_t handle = 0;
  // 41h on the name discards it; the close then has nothing to name.
  ASSERT_EQ(CreateNewFile("GONE.TXT", 0, handle), kOk);
  ASSERT_EQ(Write(handle, "partial"), kOk);
  EXPECT_EQ(DeleteFile("GONE.TXT"), kOk);
  EXPECT_TRUE(WorkFiles(C()).empty());
  EXPECT_EQ(CloseFile(handle), kOk);
  // A close that fails.
  ASSERT_EQ(CreateNewFile("FAILS.TXT", 0, handle), kOk);
  ASSERT_EQ(Write(handle, "partial"), kOk);
  dos().faults.close_error = kGeneralFailure;
  EXPECT_EQ(CloseFile(handle), kGeneralFailure);
  dos().faults.close_error = 0;
  // A machine that ends with the handle still open.
  ASSERT_EQ(CreateNewFile("OPEN.TXT", 0, handle), kOk);
  ASSERT_EQ(Write(handle, "partial"), kOk);
  Boot();
  EXPECT_EQ(Names(C()), std::vector<std::string>{"other.txt"});
}

// An alias may stand for another file in the target directory: 41h of it while the copy made
// under it is open discards the copy, never that file.
TEST_P(MakingTest, DiscardingAFileBeingMadeUnderAnAliasLeavesTheFileOfThatAlias) {
  Put("a/Quarterly report.txt", "report");
  Put("b/Quarterly summary.txt", "summary");
  EXPECT_EQ(Find("B\\*.*", 0), std::vector<std::string>{"QUARTE~1.TXT"});
  uint16_t in = 0, out = 0;
  ASSERT_EQ(OpenFile("A\\QUARTE~1.TXT", 0, in), kOk);
  ASSERT_EQ(CreateNewFile("B\\QUARTE~1.TXT", 0, out), kOk);
  EXPECT_EQ(DeleteFile("B\\QUARTE~1.TXT"), kOk);
  EXPECT_EQ(CloseFile(out), kOk);
  EXPECT_EQ(CloseFile(in), kOk);
  EXPECT_EQ(Names(C() / "b"), std::vector<std::string>{"Quarterly summary.txt"});
  EXPECT_EQ(Slurp(C() / "b" / "Quarterly summary.txt"), "summary");
}

// A process killed while it writes (no destructor runs) leaves nothing, or only its work file;
// the next 5Bh into that directory removes work files, and leaves a running process's and
// someone else's alone.
TEST_P(MakingTest, WorkFilesOfAProcessThatIsGoneAreRemovedByTheNext5Bh) {
  fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    uint16_t handle = 0;
    if (CreateNewFile("KILLED.TXT", 0, handle) == kOk) Write(handle, "cut off");
    raise(SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::vector<std::string> left = Names(C());
  if (Unnamed()) {
    EXPECT_EQ(left, std::vector<std::string>{});
    // One as an older run or a file system without unnamed files leaves it.
    Put(".tq-work-" + std::to_string(child) + "-1", "cut off");
  } else {
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(".tq-work-" + std::to_string(child) + "-", 0), 0u);
  }
  // Process 1 always runs; a name of the form that is a directory is no work file of ours.
  Put(".tq-work-1-7", "init's");
  fs::create_directory(C() / ".tq-work-999999999-1");
  uint16_t handle = 0;
  ASSERT_EQ(CreateNewFile("NEXT.TXT", 0, handle), kOk);
  ASSERT_EQ(CloseFile(handle), kOk);
  EXPECT_EQ(Names(C()),
            (std::vector<std::string>{".tq-work-1-7", ".tq-work-999999999-1", "next.txt"}));
}

// Group and other bits never wider than the source's; the owner may write a file made without
// the read-only attribute (a copy), nobody one made with it (a move by copy of a read-only file).
TEST_P(MakingTest, ACopyGetsItsSourcesPermissionBitsLessTheUmask) {
  const mode_t old_umask = umask(022);
  struct Case {
    mode_t source;
    uint16_t attributes;  // CX of 5Bh
    mode_t copy;
  };
  for (const Case c :
       {Case{0600, 0, 0600}, Case{0755, 0, 0755}, Case{0666, 0, 0644}, Case{0444, 0, 0644},
        Case{0400, 0, 0600}, Case{0440, 0, 0640}, Case{04755, 0, 0755},
        Case{0444, kAttrReadOnly, 0444}, Case{0640, kAttrReadOnly, 0440}}) {
    SCOPED_TRACE(testing::Message() << std::oct << c.source << " CX=" << c.attributes);
    const fs::path from = Put("src/f.txt", "x");
    ASSERT_EQ(chmod(from.c_str(), c.source), 0);
    uint16_t in = 0, out = 0;
    ASSERT_EQ(OpenFile("SRC\\F.TXT", 0, in), kOk);
    ASSERT_EQ(CreateNewFile("F.TXT", c.attributes, out), kOk);
    ASSERT_EQ(CloseFile(out), kOk);
    ASSERT_EQ(CloseFile(in), kOk);
    struct stat st;
    ASSERT_EQ(stat((C() / "f.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.copy);
    chmod((C() / "f.txt").c_str(), 0644);
    fs::remove(C() / "f.txt");
  }
  // Without a source open under that name: the default, as ever.
  uint16_t out = 0;
  ASSERT_EQ(CreateNewFile("PLAIN.TXT", 0, out), kOk);
  ASSERT_EQ(CloseFile(out), kOk);
  struct stat st;
  ASSERT_EQ(stat((C() / "plain.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  umask(old_umask);
}

TEST_P(MakingTest, DateAndTimeOfAHandleCarryTheHostsExactTime) {
  const fs::path from = Put("old.txt", "old");
  struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 123'456'789}};  // 2001
  ASSERT_EQ(utimensat(AT_FDCWD, from.c_str(), times, 0), 0);
  uint16_t in = 0, out = 0, date = 0, time = 0;
  ASSERT_EQ(OpenFile("OLD.TXT", 0, in), kOk);
  ASSERT_EQ(GetFileDateTime(in, date, time), kOk);
  EXPECT_EQ(date >> 9, 2001 - 1980);
  ASSERT_EQ(CreateNewFile("D:\\OLD.TXT", 0, out), kOk);
  ASSERT_EQ(Write(out, "old"), kOk);
  ASSERT_EQ(SetFileDateTime(out, date, time), kOk);
  ASSERT_EQ(CloseFile(out), kOk);
  struct stat st;
  ASSERT_EQ(stat((D() / "old.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1'000'000'000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123'456'789);
  // A date and time of the program's own are the local time they say, to two seconds.
  ASSERT_EQ(SetFileDateTime(in, static_cast<uint16_t>(((2020 - 1980) << 9) | (6 << 5) | 15),
                            static_cast<uint16_t>((12 << 11) | (30 << 5) | 5)),
            kOk);
  ASSERT_EQ(CloseFile(in), kOk);
  ASSERT_EQ(stat(from.c_str(), &st), 0);
  struct tm local {};
  localtime_r(&st.st_mtim.tv_sec, &local);
  EXPECT_EQ(local.tm_year, 120);
  EXPECT_EQ(local.tm_mon, 5);
  EXPECT_EQ(local.tm_mday, 15);
  EXPECT_EQ(local.tm_hour, 12);
  EXPECT_EQ(local.tm_min, 30);
  EXPECT_EQ(local.tm_sec, 10);
  EXPECT_EQ(SetFileDateTime(19, 0, 0), kInvalidHandle);
}

// ---- 7303h ----

TEST_F(DosTest, ExtendedFreeSpaceIsThatOfTheDiskHoldingThePath) {
  Dir("sub");
  ExtFreeSpace space;
  ASSERT_EQ(GetExtendedFreeSpace("C:\\SUB\\", space), kOk);
  EXPECT_EQ(space.size, 44);
  EXPECT_EQ(space.version, 0);
  struct statvfs fs;
  ASSERT_EQ(statvfs(C().c_str(), &fs), 0);
  const uint64_t host = uint64_t{fs.f_bavail} * fs.f_frsize;
  // Others write to this disk meanwhile: near, not equal.
  const uint64_t got = space.FreeBytes();
  EXPECT_LE(got > host ? got - host : host - got, uint64_t{64} << 20);
  EXPECT_EQ(GetExtendedFreeSpace("C:\\NOWHERE\\", space), kPathNotFound);
  EXPECT_EQ(GetExtendedFreeSpace("Q:\\", space), kInvalidDrive);
  // A path that names a file asks for its directory's disk.
  Put("sub/f.txt");
  EXPECT_EQ(GetExtendedFreeSpace("SUB\\F.TXT", space), kOk);
}

// Figures past 32 bits, odd ones and the invalid drive, as the test hook gives them: the
// answer's fields stay in their 32 bits and multiply back to the exact figure, or, for an odd
// figure of more than 2^32 sectors, to less by under one cluster.
TEST_F(DosTest, ExtendedFreeSpaceHoldsEveryFigureInItsFields) {
  struct Case {
    int64_t bytes;
    bool exact;
  };
  for (const Case c :
       {Case{0, true}, Case{1000, true}, Case{(int64_t{1} << 32) + 100, true},
        Case{(int64_t{5} << 40) + 4096 * 3, true}, Case{(int64_t{1} << 45) + 2, false}}) {
    SCOPED_TRACE(c.bytes);
    dos().faults.free_space = [c](uint8_t, int64_t) { return c.bytes; };
    ExtFreeSpace space;
    ASSERT_EQ(GetExtendedFreeSpace("C:\\", space), kOk);
    const auto bytes = static_cast<uint64_t>(c.bytes);
    if (c.exact) {
      EXPECT_EQ(space.FreeBytes(), bytes);
    } else {
      EXPECT_LE(space.FreeBytes(), bytes);
      EXPECT_LT(bytes - space.FreeBytes(),
                uint64_t{space.sectors_per_cluster} * space.bytes_per_sector);
    }
  }
  dos().faults.free_space = [](uint8_t, int64_t) { return int64_t{-1}; };
  ExtFreeSpace space;
  EXPECT_EQ(GetExtendedFreeSpace("C:\\", space), kInvalidDrive);
}

}  // namespace
