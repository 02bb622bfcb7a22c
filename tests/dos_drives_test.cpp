// Drives and current directories (19h, 0Eh, 47h, 3Bh) and free space (36h).

#include "dos_fixture.h"
#include "ordinary_user.h"
#include "platform/dos/dos_state.h"

namespace {

using namespace platform::dos;
using tq_test::DosTest;
namespace fs = std::filesystem;

TEST_F(DosTest, StartsInTheConfiguredDirectory) {
  Dir("work/Long Directory");
  Boot([&](platform::DosConfig& config) {
    config.current_host_dir = (C() / "work" / "Long Directory").string();
  });
  EXPECT_EQ(CurrentDir(), "C:\\WORK\\LONGDI~1");
  EXPECT_EQ(GetCurrentDrive(), 2);
}

TEST_F(DosTest, EmptyDriveMapPutsCOnTheHostRoot) {
  Dir("here");
  Boot([&](platform::DosConfig& config) {
    config.drives.clear();
    config.current_drive = 0;
    config.current_host_dir = (C() / "here").string();
  });
  const std::string dir = CurrentDir();
  EXPECT_EQ(dir.substr(0, 3), "C:\\");
  EXPECT_EQ(dir.substr(dir.size() - 5), "\\HERE");
  EXPECT_EQ(GetFreeSpace(4), -1);  // no D: now
  // The whole path leads back to the same host directory from C:'s root.
  ASSERT_EQ(ChangeDirectory("\\"), kOk);
  ASSERT_EQ(ChangeDirectory(dir), kOk);
  EXPECT_EQ(CurrentDir(), dir);
  std::ofstream(C() / "here" / "mark.txt") << "m";
  EXPECT_EQ(Find("MARK.TXT", 0), std::vector<std::string>{"MARK.TXT"});
}

TEST_F(DosTest, ChangeDirectoryPathForms) {
  Dir("one/two/three");
  Dir("Other Dir");
  fs::create_directories(D() / "dsub");
  std::ofstream(C() / "file.txt") << "x";
  struct Case {
    const char* path;
    uint16_t error;
    const char* after;  // the current drive and directory afterwards
  };
  // Each row starts where the one before it ended.
  const Case cases[] = {
      {"one", kOk, "C:\\ONE"},
      {"two\\three", kOk, "C:\\ONE\\TWO\\THREE"},
      {"..", kOk, "C:\\ONE\\TWO"},
      {"../..", kOk, "C:\\"},
      {"..", kPathNotFound, "C:\\"},  // ".." at a root fails
      {"\\one\\..\\..", kPathNotFound, "C:\\"},
      {"/one/two/", kOk, "C:\\ONE\\TWO"},
      {".", kOk, "C:\\ONE\\TWO"},
      {"\\", kOk, "C:\\"},
      {"c:one", kOk, "C:\\ONE"},
      {"\\OTHERD~1", kOk, "C:\\OTHERD~1"},
      {"C:\\", kOk, "C:\\"},
      {"nothere", kPathNotFound, "C:\\"},
      {"file.txt", kPathNotFound, "C:\\"},
      {"o*", kPathNotFound, "C:\\"},
      {"", kPathNotFound, "C:\\"},
      {"Q:\\", kPathNotFound, "C:\\"},
      {"a<b", kPathNotFound, "C:\\"},
      {"one\\\\two", kOk, "C:\\ONE\\TWO"},  // an empty part is skipped
      {"\\ ", kOk, "C:\\"},                 // and so are blanks after a name
      // X:path changes drive X's directory only.
      {"D:DSUB", kOk, "C:\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChangeDirectory(c.path), c.error) << c.path;
    EXPECT_EQ(CurrentDir(), c.after) << c.path;
  }
  std::string path;
  ASSERT_EQ(GetCurrentDirectory(4, path), kOk);
  EXPECT_EQ(path, "DSUB");
}

TEST_F(DosTest, ADirectoryThatCannotBeBothEnteredAndListedIsNotFound) {
  // The program lists the directory it changes to: one this user may enter but not read, or
  // read but not enter, would show as empty. 3Bh refuses it as a missing one (03h), the
  // current directory stays. The modes are the same for owner, group and others.
  struct Case {
    const char* name;
    fs::perms mode;
    bool enters;
  };
  const bool other_user = tq_test::DropsToAnotherUser();
  const Case cases[] = {
      {"none", fs::perms::none, false},
      {"enter", static_cast<fs::perms>(0111), false},
      {"enterwri", static_cast<fs::perms>(0333), false},
      {"read", static_cast<fs::perms>(0444), false},
      {"readent", static_cast<fs::perms>(0555), true},
      {"all", static_cast<fs::perms>(0777), true},
      // Another user's private directory (the tests' own when nobody else can be had).
      {"private", static_cast<fs::perms>(0700), !other_user},
  };
  for (const Case& c : cases) {
    Put(std::string("sub/") + c.name + "/inside.txt", "x");
    fs::permissions(C() / "sub" / c.name, c.mode);
  }
  const auto ran = tq_test::RunAsOrdinaryUser([&] {
    Boot();  // as this user
    ASSERT_EQ(ChangeDirectory("SUB"), kOk);
    for (const Case& c : cases) {
      EXPECT_EQ(ChangeDirectory(c.name), c.enters ? kOk : kPathNotFound) << c.name;
      std::string dos_name = c.name;
      for (char& ch : dos_name)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      EXPECT_EQ(CurrentDir(), c.enters ? "C:\\SUB\\" + dos_name : "C:\\SUB") << c.name;
      if (c.enters) {
        EXPECT_EQ(Find("*.*", 0), std::vector<std::string>{"INSIDE.TXT"}) << c.name;
        ASSERT_EQ(ChangeDirectory(".."), kOk);
      }
      // A whole path that ends in it is refused too.
      EXPECT_EQ(ChangeDirectory(std::string("\\SUB\\") + c.name), c.enters ? kOk : kPathNotFound)
          << c.name;
      ASSERT_EQ(ChangeDirectory("\\SUB"), kOk);
    }
  });
  if (ran == tq_test::AsUser::CannotDrop) GTEST_SKIP() << "no user to drop to from root";
}

// The current directory and its parent, removed or replaced by another program: a change to
// them by name finds what the names stand for now, never the directories that are gone.
TEST_F(DosTest, ChangeDirectoryGoesByNameWhereTheOldDirectoriesAreGone) {
  for (const bool made_again : {false, true}) {
    SCOPED_TRACE(made_again ? "made again" : "removed");
    Dir("gone/sub");
    ASSERT_EQ(ChangeDirectory("\\gone\\sub"), kOk);
    EXPECT_TRUE(Find("*.*", 0).empty());  // listed, as the File Manager does on arrival
    fs::remove_all(C() / "gone");
    if (made_again) Put("gone/sub/new.txt", "n");
    const uint16_t expected = made_again ? kOk : kPathNotFound;
    EXPECT_EQ(ChangeDirectory("."), expected);
    EXPECT_EQ(ChangeDirectory(".."), expected);
    if (made_again) {
      EXPECT_EQ(CurrentDir(), "C:\\GONE");
      EXPECT_EQ(Find("SUB", kAttrDirectory), std::vector<std::string>{"SUB"});
      ASSERT_EQ(ChangeDirectory("sub"), kOk);
      EXPECT_EQ(Find("*.*", 0), std::vector<std::string>{"NEW.TXT"});
    } else {
      EXPECT_EQ(CurrentDir(), "C:\\GONE\\SUB");
    }
    ASSERT_EQ(ChangeDirectory("\\"), kOk);
    fs::remove_all(C() / "gone");
  }
}

TEST_F(DosTest, DrivesKeepTheirOwnDirectories) {
  Dir("csub");
  fs::create_directories(D() / "dsub");
  ASSERT_EQ(ChangeDirectory("csub"), kOk);
  EXPECT_EQ(SelectDisk(3), 5);  // AL: the number of logical drives, at least A: to E:
  EXPECT_EQ(GetCurrentDrive(), 3);
  EXPECT_EQ(CurrentDir(), "D:\\");
  ASSERT_EQ(ChangeDirectory("dsub"), kOk);
  EXPECT_EQ(SelectDisk(2), 5);
  EXPECT_EQ(CurrentDir(), "C:\\CSUB");
  // An invalid drive changes nothing; AL is the number of drives all the same.
  EXPECT_EQ(SelectDisk(0), 5);
  EXPECT_EQ(SelectDisk(25), 5);
  EXPECT_EQ(GetCurrentDrive(), 2);
  std::string path = "junk";
  EXPECT_EQ(GetCurrentDirectory(1, path), kInvalidDrive);
  EXPECT_EQ(GetCurrentDirectory(27, path), kInvalidDrive);
  ASSERT_EQ(GetCurrentDirectory(0, path), kOk);
  EXPECT_EQ(path, "CSUB");
  ASSERT_EQ(GetCurrentDirectory(4, path), kOk);
  EXPECT_EQ(path, "DSUB");
  ASSERT_EQ(ChangeDirectory("\\"), kOk);
  ASSERT_EQ(GetCurrentDirectory(0, path), kOk);
  EXPECT_EQ(path, "");  // empty at the root
}

TEST_F(DosTest, FreeSpace) {
  EXPECT_EQ(GetFreeSpace(1), -1);  // A: does not exist
  EXPECT_EQ(GetFreeSpace(26), -1);
  const int64_t bytes = GetFreeSpace(0);
  const auto host = fs::space(C());
  EXPECT_GT(bytes, 0);
  // Another figure than the host's available bytes would mean a unit or width mistake; allow
  // for other processes writing meanwhile.
  const double ratio = static_cast<double>(bytes) / static_cast<double>(host.available);
  EXPECT_NEAR(ratio, 1.0, 0.01);
  EXPECT_EQ(GetFreeSpace(3) > 0, true);
}

}  // namespace
