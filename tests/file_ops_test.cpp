// Erase, rename, copy and move from the File Manager, on fixture directories: what the user
// sees on rows 2 to 4 and what is on the disk afterwards.

#include "manager/file_ops.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <optional>

#include "manager_screen.h"
#include "platform/machine.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::key;
using namespace tq_test;

// ---- Erase ----

struct EraseCase {
  const char* name;
  uint16_t answer;
  bool erased;
};
void PrintTo(const EraseCase& c, std::ostream* os) {
  *os << c.name;
}

class EraseAnswers : public ::testing::TestWithParam<EraseCase> {};

TEST_P(EraseAnswers, OnlyYesAndEnterErase) {
  const EraseCase& c = GetParam();
  TwoDrives t;
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) Touch(t.C() / n);
  t.m.Type(key::kF2);
  t.Mark({1, 3}, 3);
  t.m.Type(key::ForChar('e')).Check([&] {
    EXPECT_EQ(Line(t.m, 4), "Erase Marked File(s) From Disk (Y/N)? Y");
    EXPECT_EQ(WinAttr(t.m, 2, 4), 0x1F);
    EXPECT_EQ(WinAttr(t.m, 41, 4), 0x1F);
    // The cursor stands on the final Y.
    EXPECT_EQ(t.m.CursorX() - 1, 40);
    EXPECT_EQ(t.m.CursorY() - 1, 4);
  });
  // Keys outside Y, N, Enter and Esc are swallowed.
  t.m.Type({key::ForChar('x'), key::kF1, c.answer}).Check([&] {
    EXPECT_EQ(Line(t.m, 4), "");
    const std::vector<std::string> kept = {"A.TXT", "B.TXT", "C.TXT"};
    EXPECT_EQ(Listed(t.m), c.erased ? std::vector<std::string>{"B.TXT"} : kept);
    EXPECT_EQ(WinAttr(t.m, 4, 5), 0x70);  // the cursor on the first file, no marks
    EXPECT_EQ(WinAttr(t.m, 19, 5), c.erased ? 0x17 : 0x07);
  });
  t.Finish();
  EXPECT_EQ(fs::exists(t.C() / "a.txt"), !c.erased);
  EXPECT_EQ(fs::exists(t.C() / "c.txt"), !c.erased);
  EXPECT_TRUE(fs::exists(t.C() / "b.txt"));
}

INSTANTIATE_TEST_SUITE_P(Answers, EraseAnswers,
                         ::testing::Values(EraseCase{"Y", key::ForChar('Y'), true},
                                           EraseCase{"y", key::ForChar('y'), true},
                                           EraseCase{"Enter", key::kEnter, true},
                                           EraseCase{"N", key::ForChar('n'), false},
                                           EraseCase{"Esc", key::kEsc, false}));

TEST(Erase, AReadOnlyFileIsKeptAndNamedAndTheOthersGo) {
  TwoDrives t;
  for (const char* n : {"a.txt", "readme.txt", "z.txt"}) Touch(t.C() / n);
  MakeReadOnly(t.C() / "readme.txt");
  t.m.Type(key::kF2);
  t.Mark({1, 2, 3}, 3);
  t.m.Type({key::ForChar('e'), key::ForChar('y')});
  t.ExpectMessage("README.TXT is Read-Only");
  t.m.Check([&] { EXPECT_EQ(Listed(t.m), std::vector<std::string>{"README.TXT"}); });
  t.Finish();
  EXPECT_EQ(HostNames(t.C()), std::vector<std::string>{"readme.txt"});
  EXPECT_TRUE(IsReadOnly(t.C() / "readme.txt"));
}

TEST(Erase, AFileGoneSinceTheListingIsReportedAndTheWalkGoesOn) {
  TwoDrives t;
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) Touch(t.C() / n);
  t.m.Type(key::kF2);
  t.Mark({1, 2, 3}, 3);
  t.m.Check([&] { fs::remove(t.C() / "b.txt"); });
  t.m.Type({key::ForChar('e'), key::kEnter});
  t.ExpectMessage("ERROR: Unable to Erase B.TXT");
  t.Finish();
  EXPECT_TRUE(HostNames(t.C()).empty());
}

TEST(Erase, WithNothingMarkedItStillAsksAndErasesNothing) {
  TwoDrives t;
  Touch(t.C() / "a.txt");
  t.m.Type({key::kF2, key::ForChar('e')})
      .Check([&] { EXPECT_EQ(Line(t.m, 4), "Erase Marked File(s) From Disk (Y/N)? Y"); })
      .Type(key::ForChar('y'))
      .Check([&] { EXPECT_EQ(Listed(t.m), std::vector<std::string>{"A.TXT"}); });
  t.Finish();
  EXPECT_TRUE(fs::exists(t.C() / "a.txt"));
}

// ---- Rename ----

