// Whole screens, every cell's character and attribute and the cursor, against pictures recorded
// from the program (tests/screens/*.screen). The command bars, key legends and help panels are
// made from each screen's table of commands; these pictures hold them to what the screens showed
// before, cell for cell. Run with TQ_RECORD_SCREENS=1 to write the pictures anew (then read the
// diff before committing it).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "fake_spooler.h"
#include "machine_fixture.h"
#include "platform/bios/keyboard.h"
#include "platform/cp437.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::key;
using tq_test::HeadlessMachine;
using tq_test::MachineOptions;

// The picture of the screen as text: a line for the cursor, 25 rows of glyphs between bars,
// then 25 rows of attributes, two hex digits a cell.
std::string Picture(const HeadlessMachine& m) {
  std::string text;
  char line[64];
  std::snprintf(line, sizeof line, "cursor %d %d %04X\n", m.CursorX(), m.CursorY(),
                m.CursorShape());
  text += line;
  const auto screen = m.Screen();
  for (int y = 0; y < 25; ++y) {
    text += '|';
    for (int x = 0; x < 80; ++x) platform::cp437::AppendUtf8(screen[(y * 80 + x) * 2], text);
    text += "|\n";
  }
  for (int y = 0; y < 25; ++y) {
    for (int x = 0; x < 80; ++x) {
      std::snprintf(line, sizeof line, "%02X", screen[(y * 80 + x) * 2 + 1]);
      text += line;
    }
    text += '\n';
  }
  return text;
}

// Compares the screen with the recorded picture `name`, row by row so that a failure names the
// rows that differ; writes the picture instead when asked to record.
void ExpectRecorded(const HeadlessMachine& m, const std::string& name) {
  const fs::path file = fs::path(TQ_TEST_SCREENS_DIR) / (name + ".screen");
  const std::string now = Picture(m);
  const char* record = std::getenv("TQ_RECORD_SCREENS");
  if (record != nullptr && *record != '\0') {
    std::ofstream(file, std::ios::binary) << now;
    return;
  }
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in.good()) << "no recorded picture " << file;
  std::stringstream recorded;
  recorded << in.rdbuf();
  if (recorded.str() == now) return;
  std::istringstream want(recorded.str()), got(now);
  std::string want_line, got_line;
  for (int n = 0; n <= 50; ++n) {
    std::getline(want, want_line);
    std::getline(got, got_line);
    const char* part = n == 0 ? "cursor" : n <= 25 ? "glyphs of row" : "attributes of row";
    const int row = n == 0 ? 0 : n <= 25 ? n : n - 25;
    EXPECT_EQ(got_line, want_line) << name << ": " << part << " " << row;
    want_line.clear();
    got_line.clear();
  }
  ADD_FAILURE() << name << " differs from its recorded picture";
}

void Touch(const fs::path& dir, const std::string& name, const std::string& content) {
  std::ofstream(dir / name, std::ios::binary) << content;
}

// A small working directory with a name that is listed by its alias, and a text to view.
void Documents(const fs::path& dir) {
  const char* names[] = {"budget.xls",           "letter.doc", "Makefile",  "notes.txt",
                         "Quarterly report.txt", "agenda.txt", "photo.jpg", "minutes.txt",
                         "backup.zip",           "todo.txt"};
  for (const char* n : names) Touch(dir, n, "x");
  std::string text;
  for (int i = 1; i <= 60; ++i) {
    text += "line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog " +
            std::string(static_cast<size_t>(i % 40), '*') + "\r\n";
  }
  Touch(dir, "readme.txt", text);
}

std::unique_ptr<tq_test::FakeSpooler> QueueOfThree(tq_test::FakeSpooler::Log* log) {
  auto spooler = std::make_unique<tq_test::FakeSpooler>(log);
  for (const char* t : {"C:\\LETTER.DOC", "C:\\BUDGET.XLS", "C:\\NOTES.TXT"}) spooler->Add(t);
  return spooler;
}

void FixedFreeSpace(HeadlessMachine& m) {
  m.machine().dos.faults.free_space = [](uint8_t, int64_t) -> int64_t { return 41'943'040; };
}

TEST(RecordedScreens, FileManagerHelpAndViewerOnAColourScreenWithASpooler) {
  tq_test::FakeSpooler::Log log;
  MachineOptions options;
  options.spooler = QueueOfThree(&log);
  HeadlessMachine m(std::move(options));
  FixedFreeSpace(m);
  Documents(m.drive_c());
  // Two files marked, the cursor on the alias, whose host name row 21 shows.
  m.Type(key::kF2)
      .Type({key::kRight, 'a', key::kRight, key::kRight, 'a', key::kDown})
      .Check([&] { ExpectRecorded(m, "manager"); })
      .Type(key::kF1)
      .Check([&] { ExpectRecorded(m, "manager_help"); })
      .Type({key::kEsc, key::kRight, 'v'})
      .Check([&] { ExpectRecorded(m, "viewer"); })
      .Type({key::kPgDn, key::kRight})
      .Check([&] { ExpectRecorded(m, "viewer_page2_right"); })
      .Type(key::kEsc)
      .Type('s')
      .Check([&] { ExpectRecorded(m, "manager_spec_field"); })
      .Type({key::kEsc, key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
}

TEST(RecordedScreens, SpoolControlItsHelpAndItsField) {
  tq_test::FakeSpooler::Log log;
  MachineOptions options;
  options.spooler = QueueOfThree(&log);
  HeadlessMachine m(std::move(options));
  FixedFreeSpace(m);
  Documents(m.drive_c());
  m.Type({key::kF2, 'p'})
      .Check([&] { ExpectRecorded(m, "spool"); })
      .Type(key::kF1)
      .Check([&] { ExpectRecorded(m, "spool_help"); })
      .Type({key::kEsc, 'f', 'x', '.', 't'})
      .Check([&] { ExpectRecorded(m, "spool_field"); })
      .Type({key::kEsc, key::kEsc, key::kEsc, key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
}

TEST(RecordedScreens, AnEmptyListingOnAMonochromeScreenWithoutASpooler) {
  MachineOptions options;
  options.video_mode = 7;
  HeadlessMachine m(std::move(options));
  FixedFreeSpace(m);
  m.Type(key::kF2)
      .Check([&] { ExpectRecorded(m, "manager_empty_mono"); })
      .Type(key::kF1)
      .Check([&] { ExpectRecorded(m, "manager_help_mono"); })
      .Type({key::kEsc, key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
}

}  // namespace
