// S and D from the File Manager: the spec and the directory edited in place, what is listed
// after them, and where the current drive and directory are.

#include <gtest/gtest.h>

#include "manager_screen.h"
#include "ordinary_user.h"
#include "platform/dos/dos.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::key;
namespace dos = platform::dos;
using namespace tq_test;

// C:\WORK is current at start; drive A's current directory is A:\DOCS.
struct Tree {
  Tree() : t(Options()) {
    Touch(t.C() / "root.txt");
    Touch(t.C() / "work" / "one.txt");
    Touch(t.C() / "work" / "two.doc");
    Touch(t.C() / "work" / "sub" / "deep.txt");
    Touch(t.A() / "top.txt");
    Touch(t.A() / "docs" / "letter.txt");
  }
  static MachineOptions Options() {
    MachineOptions options;
    options.start_dir = "work";
    return options;
  }
  TwoDrives t;
};

struct DirCase {
  const char* name;
  std::vector<std::string> entries;  // one per prompt; every one but the last is refused
  std::string cur_dir;
  std::vector<std::string> listed;
};
void PrintTo(const DirCase& c, std::ostream* os) {
  *os << c.name;
}

class ChangeDirCases : public ::testing::TestWithParam<DirCase> {};

TEST_P(ChangeDirCases, ListsWhereTheEntryLeadsAndCurDirNamesIt) {
  const DirCase& c = GetParam();
  Tree tree;
  TwoDrives& t = tree.t;
  t.m.Type(key::kF2).Check([&] { ASSERT_EQ(dos::ChangeDirectory("A:\\DOCS"), dos::kOk); });
  t.Mark({2}, 2);
  t.m.Type(key::ForChar('d'));
  for (size_t i = 0; i < c.entries.size(); ++i) {
    // The field starts empty each time and covers the directory shown on row 2.
    t.m.Check([&] {
      EXPECT_EQ(Line(t.m, 2), "Directory: " + std::string(64, '_'));
      EXPECT_EQ(t.m.CursorX() - 1, 13);
      EXPECT_EQ(t.m.CursorY() - 1, 2);
    });
    t.m.TypeText(c.entries[i]).Type(key::kEnter);
    if (i + 1 < c.entries.size()) {
      t.m.Check([&] {
        EXPECT_EQ(Line(t.m, 2), "Directory: ERROR: Directory Not Found -- Press Any Key");
        EXPECT_EQ(WinAttr(t.m, 13, 2), 0x1F);
        EXPECT_EQ(WinAttr(t.m, 12, 2), 0x17);
      });
      t.m.Type(key::kF1);  // any key
    }
  }
  t.m.Check([&] {
    EXPECT_EQ(Line(t.m, 2), "Directory: " + c.cur_dir);
    EXPECT_EQ(Listed(t.m), c.listed);
    if (c.listed.empty()) {
      EXPECT_EQ(Win(t.m, 4, 5, 17), "No Matching Files");
    } else {
      EXPECT_EQ(WinAttr(t.m, 4, 5), 0x70);  // the cursor on the first file
    }
    if (c.listed.size() > 1) {
      EXPECT_EQ(WinAttr(t.m, 19, 5), 0x07);  // TWO.DOC's mark is gone
    }
  });
  t.Finish();
}

const std::vector<std::string> kWork = {"ONE.TXT", "TWO.DOC"};