struct RenameCase {
  const char* name;
  std::string typed;
  std::string message;               // empty: none
  std::vector<std::string> on_disk;  // host names in C:\ afterwards
  std::vector<std::string> in_sub;   // host names in C:\SUB afterwards
};
void PrintTo(const RenameCase& c, std::ostream* os) {
  *os << c.name;
}

class RenameCases : public ::testing::TestWithParam<RenameCase> {};

TEST_P(RenameCases, NewSpecAsTyped) {
  const RenameCase& c = GetParam();
  TwoDrives t;
  Touch(t.C() / "a.txt", "alpha");
  Touch(t.C() / "b.txt", "beta");
  fs::create_directory(t.C() / "sub");
  t.m.Type({key::kF2, key::ForChar('r')}).Check([&] {
    EXPECT_EQ(Line(t.m, 3), "Old Spec:  C:\\A.TXT");
    EXPECT_EQ(WinAttr(t.m, 2, 3), 0x17);  // labels in the normal attribute
    EXPECT_EQ(WinAttr(t.m, 2, 4), 0x17);
    EXPECT_EQ(Line(t.m, 4), "New Spec:  " + std::string(64, '_'));
    EXPECT_EQ(WinAttr(t.m, 4, 5), 0x70);  // the file being renamed stays highlighted
    EXPECT_EQ(Line(t.m, 2), "Directory: C:\\");
  });
  for (char ch : c.typed) t.m.Type(key::ForChar(static_cast<uint8_t>(ch)));
  t.m.Type(key::kEnter);
  if (!c.message.empty()) t.ExpectMessage(c.message);
  t.m.Check([&] { EXPECT_EQ(Line(t.m, 3), "File Spec: *.*"); });
  t.Finish();
  EXPECT_EQ(HostNames(t.C()), c.on_disk);
  EXPECT_EQ(HostNames(t.C() / "sub"), c.in_sub);
}

INSTANTIATE_TEST_SUITE_P(
    NewSpecs, RenameCases,
    ::testing::Values(
        RenameCase{"a new name", "new.txt", "", {"b.txt", "new.txt", "sub"}, {}},
        RenameCase{"a path on the same drive moves the file",
                   "sub\\moved.txt",
                   "",
                   {"b.txt", "sub"},
                   {"moved.txt"}},
        RenameCase{
            "an existing name", "B.TXT", "File Already Exists", {"a.txt", "b.txt", "sub"}, {}},
        RenameCase{"an existing subdirectory is refused by DOS",
                   "sub",
                   "ERROR: Unable to Rename File",
                   {"a.txt", "b.txt", "sub"},
                   {}},
        RenameCase{"wildcards are handed to DOS, which refuses them",
                   "*.bak",
                   "ERROR: Unable to Rename File",
                   {"a.txt", "b.txt", "sub"},
                   {}},
        RenameCase{"a wildcard that matches an existing file is no existing name",
                   "?.txt",
                   "ERROR: Unable to Rename File",
                   {"a.txt", "b.txt", "sub"},
                   {}},
        RenameCase{"another drive",
                   "a:new.txt",
                   "ERROR: Unable to Rename File",
                   {"a.txt", "b.txt", "sub"},
                   {}},
        RenameCase{"an empty entry", "", "", {"a.txt", "b.txt", "sub"}, {}}));

TEST(Rename, TheFileKeepsItsDataAndItsReadOnlyAttribute) {
  TwoDrives t;
  Touch(t.C() / "a.txt", "alpha");
  MakeReadOnly(t.C() / "a.txt");
  const auto mtime = fs::last_write_time(t.C() / "a.txt");
  t.m.Type(key::kF2);
  t.Enter('r', "kept.txt");
  t.m.Check([&] { EXPECT_EQ(Listed(t.m), std::vector<std::string>{"KEPT.TXT"}); });
  t.Finish();
  EXPECT_EQ(Slurp(t.C() / "kept.txt"), "alpha");
  EXPECT_TRUE(IsReadOnly(t.C() / "kept.txt"));
  EXPECT_EQ(fs::last_write_time(t.C() / "kept.txt"), mtime);
}

TEST(Rename, AFailedRenamePutsTheAttributesBack) {
  TwoDrives t;
  Touch(t.C() / "a.txt");
  MakeReadOnly(t.C() / "a.txt");
  fs::create_directory(t.C() / "sub");
  t.m.Type(key::kF2);
  t.Enter('r', "sub");
  t.ExpectMessage("ERROR: Unable to Rename File");
  t.Finish();
  EXPECT_TRUE(IsReadOnly(t.C() / "a.txt"));
}

// ---- Copy ----

struct CopyCase {
  const char* name;
  std::string dest;
  std::vector<std::string> messages;
  std::string landed;  // "A", "A/docs" or "C/sub"; empty: nowhere
};
void PrintTo(const CopyCase& c, std::ostream* os) {
  *os << c.name;
}

