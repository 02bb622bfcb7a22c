// The DOS names of a directory while the program runs: an alias stays with its host name
// whatever else comes and goes, through DOS or behind its back, and every listed name reaches
// the file it was listed for.

#include <chrono>
#include <thread>

#include "dos_fixture.h"

namespace {

using namespace platform::dos;
using tq_test::DosTest;
namespace fs = std::filesystem;

class DosAliasTest : public DosTest {
 protected:
  // What the directory shows now: each listed DOS name and the content read through that name.
  std::map<std::string, std::string> Shown(const std::string& dir = "") {
    std::map<std::string, std::string> shown;
    for (const std::string& name : Find(dir + "*.*", 0)) shown[name] = ReadThroughDos(dir + name);
    return shown;
  }
  static std::string ReadThroughDos(const std::string& path) {
    uint16_t handle = 0;
    if (const uint16_t error = OpenFile(path, 0, handle)) return "error " + std::to_string(error);
    char buffer[64];
    uint16_t done = 0;
    EXPECT_EQ(ReadFile(handle, buffer, sizeof buffer, done), kOk);
    EXPECT_EQ(CloseFile(handle), kOk);
    return std::string(buffer, done);
  }
  // A host file whose content is its own host name, so that every read shows which file it is.
  void HostFile(const std::string& name) { Put(name, name); }
};

// An alias does not depend on how its directory was first looked at: a lookup of one name on a
// fresh machine, and a whole listing, give every file the same name.
TEST_F(DosAliasTest, AliasesAreTheSameWithAndWithoutAFullListing) {
  const std::vector<std::string> hosts = {
      "Quarterly review.txt", "Quarterly report.txt", "QUARTE~1.TXT", "quarterly.txt",
      "Quarterly.TXT",        "long name one",        "long name two"};
  for (const std::string& h : hosts) HostFile(h);
  const std::map<std::string, std::string> listed = Shown();
  ASSERT_EQ(listed.size(), hosts.size());
  for (const auto& [dos_name, content] : listed) {
    SCOPED_TRACE(dos_name);
    Boot();  // a fresh machine: nothing read yet
    // Its first look at the directory is a lookup of this one name.
    EXPECT_EQ(ReadThroughDos(dos_name), content);
    EXPECT_EQ(Shown(), listed);
  }
}

TEST_F(DosAliasTest, ErasingListedNamesOneByOneErasesExactlyThoseFiles) {
  // Erase walks the marked names of the listing one by one. With aliases worked out afresh at
  // every call, LONGNA~2.TXT meant C once A was gone, and B, which was marked, stayed.
  for (const char* name : {"Long Name A.txt", "Long Name B.txt", "Long Name C.txt"}) {
    HostFile(name);
  }
  EXPECT_EQ(Find("*.*", 0),
            (std::vector<std::string>{"LONGNA~1.TXT", "LONGNA~2.TXT", "LONGNA~3.TXT"}));
  ASSERT_EQ(DeleteFile("LONGNA~1.TXT"), kOk);
  ASSERT_EQ(DeleteFile("LONGNA~2.TXT"), kOk);
  EXPECT_EQ(Names(C()), std::vector<std::string>{"Long Name C.txt"});
  EXPECT_EQ(Shown(), (std::map<std::string, std::string>{{"LONGNA~3.TXT", "Long Name C.txt"}}));
}

TEST_F(DosAliasTest, ANameThatComesLaterNeverTakesTheUpperCaseNameOfOneShown) {
  // Alone, readme is shown as README. A Readme made later must not take README from it.
  HostFile("readme");
  EXPECT_EQ(Shown(), (std::map<std::string, std::string>{{"README", "readme"}}));
  HostFile("Readme");
  EXPECT_EQ(Shown(),
            (std::map<std::string, std::string>{{"README", "readme"}, {"README~1", "Readme"}}));
  // When readme goes, Readme keeps README~1: no other name moves because one went.
  fs::remove(C() / "readme");
  EXPECT_EQ(Shown(), (std::map<std::string, std::string>{{"README~1", "Readme"}}));
}

TEST_F(DosAliasTest, EveryRemainingFileKeepsItsNameThroughASequenceOfChanges) {
  enum class Op { HostAdd, HostRemove, HostRename, DosDelete, DosRename, DosCreate };
  struct Step {
    Op op;
    const char* a;
    const char* b;
    uint16_t error;
    std::map<std::string, std::string> shown;  // DOS name -> content read through it
  };
  const std::string a = "Long Name A.txt", b = "Long Name B.txt", c = "Long Name C.txt";
  const std::string d = "Long Name D.txt", zero = "Long Name 0.txt";
  for (const std::string& name : {a, b, c, std::string("readme")}) HostFile(name);
  const Step steps[] = {
      // The first listing: aliases in byte order of the host names.
      {Op::HostAdd,
       nullptr,
       nullptr,
       kOk,
       {{"LONGNA~1.TXT", a}, {"LONGNA~2.TXT", b}, {"LONGNA~3.TXT", c}, {"README", "readme"}}},
      {Op::DosDelete,
       "LONGNA~1.TXT",
       nullptr,
       kOk,
       {{"LONGNA~2.TXT", b}, {"LONGNA~3.TXT", c}, {"README", "readme"}}},
      // A new name takes the smallest number the directory has not given out, though it sorts
      // before the others: the freed LONGNA~1.TXT is retired.
      {Op::HostAdd,
       "Long Name 0.txt",
       nullptr,
       kOk,
       {{"LONGNA~2.TXT", b}, {"LONGNA~3.TXT", c}, {"LONGNA~4.TXT", zero}, {"README", "readme"}}},
      {Op::HostAdd,
       "Readme",
       nullptr,
       kOk,
       {{"LONGNA~2.TXT", b},
        {"LONGNA~3.TXT", c},
        {"LONGNA~4.TXT", zero},
        {"README", "readme"},
        {"README~1", "Readme"}}},
      {Op::HostRemove,
       "readme",
       nullptr,
       kOk,
       {{"LONGNA~2.TXT", b}, {"LONGNA~3.TXT", c}, {"LONGNA~4.TXT", zero}, {"README~1", "Readme"}}},
      // Renamed through DOS: the file is shown under exactly the name asked for.
      {Op::DosRename,
       "LONGNA~2.TXT",
       "LONGNA~9.TXT",
       kOk,
       {{"LONGNA~3.TXT", c}, {"LONGNA~4.TXT", zero}, {"LONGNA~9.TXT", b}, {"README~1", "Readme"}}},
      {Op::HostAdd,
       "Long Name D.txt",
       nullptr,
       kOk,
       {{"LONGNA~3.TXT", c},
        {"LONGNA~4.TXT", zero},
        {"LONGNA~5.TXT", d},
        {"LONGNA~9.TXT", b},
        {"README~1", "Readme"}}},
      // README, a file's own name, is free again: a file created under it gets it.
      {Op::DosCreate,
       "README",
       nullptr,
       kOk,
       {{"LONGNA~3.TXT", c},
        {"LONGNA~4.TXT", zero},
        {"LONGNA~5.TXT", d},
        {"LONGNA~9.TXT", b},
        {"README", "made by DOS"},
        {"README~1", "Readme"}}},
      // Renamed on the host: the old name's alias is retired, the new name gets a number of
      // its own.
      {Op::HostRename,
       "Long Name C.txt",
       "Long Name E.txt",
       kOk,
       {{"LONGNA~4.TXT", zero},
        {"LONGNA~5.TXT", d},
        {"LONGNA~6.TXT", c},
        {"LONGNA~9.TXT", b},
        {"README", "made by DOS"},
        {"README~1", "Readme"}}},
      {Op::DosDelete,
       "LONGNA~5.TXT",
       nullptr,
       kOk,
       {{"LONGNA~4.TXT", zero},
        {"LONGNA~6.TXT", c},
        {"LONGNA~9.TXT", b},
        {"README", "made by DOS"},
        {"README~1", "Readme"}}},
      // Names that exist, under any alias, are never replaced.
      {Op::DosRename,
       "LONGNA~4.TXT",
       "readme",
       kAccessDenied,
       {{"LONGNA~4.TXT", zero},
        {"LONGNA~6.TXT", c},
        {"LONGNA~9.TXT", b},
        {"README", "made by DOS"},
        {"README~1", "Readme"}}},
      {Op::DosCreate,
       "LONGNA~6.TXT",
       nullptr,
       kFileExists,
       {{"LONGNA~4.TXT", zero},
        {"LONGNA~6.TXT", c},
        {"LONGNA~9.TXT", b},
        {"README", "made by DOS"},
        {"README~1", "Readme"}}},
      {Op::DosRename,
       "README~1",
       "NOTES",
       kOk,
       {{"LONGNA~4.TXT", zero},
        {"LONGNA~6.TXT", c},
        {"LONGNA~9.TXT", b},
        {"NOTES", "Readme"},
        {"README", "made by DOS"}}},
      {Op::DosDelete,
       "LONGNA~4.TXT",
       nullptr,
       kOk,
       {{"LONGNA~6.TXT", c}, {"LONGNA~9.TXT", b}, {"NOTES", "Readme"}, {"README", "made by DOS"}}},
  };
  int row = 0;
  for (const Step& step : steps) {
    uint16_t error = kOk;
    switch (step.op) {
      case Op::HostAdd:
        if (step.a) HostFile(step.a);
        break;
      case Op::HostRemove:
        fs::remove(C() / step.a);
        break;
      case Op::HostRename:
        fs::rename(C() / step.a, C() / step.b);
        break;
      case Op::DosDelete:
        error = DeleteFile(step.a);
        break;
      case Op::DosRename:
        error = RenameFile(step.a, step.b);
        break;
      case Op::DosCreate: {
        uint16_t handle = 0;
        error = CreateNewFile(step.a, 0, handle);
        if (error == kOk) {
          const std::string text = "made by DOS";
          uint16_t done = 0;
          EXPECT_EQ(WriteFile(handle, text.data(), static_cast<uint16_t>(text.size()), done), kOk);
          EXPECT_EQ(CloseFile(handle), kOk);
        }
        break;
      }
    }
    EXPECT_EQ(error, step.error) << "step " << row;
    EXPECT_EQ(Shown(), step.shown) << "step " << row;
    ++row;
  }
}

TEST_F(DosAliasTest, AnAliasFreedIsNeverGivenToAnotherFileInThatDirectory) {
  // A name shown once may still be on the screen: whatever frees it (another program, the
  // program's own erase or rename), a later name gets the smallest number this directory has
  // not used in the run, so that a stale name finds no file rather than another one.
  for (const char* name : {"Long Name A.txt", "Long Name B.txt", "Long Name C.txt"}) {
    HostFile(name);
  }
  HostFile("sub/Long Name A.txt");
  ASSERT_EQ(Find("*.*", 0),
            (std::vector<std::string>{"LONGNA~1.TXT", "LONGNA~2.TXT", "LONGNA~3.TXT"}));
  ASSERT_EQ(Find("SUB\\*.*", 0), std::vector<std::string>{"LONGNA~1.TXT"});
  fs::remove(C() / "Long Name A.txt");                      // behind DOS's back
  ASSERT_EQ(DeleteFile("LONGNA~2.TXT"), kOk);               // 41h
  ASSERT_EQ(RenameFile("LONGNA~3.TXT", "PLAIN.TXT"), kOk);  // 56h
  HostFile("Long Name 0.txt");
  EXPECT_EQ(Shown(), (std::map<std::string, std::string>{{"LONGNA~4.TXT", "Long Name 0.txt"},
                                                         {"PLAIN.TXT", "Long Name C.txt"}}));
  for (const char* stale : {"LONGNA~1.TXT", "LONGNA~2.TXT", "LONGNA~3.TXT"}) {
    uint16_t attributes = 0;
    EXPECT_EQ(GetFileAttributes(stale, attributes), kFileNotFound) << stale;
  }
  // Not even a host name that is that very DOS name takes it back.
  HostFile("LONGNA~1.TXT");
  EXPECT_EQ(Shown(), (std::map<std::string, std::string>{{"LONGNA~4.TXT", "Long Name 0.txt"},
                                                         {"LONGNA~5.TXT", "LONGNA~1.TXT"},
                                                         {"PLAIN.TXT", "Long Name C.txt"}}));
  // Another directory keeps its own numbers.
  HostFile("sub/Long Name B.txt");
  EXPECT_EQ(Find("SUB\\*.*", 0), (std::vector<std::string>{"LONGNA~1.TXT", "LONGNA~2.TXT"}));
}

TEST_F(DosAliasTest, AHostChangeIsSeenAtTheNextLookup) {
  // The lookup cache is checked against the directory at every call. Each change is tried at
  // once after a look, while the directory's time may still be the one the look saw, and after
  // a pause, when the cache trusts that time.
  HostFile("Long Name A.txt");
  for (const bool pause : {false, true}) {
    SCOPED_TRACE(pause ? "after a pause" : "at once");
    auto settle = [&] {
      EXPECT_EQ(ReadThroughDos("LONGNA~1.TXT"), "Long Name A.txt");
      if (pause) std::this_thread::sleep_for(std::chrono::milliseconds(30));
      EXPECT_EQ(ReadThroughDos("LONGNA~1.TXT"), "Long Name A.txt");
    };
    settle();
    // The second time round, B's first alias is retired: it gets the next number.
    const std::string alias = pause ? "LONGNA~3.TXT" : "LONGNA~2.TXT";
    HostFile("Long Name B.txt");
    EXPECT_EQ(ReadThroughDos(alias), "Long Name B.txt");
    settle();
    fs::rename(C() / "Long Name B.txt", C() / "plain.txt");
    EXPECT_EQ(ReadThroughDos(alias), "error 2");
    EXPECT_EQ(ReadThroughDos("PLAIN.TXT"), "Long Name B.txt");
    settle();
    fs::remove(C() / "plain.txt");
    uint16_t attributes = 0;
    EXPECT_EQ(GetFileAttributes("PLAIN.TXT", attributes), kFileNotFound);
  }
}

TEST_F(DosAliasTest, AFileCopiedUnderItsListedNameIsShownUnderIt) {
  // Copy creates the target under the listed name of the source, which it has just opened: the
  // new file keeps the source's host name and is shown in the target directory under the name
  // asked for, even where that directory would number it otherwise.
  Put("a/Long Name One.txt", "1");
  Put("a/Long Name Two.txt", "2");
  Put("b/Long Name Zero.txt", "0");
  EXPECT_EQ(Find("B\\*.*", 0), std::vector<std::string>{"LONGNA~1.TXT"});
  ASSERT_EQ(Find("A\\*.*", 0), (std::vector<std::string>{"LONGNA~1.TXT", "LONGNA~2.TXT"}));
  uint16_t in = 0, out = 0;
  ASSERT_EQ(OpenFile("A\\LONGNA~2.TXT", 0, in), kOk);
  ASSERT_EQ(CreateFile("B\\LONGNA~2.TXT", 0, out), kOk);
  EXPECT_EQ(CloseFile(in), kOk);
  EXPECT_EQ(CloseFile(out), kOk);
  EXPECT_EQ(Names(C() / "b"),
            (std::vector<std::string>{"Long Name Two.txt", "Long Name Zero.txt"}));
  // Listed in byte order of the host names.
  EXPECT_EQ(Find("B\\*.*", 0), (std::vector<std::string>{"LONGNA~2.TXT", "LONGNA~1.TXT"}));
  uint16_t attributes = 0;
  EXPECT_EQ(GetFileAttributes("B\\LONGNA~2.TXT", attributes), kOk);
}

TEST_F(DosAliasTest, ANewFileTakesTheHostNameOfTheFileOpenUnderItsDosNameOnly) {
  // Two directories each hold a QUARTE~1.TXT of their own. Which host name a new QUARTE~1.TXT
  // gets must not depend on which of them some lookup touched last.
  Put("a/Quarterly report.txt", "a");
  Put("b/Quarterly summary.txt", "b");
  Dir("dest");
  Dir("typed");
  ASSERT_EQ(Find("A\\*.*", 0), std::vector<std::string>{"QUARTE~1.TXT"});
  // A copy: the source is open while its target is made; a look into B meanwhile changes nothing.
  uint16_t in = 0, out = 0;
  ASSERT_EQ(OpenFile("A\\QUARTE~1.TXT", 0, in), kOk);
  ASSERT_EQ(Find("B\\*.*", 0), std::vector<std::string>{"QUARTE~1.TXT"});
  uint16_t attributes = 0;
  ASSERT_EQ(GetFileAttributes("B\\QUARTE~1.TXT", attributes), kOk);
  ASSERT_EQ(CreateNewFile("DEST\\QUARTE~1.TXT", 0, out), kOk);
  EXPECT_EQ(CloseFile(out), kOk);
  EXPECT_EQ(CloseFile(in), kOk);
  EXPECT_EQ(Names(C() / "dest"), std::vector<std::string>{"Quarterly report.txt"});
  // With nothing open under that name, the name was typed: it is made as typed, in lower case,
  // whatever was listed before.
  ASSERT_EQ(CreateNewFile("TYPED\\QUARTE~1.TXT", 0, out), kOk);
  EXPECT_EQ(CloseFile(out), kOk);
  EXPECT_EQ(Names(C() / "typed"), std::vector<std::string>{"quarte~1.txt"});
  // Two files open under it with different host names: neither is the one meant.
  ASSERT_EQ(OpenFile("A\\QUARTE~1.TXT", 0, in), kOk);
  uint16_t other = 0;
  ASSERT_EQ(OpenFile("B\\QUARTE~1.TXT", 0, other), kOk);
  ASSERT_EQ(CreateNewFile("QUARTE~1.TXT", 0, out), kOk);
  EXPECT_EQ(CloseFile(out), kOk);
  EXPECT_EQ(CloseFile(other), kOk);
  EXPECT_EQ(CloseFile(in), kOk);
  EXPECT_TRUE(fs::exists(C() / "quarte~1.txt"));
}

TEST_F(DosAliasTest, CodePage437NamesAreReachedByTheirOwnBytes) {
  // Caf\u00e9.txt is CAF\x90.TXT in code page 437 (82h e-acute, upper case 90h); typed in lower
  // case (82h) it is found too. A name the code page cannot hold is aliased.
  HostFile("Caf\xC3\xA9.txt");
  HostFile("\xE6\x97\xA5.txt");
  EXPECT_EQ(Shown(), (std::map<std::string, std::string>{{"CAF\x90.TXT", "Caf\xC3\xA9.txt"},
                                                         {"_~1.TXT", "\xE6\x97\xA5.txt"}}));
  EXPECT_EQ(ReadThroughDos("caf\x82.txt"), "Caf\xC3\xA9.txt");
  // A new file of such a name is made in lower case, in UTF-8.
  uint16_t handle = 0;
  ASSERT_EQ(CreateNewFile("\x80\x82T\x90.TXT", 0, handle), kOk);
  EXPECT_EQ(CloseFile(handle), kOk);
  EXPECT_TRUE(fs::exists(C() / "\xC3\xA7\xC3\xA9t\xC3\xA9.txt"));
  EXPECT_EQ(Find("\x80*.*", 0), std::vector<std::string>{"\x80\x90T\x90.TXT"});
}

}  // namespace
