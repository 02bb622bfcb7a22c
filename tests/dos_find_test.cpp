// Find first and find next over a real directory.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <memory>
#include <set>

#include "dos_fixture.h"

namespace {

using namespace platform::dos;
using tq_test::DosTest;
namespace fs = std::filesystem;

std::set<std::string> AsSet(const std::vector<std::string>& names) {
  return {names.begin(), names.end()};
}

class DosFindTest : public DosTest {
 protected:
  // One entry of every kind the attribute rule has to sort out.
  void MakeMixedDirectory() {
    Put("plain.txt", "12345");
    fs::permissions(Put("ro.txt"), fs::perms::owner_read | fs::perms::group_read);
    Put(".hidden");
    Dir("sub");
    Dir(".hdir");
    ASSERT_EQ(mkfifo((C() / "pipe").c_str(), 0644), 0);
    fs::create_symlink(C() / "gone", C() / "dangling");
    fs::create_symlink(C() / "plain.txt", C() / "linkfile");
  }
};

TEST_F(DosFindTest, AttributeMatrix) {
  MakeMixedDirectory();
  const std::set<std::string> files = {"PLAIN.TXT", "RO.TXT", "LINKFILE"};
  auto with = [&](std::set<std::string> extra) {
    extra.insert(files.begin(), files.end());
    return extra;
  };
  struct Case {
    uint16_t attributes;
    std::set<std::string> names;
  };
  const Case cases[] = {
      {0x00, files},
      {0x01, files},  // read-only and archive never exclude, nor include anything more
      {0x20, files},
      {0x21, files},
      {0x02, with({"HIDDEN~1"})},
      {0x04, with({"PIPE", "DANGLING"})},
      {0x07, with({"HIDDEN~1", "PIPE", "DANGLING"})},
      {0x10, with({"SUB"})},
      {0x12, with({"SUB", "HDIR~1", "HIDDEN~1"})},
      {0x16, with({"SUB", "HDIR~1", "HIDDEN~1", "PIPE", "DANGLING"})},
      {0x3F, with({"SUB", "HDIR~1", "HIDDEN~1", "PIPE", "DANGLING"})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AsSet(Find("*.*", c.attributes)), c.names) << "attributes " << c.attributes;
  }
  // The volume label never appears, and this disk has none to find on its own.
  EXPECT_TRUE(Find("*.*", kAttrVolume).empty());
}

TEST_F(DosFindTest, AttributesInTheRecord) {
  MakeMixedDirectory();
  SearchRec rec;
  SetDta(&rec);
  struct Case {
    const char* spec;
    uint8_t attr;
    uint64_t size;
  };
  const Case cases[] = {
      {"plain.txt", kAttrArchive, 5},
      {"RO.TXT", kAttrArchive | kAttrReadOnly, 0},
      {"HIDDEN~1", kAttrArchive | kAttrHidden, 0},
      {"SUB", kAttrDirectory, 0},
      {"HDIR~1", kAttrDirectory | kAttrHidden, 0},
      {"PIPE", kAttrSystem, 0},
      {"LINKFILE", kAttrArchive, 5},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(FindFirst(c.spec, 0x37), kOk) << c.spec;
    EXPECT_EQ(rec.attr & ~kAttrReadOnly, c.attr & ~kAttrReadOnly) << c.spec;
    EXPECT_EQ(rec.attr & kAttrReadOnly, c.attr & kAttrReadOnly) << c.spec;
    EXPECT_EQ(rec.size, c.size) << c.spec;
  }
  // Name: upper case ASCIIZ; date and time: the file's local modification time, packed (the
  // seconds halved). The time is set, so the row does not depend on when the test runs.
  struct std::tm when {};
  when.tm_year = 2024 - 1900;
  when.tm_mon = 2 - 1;
  when.tm_mday = 29;
  when.tm_hour = 23;
  when.tm_min = 59;
  when.tm_sec = 31;
  when.tm_isdst = -1;
  const std::time_t stamp = std::mktime(&when);
  const struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (C() / "plain.txt").c_str(), times, 0), 0);
  ASSERT_EQ(FindFirst("plain.*", 0), kOk);
  EXPECT_STREQ(rec.name, "PLAIN.TXT");
  EXPECT_EQ(rec.date, ((2024 - 1980) << 9) | (2 << 5) | 29);
  EXPECT_EQ(rec.time, (23 << 11) | (59 << 5) | (31 / 2));
}