class CopyDestinations : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyDestinations, MarkedFilesLandWhereTheDestinationSays) {
  const CopyCase& c = GetParam();
  TwoDrives t;
  Touch(t.C() / "one.txt", "first");
  Touch(t.C() / "two.txt", "second");
  Touch(t.C() / "skip.txt", "unmarked");
  fs::create_directories(t.C() / "sub");
  fs::create_directories(t.A() / "docs");
  fs::create_directories(t.A() / "cwd");
  // Drive A's current directory is not its root: "A:" must still mean A:\.
  t.m.Type(key::kF2);
  t.m.Check([&] { ASSERT_EQ(platform::dos::ChangeDirectory("A:\\CWD"), 0); });
  t.Mark({1, 3}, 3);  // ONE.TXT, TWO.TXT
  t.m.Type(key::ForChar('c')).Check([&] {
    EXPECT_EQ(Line(t.m, 2), "Curr Path: C:\\");
    EXPECT_EQ(Line(t.m, 3), "Dest Path: " + std::string(52, '_'));
    EXPECT_EQ(WinAttr(t.m, 2, 2), 0x17);
    EXPECT_EQ(WinAttr(t.m, 2, 3), 0x17);
    EXPECT_EQ(t.m.CursorX() - 1, 13);
    EXPECT_EQ(t.m.CursorY() - 1, 3);
  });
  for (char ch : c.dest) t.m.Type(key::ForChar(static_cast<uint8_t>(ch)));
  t.m.Type(key::kEnter);
  for (const auto& message : c.messages) t.ExpectMessage(message);
  t.m.Check([&] {
    EXPECT_EQ(Listed(t.m), (std::vector<std::string>{"ONE.TXT", "SKIP.TXT", "TWO.TXT"}));
    EXPECT_EQ(Line(t.m, 2), "Directory: C:\\");
  });
  t.Finish();
  // The sources are untouched.
  EXPECT_EQ(HostNames(t.C()), (std::vector<std::string>{"one.txt", "skip.txt", "sub", "two.txt"}));
  EXPECT_EQ(Slurp(t.C() / "one.txt"), "first");
  const std::vector<std::pair<std::string, fs::path>> places = {
      {"A", t.A()}, {"A/docs", t.A() / "docs"}, {"A/cwd", t.A() / "cwd"}, {"C/sub", t.C() / "sub"}};
  for (const auto& [label, place] : places) {
    const bool here = label == c.landed;
    std::vector<std::string> expected;
    if (place == t.A()) expected = {"cwd", "docs"};
    if (here) {
      expected.emplace_back("one.txt");
      expected.emplace_back("two.txt");
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(Slurp(place / "one.txt"), "first");
      EXPECT_EQ(Slurp(place / "two.txt"), "second");
    }
    EXPECT_EQ(HostNames(place), expected) << label;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, CopyDestinations,
    ::testing::Values(CopyCase{"a subdirectory by a relative name", "sub", {}, "C/sub"},
                      CopyCase{"a subdirectory with its backslash", "C:\\SUB\\", {}, "C/sub"},
                      CopyCase{"A: is the root of drive A", "A:", {}, "A"},
                      CopyCase{"a:\\docs selects drive A", "a:\\docs", {}, "A/docs"},
                      CopyCase{"the listed directory itself",
                               "C:\\",
                               {"C:\\ONE.TXT Already Exists", "C:\\TWO.TXT Already Exists"},
                               ""},
                      CopyCase{
                          "the listed directory written another way",
                          "sub\\..",
                          {"SUB\\..\\ONE.TXT Already Exists", "SUB\\..\\TWO.TXT Already Exists"},
                          ""},
                      CopyCase{"a directory that does not exist",
                               "nowhere",
                               {"ERROR: Unable to Copy ONE.TXT", "ERROR: Unable to Copy TWO.TXT"},
                               ""},
                      CopyCase{"an empty entry", "", {}, ""}));

TEST(Copy, AnExistingTargetIsNeverOverwrittenAndTheOthersAreCopied) {
  TwoDrives t;
  Touch(t.C() / "a.txt", "new a");
  Touch(t.C() / "b.txt", "new b");
  Touch(t.C() / "sub" / "a.txt", "old a");
  t.m.Type(key::kF2);
  t.Mark({1, 2}, 2);
  t.Enter('c', "sub");
  t.ExpectMessage("SUB\\A.TXT Already Exists");
  t.Finish();
  EXPECT_EQ(Slurp(t.C() / "sub" / "a.txt"), "old a");
  EXPECT_EQ(Slurp(t.C() / "sub" / "b.txt"), "new b");
}

// The copy reads its source and changes nothing of it, not even for the length of the copy
// (watched from inside it, at the free-space test); the copy is not read-only, as on DOS.
TEST(Copy, AReadOnlySourceIsCopiedUntouchedAndTheCopyIsNotReadOnly) {
  TwoDrives t;
  Touch(t.C() / "locked.txt", "data");
  MakeReadOnly(t.C() / "locked.txt");
  const auto mode = fs::status(t.C() / "locked.txt").permissions();
  std::optional<fs::perms> during;
  t.m.machine().dos.faults.free_space = [&](uint8_t, int64_t host) {
    during = fs::status(t.C() / "locked.txt").permissions();
    return host;
  };
  t.m.Type(key::kF2);
  t.Mark({1}, 1);
  t.Enter('c', "a:");
  t.Finish();
  ASSERT_TRUE(during.has_value());
  EXPECT_EQ(*during, mode);
  EXPECT_EQ(fs::status(t.C() / "locked.txt").permissions(), mode);
  EXPECT_EQ(Slurp(t.A() / "locked.txt"), "data");
  EXPECT_FALSE(IsReadOnly(t.A() / "locked.txt"));
}

TEST(Copy, NoFileMarkedStillAsksForTheDestinationAndCopiesNothing) {
  TwoDrives t;
  Touch(t.C() / "a.txt");
  t.m.Type(key::kF2);
  t.m.Type(key::ForChar('c')).Check([&] {
    EXPECT_EQ(Line(t.m, 3), "Dest Path: " + std::string(52, '_'));
  });
  t.m.TypeText("a:").Type(key::kEnter);
  t.Finish();
  EXPECT_TRUE(HostNames(t.A()).empty());
}

// Drive A's free space as the test sets it; C's as the host has it.
void SetFreeSpaceOfA(HeadlessMachine& m, int64_t bytes) {
  m.machine().dos.faults.free_space = [bytes](uint8_t drive, int64_t host) {
    return drive == 0 ? bytes : host;
  };
}

struct FreeSpaceCase {
  const char* name;
  int64_t free;
  bool fits;
};
void PrintTo(const FreeSpaceCase& c, std::ostream* os) {
  *os << c.name;
}

class CopyFreeSpace : public ::testing::TestWithParam<FreeSpaceCase> {};

// Two marked files of 1000 bytes: the free-space test is made per file, on the target drive.
TEST_P(CopyFreeSpace, AFileFitsUpToExactlyTheFreeSpace) {
  const FreeSpaceCase& c = GetParam();
  TwoDrives t;
  Touch(t.C() / "a.bin", std::string(1000, 'a'));
  Touch(t.C() / "b.bin", std::string(1000, 'b'));
  SetFreeSpaceOfA(t.m, c.free);
  t.m.Type(key::kF2);
  t.Mark({1, 2}, 2);
  t.Enter('c', "A:\\");
  if (!c.fits) t.ExpectMessage("Disk Full");  // once: it ends the walk
  t.m.Check([&] { EXPECT_EQ(Line(t.m, 4), ""); });
  t.Finish();
  const std::vector<std::string> both = {"a.bin", "b.bin"};
  EXPECT_EQ(HostNames(t.A()), c.fits ? both : std::vector<std::string>{});
  if (c.fits) {
    EXPECT_EQ(Slurp(t.A() / "b.bin"), std::string(1000, 'b'));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Figures, CopyFreeSpace,
    ::testing::Values(FreeSpaceCase{"exactly the size", 1000, true},
                      FreeSpaceCase{"one byte short", 999, false},
                      FreeSpaceCase{"an invalid drive answers -1", -1, false},
                      // Compared as 32-bit numbers, 4 GiB + 100 would be 100 bytes.
                      FreeSpaceCase{"more than 4 GiB", (int64_t{1} << 32) + 100, true}));

TEST(Copy, DiskFullEndsTheWalkAndKeepsWhatWasCopied) {
  TwoDrives t;
  Touch(t.C() / "a.bin", std::string(600, 'a'));
  Touch(t.C() / "b.bin", std::string(600, 'b'));
  Touch(t.C() / "c.bin", std::string(10, 'c'));
  int64_t used = 0;
  t.m.machine().dos.faults.free_space = [&](uint8_t drive, int64_t host) {
    if (drive != 0) return host;
    used = 0;
    for (const auto& e : fs::directory_iterator(t.A()))
      used += static_cast<int64_t>(fs::file_size(e.path()));
    return 1000 - used;
  };
  t.m.Type(key::kF2);
  t.Mark({1, 2, 3}, 3);
  t.Enter('c', "a:");
  t.ExpectMessage("Disk Full");
  t.Finish();
  // C.BIN would have fitted, but the walk ended at B.BIN.
  EXPECT_EQ(HostNames(t.A()), std::vector<std::string>{"a.bin"});
}

// The free space is asked for the first file and kept, less what the copies take, for the
// files after it within a timer tick. Another program changes the disk meanwhile: a figure
// kept never tells "Disk Full" on its own (the disk is asked again, and its answer decides),
// and once a tick has passed the disk is asked again before the next file.
struct KeptFigureCase {
  const char* name;
  int64_t ms_per_call;                       // how long each DOS call takes
  std::function<int64_t(int asked)> figure;  // drive A's free bytes at the `asked`-th question
  std::vector<std::string> copied;
  bool disk_full;
};
void PrintTo(const KeptFigureCase& c, std::ostream* os) {
  *os << c.name;
}

class CopyKeptFigure : public ::testing::TestWithParam<KeptFigureCase> {};

TEST_P(CopyKeptFigure, TheDisksOwnAnswerDecides) {
  const KeptFigureCase& c = GetParam();
  TwoDrives t;
  for (const char* name : {"a.bin", "b.bin", "c.bin"}) Touch(t.C() / name, std::string(1000, 'x'));
  int asked = 0;
  t.m.machine().dos.faults.free_space = [&](uint8_t drive, int64_t host) {
    return drive == 0 ? c.figure(++asked) : host;
  };
  t.m.Type(key::kF2);
  t.Mark({1, 2, 3}, 3);
  t.m.Type(key::ForChar('c'));
  t.m.TypeText("a:");
  t.m.Check([&] { t.m.host().ms_per_refresh = c.ms_per_call; });
  t.m.Type(key::kEnter);
  if (c.disk_full) t.ExpectMessage("Disk Full");
  t.m.Check([&] { EXPECT_EQ(Line(t.m, 4), ""); });
  t.Finish();
  EXPECT_EQ(HostNames(t.A()), c.copied);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CopyKeptFigure,
    ::testing::Values(
        // Kept, the figure would say 500 bytes at C.BIN: asked again, the disk has room.
        KeptFigureCase{"room freed meanwhile",
                       0,
                       [](int) { return int64_t{2500}; },
                       {"a.bin", "b.bin", "c.bin"},
                       false},
        // 40 ms a call: a tick (55 ms) passes within each file.
        KeptFigureCase{"the disk filled after the first file",
                       40,
                       [](int asked) { return asked == 1 ? int64_t{10000} : int64_t{0}; },
                       {"a.bin"},
                       true}));

// Every byte of it on the disk (fallocate: taken in an instant, nothing written), so that the
// copy needs its whole size, which 32 bits would take for 10.
TEST(Copy, AFileLargerThan4GiBDoesNotFitInLessSpace) {
  TwoDrives t;
  const fs::path huge = t.C() / "huge.bin";
  const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const bool allocated = ::posix_fallocate(fd, 0, (off_t{1} << 32) + 10) == 0;
  ::close(fd);
  if (!allocated) GTEST_SKIP() << "no room for 4 GiB here";
  SetFreeSpaceOfA(t.m, 1000);
  t.m.Type(key::kF2);
  t.Mark({1}, 1);
  t.Enter('c', "a:");
  t.ExpectMessage("Disk Full");
  t.Finish();
  EXPECT_TRUE(HostNames(t.A()).empty());
}

TEST(Copy, ManyBlocksThroughASmallBufferArriveWhole) {
  MachineOptions options;
  options.heap_size = 24000;  // the buffer is the largest free block: well under 65530
  TwoDrives t(std::move(options));
  std::string data(100000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 % 251);
  Touch(t.C() / "data.bin", data);
  Touch(t.C() / "empty.bin", "");
  t.m.Type(key::kF2);
  t.Mark({1, 2}, 2);
  t.Enter('c', "a:");
  t.m.Check([&] {
    // The buffer went back to the pool.
    EXPECT_GT(t.m.machine().heap.MaxAvail(), 24000u - 4000 - 200);
  });
  t.Finish();
  EXPECT_TRUE(Slurp(t.A() / "data.bin") == data);
  EXPECT_TRUE(fs::exists(t.A() / "empty.bin"));
  EXPECT_EQ(fs::file_size(t.A() / "empty.bin"), 0u);
}

// ---- The faults a copy must survive: nothing lost, nothing partial, the user told ----

TEST(CopyFaults, ASourceThatCannotBeOpenedIsReportedAndTheNextIsCopied) {
  TwoDrives t;
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) Touch(t.C() / n, n);
  t.m.Type(key::kF2);
  t.Mark({1, 2, 3}, 3);
  t.m.Check([&] { fs::remove(t.C() / "b.txt"); });  // gone since it was listed
  t.Enter('c', "a:");
  t.ExpectMessage("ERROR: Unable to Copy B.TXT");
  t.Finish();
  EXPECT_EQ(HostNames(t.A()), (std::vector<std::string>{"a.txt", "c.txt"}));
}

// The copy learns that a target is taken from its create, which comes after the source's open:
// a source that cannot be read still has its taken target told as such.
TEST(CopyFaults, ASourceGoneSinceItWasListedIsToldAsExistingWhenItsTargetIsTaken) {
  TwoDrives t;
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) Touch(t.C() / n, n);
  Touch(t.C() / "sub" / "a.txt", "old a");
  t.m.Type(key::kF2);
  t.Mark({1, 2, 3}, 3);
  t.m.Check([&] {
    fs::remove(t.C() / "a.txt");
    fs::remove(t.C() / "b.txt");
  });
  t.Enter('c', "sub");
  t.ExpectMessage("SUB\\A.TXT Already Exists");
  t.ExpectMessage("ERROR: Unable to Copy B.TXT");
  t.Finish();
  EXPECT_EQ(HostNames(t.C() / "sub"), (std::vector<std::string>{"a.txt", "c.txt"}));
  EXPECT_EQ(Slurp(t.C() / "sub" / "a.txt"), "old a");
}