INSTANTIATE_TEST_SUITE_P(
    Entries, ChangeDirCases,
    ::testing::Values(
        DirCase{"the parent", {".."}, "C:\\", {"ROOT.TXT"}},
        DirCase{"the root of the drive", {"\\"}, "C:\\", {"ROOT.TXT"}},
        DirCase{"a subdirectory", {"sub"}, "C:\\WORK\\SUB\\", {"DEEP.TXT"}},
        DirCase{"a drive letter: its current directory", {"A:"}, "A:\\DOCS\\", {"LETTER.TXT"}},
        DirCase{"a drive and a path", {"a:\\"}, "A:\\", {"TOP.TXT"}},
        DirCase{"a drive letter no drive has", {"Q:"}, "C:\\WORK\\", kWork},
        DirCase{"an empty entry changes nothing", {""}, "C:\\WORK\\", kWork},
        DirCase{"a missing name, then Enter", {"nowhere", ""}, "C:\\WORK\\", kWork},
        DirCase{"a file is no directory, then a good one",
                {"one.txt", "sub"},
                "C:\\WORK\\SUB\\",
                {"DEEP.TXT"}},
        // The drive was switched before the directory was refused: it goes back, so the
        // listing is still the one CurDir names.
        DirCase{"another drive's missing directory, then Enter",
                {"A:\\NOWHERE", ""},
                "C:\\WORK\\",
                kWork},
        DirCase{"two refusals in a row", {"x", "y", ".."}, "C:\\", {"ROOT.TXT"}}));

TEST(ChangeDir, AFailedChangeOnAnotherDriveLeavesTheCurrentDriveAsItWas) {
  Tree tree;
  TwoDrives& t = tree.t;
  t.m.Type(key::kF2);
  t.Enter('d', "A:\\NOWHERE");
  t.m.Type(key::kEnter);  // the message
  t.m.Type(key::kEnter);  // the repeated prompt, empty
  t.m.Check([&] {
    EXPECT_EQ(dos::GetCurrentDrive(), 2);  // C:
    std::string a_dir;
    ASSERT_EQ(dos::GetCurrentDirectory(1, a_dir), dos::kOk);
    EXPECT_EQ(a_dir, "");
  });
  t.Finish();
}

// As a user the mode holds back: a directory that may be entered but not read, or neither,
// is "not found" like a missing one, and the listing stays where it was. One whose mode is
// taken away after it was listed is refused the next time.
TEST(ChangeDir, ADirectoryThisUserMayNotBothEnterAndReadIsNotFound) {
  const auto ran = RunAsOrdinaryUser([] {
    Tree tree;
    TwoDrives& t = tree.t;
    Touch(t.C() / "work" / "locked" / "secret.txt");
    Touch(t.C() / "work" / "dropbox" / "secret.txt");
    fs::permissions(t.C() / "work" / "locked", fs::perms::none);
    fs::permissions(t.C() / "work" / "dropbox", fs::perms::owner_write | fs::perms::owner_exec);
    t.m.Type(key::kF2);
    for (const char* name : {"locked", "dropbox", "sub"}) {
      t.Enter('d', name);
      if (std::string(name) == "sub") break;
      t.m.Check([&] {
        EXPECT_EQ(Line(t.m, 2), "Directory: ERROR: Directory Not Found -- Press Any Key") << name;
      });
      t.m.Type({key::kEnter, key::kEnter}).Check([&] {
        EXPECT_EQ(Line(t.m, 2), "Directory: C:\\WORK\\") << name;
        EXPECT_EQ(Listed(t.m), (std::vector<std::string>{"ONE.TXT", "TWO.DOC"})) << name;
      });
    }
    t.m.Check([&] {
      EXPECT_EQ(Listed(t.m), std::vector<std::string>{"DEEP.TXT"});
      fs::permissions(t.C() / "work" / "sub", fs::perms::owner_exec);
    });
    t.Enter('d', "..");
    t.Enter('d', "sub");
    t.m.Check(
        [&] { EXPECT_EQ(Line(t.m, 2), "Directory: ERROR: Directory Not Found -- Press Any Key"); });
    t.m.Type({key::kEnter, key::kEnter});
    t.Finish();
    fs::permissions(t.C() / "work" / "sub", fs::perms::owner_all);
  });
  if (ran == AsUser::CannotDrop) GTEST_SKIP() << "no user to drop to from root";
}

