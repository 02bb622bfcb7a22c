// Copy and move on the ground drive C: is here: many file systems, modes that guard secrets,
// names a Linux user gave, files the kernel makes up as they are read. What the user sees and
// what is on the disk afterwards.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <optional>

#include "manager_screen.h"
#include "platform/machine.h"
#include "tmpfs_mount.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::key;
using namespace tq_test;

uint32_t ModeOf(const fs::path& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// The umask a test needs, put back after it.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(umask(mask)) {}
  ~Umask() { umask(old_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t old_;
};

// Marks the listed file `name`, which must stand at the 1-based place `place` of `listed`.
void MarkListed(TwoDrives& t, const std::string& name, int place, int listed) {
  t.m.Check([&t, name, place, listed] {
    const std::vector<std::string> names = Listed(t.m);
    ASSERT_EQ(static_cast<int>(names.size()), listed);
    EXPECT_EQ(names[static_cast<size_t>(place - 1)], name);
  });
  t.Mark({place}, listed);
}

// ---- Free space of the disk the copy goes to ----

// C:\SRC is a nearly full disk, C:\DST an empty one: the file fits where it goes, whatever
// the disk of the current directory says.
TEST(CopyFreeSpaceByPath, TheDestinationsDiskCountsNotTheCurrentDirectorys) {
  TempDir root;
  Tmpfs src(root.path() / "src", "512k");
  Tmpfs dst(root.path() / "dst", "1m");
  if (!src.mounted() || !dst.mounted()) GTEST_SKIP() << "no tmpfs mount here (needs root)";
  Touch(root.path() / "src" / "big.bin", std::string(300000, 'b'));
  Touch(root.path() / "src" / "fill.bin", std::string(150000, 'f'));
  MachineOptions options;
  options.drive_c = root.path();
  options.start_dir = "src";
  TwoDrives t(std::move(options));
  t.m.Type(key::kF2);
  MarkListed(t, "BIG.BIN", 1, 2);
  t.Enter('c', "c:\\dst");
  t.m.Check([&] { EXPECT_EQ(Line(t.m, 4), ""); });
  t.Finish();
  EXPECT_EQ(fs::file_size(root.path() / "dst" / "big.bin"), 300000u);
}

// A tmpfs of 64 KiB holds a file of exactly 64 KiB; one byte more is "Disk Full" and leaves
// nothing, not even a work file.
TEST(CopyFreeSpaceByPath, AFileOfExactlyTheFreeSpaceFitsOnARealDisk) {
  for (const size_t size : {size_t{65536}, size_t{65537}}) {
    SCOPED_TRACE(size);
    TempDir root;
    Tmpfs dst(root.path() / "dst", "64k");
    if (!dst.mounted()) GTEST_SKIP() << "no tmpfs mount here (needs root)";
    Touch(root.path() / "file.bin", std::string(size, 'x'));
    MachineOptions options;
    options.drive_c = root.path();
    TwoDrives t(std::move(options));
    t.m.Type(key::kF2);
    MarkListed(t, "FILE.BIN", 1, 1);
    t.Enter('c', "dst");
    if (size > 65536) t.ExpectMessage("Disk Full");
    t.Finish();
    if (size == 65536) {
      EXPECT_EQ(HostNames(root.path() / "dst"), std::vector<std::string>{"file.bin"});
      EXPECT_EQ(fs::file_size(root.path() / "dst" / "file.bin"), size);
    } else {
      EXPECT_TRUE(HostNames(root.path() / "dst").empty());
    }
  }
}

// ---- Moves across the file systems of one drive ----

struct CrossMoveCase {
  const char* name;
  bool lie_about_space;  // the free-space test passes; the disk fills during the copy
};
void PrintTo(const CrossMoveCase& c, std::ostream* os) {
  *os << c.name;
}

class CrossMove : public ::testing::TestWithParam<CrossMoveCase> {};

// C:\MNT is another file system of C:. Two files move there by copy, each keeping its mode and
// its modification time to the nanosecond, the read-only one still read-only; one too large
// for it stays where it was, and nothing of it is left there.
TEST_P(CrossMove, FilesMoveByCopyAndAFailureLeavesTheSourceAsItWas) {
  const CrossMoveCase& c = GetParam();
  const Umask mask(022);
  TempDir root;
  Tmpfs mnt(root.path() / "mnt", "64k");
  if (!mnt.mounted()) GTEST_SKIP() << "no tmpfs mount here (needs root)";
  const fs::path plan = root.path() / "plan.txt";
  const fs::path locked = root.path() / "locked.txt";
  const fs::path big = root.path() / "big.bin";
  Touch(plan, "the plan");
  Touch(locked, "locked");
  Touch(big, std::string(200000, 'b'));
  ASSERT_EQ(chmod(plan.c_str(), 0640), 0);
  ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1'234'567'890, 987'654'321}};
  ASSERT_EQ(utimensat(AT_FDCWD, plan.c_str(), times, 0), 0);
  ASSERT_EQ(utimensat(AT_FDCWD, locked.c_str(), times, 0), 0);
  MachineOptions options;
  options.drive_c = root.path();
  TwoDrives t(std::move(options));
  // Watched from inside each copy: the read-only source is never made writable.
  std::vector<uint32_t> locked_modes;
  t.m.machine().dos.faults.free_space = [&](uint8_t, int64_t host) {
    if (fs::exists(locked)) locked_modes.push_back(ModeOf(locked));
    return c.lie_about_space ? int64_t{1} << 40 : host;
  };
  t.m.Type(key::kF2).Check([&] {
    EXPECT_EQ(Listed(t.m), (std::vector<std::string>{"BIG.BIN", "LOCKED.TXT", "PLAN.TXT"}));
  });
  t.Mark({1, 2, 3}, 3);
  t.Enter('m', "mnt");
  t.ExpectMessage("Unable to Move C:\\BIG.BIN");
  t.Finish();
  EXPECT_EQ(HostNames(root.path() / "mnt"), (std::vector<std::string>{"locked.txt", "plan.txt"}));
  EXPECT_EQ(HostNames(root.path()), (std::vector<std::string>{"big.bin", "mnt"}));
  EXPECT_EQ(fs::file_size(big), 200000u);
  EXPECT_EQ(Slurp(root.path() / "mnt" / "plan.txt"), "the plan");
  EXPECT_EQ(ModeOf(root.path() / "mnt" / "plan.txt"), 0640u);
  EXPECT_EQ(ModeOf(root.path() / "mnt" / "locked.txt"), 0444u);
  EXPECT_FALSE(locked_modes.empty());
  for (const uint32_t mode : locked_modes) EXPECT_EQ(mode, 0444u);
  for (const char* name : {"plan.txt", "locked.txt"}) {
    struct stat st {};
    ASSERT_EQ(stat((root.path() / "mnt" / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1'234'567'890) << name;
    EXPECT_EQ(st.st_mtim.tv_nsec, 987'654'321) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Failures, CrossMove,
                         ::testing::Values(CrossMoveCase{"refused by the free-space test", false},
                                           CrossMoveCase{"the disk fills during the copy", true}));

// The copy is complete and has its name, but the source cannot be erased (its disk is
// read-only): the copy goes again, and the source stays the one file.
TEST(CrossMoveFaults, ASourceThatCannotBeErasedLeavesNoCopy) {
  TempDir root;
  Tmpfs ro(root.path() / "ro", "64k");
  if (!ro.mounted()) GTEST_SKIP() << "no tmpfs mount here (needs root)";
  Touch(root.path() / "ro" / "keep.txt", "kept");
  ASSERT_EQ(chmod((root.path() / "ro" / "keep.txt").c_str(), 0444), 0);
  ASSERT_EQ(
      ::mount(nullptr, (root.path() / "ro").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  MachineOptions options;
  options.drive_c = root.path();
  options.start_dir = "ro";
  TwoDrives t(std::move(options));
  t.m.Type(key::kF2);
  t.Mark({1}, 1);
  t.Enter('m', "c:\\");
  t.ExpectMessage("Unable to Move C:\\RO\\KEEP.TXT");
  t.Finish();
  EXPECT_EQ(HostNames(root.path()), std::vector<std::string>{"ro"});
  EXPECT_EQ(Slurp(root.path() / "ro" / "keep.txt"), "kept");
}

// ---- Modes ----

// A private key stays private, a script stays runnable, under the usual umask.
TEST(CopyModes, ACopyHasItsSourcesPermissionBitsLessTheUmask) {
  const Umask mask(022);
  TwoDrives t;
  Touch(t.C() / "id_rsa", "secret");
  Touch(t.C() / "run.sh", "#!/bin/sh\n");
  Touch(t.C() / "shared.txt", "shared");
  Touch(t.C() / "locked.txt", "locked");
  ASSERT_EQ(chmod((t.C() / "id_rsa").c_str(), 0600), 0);
  ASSERT_EQ(chmod((t.C() / "run.sh").c_str(), 0755), 0);
  ASSERT_EQ(chmod((t.C() / "shared.txt").c_str(), 0666), 0);
  ASSERT_EQ(chmod((t.C() / "locked.txt").c_str(), 0444), 0);
  t.m.Type(key::kF2);
  t.Mark({1, 2, 3, 4}, 4);
  t.Enter('c', "a:");
  t.Finish();
  EXPECT_EQ(ModeOf(t.A() / "id_rsa"), 0600u);
  EXPECT_EQ(ModeOf(t.A() / "run.sh"), 0755u);
  EXPECT_EQ(ModeOf(t.A() / "shared.txt"), 0644u);
  // The copy of a read-only file is not read-only; nobody else gains anything by it.
  EXPECT_EQ(ModeOf(t.A() / "locked.txt"), 0644u);
  EXPECT_EQ(ModeOf(t.C() / "locked.txt"), 0444u);
}

// ---- Existence judged by the host name a command makes ----

struct ExistsCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> here;   // host names and contents in the root
  std::vector<std::pair<std::string, std::string>> there;  // in SUB
  std::string marked;                                      // listed name to mark
  int place;                                               // its place in the list
  char command;                                            // 'c' or 'm'
  std::string message;                                     // empty: none
  std::vector<std::string> in_sub;                         // host names in C:\SUB afterwards
};
void PrintTo(const ExistsCase& c, std::ostream* os) {
  *os << c.name;
}

class ExistsByHostName : public ::testing::TestWithParam<ExistsCase> {};

TEST_P(ExistsByHostName, AsTheCommandWouldMakeIt) {
  const ExistsCase& c = GetParam();
  TwoDrives t;
  for (const auto& [name, text] : c.here) Touch(t.C() / name, text);
  for (const auto& [name, text] : c.there) Touch(t.C() / "sub" / name, text);
  t.m.Type(key::kF2);
  MarkListed(t, c.marked, c.place, static_cast<int>(c.here.size()));
  t.Enter(c.command, "sub");
  if (!c.message.empty()) t.ExpectMessage(c.message);
  t.m.Check([&] { EXPECT_EQ(Line(t.m, 4), ""); });
  t.Finish();
  EXPECT_EQ(HostNames(t.C() / "sub"), c.in_sub);
  // What was there is as it was.
  for (const auto& [name, text] : c.there) EXPECT_EQ(Slurp(t.C() / "sub" / name), text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExistsByHostName,
    ::testing::Values(ExistsCase{"copy: another file holds only the alias",
                                 {{"Quarterly report.txt", "report"}},
                                 {{"Quarterly summary.txt", "summary"}},
                                 "QUARTE~1.TXT",
                                 1,
                                 'c',
                                 "",
                                 {"Quarterly report.txt", "Quarterly summary.txt"}},
                      ExistsCase{"move: another file holds only the alias",
                                 {{"Quarterly report.txt", "report"}},
                                 {{"Quarterly summary.txt", "summary"}},
                                 "QUARTE~1.TXT",
                                 1,
                                 'm',
                                 "",
                                 {"Quarterly report.txt", "Quarterly summary.txt"}},
                      ExistsCase{"copy: the host name is there under another DOS name",
                                 {{"CASE.TXT", "upper"}, {"case.txt", "lower"}},
                                 {{"case.txt", "theirs"}},
                                 "CASE~1.TXT",
                                 2,
                                 'c',
                                 "SUB\\CASE~1.TXT Already Exists",
                                 {"case.txt"}},
                      ExistsCase{"move: the host name is there under another DOS name",
                                 {{"CASE.TXT", "upper"}, {"case.txt", "lower"}},
                                 {{"case.txt", "theirs"}},
                                 "CASE~1.TXT",
                                 2,
                                 'm',
                                 "SUB\\CASE~1.TXT Already Exists",
                                 {"case.txt"}},
                      ExistsCase{"copy: a hidden dot file holds the DOS name",
                                 {{"bashrc~1", "mine"}},
                                 {{".bashrc", "hidden"}},
                                 "BASHRC~1",
                                 1,
                                 'c',
                                 "SUB\\BASHRC~1 Already Exists",
                                 {".bashrc"}}));

TEST(ExistsByHostName, RenameToANameAHiddenFileHoldsIsRefused) {
  TwoDrives t;
  Touch(t.C() / "a.txt", "a");
  Touch(t.C() / ".profile", "hidden");  // PROFIL~1 here
  t.m.Type(key::kF2);
  t.Enter('r', "profil~1");
  t.ExpectMessage("File Already Exists");
  t.Finish();
  EXPECT_EQ(HostNames(t.C()), (std::vector<std::string>{".profile", "a.txt"}));
}

// ---- Sources the kernel makes up ----

// /proc/version says its size is 0 and refuses a seek to its end: it is copied to its end.
TEST(CopyKernelFiles, ASourceWhoseSizeCannotBeLearntIsCopiedWhole) {
  const std::string expected = Slurp("/proc/version");
  if (expected.empty()) GTEST_SKIP() << "no /proc here";
  TwoDrives t;
  fs::create_symlink("/proc/version", t.C() / "version");
  Touch(t.C() / "after.txt", "after");
  t.m.Type(key::kF2);
  t.Mark({1, 2}, 2);
  t.Enter('c', "a:");
  t.m.Check([&] { EXPECT_EQ(Line(t.m, 4), ""); });
  t.Finish();
  EXPECT_EQ(Slurp(t.A() / "version"), expected);
  EXPECT_EQ(Slurp(t.A() / "after.txt"), "after");
}

// ---- A close that fails ----

TEST(CopyFaults, ACloseThatFailsLeavesNothing) {
  TwoDrives t;
  Touch(t.C() / "a.txt", "data");
  t.m.machine().dos.faults.close_error = 0x1F;
  t.m.Type(key::kF2);
  t.Mark({1}, 1);
  t.Enter('c', "a:");
  t.ExpectMessage("ERROR: Unable to Copy A.TXT");
  t.m.Check([&] { t.m.machine().dos.faults.close_error = 0; });
  t.Finish();
  EXPECT_TRUE(HostNames(t.A()).empty());
  EXPECT_EQ(Slurp(t.C() / "a.txt"), "data");
}

}  // namespace
