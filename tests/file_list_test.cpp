// The FileList in the pool: order, numbering, removal, and its reading of the directory.

#include "manager/file_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "machine_fixture.h"
#include "manager/current_dir.h"
#include "manager/file_services.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_state.h"

namespace {

using namespace manager;
using tq_test::HeadlessMachine;
using tq_test::MachineOptions;

// Takes its memory from the running machine's list_store, so a HeadlessMachine must exist first.
// Next, Prev and Position are not set here; the entry has to go through InsertEntry before a walk
// may follow its links.
ListRef NewEntry(std::string_view name) {
  const ListRef ref = platform::TheMachine().list_store.Alloc(sizeof(FileEntry));
  Entry(ref)->Name.Assign(name);
  Entry(ref)->Marked = 0;
  return ref;
}

// Follows Next until the reference 0, which ends a list; a head of 0 gives an empty vector.
std::vector<std::string> Walk(ListRef head) {
  std::vector<std::string> names;
  for (ListRef p = head; p; p = Entry(p)->Next) names.push_back(Entry(p)->Name.Str());
  return names;
}

// Follows Prev from the tail but puts each name in front, so the result reads in the same order as
// Walk's. One expected vector can then check both directions, and a broken Prev link shows even
// when the Next chain is whole.
std::vector<std::string> WalkBack(ListRef tail) {
  std::vector<std::string> names;
  for (ListRef p = tail; p; p = Entry(p)->Prev) names.insert(names.begin(), Entry(p)->Name.Str());
  return names;
}

class FileListTest : public ::testing::Test {
 protected:
  // The member m_ is constructed before this body runs, so InitFileServices already finds a
  // machine in place.
  FileListTest() { InitFileServices(); }
  // The temporary stream closes at the end of the statement, so the one-byte file is complete on
  // disk before the test goes on.
  void Make(const std::string& name) { std::ofstream(m_.drive_c() / name) << "x"; }
  HeadlessMachine m_;
};

// The first differing byte decides, and a name that is the start of another comes before it. So
// "A.B" precedes "AB", because '.' (2Eh) is below 'B' (42h), and "\x80" follows "z", which holds
// only if bytes are compared as unsigned values.
TEST(CompareNames, BytesThenLength) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"AB.TXT", "ABC.TXT", -1}, {"READ", "READ.ME", -1},
      {"1.TXT", "A.TXT", -1},    {"Z.TXT", "_A.TXT", -1},
      {"A", "A.B", -1},          {"A.B", "AB", -1},
      {"B", "AZZZZZZZ.ZZZ", 1},  {"SAME", "SAME", 0},
      {"\x80", "z", 1},          {"a", "B", 1},  // no case folding
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareNames(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    // Swapping the arguments must give the exact negative, so the results are -1, 0 and 1 and not
    // just some value of the right sign.
    EXPECT_EQ(CompareNames(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST_F(FileListTest, InsertKeepsOrderBothWaysAndPutsAnEqualNameFirst) {
  ListRef head = 0, tail = 0;
  const ListRef first_b = NewEntry("B");
  // This order reaches each place of insertion: M into the empty list, B and A before the head, Z
  // after the tail, N between M and Z.
  for (ListRef e : {NewEntry("M"), first_b, NewEntry("Z"), NewEntry("A"), NewEntry("N")}) {
    InsertEntry(head, tail, e);
  }
  // Z sorts last of the five names, so the tail is the older Z at this point.
  const ListRef first_z = tail;
  const ListRef second_b = NewEntry("B");
  InsertEntry(head, tail, second_b);
  const ListRef second_z = NewEntry("Z");
  InsertEntry(head, tail, second_z);
  const std::vector<std::string> expected{"A", "B", "B", "M", "N", "Z", "Z"};
  EXPECT_EQ(Walk(head), expected);
  EXPECT_EQ(WalkBack(tail), expected);
  EXPECT_EQ(Entry(head)->Prev, 0u);
  EXPECT_EQ(Entry(tail)->Next, 0u);
  EXPECT_EQ(Entry(Entry(head)->Next)->Next, first_b);  // the newer B stands before the older
  EXPECT_EQ(Entry(head)->Next, second_b);
  EXPECT_EQ(tail, first_z);  // so does a name equal to the tail's
  EXPECT_EQ(Entry(tail)->Prev, second_z);
}

// The removals go middle (C), tail (D), head (A), then the last entry left (B), since each case
// mends different links and may have to move head or tail. The store's live count shows that an
// entry is freed as well as unlinked.
TEST_F(FileListTest, RemoveHeadTailMiddleAndMissing) {
  ListRef head = 0, tail = 0;
  for (const char* n : {"A", "B", "C", "D"}) InsertEntry(head, tail, NewEntry(n));
  const platform::ListStore& store = m_.machine().list_store;
  ASSERT_EQ(store.Live(), 4u);
  RemoveEntry(head, tail, "X");
  EXPECT_EQ(Walk(head), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(store.Live(), 4u);
  RemoveEntry(head, tail, "C");
  EXPECT_EQ(Walk(head), (std::vector<std::string>{"A", "B", "D"}));
  EXPECT_EQ(WalkBack(tail), (std::vector<std::string>{"A", "B", "D"}));
  RemoveEntry(head, tail, "D");
  EXPECT_EQ(WalkBack(tail), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(Entry(tail)->Next, 0u);
  RemoveEntry(head, tail, "A");
  EXPECT_EQ(Entry(head)->Prev, 0u);
  RemoveEntry(head, tail, "B");
  EXPECT_EQ(head, 0u);
  EXPECT_EQ(tail, 0u);
  EXPECT_EQ(store.Live(), 0u);
  EXPECT_EQ(store.Reserved(), 0u);  // the store's memory went back to the host
  RemoveEntry(head, tail, "B");     // an empty list
  EXPECT_EQ(head, 0u);
}

// Of the names that match *.TXT, the hidden .secret.txt and the directory dir.txt are left out.
TEST_F(FileListTest, LoadReadsMatchingPlainFilesNumberedInOrder) {
  for (const char* n : {"zeta.txt", "alpha.txt", "beta.doc", "gamma.txt", ".secret.txt"}) Make(n);
  std::filesystem::create_directory(m_.drive_c() / "dir.txt");
  // A start value other than the answer shows that the load sets the count and does not add to it.
  uint32_t count = 99;
  LoadFileList("*.TXT", ListHead, ListTail, count);
  EXPECT_EQ(Walk(ListHead), (std::vector<std::string>{"ALPHA.TXT", "GAMMA.TXT", "ZETA.TXT"}));
  EXPECT_EQ(count, 3);
  int16_t expected = 0;
  for (ListRef p = ListHead; p; p = Entry(p)->Next) {
    // Positions start at 1: ALPHA.TXT is 1, GAMMA.TXT 2 and ZETA.TXT 3.
    EXPECT_EQ(Entry(p)->Position, ++expected);
    EXPECT_EQ(Entry(p)->Marked, 0);
  }
}

TEST_F(FileListTest, ReloadFreesTheOldListAndDropsMarks) {
  Make("one");
  Make("two");
  const uint32_t pool_avail = m_.machine().heap.MemAvail();
  uint32_t count = 0;
  LoadFileList("*.*", ListHead, ListTail, count);
  Entry(ListHead)->Marked = 1;
  LoadFileList("*.*", ListHead, ListTail, count);
  EXPECT_EQ(Entry(ListHead)->Marked, 0);
  // Two loads of two files would leave four live entries if the second did not free the first
  // list.
  EXPECT_EQ(m_.machine().list_store.Live(), 2u);
  // The list lives outside the pool that windows and the viewer share.
  EXPECT_EQ(m_.machine().heap.MemAvail(), pool_avail);
}

TEST_F(FileListTest, NoMatchAndABadPathGiveAnEmptyList) {
  Make("one");
  // In turn: a pattern nothing matches, a directory that does not exist, a drive that is not
  // there, and a spec ending in a backslash.
  for (const char* spec : {"*.XYZ", "NOSUCH\\*.*", "Q:*.*", "*.*\\"}) {
    uint32_t count = 7;
    LoadFileList(spec, ListHead, ListTail, count);
    EXPECT_EQ(count, 0) << spec;
    EXPECT_EQ(ListHead, 0u) << spec;
    EXPECT_EQ(ListTail, 0u) << spec;
  }
}

// A listing reads the names alone, its entries judged by their kind in the directory; a search
// that looks at every entry finds the same ones.
TEST_F(FileListTest, AReaderOfNamesFindsWhatALookAtEveryEntryFinds) {
  namespace fs = std::filesystem;
  for (const char* n : {"plain.txt", "locked.txt", ".hidden"}) Make(n);
  fs::permissions(m_.drive_c() / "locked.txt", fs::perms::owner_write, fs::perm_options::remove);
  fs::create_directory(m_.drive_c() / "dir");
  ASSERT_EQ(mkfifo((m_.drive_c() / "pipe").c_str(), 0600), 0);
  fs::create_symlink("plain.txt", m_.drive_c() / "tofile");
  fs::create_symlink("dir", m_.drive_c() / "todir");
  fs::create_symlink("nowhere", m_.drive_c() / "dangling");
  // DOS attribute bits: 01h read-only, 02h hidden, 04h system, 10h directory; 16h asks for the
  // last three together.
  for (const uint16_t attributes : {0x01, 0x16, 0x00, 0x02, 0x10}) {
    // Indexed by names_only: found[0] holds the search that looks at every entry, found[1] the one
    // reading names alone.
    std::vector<std::string> found[2];
    for (const bool names_only : {false, true}) {
      platform::dos::SearchRec search;
      search.names_only = names_only;
      platform::dos::SetDta(&search);
      for (uint16_t e = platform::dos::FindFirst("*.*", attributes); e == 0;
           e = platform::dos::FindNext()) {
        found[names_only].emplace_back(search.name);
      }
      // The record dies at the end of this pass, so DOS must stop pointing at it first.
      platform::dos::SetDta(nullptr);
    }
    EXPECT_EQ(found[true], found[false]) << "attributes " << attributes;
  }
  uint32_t count = 0;
  LoadFileList("*.*", ListHead, ListTail, count);
  // The link to a file is listed as a file; the pipe, the dangling link, the directory and the
  // link to it are not.
  EXPECT_EQ(Walk(ListHead), (std::vector<std::string>{"LOCKED.TXT", "PLAIN.TXT", "TOFILE"}));
}

TEST_F(FileListTest, ASingleMatchIsHeadAndTail) {
  Make("only.one");
  uint32_t count = 0;
  LoadFileList("ONLY.ONE", ListHead, ListTail, count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(ListHead, ListTail);
  EXPECT_EQ(Entry(ListHead)->Position, 1);
  EXPECT_EQ(Entry(ListHead)->Prev, 0u);
  EXPECT_EQ(Entry(ListHead)->Next, 0u);
}

TEST_F(FileListTest, TheSearchRecordIsGivenBackAfterReading) {
  Make("later.txt");
  uint32_t count = 0;
  LoadFileList("*.*", ListHead, ListTail, count);
  ASSERT_EQ(count, 1);
  // The listing's own record was on LoadFileList's stack; the search must land in DOS's
  // default record instead (AddressSanitizer reports the write into the dead frame).
  ASSERT_EQ(platform::dos::FindFirst("LATER.TXT", platform::dos::kAttrReadOnly), 0);
  EXPECT_STREQ(m_.machine().dos.default_dta.name, "LATER.TXT");
}

TEST_F(FileListTest, TheSpecIsCutToTwelveCharacters) {
  Make("abcdefgh.txt");
  uint32_t count = 0;
  // "ABCDEFGH.TXTX" cut to 12 names the file.
  LoadFileList("ABCDEFGH.TXTX", ListHead, ListTail, count);
  EXPECT_EQ(count, 1);
}

TEST(CurDir, RootSubdirectoryAndDrive) {
  struct Case {
    const char* start_dir;
    const char* expected;
  };
  for (const Case c :
       {Case{"", "C:\\"}, Case{"dos", "C:\\DOS\\"}, Case{"dos/util", "C:\\DOS\\UTIL\\"}}) {
    // Declared before the machine, so the directory is removed only after the machine using it is
    // gone.
    tq_test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "dos/util");
    MachineOptions options;
    options.drive_c = dir.path();
    options.start_dir = c.start_dir;
    HeadlessMachine m(std::move(options));
    UpdateCurDir();
    EXPECT_EQ(CurDir, c.expected) << c.start_dir;
    EXPECT_TRUE(CurDirComplete);
    // CurDir ends in a backslash even below the root, so a name is appended without a separator.
    EXPECT_EQ(ListedFilePath("A.TXT"), std::string(c.expected) + "A.TXT");
    EXPECT_EQ(WholeFilePath("A.TXT"), std::string(c.expected) + "A.TXT");
  }
}

TEST(CurDir, APathOfExactly80CharactersStillFitsWithItsBackslash) {
  tq_test::TempDir dir;
  // C:\ + 76 characters + \ = 80.
  const std::string deep =
      "aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff/gggggggg/hhhhhhhh/iiii";
  // Eight names of 8 letters, eight separators and the final 4 letters make the 76 characters: 64
  // + 8 + 4.
  std::filesystem::create_directories(dir.path() / deep);
  MachineOptions options;
  options.drive_c = dir.path();
  options.start_dir = deep;
  HeadlessMachine m(std::move(options));
  UpdateCurDir();
  EXPECT_EQ(CurDir.size(), 80u);
  EXPECT_EQ(CurDir.back(), '\\');
  EXPECT_TRUE(CurDirComplete);
  // 85 characters would be cut to another name: the name alone, relative to the current
  // directory, names the file.
  EXPECT_EQ(ListedFilePath("A.TXT"), "A.TXT");
  // WholeFilePath keeps all 85 characters, 80 of directory and 5 of name, where ListedFilePath
  // falls back to the bare name.
  EXPECT_EQ(WholeFilePath("A.TXT"), CurDir + "A.TXT");
}

}  // namespace
