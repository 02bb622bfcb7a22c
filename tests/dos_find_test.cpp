// Find first and find next over a real directory.

#include <sys/stat.h>

#include <ctime>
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
  // Name: upper case ASCIIZ; date and time: the local time it was written, packed.
  ASSERT_EQ(FindFirst("plain.*", 0), kOk);
  EXPECT_STREQ(rec.name, "PLAIN.TXT");
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  EXPECT_EQ(rec.date >> 9, local->tm_year + 1900 - 1980);
  EXPECT_EQ((rec.date >> 5) & 0x0F, local->tm_mon + 1);
  EXPECT_EQ(rec.date & 0x1F, local->tm_mday);
  EXPECT_EQ(rec.time >> 11, local->tm_hour);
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
  txt.push_back(a.name);
  SetDta(&b);
  ASSERT_EQ(FindNext(), kOk);
  dat.push_back(b.name);
  EXPECT_EQ(FindNext(), kNoMoreFiles);
  SetDta(&a);
  ASSERT_EQ(FindNext(), kOk);
  txt.push_back(a.name);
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
    CloseFile(handle);
  }
  // The long name itself is no DOS name: DOS cuts it to LONGFILE and finds nothing.
  EXPECT_EQ(OpenFile("Long File Name.txt", 0, handle), kFileNotFound);
}

}  // namespace