TEST(CopyFaults, ATargetNameHeldByADirectoryIsTakenAndTheNextIsCopied) {
  TwoDrives t;
  Touch(t.C() / "a.txt");
  Touch(t.C() / "b.txt");
  fs::create_directories(t.A() / "a.txt");  // no file, but the host name the copy would make
  t.m.Type(key::kF2);
  t.Mark({1, 2}, 2);
  t.Enter('c', "a:");
  t.ExpectMessage("A:\\A.TXT Already Exists");
  t.Finish();
  EXPECT_TRUE(fs::is_directory(t.A() / "a.txt"));
  EXPECT_TRUE(fs::is_empty(t.A() / "a.txt"));
  EXPECT_TRUE(fs::exists(t.A() / "b.txt"));
}

TEST(CopyFaults, AFileThatAppearsDuringTheCopyIsNeverReplaced) {
  TwoDrives t;
  Touch(t.C() / "a.txt", "copy");
  // The free-space test comes after the check for an existing name, while the copy is being
  // made: another program puts its file there just then.
  t.m.machine().dos.faults.free_space = [&](uint8_t drive, int64_t host) {
    if (drive == 0 && !fs::exists(t.A() / "a.txt")) Touch(t.A() / "a.txt", "someone else's");
    return host;
  };
  t.m.Type(key::kF2);
  t.Mark({1}, 1);
  t.Enter('c', "a:");
  t.ExpectMessage("A:\\A.TXT Already Exists");
  t.Finish();
  EXPECT_EQ(Slurp(t.A() / "a.txt"), "someone else's");
  EXPECT_EQ(HostNames(t.A()), std::vector<std::string>{"a.txt"});
}