TEST_F(DosFindTest, ErrorCodes) {
  Put("a.txt");
  Dir("sub");
  struct Case {
    const char* spec;
    uint16_t error;
  };
  const Case cases[] = {
      {"*.TXT", kOk},
      {"*.DAT", kNoMoreFiles},
      {"SUB", kNoMoreFiles},  // a directory is no match for attribute 0
      {"SUB\\", kNoMoreFiles},
      {"C:\\", kNoMoreFiles},
      {"NODIR\\*.*", kPathNotFound},
      {"A.TXT\\*.*", kPathNotFound},
      {"S*\\*.*", kPathNotFound},
      {"..\\*.*", kPathNotFound},  // the root has no parent
      {"Q:*.*", kPathNotFound},
      {"1:*.*", kPathNotFound},
      {"A<B.TXT", kFileNotFound},
      {"A.B.C", kFileNotFound},
      {"C:\\\\*.*", kOk},  // an empty part is skipped
      {"*.TXT ", kOk},     // and blanks after a name
      {"", kFileNotFound},
  };
  SearchRec rec;
  SetDta(&rec);
  for (const Case& c : cases) EXPECT_EQ(FindFirst(c.spec, 0), c.error) << c.spec;
  // The volume label bit without directory, hidden or system asks for the label alone, whatever
  // the read-only and archive bits say; this disk has none.
  for (const uint16_t mask : {0x08, 0x09, 0x28, 0x29}) {
    EXPECT_EQ(FindFirst("*.*", mask), kNoMoreFiles) << "mask " << mask;
  }
  EXPECT_EQ(Find("*.*", 0x18), (std::vector<std::string>{"A.TXT", "SUB"})) << "volume, directory";
  ASSERT_EQ(FindFirst("A.TXT", 0), kOk);
  EXPECT_EQ(FindNext(), kNoMoreFiles);
  EXPECT_EQ(FindNext(), kNoMoreFiles);
}

TEST_F(DosFindTest, PathsDrivesAndDotEntries) {
  Put("sub/deep/x.txt");
  Put("sub/y.txt");
  fs::create_directories(D() / "dd");
  std::ofstream(D() / "dd" / "z.txt") << "z";
  EXPECT_EQ(Find("SUB\\*.*", 0), std::vector<std::string>{"Y.TXT"});
  EXPECT_EQ(Find("sub/deep/*.*", 0), std::vector<std::string>{"X.TXT"});
  EXPECT_EQ(Find("C:\\SUB\\DEEP\\..\\.\\*.TXT", 0), std::vector<std::string>{"Y.TXT"});
  EXPECT_EQ(Find("d:/dd/*.*", 0), std::vector<std::string>{"Z.TXT"});
  // A subdirectory lists "." and ".." first to a directory search; the root has neither.
  EXPECT_EQ(Find("SUB\\*.*", kAttrDirectory),
            (std::vector<std::string>{".", "..", "DEEP", "Y.TXT"}));
  EXPECT_EQ(Find("*.*", kAttrDirectory), std::vector<std::string>{"SUB"});
  ASSERT_EQ(ChangeDirectory("SUB\\DEEP"), kOk);
  EXPECT_EQ(Find("*.*", 0), std::vector<std::string>{"X.TXT"});
  EXPECT_EQ(Find("..\\*.TXT", 0), std::vector<std::string>{"Y.TXT"});
}

