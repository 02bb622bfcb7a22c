// The machine going down in order after a terminating signal: every key read answers Esc, the
// DOS calls that would start new work fail, and the program leaves through its own paths.

#include <gtest/gtest.h>

#include <optional>

#include "manager_screen.h"
#include "platform/dos/dos.h"
#include "platform/machine.h"

namespace {

namespace fs = std::filesystem;
namespace dos = platform::dos;
namespace key = platform::key;
using namespace tq_test;

// The signal lands after `calls` more DOS calls from the moment the copy's destination is
// entered: before the target exists, between its blocks, before or after its close. Wherever
// it lands the copy unwinds: no file under a listed name in the target, the read-only source
// as it was, and the program ends on its own with nothing left in the script but Esc answered.
class SignalDuringACopy : public ::testing::TestWithParam<int> {};

TEST_P(SignalDuringACopy, LeavesNoPartialFileAndTheSourceAsItWas) {
  TwoDrives t;
  Touch(t.C() / "big.bin", std::string(300000, 'b'));
  Touch(t.C() / "next.txt", "next");
  MakeReadOnly(t.C() / "big.bin");
  const auto mode = fs::status(t.C() / "big.bin").permissions();
  t.m.Type(key::kF2);
  t.Mark({1, 2}, 2);
  t.m.Type(key::ForChar('c'));
  t.m.TypeText("a:");
  t.m.Check([&] {
    platform::HeadlessHost& host = t.m.host();
    host.end_at_refresh = host.refreshes + GetParam();
  });
  // Enter, and nothing more: the program must find its way out by itself.
  t.m.Type(key::kEnter);
  EXPECT_EQ(t.m.RunProgram(), 0);
  EXPECT_FALSE(t.m.script_ran_out());
  EXPECT_TRUE(t.m.host().shut_down);
  for (const std::string& name : HostNames(t.A())) {
    // Only a complete copy may stand under a listed name.
    if (name[0] == '.') {
      ADD_FAILURE() << "work file left: " << name;
    } else if (name == "big.bin") {
      EXPECT_EQ(fs::file_size(t.A() / name), 300000u);
    } else {
      EXPECT_EQ(name, "next.txt");
      EXPECT_EQ(fs::file_size(t.A() / name), 4u);
    }
  }
  EXPECT_EQ(fs::status(t.C() / "big.bin").permissions(), mode);
}

INSTANTIATE_TEST_SUITE_P(Calls, SignalDuringACopy, ::testing::Range(0, 16));

// A move clears the read-only attribute for its rename and puts it back after; the signal
// lands `calls` DOS calls after the destination's Enter, before, inside and after the time it
// is cleared. Wherever the file then is, it is read-only with its own mode again.
TEST(Ending, ASignalWhileTheReadOnlyAttributeIsClearedPutsItBack) {
  int landings_while_cleared = 0;
  for (int calls = 0; calls < 12; ++calls) {
    SCOPED_TRACE(calls);
    TwoDrives t;
    const fs::path source = t.C() / "locked.txt";
    const fs::path moved = t.C() / "sub" / "locked.txt";
    Touch(source, "locked");
    fs::create_directories(t.C() / "sub");
    MakeReadOnly(source);
    const auto mode = fs::status(source).permissions();
    // Whether the file could be written when the signal landed: a landing in the window.
    std::optional<bool> writable_at_signal;
    t.m.Type(key::kF2);
    t.Mark({1}, 1);
    t.m.Type(key::ForChar('m'));
    t.m.TypeText("sub");
    t.m.Check([&] {
      platform::HeadlessHost& host = t.m.host();
      host.end_at_refresh = host.refreshes + calls;
      host.on_refresh = [&] {
        if (writable_at_signal || !t.m.host().Ending()) return;
        writable_at_signal = !IsReadOnly(fs::exists(source) ? source : moved);
      };
    });
    t.m.Type(key::kEnter);
    EXPECT_EQ(t.m.RunProgram(), 0);
    EXPECT_FALSE(t.m.script_ran_out());
    const fs::path there = fs::exists(source) ? source : moved;
    ASSERT_TRUE(fs::exists(there));
    EXPECT_EQ(fs::status(there).permissions(), mode) << there;
    if (writable_at_signal.value_or(false)) ++landings_while_cleared;
  }
  // The rows mean something only if some landing fell while the attribute was cleared.
  EXPECT_GT(landings_while_cleared, 0);
}

// The listing stops where the signal lands (find next fails on a machine going down); the
// program leaves as ever, whatever part of the directory it had.
TEST(Ending, ASignalDuringTheListingEndsTheProgramInOrder) {
  for (const int calls : {1, 3, 20, 150}) {
    SCOPED_TRACE(calls);
    HeadlessMachine m;
    for (int i = 0; i < 300; ++i) Touch(m.drive_c() / ("f" + std::to_string(1000 + i) + ".txt"));
    m.Check([&] { m.host().end_at_refresh = m.host().refreshes + calls; });
    m.Type(key::kF2);
    EXPECT_EQ(m.RunProgram(), 0);
    EXPECT_FALSE(m.script_ran_out());
    EXPECT_TRUE(m.host().shut_down);
    EXPECT_EQ(HostNames(m.drive_c()).size(), 300u);
  }
}

TEST(Ending, EveryKeyReadAnswersEscAndKeysTypedAheadAreNotActedOn) {
  HeadlessMachine m;
  Touch(m.drive_c() / "keep.txt", "data");
  m.Type(key::kF2);
  m.Check([&] {
    // Typed ahead of the signal: mark, erase, yes. Never acted on.
    for (char c : std::string("aey")) m.machine().key_buffer.push_back(key::ForChar(c));
    m.host().ending = true;
  });
  EXPECT_EQ(m.RunProgram(), 0);
  EXPECT_FALSE(m.script_ran_out());
  EXPECT_TRUE(fs::exists(m.drive_c() / "keep.txt"));
  EXPECT_TRUE(m.host().shut_down);
}

// Which DOS calls still work while the machine goes down: what puts things back does.
TEST(Ending, DosCallsThatStartWorkFailAndThoseThatPutBackWork) {
  HeadlessMachine m;
  const fs::path c = m.drive_c();
  Touch(c / "open.txt", "data");
  Touch(c / "ro.txt", "data");
  Touch(c / "gone.txt", "data");
  fs::create_directory(c / "sub");
  ASSERT_TRUE(m.Run([&] {
    uint16_t handle = 0, written = 0;
    ASSERT_EQ(dos::OpenFile("OPEN.TXT", 2, handle), dos::kOk);
    ASSERT_EQ(dos::SetFileAttributes("RO.TXT", dos::kAttrReadOnly | dos::kAttrArchive), dos::kOk);
    m.host().ending = true;

    uint16_t other = 0, done = 0;
    char buffer[8];
    dos::SearchRec rec;
    dos::SetDta(&rec);
    EXPECT_NE(dos::OpenFile("RO.TXT", 0, other), dos::kOk);
    EXPECT_NE(dos::CreateFile("NEW.TXT", 0, other), dos::kOk);
    EXPECT_NE(dos::CreateNewFile("NEW2.TXT", 0, other), dos::kOk);
    EXPECT_NE(dos::ReadFile(handle, buffer, sizeof buffer, done), dos::kOk);
    EXPECT_NE(dos::WriteFile(handle, "x", 1, written), dos::kOk);
    EXPECT_NE(dos::FindFirst("*.*", 0), dos::kOk);
    EXPECT_NE(dos::RenameFile("OPEN.TXT", "MOVED.TXT"), dos::kOk);
    EXPECT_NE(dos::ChangeDirectory("SUB"), dos::kOk);
    EXPECT_NE(dos::Exec("C:\\BIN\\SH", ""), dos::kOk);
    // A read-only file is not opened up any more; its attributes are put back.
    EXPECT_EQ(dos::SetFileAttributes("RO.TXT", dos::kAttrArchive), dos::kAccessDenied);
    EXPECT_EQ(dos::SetFileAttributes("RO.TXT", dos::kAttrReadOnly | dos::kAttrArchive), dos::kOk);

    uint16_t attributes = 0;
    EXPECT_EQ(dos::GetFileAttributes("RO.TXT", attributes), dos::kOk);
    EXPECT_EQ(attributes & dos::kAttrReadOnly, dos::kAttrReadOnly);
    EXPECT_EQ(dos::CloseFile(handle), dos::kOk);
    EXPECT_EQ(dos::DeleteFile("GONE.TXT"), dos::kOk);
  }));
  EXPECT_EQ(Slurp(c / "open.txt"), "data");
  EXPECT_FALSE(fs::exists(c / "gone.txt"));
  EXPECT_FALSE(fs::exists(c / "new.txt"));
  EXPECT_FALSE(fs::exists(c / "moved.txt"));
}

}  // namespace