struct IoFault {
  const char* name;
  std::optional<uint64_t> read_room, write_room;
  uint16_t write_error;
  std::string message;
  bool ends_walk;
};
void PrintTo(const IoFault& c, std::ostream* os) {
  *os << c.name;
}

class CopyIoFaults : public ::testing::TestWithParam<IoFault> {};

// A 200000-byte read-only file fails inside the copy loop: its partial copy is removed, it is
// still read-only, the user is told, and only a full disk stops the other files.
TEST_P(CopyIoFaults, APartialCopyIsRemovedAndTheUserTold) {
  const IoFault& c = GetParam();
  TwoDrives t;
  Touch(t.C() / "big.bin", std::string(200000, 'b'));
  Touch(t.C() / "next.txt", "next");
  MakeReadOnly(t.C() / "big.bin");
  const auto mode = fs::status(t.C() / "big.bin").permissions();
  t.m.Type(key::kF2);
  t.Mark({1, 2}, 2);
  t.m.Check([&] {
    auto& faults = t.m.machine().dos.faults;
    faults.read_room = c.read_room;
    faults.write_room = c.write_room;
    faults.write_error = c.write_error;
  });
  t.Enter('c', "a:");
  t.m.Check([&] { t.m.machine().dos.faults = {}; });
  t.ExpectMessage(c.message);
  t.Finish();
  EXPECT_EQ(HostNames(t.A()),
            c.ends_walk ? std::vector<std::string>{} : std::vector<std::string>{"next.txt"});
  EXPECT_EQ(fs::status(t.C() / "big.bin").permissions(), mode);
  EXPECT_EQ(Slurp(t.C() / "big.bin"), std::string(200000, 'b'));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CopyIoFaults,
    ::testing::Values(IoFault{"a read error after the first block",
                              70000,
                              {},
                              0,
                              "ERROR: Unable to Copy BIG.BIN",
                              false},
                      IoFault{"a write error after the first block",
                              {},
                              65530,
                              0x1F,
                              "ERROR: Unable to Copy BIG.BIN",
                              false},
                      IoFault{"a short write: the disk filled", {}, 100000, 0, "Disk Full", true},
                      IoFault{"a full disk from the first byte", {}, 0, 0, "Disk Full", true}));