TEST_F(DosFindTest, TwoDtasSearchIndependently) {
  for (const char* name : {"a1.txt", "a2.txt", "a3.txt", "b1.dat", "b2.dat"}) Put(name);
  SearchRec a, b;
  SetDta(&a);
  ASSERT_EQ(FindFirst("*.TXT", 0), kOk);
  SetDta(&b);
  ASSERT_EQ(FindFirst("*.DAT", 0), kOk);
  std::vector<std::string> txt{a.name}, dat{b.name};
  SetDta(&a);
  ASSERT_EQ(FindNext(), kOk);
  txt.emplace_back(a.name);
  SetDta(&b);
  ASSERT_EQ(FindNext(), kOk);
  dat.emplace_back(b.name);
  EXPECT_EQ(FindNext(), kNoMoreFiles);
  SetDta(&a);
  ASSERT_EQ(FindNext(), kOk);
  txt.emplace_back(a.name);
  EXPECT_EQ(FindNext(), kNoMoreFiles);
  EXPECT_EQ(txt, (std::vector<std::string>{"A1.TXT", "A2.TXT", "A3.TXT"}));
  EXPECT_EQ(dat, (std::vector<std::string>{"B1.DAT", "B2.DAT"}));
  // A copy of a DTA continues the same search from where the copy was taken.
  SetDta(&a);
  ASSERT_EQ(FindFirst("*.*", 0), kOk);
  SearchRec copy = a;
  ASSERT_EQ(FindNext(), kOk);
  const std::string second = a.name;
  SetDta(&copy);
  EXPECT_EQ(FindNext(), kOk);
  EXPECT_EQ(std::string(copy.name), second);
}

TEST_F(DosFindTest, AliasesAreListedAndReachable) {
  Put("Long File Name.txt", "long");
  Put("Readme", "mixed");
  Put("README", "upper");
  EXPECT_EQ(AsSet(Find("*.*", 0)), (std::set<std::string>{"LONGFI~1.TXT", "README", "README~1"}));
  uint16_t handle = 0;
  char buffer[16] = {};
  uint16_t done = 0;
  struct Case {
    const char* dos_name;
    const char* content;
  };
  for (const Case& c :
       {Case{"longfi~1.txt", "long"}, Case{"README", "upper"}, Case{"readme~1", "mixed"}}) {
    ASSERT_EQ(OpenFile(c.dos_name, 0, handle), kOk) << c.dos_name;
    ASSERT_EQ(ReadFile(handle, buffer, sizeof(buffer), done), kOk);
    EXPECT_EQ(std::string(buffer, done), c.content) << c.dos_name;
    EXPECT_EQ(CloseFile(handle), kOk);
  }
  // The long name itself is no DOS name: DOS cuts it to LONGFILE and finds nothing.
  EXPECT_EQ(OpenFile("Long File Name.txt", 0, handle), kFileNotFound);
}

TEST_F(DosFindTest, ARecordThatGoesAwayGivesTheDtaBack) {
  // The file list searches into a record of its own and returns; a later find first without a
  // 1Ah of its own must not write where that record was.
  Put("a.txt");
  auto record = std::make_unique<SearchRec>();
  SetDta(record.get());
  ASSERT_EQ(FindFirst("*.*", 0), kOk);
  record.reset();
  ASSERT_EQ(FindFirst("*.*", 0), kOk);
  EXPECT_STREQ(dos().default_dta.name, "A.TXT");
  EXPECT_EQ(FindNext(), kNoMoreFiles);
}

TEST_F(DosFindTest, ARecordAndTheMachineWhoseDtaItIsMayGoInEitherOrder) {
  // The sanitizer build sees any touch of a machine that is gone.
  Put("a.txt");
  auto record = std::make_unique<SearchRec>();
  SetDta(record.get());
  ASSERT_EQ(FindFirst("*.*", 0), kOk);
  Boot();          // the machine goes while the record is its DTA
  record.reset();  // and then the record
  // A copy of the DTA is no DTA: it may go after the machine, and its going leaves the DTA.
  SearchRec kept;
  SetDta(&kept);
  ASSERT_EQ(FindFirst("*.*", 0), kOk);
  auto copy = std::make_unique<SearchRec>(kept);
  Boot();
  copy.reset();
  SetDta(&kept);
  // A copy of the DTA made while it is the DTA: its going leaves the DTA too.
  std::make_unique<SearchRec>(kept).reset();
  ASSERT_EQ(FindFirst("A.TXT", 0), kOk);
  EXPECT_STREQ(kept.name, "A.TXT");
  EXPECT_EQ(dos().default_dta.name[0], '\0');
  // A record made the DTA again after another one was: its going gives the DTA back.
  auto again = std::make_unique<SearchRec>();
  SetDta(again.get());
  SetDta(&kept);
  SetDta(again.get());
  again.reset();
  ASSERT_EQ(FindFirst("*.*", 0), kOk);
  EXPECT_STREQ(dos().default_dta.name, "A.TXT");
}

