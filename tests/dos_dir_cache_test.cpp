// The names kept for each directory: current after the program's own changes without a fresh
// read, yet never blind to a change someone else makes, also where the directory's times repeat
// within a clock tick; and lookups that step through directories held open only while they
// are still the ones their names lead to.

#include <sys/stat.h>
#include <time.h>

#include <optional>

#include "dos_fixture.h"
#include "platform/host/host_fs.h"

namespace {

using namespace platform::dos;
using tq_test::DosTest;
namespace fs = std::filesystem;

bool Exists(const std::string& path) {
  uint16_t attributes = 0;
  return GetFileAttributes(path, attributes) == kOk;
}

void MakeThroughDos(const std::string& path) {
  uint16_t handle = 0;
  ASSERT_EQ(CreateNewFile(path, 0, handle), kOk) << path;
  uint16_t done = 0;
  ASSERT_EQ(WriteFile(handle, "dos", 3, done), kOk);
  ASSERT_EQ(CloseFile(handle), kOk);
}

// Directories whose times stay put, as on a file system whose clock has not ticked since the
// last look: every change must be found by what the names lack, not by the times.
class RepeatingTimes {
 public:
  RepeatingTimes() { platform::host::SetRepeatingDirectoryTimes(1700000000123456789); }
  ~RepeatingTimes() { platform::host::SetRepeatingDirectoryTimes(0); }
  RepeatingTimes(const RepeatingTimes&) = delete;
  RepeatingTimes& operator=(const RepeatingTimes&) = delete;
};

// Each of the program's own changes is followed at once by one of another process's, in the
// same directory: the names the program keeps must show both, with the host's own times and
// with times that repeat.
TEST_F(DosTest, OwnChangesKeepNamesCurrentAndOthersChangesAreSeen) {
  for (const bool repeating : {false, true}) {
    SCOPED_TRACE(repeating ? "times that repeat" : "the host's times");
    std::optional<RepeatingTimes> frozen;
    if (repeating) frozen.emplace();
    const std::string dir = repeating ? "rep" : "own";
    const std::string dos_dir = repeating ? "REP\\" : "OWN\\";
    Dir(dir);
    // The DOS path and the host path of the file `letter` of round `n`.
    const auto dos_path = [&](char letter, const std::string& n) {
      std::string path = dos_dir;
      path += letter;
      path += n;
      return path += ".TXT";
    };
    const auto host_path = [&](char letter, const std::string& n) {
      std::string path = dir;
      path += '/';
      path += static_cast<char>(letter - 'A' + 'a');
      path += n;
      return path += ".txt";
    };
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      const std::string n = std::to_string(round);
      MakeThroughDos(dos_path('A', n));
      Put(host_path('B', n), "host");
      EXPECT_TRUE(Exists(dos_path('B', n)));
      ASSERT_EQ(RenameFile(dos_path('B', n), dos_path('C', n)), kOk);
      fs::remove(C() / host_path('A', n));
      EXPECT_FALSE(Exists(dos_path('A', n)));
      ASSERT_EQ(DeleteFile(dos_path('C', n)), kOk);
      Put(host_path('D', n), "host");
      const std::vector<std::string> listed = Find(dos_dir + "*.*", 0);
      EXPECT_EQ(listed, std::vector<std::string>{"D" + n + ".TXT"});
      fs::remove(C() / host_path('D', n));
    }
  }
}

// The program's own deletes keep a directory's names confirmed where the file system stamps a
// change after a look with a time of its own (Linux's ext4, XFS, Btrfs, tmpfs): the listing
// after an erase does not read the directory again, and a change someone else makes then is
// still seen.
TEST_F(DosTest, OwnDeletesLeaveTheNamesConfirmed) {
  // Does this file system give a change after a look a fine time of its own?
  {
    struct stat before {};
    ASSERT_EQ(::stat(C().c_str(), &before), 0);
    Put("probe.txt", "p");
    struct stat after {};
    ASSERT_EQ(::stat(C().c_str(), &after), 0);
    struct timespec coarse {};
    ASSERT_EQ(clock_gettime(CLOCK_REALTIME_COARSE, &coarse), 0);
    const auto ns = [](const struct timespec& t) { return t.tv_sec * 1000000000LL + t.tv_nsec; };
    fs::remove(C() / "probe.txt");
    if (ns(after.st_ctim) <= ns(coarse)) GTEST_SKIP() << "no fine directory times here";
  }
  for (int i = 0; i < 40; ++i) Put("f" + std::to_string(i) + ".txt", "x");
  ASSERT_EQ(Find("*.*", 0).size(), 40u);
  const uint64_t reads = dos().dir_cache.Reads();
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(DeleteFile("F" + std::to_string(i) + ".TXT"), kOk);
  }
  EXPECT_EQ(Find("*.*", 0).size(), 30u);
  EXPECT_EQ(dos().dir_cache.Reads(), reads);
  Put("later.txt", "someone else's");
  EXPECT_EQ(Find("LATER.TXT", 0), std::vector<std::string>{"LATER.TXT"});
  EXPECT_EQ(Find("*.*", 0).size(), 31u);
}

// Within one tick of the last look: a file added is found by the next lookup, and a file that
// went while its name was kept, made again by the program, is there once.
TEST_F(DosTest, NamesWithinOneTickOfTheLastLook) {
  RepeatingTimes frozen;
  Put("a.txt", "a");
  EXPECT_EQ(Find("*.*", 0), std::vector<std::string>{"A.TXT"});
  Put("new.txt", "n");
  EXPECT_TRUE(Exists("NEW.TXT"));
  EXPECT_EQ(Find("*.*", 0), (std::vector<std::string>{"A.TXT", "NEW.TXT"}));

  // A copy's way: the target is looked for (a search), then made with 5Bh.
  fs::remove(C() / "a.txt");
  EXPECT_TRUE(Find("A.TXT", 0).empty());
  MakeThroughDos("A.TXT");
  EXPECT_EQ(Find("*.*", 0), (std::vector<std::string>{"A.TXT", "NEW.TXT"}));
  EXPECT_EQ(Names(C()), (std::vector<std::string>{"a.txt", "new.txt"}));
  EXPECT_EQ(Slurp(C() / "a.txt"), "dos");

  // 3Ch over a name that went outside makes the file anew.
  fs::remove(C() / "new.txt");
  uint16_t handle = 0;
  ASSERT_EQ(CreateFile("NEW.TXT", 0, handle), kOk);
  ASSERT_EQ(CloseFile(handle), kOk);
  EXPECT_EQ(Find("*.*", 0), (std::vector<std::string>{"A.TXT", "NEW.TXT"}));
}

// A directory held open from an earlier lookup is stepped into again only while its name still
// leads to it: one put in its place on the host is the one a path from the root reaches.
TEST_F(DosTest, APathFromTheRootReachesADirectoryPutInPlaceOfOneHeld) {
  Put("sub/deep/old.txt", "old");
  EXPECT_TRUE(Exists("C:\\SUB\\DEEP\\OLD.TXT"));
  fs::rename(C() / "sub", C() / "gone");
  Put("sub/deep/new.txt", "new");
  EXPECT_TRUE(Exists("C:\\SUB\\DEEP\\NEW.TXT"));
  EXPECT_FALSE(Exists("C:\\SUB\\DEEP\\OLD.TXT"));
  EXPECT_TRUE(Exists("C:\\GONE\\DEEP\\OLD.TXT"));
}

}  // namespace