// The same on a real file system that fills up under the copy: a tmpfs of 64 KiB as drive A,
// whose free space the copy is told is plenty.
TEST(CopyFaults, ARealDiskThatFillsMidCopy) {
  TempDir mount_point;
  const std::string options = "size=64k";
  if (::mount("tmpfs", mount_point.path().c_str(), "tmpfs", 0, options.c_str()) != 0) {
    GTEST_SKIP() << "no tmpfs mount here (needs root)";
  }
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mount_point.path()};
  MachineOptions machine_options;
  TwoDrives t(std::move(machine_options), [&](platform::DosConfig& config) {
    config.drives['B'] = mount_point.path().string();
  });
  Touch(t.C() / "big.bin", std::string(200000, 'b'));
  Touch(t.C() / "small.txt", "small");
  t.m.machine().dos.faults.free_space = [](uint8_t drive, int64_t host) {
    return drive == 1 ? int64_t{1} << 40 : host;
  };
  t.m.Type(key::kF2);
  t.Mark({1, 2}, 2);
  t.Enter('c', "b:");
  t.ExpectMessage("Disk Full");
  t.Finish();
  EXPECT_TRUE(HostNames(mount_point.path()).empty());
  EXPECT_EQ(fs::file_size(t.C() / "big.bin"), 200000u);
}