// Removes `name` of the directory `parent` and everything below it, through descriptors only.
void RemoveTreeAt(int parent, const char* name) {
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    unlinkat(parent, name, 0);
    return;
  }
  std::vector<std::string> children;
  if (DIR* dir = fdopendir(dup(fd))) {
    while (const dirent* entry = readdir(dir)) {
      const std::string child = entry->d_name;
      if (child != "." && child != "..") children.push_back(child);
    }
    closedir(dir);
  }
  for (const std::string& child : children) RemoveTreeAt(fd, child.c_str());
  close(fd);
  unlinkat(parent, name, AT_REMOVEDIR);
}

TEST_F(DosFindTest, ADirectoryDeeperThanTheHostPathLimitWorksAsAnyOther) {
  // 25 levels of 200-character names: the deepest directory's path is over 5,000 bytes, more
  // than the host takes in one path.
  const std::string level(200, 'x');
  constexpr int kLevels = 25;
  int fd = open(C().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct Cleanup {
    fs::path top;
    ~Cleanup() {
      const int parent = open(top.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      RemoveTreeAt(parent, top.filename().c_str());
      close(parent);
    }
  } cleanup{C() / level};
  for (int i = 0; i < kLevels; ++i) {
    ASSERT_EQ(mkdirat(fd, level.c_str(), 0755), 0);
    const int next = openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  for (const char* name : {"deep file.txt", "plain.txt"}) {
    const int file = openat(fd, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, name, strlen(name)), static_cast<ssize_t>(strlen(name)));
    close(file);
  }

  std::string expected_dir;
  for (int i = 0; i < kLevels; ++i) {
    ASSERT_EQ(ChangeDirectory("XXXXXX~1"), kOk) << "level " << i;
    expected_dir += (i ? "\\" : "") + std::string("XXXXXX~1");
  }
  std::string dir;
  ASSERT_EQ(GetCurrentDirectory(0, dir), kOk);
  EXPECT_EQ(dir, expected_dir);
  EXPECT_EQ(Find("*.*", 0), (std::vector<std::string>{"DEEPFI~1.TXT", "PLAIN.TXT"}));
  EXPECT_EQ(Find("*.*", kAttrDirectory),
            (std::vector<std::string>{".", "..", "DEEPFI~1.TXT", "PLAIN.TXT"}));
  uint16_t handle = 0;
  char buffer[32];
  uint16_t done = 0;
  ASSERT_EQ(OpenFile("DEEPFI~1.TXT", 0, handle), kOk);
  ASSERT_EQ(ReadFile(handle, buffer, sizeof buffer, done), kOk);
  EXPECT_EQ(std::string(buffer, done), "deep file.txt");
  EXPECT_EQ(CloseFile(handle), kOk);
  ASSERT_EQ(CreateNewFile("NEW.TXT", 0, handle), kOk);
  EXPECT_EQ(CloseFile(handle), kOk);
  EXPECT_EQ(RenameFile("PLAIN.TXT", "RENAMED.TXT"), kOk);
  EXPECT_EQ(SetFileAttributes("RENAMED.TXT", kAttrReadOnly | kAttrArchive), kOk);
  EXPECT_EQ(DeleteFile("DEEPFI~1.TXT"), kOk);
  EXPECT_EQ(AsSet(Find("*.*", 0)), (std::set<std::string>{"NEW.TXT", "RENAMED.TXT"}));
  EXPECT_GE(GetFreeSpace(0), 0);
  // And the host agrees.
  struct stat st;
  EXPECT_EQ(fstatat(fd, "new.txt", &st, 0), 0);
  EXPECT_EQ(fstatat(fd, "renamed.txt", &st, 0), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_NE(fstatat(fd, "deep file.txt", &st, 0), 0);
  close(fd);
}

}  // namespace