struct SpecCase {
  const char* name;
  std::string typed;  // over the field, which shows the current spec
  std::string message;
  std::string spec;
  std::vector<std::string> listed;
};
void PrintTo(const SpecCase& c, std::ostream* os) {
  *os << c.name;
}

class ChangeSpecCases : public ::testing::TestWithParam<SpecCase> {};

TEST_P(ChangeSpecCases, TheSpecIsEditedInPlaceAndFiltersTheList) {
  const SpecCase& c = GetParam();
  Tree tree;
  TwoDrives& t = tree.t;
  Touch(t.C() / "work" / "three.txt");
  t.m.Type({key::kF2, key::ForChar('s')}).Check([&] {
    EXPECT_EQ(Line(t.m, 3), "File Spec: *.*_________");
    EXPECT_EQ(t.m.CursorX() - 1, 13);
    EXPECT_EQ(t.m.CursorY() - 1, 3);
  });
  t.m.TypeText(c.typed).Type(key::kEnter);
  if (!c.message.empty()) t.ExpectMessage(c.message);
  t.m.Check([&] {
    EXPECT_EQ(Line(t.m, 3), "File Spec: " + c.spec);
    EXPECT_EQ(Listed(t.m), c.listed);
  });
  t.Finish();
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ChangeSpecCases,
    ::testing::Values(
        SpecCase{"*.TXT", "*.txt", "", "*.TXT", {"ONE.TXT", "THREE.TXT"}},
        SpecCase{
            "an empty entry keeps the spec", "", "", "*.*", {"ONE.TXT", "THREE.TXT", "TWO.DOC"}},
        SpecCase{"what lies right of the cursor is dropped", "t", "", "T", {}},
        SpecCase{"a spec that matches nothing", "*.zip", "", "*.ZIP", {}},
        // DOS cuts the extension to three characters, so THREE.TXTXYZ finds THREE.TXT.
        SpecCase{"the field takes twelve characters",
                 "three.txtxyz9",
                 "",
                 "THREE.TXTXYZ",
                 {"THREE.TXT"}},
        SpecCase{"a wildcard name", "t*.*", "", "T*.*", {"THREE.TXT", "TWO.DOC"}},
        SpecCase{"a drive is refused",
                 "a:*.*",
                 "ERROR: File Spec May Not Name a Path",
                 "*.*",
                 {"ONE.TXT", "THREE.TXT", "TWO.DOC"}},
        SpecCase{"a directory is refused",
                 "sub\\*.*",
                 "ERROR: File Spec May Not Name a Path",
                 "*.*",
                 {"ONE.TXT", "THREE.TXT", "TWO.DOC"}},
        SpecCase{"a directory with a slash is refused",
                 "..//*.*",
                 "ERROR: File Spec May Not Name a Path",
                 "*.*",
                 {"ONE.TXT", "THREE.TXT", "TWO.DOC"}}));

TEST(ChangeSpec, ASpecStaysInForceAcrossADirectoryChangeAndIsResetAtTheNextPopUp) {
  Tree tree;
  TwoDrives& t = tree.t;
  t.m.Type(key::kF2);
  t.Enter('s', "*.doc");
  t.Enter('d', "..");
  t.m.Check([&] {
    EXPECT_EQ(Line(t.m, 3), "File Spec: *.DOC");
    EXPECT_EQ(Win(t.m, 4, 5, 17), "No Matching Files");
  });
  t.Enter('d', "work");
  t.m.Check([&] { EXPECT_EQ(Listed(t.m), std::vector<std::string>{"TWO.DOC"}); });
  t.m.Type({key::kEsc, key::kF2}).Check([&] {
    EXPECT_EQ(Line(t.m, 3), "File Spec: *.*");
    // The directory stays changed after the File Manager is closed.
    EXPECT_EQ(Line(t.m, 2), "Directory: C:\\WORK\\");
  });
  t.Finish();
}

}  // namespace