// A file this user may only read: on a read-only disk neither its attributes nor its write
// access can be had, yet a copy needs neither.
TEST(CopyFaults, ASourceOnAReadOnlyDiskIsCopied) {
  TempDir mount_point;
  if (::mount("tmpfs", mount_point.path().c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "no tmpfs mount here (needs root)";
  }
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mount_point.path()};
  Touch(mount_point.path() / "src.txt", "from a read-only disk");
  ASSERT_EQ(::mount(nullptr, mount_point.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr),
            0);
  TwoDrives t(
      {}, [&](platform::DosConfig& config) { config.drives['B'] = mount_point.path().string(); });
  t.m.Type(key::kF2);
  t.Enter('d', "b:");
  t.Mark({1}, 1);
  t.Enter('c', "a:");
  t.Finish();
  EXPECT_EQ(Slurp(t.A() / "src.txt"), "from a read-only disk");
}

TEST(CopyFaults, APoolWithoutRoomForABufferCopiesNothing) {
  TwoDrives t;
  Touch(t.C() / "a.txt");
  std::vector<std::pair<platform::PoolRef, uint32_t>> hogs;
  t.m.Type(key::kF2);
  t.Mark({1}, 1);
  t.m.Check([&] {
    platform::Heap& heap = t.m.machine().heap;
    while (heap.MaxAvail() >= 511) {
      const uint32_t size = heap.MaxAvail() - 8;
      hogs.emplace_back(heap.Alloc(size), size);
    }
  });
  t.Enter('c', "a:");
  t.m.Check([&] {
    EXPECT_EQ(Line(t.m, 4), "Not Enough Memory -- Press Any Key");
    for (const auto& [ref, size] : hogs) t.m.machine().heap.Free(ref, size);
  });
  t.m.Type(key::kEnter);
  t.Finish();
  EXPECT_TRUE(HostNames(t.A()).empty());
}

// ---- Move ----

