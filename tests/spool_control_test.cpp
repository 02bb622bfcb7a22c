// The spool control screen on an in-memory spooler, for what a print server cannot be made to
// do on cue: a queue changed behind the screen's back, cancels that fail, titles of any length.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fake_spooler.h"
#include "machine_fixture.h"
#include "platform/bios/keyboard.h"
#include "platform/cp437.h"
#include "platform/print/print.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::key;
using tq_test::FakeSpooler;
using tq_test::HeadlessMachine;
using tq_test::MachineOptions;
using Titles = std::vector<std::string>;

std::string Win(const HeadlessMachine& m, int x, int y, int length) {
  return m.Text(x + 1, y + 1, length);
}
std::string Line(const HeadlessMachine& m, int y) {
  std::string text = Win(m, 2, y, 77);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

struct WithFake {
  FakeSpooler::Log log;
  FakeSpooler* fake = nullptr;
  std::unique_ptr<HeadlessMachine> m;

  explicit WithFake(const std::string& start_dir = "") {
    MachineOptions options;
    options.start_dir = start_dir;
    auto spooler = std::make_unique<FakeSpooler>(&log);
    fake = spooler.get();
    options.spooler = std::move(spooler);
    m = std::make_unique<HeadlessMachine>(std::move(options));
  }
};

TEST(SpoolScreen, OnlyPFAndARereadTheQueueOtherKeysChangeNothingEscGivesTheManagerBack) {
  WithFake s;
  s.fake->Add("C:\\A.TXT");
  s.fake->Add("C:\\B.TXT");
  HeadlessMachine& m = *s.m;
  std::vector<uint8_t> manager_screen, before;
  int reads = 0;
  m.Type(key::kF2)
      .Check([&] { manager_screen = m.Screen(); })
      .Type(key::ForChar('p'))
      .Check([&] {
        EXPECT_EQ(Line(m, 5), "C:\\B.TXT");
        before = m.Screen();
        reads = s.log.queue_reads;
        s.fake->Add("C:\\C.TXT");  // printed from elsewhere meanwhile
      })
      // Extended keys are read and do nothing; other keys are swallowed; F1 and Esc restore.
      .Type({key::kDown, key::kPgDn, key::F(3), key::Alt('x'), key::ForChar('x'), key::ForChar('1'),
             key::kEnter, key::kF1, key::kEsc})
      .Check([&] {
        EXPECT_EQ(m.Screen(), before);
        EXPECT_EQ(s.log.queue_reads, reads);
      })
      // P with nothing entered submits nothing, and the queue is read again.
      .Type({key::ForChar('p'), key::kEnter})
      .Check([&] {
        EXPECT_TRUE(s.log.submitted.empty());
        EXPECT_EQ(Line(m, 2), "");
        EXPECT_EQ(Line(m, 6), "C:\\C.TXT");
        EXPECT_EQ(Line(m, 7), "END OF QUEUE");
        EXPECT_EQ(Win(m, 70, 1, 8), " 3 Files");
      })
      // F abandoned with Esc: nothing cancelled, redrawn as well.
      .Type({key::ForChar('f'), key::ForChar('*'), key::kEsc, key::kEsc})
      .Check([&] {
        EXPECT_TRUE(s.log.cancelled.empty());
        EXPECT_EQ(Line(m, 2), "");
        EXPECT_EQ(s.log.queue_reads, reads + 2);
      })
      // Esc gives the File Manager back as it was, cursor bar and all.
      .Type(key::kEsc)
      .Check([&] { EXPECT_EQ(m.Screen(), manager_screen); })
      .Type({key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
}

// The name handed to PRINT is the whole path at any length, never cut to the name of another
// file: a spec completed with a deep CurDir is submitted and cancelled as it is.
TEST(SpoolScreen, ANameOfAnyLengthIsHandedOnWhole) {
  // C:\ and eight directories of eight letters: CurDir has 75 characters.
  const std::string dirs =
      "aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff/gggggggg/hhhhhhhh";
  const std::string cur_dir =
      "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\"
      "GGGGGGGG\\HHHHHHHH\\";
  ASSERT_EQ(cur_dir.size(), 75u);
  struct Row {
    uint16_t command;
    const char* name;  // CurDir + name: 79, 80, 81 characters
    const char* upper;
  };
  const Row rows[] = {
      {'p', "a.tx", "A.TX"}, {'p', "ab.tx", "AB.TX"}, {'p', "abc.tx", "ABC.TX"},
      {'f', "a.tx", "A.TX"}, {'f', "ab.tx", "AB.TX"}, {'f', "abc.tx", "ABC.TX"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(1, static_cast<char>(row.command)) + " " + row.name);
    WithFake s(dirs);
    HeadlessMachine& m = *s.m;
    fs::create_directories(m.drive_c() / dirs);
    for (const char* name : {"a.tx", "ab.tx", "abc.tx"}) {
      std::ofstream(m.drive_c() / dirs / name) << "x";
    }
    // What F is to cancel is queued already, under each of the names.
    for (const char* name : {"A.TX", "AB.TX", "ABC.TX"}) s.fake->Add(cur_dir + name);
    m.Type({key::kF2, key::ForChar('p'), key::ForChar(static_cast<uint8_t>(row.command))})
        .TypeText(row.name)
        .Type(key::kEnter)
        .Check([&] { EXPECT_EQ(Line(m, 2), ""); })
        .Type({key::kEsc, key::kEsc, key::kEsc});
    EXPECT_EQ(m.RunProgram(), 0);
    if (row.command == 'p') {
      EXPECT_EQ(s.log.submitted, Titles{cur_dir + row.upper});
    } else {
      EXPECT_EQ(s.log.cancelled, Titles{cur_dir + row.upper});
    }
  }
}

// A queue slot holds 63 characters and the zero: a longer path is queued whole, titled by it,
// and its slot shows its end with « in the first cell, the file's name in view. F takes the
// name completed with the directory, or the text the slot shows.
TEST(SpoolScreen, APathLongerThanASlotIsQueuedWholeAndShownCutFromItsStart) {
  // C:\ and six directories of eight letters: CurDir has 57 characters.
  const std::string dirs = "aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff";
  const std::string cur_dir = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\";
  ASSERT_EQ(cur_dir.size(), 57u);
  const std::string fits = cur_dir + "AB.TXT";     // 63 characters
  const std::string longer = cur_dir + "ABC.TXT";  // 64
  const std::string shown = "\xAE" + longer.substr(2);
  ASSERT_EQ(shown.size(), 63u);
  {
    // The multiplex calls themselves.
    WithFake s;
    fs::create_directories(s.m->drive_c() / dirs);
    std::ofstream(s.m->drive_c() / dirs / "ABC.TXT") << "x";
    ASSERT_TRUE(s.m->Run([&] {
      EXPECT_EQ(platform::print::Submit(longer + '\0'), 0);
      const uint8_t* table = platform::print::FreezeQueue();
      ASSERT_NE(table, nullptr);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(table)), shown);
      platform::print::ReleaseQueue();
      EXPECT_EQ(platform::print::Remove(shown + '\0'), 0);
    }));
    EXPECT_EQ(s.log.submitted, Titles{longer});
    EXPECT_EQ(s.log.cancelled, Titles{longer});
  }
  // P on the spool screen, Alt-P on the file in the File Manager, the queue on the screen, and
  // F with the bare name.
  WithFake s(dirs);
  HeadlessMachine& m = *s.m;
  fs::create_directories(m.drive_c() / dirs);
  std::ofstream(m.drive_c() / dirs / "ab.txt") << "x";
  std::ofstream(m.drive_c() / dirs / "abc.txt") << "x";
  m.Type({key::kF2, key::ForChar('p'), key::ForChar('p')})
      .TypeText("abc.txt")
      .Type(key::kEnter)
      .Check([&] { EXPECT_EQ(Line(m, 2), ""); })
      .Type(key::kEsc)
      .Type(key::Alt('p'))  // AB.TXT, the first file
      .Check([&] { EXPECT_EQ(Win(m, 1, 4, 48), std::string(48, ' ')); })
      .Type(key::ForChar('p'))
      .Check([&] {
        EXPECT_EQ(Line(m, 4), shown);
        EXPECT_EQ(Line(m, 5), fits);
      })
      .Type(key::ForChar('f'))
      .TypeText("abc.txt")
      .Type(key::kEnter)
      .Check([&] { EXPECT_EQ(Line(m, 4), fits); })
      .Type({key::kEsc, key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
  EXPECT_EQ(s.log.submitted, (Titles{longer, fits}));
  EXPECT_EQ(s.log.cancelled, Titles{longer});
}

// A print server keeps 255 bytes of a job's name: a deeper path is titled by its end behind «,
// and F still reaches it by the bare name or a wildcard completed with the directory.
TEST(SpoolScreen, APathPastWhatAServerKeepsIsTitledByItsEnd) {
  std::string dirs;
  for (int i = 0; i < 30; ++i) dirs += (i ? "/" : "") + std::string("dddddddd");
  std::string whole = "C:\\";
  for (int i = 0; i < 30; ++i) whole += "DDDDDDDD\\";
  whole += "FILE.TXT";
  ASSERT_EQ(whole.size(), 281u);
  const std::string title = "\xAE" + whole.substr(whole.size() - 253);
  for (const char* spec : {"file.txt", "*.txt"}) {
    SCOPED_TRACE(spec);
    WithFake s(dirs);
    HeadlessMachine& m = *s.m;
    fs::create_directories(m.drive_c() / dirs);
    std::ofstream(m.drive_c() / dirs / "file.txt") << "x";
    m.Type({key::kF2, key::Alt('p'), key::ForChar('p')})
        .Check([&] { EXPECT_EQ(Line(m, 4), "\xAE" + whole.substr(whole.size() - 62)); })
        .Type(key::ForChar('f'))
        .TypeText(spec)
        .Type(key::kEnter)
        .Check([&] { EXPECT_EQ(Line(m, 4), "END OF QUEUE"); })
        .Type({key::kEsc, key::kEsc, key::kEsc});
    EXPECT_EQ(m.RunProgram(), 0);
    EXPECT_EQ(s.log.submitted, Titles{title});
    EXPECT_EQ(s.log.cancelled, Titles{title});
  }
}

// The bound is the server's bytes of UTF-8, not characters: a path of accented names is cut
// sooner, and never in the middle of a character.
TEST(SpoolScreen, ATitleIsCutToTheBytesAServerKeeps) {
  std::string dirs;
  for (int i = 0; i < 30; ++i)
    dirs += (i ? "/" : "") + std::string("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");
  WithFake s(dirs);
  fs::create_directories(s.m->drive_c() / dirs);
  std::ofstream(s.m->drive_c() / dirs / "file.txt") << "x";
  std::string whole = "C:\\";
  for (int i = 0; i < 30; ++i) whole += "\x90\x90\x90\x90\\";  // é upper-cased: É, 90h
  whole += "FILE.TXT";
  ASSERT_TRUE(s.m->Run([&] { EXPECT_EQ(platform::print::Submit(whole + '\0'), 0); }));
  ASSERT_EQ(s.log.submitted.size(), 1u);
  const std::string& title = s.log.submitted[0];
  const std::string utf8 = platform::cp437::TextToUtf8(title);
  EXPECT_LE(utf8.size(), 255u);
  EXPECT_GE(utf8.size(), 253u);  // nothing dropped that would still fit
  EXPECT_EQ(title.front(), '\xAE');
  EXPECT_EQ(title.substr(title.size() - 9), "\\FILE.TXT");
  EXPECT_EQ(whole.substr(whole.size() - (title.size() - 1)), title.substr(1));
}

TEST(SpoolScreen, ATitleLongerThanItsSlotShowsItsEnd) {
  WithFake s;
  s.fake->Add(std::string(64, 'F'));
  s.fake->Add(std::string(63, 'S'));
  s.fake->Add("C:\\" + std::string(70, 'L') + "\\END.TXT");
  s.fake->Add("C:\\LAST.TXT");
  HeadlessMachine& m = *s.m;
  m.Type({key::kF2, key::ForChar('p')})
      .Check([&] {
        EXPECT_EQ(Line(m, 4), "\xAE" + std::string(62, 'F'));
        EXPECT_EQ(Line(m, 5), std::string(63, 'S'));
        EXPECT_EQ(Line(m, 6), "\xAE" + std::string(54, 'L') + "\\END.TXT");
        EXPECT_EQ(Line(m, 7), "C:\\LAST.TXT");
        EXPECT_EQ(Line(m, 8), "END OF QUEUE");
        EXPECT_EQ(Win(m, 70, 1, 8), " 4 Files");
      })
      .Type({key::kEsc, key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
}

TEST(SpoolScreen, FailuresAreReportedAndTheScreenStaysUsable) {
  WithFake s;
  s.fake->Add("C:\\A.TXT");
  HeadlessMachine& m = *s.m;
  m.Type({key::kF2, key::ForChar('p')})
      .Check([&] { s.fake->fail_cancel = true; })
      .Type(key::ForChar('f'))
      .TypeText("c:\\a.txt")
      .Type(key::kEnter)
      .Check([&] { EXPECT_EQ(Line(m, 2), "Error Deleting File(s) From Queue -- Press Any Key"); })
      .Type({key::ForChar(' '), key::ForChar('a')})
      .Check([&] { EXPECT_EQ(Line(m, 2), "ERROR Clearing Queue -- Press Any Key"); })
      .Type(key::ForChar(' '))
      .Check([&] {
        EXPECT_EQ(Line(m, 4), "C:\\A.TXT");
        s.fake->fail_read = true;
      })
      .Type({key::ForChar('p'), key::kEnter})
      .Check([&] {
        EXPECT_EQ(Line(m, 3), "ERROR Reading Queue -- Press Any Key");
        EXPECT_EQ(Line(m, 1), "");  // drawn after the message
      })
      .Type(key::ForChar(' '))
      .Check([&] {
        EXPECT_EQ(Line(m, 3), "");
        EXPECT_EQ(Line(m, 4), "");
        EXPECT_EQ(Win(m, 70, 1, 8), " 0 Files");
        EXPECT_EQ(Line(m, 22), std::string(22, ' ') + "Print   Cancel File   Cancel All");
        s.fake->fail_read = false;
        s.fake->fail_cancel = false;
      })
      .Type(key::ForChar('a'))
      .Check([&] {
        EXPECT_EQ(s.log.cancelled, Titles{"C:\\A.TXT"});
        EXPECT_EQ(Line(m, 4), "END OF QUEUE");
      })
      .Type({key::kEsc, key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
}

// The queue table holds 32 files; CUPS may queue more. The count says how many are queued past
// the 32 listed, and F and A reach those too.
TEST(SpoolScreen, FilesQueuedPastThe32ListedAreCountedAndCancelled) {
  WithFake s;
  for (int i = 1; i <= 40; ++i) s.fake->Add("C:\\Q\\J" + std::to_string(i) + ".TXT");
  HeadlessMachine& m = *s.m;
  m.Type({key::kF2, key::ForChar('p')})
      .Check([&] { EXPECT_EQ(Line(m, 20), "More -- Press Any Key"); })
      .Type(key::ForChar(' '))
      .Check([&] {
        EXPECT_EQ(Line(m, 19), "C:\\Q\\J32.TXT");
        EXPECT_EQ(Line(m, 20), "END OF QUEUE");
        EXPECT_EQ(Win(m, 1, 1, 78), std::string(63, ' ') + "32 of 40 Files ");
      })
      // Job 40 is not on the screen, and F finds it.
      .Type(key::ForChar('f'))
      .TypeText("c:\\q\\j40.txt")
      .Type({key::kEnter, key::ForChar(' ')})
      .Check([&] {
        EXPECT_EQ(s.log.cancelled, Titles{"C:\\Q\\J40.TXT"});
        EXPECT_EQ(Win(m, 1, 1, 78), std::string(63, ' ') + "32 of 39 Files ");
        // Down to 32, the count is the plain one.
        for (int i = 33; i <= 39; ++i) s.fake->queue.pop_back();
      })
      .Type({key::ForChar('p'), key::kEnter, key::ForChar(' ')})
      .Check([&] { EXPECT_EQ(Win(m, 1, 1, 78), std::string(69, ' ') + "32 Files "); })
      .Check([&] {
        for (int i = 33; i <= 40; ++i) s.fake->Add("C:\\Q\\J" + std::to_string(i) + ".TXT");
      })
      .Type({key::ForChar('a')})
      .Check([&] {
        EXPECT_EQ(s.log.cancelled.size(), 41u);
        EXPECT_TRUE(s.fake->queue.empty());
        EXPECT_EQ(Line(m, 4), "END OF QUEUE");
        EXPECT_EQ(Win(m, 70, 1, 8), " 0 Files");
        for (int i = 1; i <= 40; ++i) s.fake->Add("C:\\Q\\J" + std::to_string(i) + ".TXT");
        s.fake->fail_read = true;
      })
      // A queue that cannot be read counts nothing, however many were queued before.
      .Type({key::ForChar('p'), key::kEnter})
      .Check([&] { EXPECT_EQ(Line(m, 3), "ERROR Reading Queue -- Press Any Key"); })
      .Type(key::ForChar(' '))
      .Check([&] { EXPECT_EQ(Win(m, 1, 1, 78), std::string(69, ' ') + " 0 Files "); })
      .Type({key::kEsc, key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
}

}  // namespace