TEST(Move, MarkedFilesMoveAndKeepTheirDataAndAttributes) {
  TwoDrives t;
  Touch(t.C() / "a.txt", "alpha");
  Touch(t.C() / "b.txt", "beta");
  Touch(t.C() / "c.txt", "gamma");
  Touch(t.C() / "sub" / "c.txt", "old gamma");
  MakeReadOnly(t.C() / "a.txt");
  const auto mtime = fs::last_write_time(t.C() / "a.txt");
  t.m.Type(key::kF2);
  t.Mark({1, 2, 3}, 3);
  t.Enter('m', "sub");
  t.ExpectMessage("SUB\\C.TXT Already Exists");
  t.m.Check([&] { EXPECT_EQ(Listed(t.m), std::vector<std::string>{"C.TXT"}); });
  t.Finish();
  EXPECT_EQ(HostNames(t.C() / "sub"), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(Slurp(t.C() / "sub" / "a.txt"), "alpha");
  EXPECT_TRUE(IsReadOnly(t.C() / "sub" / "a.txt"));
  EXPECT_EQ(fs::last_write_time(t.C() / "sub" / "a.txt"), mtime);
  EXPECT_EQ(Slurp(t.C() / "sub" / "c.txt"), "old gamma");
  EXPECT_EQ(Slurp(t.C() / "c.txt"), "gamma");
}

TEST(Move, AcrossDrivesFailsForEveryFileWithItsSourcePath) {
  TwoDrives t;
  Touch(t.C() / "work" / "a.txt");
  Touch(t.C() / "work" / "b.txt");
  MakeReadOnly(t.C() / "work" / "b.txt");
  t.m.Type(key::kF2);
  t.Enter('d', "work");
  t.Mark({1, 2}, 2);
  t.Enter('m', "A:");
  t.ExpectMessage("Unable to Move C:\\WORK\\A.TXT");
  t.ExpectMessage("Unable to Move C:\\WORK\\B.TXT");
  t.Finish();
  EXPECT_EQ(HostNames(t.C() / "work"), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_TRUE(IsReadOnly(t.C() / "work" / "b.txt"));
  EXPECT_TRUE(HostNames(t.A()).empty());
}

TEST(Move, NoFileMarkedOrNoDestinationMovesNothing) {
  TwoDrives t;
  Touch(t.C() / "a.txt");
  fs::create_directory(t.C() / "sub");
  t.m.Type(key::kF2);
  t.Enter('m', "sub");
  t.Mark({1}, 1);
  t.m.Type({key::ForChar('m'), key::kEsc});  // Esc at the empty field abandons it
  t.m.Check([&] { EXPECT_EQ(Listed(t.m), std::vector<std::string>{"A.TXT"}); });
  t.Finish();
  EXPECT_TRUE(fs::is_empty(t.C() / "sub"));
}

}  // namespace

// ---- Names that a DOS name only stands for ----

namespace names {

// Copy and move reach a file by its alias, and the file they make keeps the host name. Each
// row marks one of two files whose names share an alias stem.
struct AliasCase {
  const char* name;
  char command;
  int marked;  // 1: QUARTE~1.TXT, 2: QUARTE~2.TXT
};
void PrintTo(const AliasCase& c, std::ostream* os) {
  *os << c.name;
}

class AliasedFiles : public ::testing::TestWithParam<AliasCase> {};

TEST_P(AliasedFiles, KeepTheirHostNameWhenCopiedOrMoved) {
  const AliasCase& c = GetParam();
  TwoDrives t;
  const std::string host[] = {"Quarterly report.txt", "Quarterly review.txt"};
  Touch(t.C() / host[0], "q1");
  Touch(t.C() / host[1], "q2");
  fs::create_directory(t.C() / "sub");
  t.m.Type(key::kF2).Check([&] {
    EXPECT_EQ(Listed(t.m), (std::vector<std::string>{"QUARTE~1.TXT", "QUARTE~2.TXT"}));
  });
  t.Mark({c.marked}, 2);
  t.Enter(c.command, "c:\\sub");
  t.Finish();
  const std::string& moved = host[c.marked - 1];
  EXPECT_EQ(HostNames(t.C() / "sub"), std::vector<std::string>{moved});
  EXPECT_EQ(Slurp(t.C() / "sub" / moved), c.marked == 1 ? "q1" : "q2");
  std::vector<std::string> left = {host[0], host[1], "sub"};
  if (c.command == 'm') left.erase(left.begin() + (c.marked - 1));
  EXPECT_EQ(HostNames(t.C()), left);
}

// The second file's alias is one its host name would not get in an empty directory: the copy
// and the move still take the host name of the file that was listed.
INSTANTIATE_TEST_SUITE_P(Commands, AliasedFiles,
                         ::testing::Values(AliasCase{"copy of the first", 'c', 1},
                                           AliasCase{"move of the first", 'm', 1},
                                           AliasCase{"copy of the second", 'c', 2},
                                           AliasCase{"move of the second", 'm', 2}));

// Two host names that are one DOS name: each listed name reaches its own file.
TEST(LongNames, ReadmeAndREADMEAreEachReachedByTheirOwnListedName) {
  TwoDrives t;
  Touch(t.C() / "Readme", "mixed");
  Touch(t.C() / "README", "upper");
  std::vector<std::string> listed;
  t.m.Type(key::kF2).Check([&] { listed = Listed(t.m); });
  t.Mark({1, 2}, 2);
  t.Enter('c', "a:");
  t.Finish();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_NE(listed[0], listed[1]);
  EXPECT_EQ(HostNames(t.A()), (std::vector<std::string>{"README", "Readme"}));
  EXPECT_EQ(Slurp(t.A() / "Readme"), "mixed");
  EXPECT_EQ(Slurp(t.A() / "README"), "upper");
}

// Erasing walks the listed names one by one: each must still reach the file it was listed for
// after the ones before it are gone.
TEST(LongNames, ErasingThreeFilesWhoseAliasesShareAStemRemovesExactlyThose) {
  TwoDrives t;
  for (const char* n : {"Project notes one.txt", "Project notes two.txt", "Project notes six.txt",
                        "Project notes ten.txt", "projec.txt"}) {
    Touch(t.C() / n, n);
  }
  std::vector<std::string> listed;
  t.m.Type(key::kF2).Check([&] { listed = Listed(t.m); });
  // The first three listed aliases, whatever host names they stand for.
  t.Mark({1, 2, 3}, 5);
  // Each file holds its host name: read through the two unmarked aliases, before the erase.
  std::vector<std::string> kept;
  t.m.Check([&] {
    ASSERT_EQ(listed.size(), 5u);
    for (int i = 3; i < 5; ++i) {
      namespace dos = platform::dos;
      uint16_t handle = 0;
      ASSERT_EQ(dos::OpenFile(listed[i], 0, handle), dos::kOk) << listed[i];
      char text[64] = {};
      uint16_t got = 0;
      ASSERT_EQ(dos::ReadFile(handle, text, sizeof text, got), dos::kOk);
      ASSERT_EQ(dos::CloseFile(handle), dos::kOk);
      kept.emplace_back(text, got);
    }
  });
  t.m.Type({key::ForChar('e'), key::ForChar('y')}).Check([&] {
    EXPECT_EQ(Listed(t.m), (std::vector<std::string>{listed[3], listed[4]}));
  });
  t.Finish();
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(HostNames(t.C()), kept);
}

}  // namespace names
