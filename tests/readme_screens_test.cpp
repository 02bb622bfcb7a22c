// The screens the README pictures show, run on the headless machine. Each case checks that the
// script reached the screen it is for; with TQ_SCREENSHOT_DIR set it also writes the 4000 bytes
// of screen memory there (tools/readme_pictures.sh turns them into PNGs).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fake_spooler.h"
#include "machine_fixture.h"
#include "platform/bios/keyboard.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::key;
using tq_test::HeadlessMachine;

void Touch(const fs::path& dir, const std::string& name, size_t size) {
  std::ofstream out(dir / name, std::ios::binary);
  out << std::string(size, 'x');
}

// Without the variable, or with an empty one, nothing is written and the test only checks the
// screen. The directory must exist already, since opening the file does not create it.
void Save(const HeadlessMachine& m, const std::string& name) {
  const char* dir = std::getenv("TQ_SCREENSHOT_DIR");
  if (dir == nullptr || *dir == '\0') return;
  std::ofstream out(fs::path(dir) / (name + ".bin"), std::ios::binary);
  const auto screen = m.Screen();
  out.write(reinterpret_cast<const char*>(screen.data()),
            static_cast<std::streamsize>(screen.size()));
  ASSERT_TRUE(out.good()) << name;
}

// A small working directory, as a user's might look.
void Documents(const fs::path& dir) {
  const char* names[] = {
      "budget.xls", "letter.doc",  "Makefile",  "notes.txt",   "Quarterly report.txt", "readme.txt",
      "agenda.txt", "invoice.pdf", "photo.jpg", "minutes.txt", "backup.zip",           "todo.txt"};
  size_t size = 1200;
  // The size grows before each call, so every file has its own: 1933 bytes, then 2666, up to 9996
  // for the twelfth.
  for (const char* n : names) Touch(dir, n, size += 733);
}

TEST(ReadmeScreens, FileManagerWithMarkedFiles) {
  HeadlessMachine m;
  Documents(m.drive_c());
  // A fixed free figure, so that the picture does not change with the disk it was made on.
  m.machine().dos.faults.free_space = [](uint8_t, int64_t) -> int64_t { return 41'943'040; };
  // Two files are marked on the way, and the last Down moves on after the second mark.
  m.Type(key::kF2).Type({key::kRight, 'a', key::kRight, key::kRight, 'a', key::kDown});
  m.Check([&] {
    EXPECT_EQ(m.Text(34, 1, 14), " File Manager ");
    // The count comes from the twelve names in Documents; a name added there changes this text and
    // the picture.
    EXPECT_EQ(m.Text(70, 2, 9), " 12 Files");
    EXPECT_EQ(m.Text(3, 2, 20), "41943040 Bytes Free ");
    Save(m, "file_manager");
  });
  // Each script here sends one Esc more than the screens it opened: two for the File Manager
  // alone, three when another screen lies over it.
  m.Type(key::kEsc).Type(key::kEsc);
  EXPECT_EQ(m.RunProgram(), 0);
}

TEST(ReadmeScreens, Viewer) {
  HeadlessMachine m;
  std::string text;
  const char* lines[] = {
      "TQ - what it does",
      "",
      "TQ pops up over the shell: F2 opens the File Manager, Esc gives the screen",
      "back cell for cell. The File Manager lists the files of the current",
      "directory that match the file spec, five names to a row, 80 to a page.",
      "",
      "  A    mark or unmark the file under the cursor",
      "  C    copy the marked files        M    move them",
      "  E    erase them                   R    rename the current file",
      "  V    view the current file        P    the print queue",
      "  S    change the file spec         D    change the directory",
      "  O    a shell; EXIT comes back     F1   help",
      "",
      "The viewer shows 24 lines a page. Down and PgDn turn to the next page, Up",
      "and PgUp to the one before, Home and End to the first and the last; Right",
      "shows each line from its tenth character, Left from its first again. Pages",
      "are read ahead while no key is pressed, so the total on the status line",
      "counts up while you read."};
  // Three copies of 18 lines make 54, which is three pages at 24 lines a page.
  for (int copy = 0; copy < 3; ++copy) {
    for (const char* line : lines) text += std::string(line) + "\r\n";
  }
  // The unnamed stream is closed at the end of this statement, so the file is complete before the
  // program runs. Binary mode keeps the CR LF pairs as written.
  std::ofstream(m.drive_c() / "readme.txt", std::ios::binary) << text;
  m.Type({key::kF2, 'v'}).Check([&] {
    EXPECT_EQ(m.Text(1, 1, 17), "TQ - what it does");
    // The 23 characters end just before the page total, which may still be counting up while pages
    // are read ahead.
    EXPECT_EQ(m.Text(1, 25, 23), "README.TXT  Page: 1 of ");
    Save(m, "viewer");
  });
  m.Type({key::kEsc, key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
}

TEST(ReadmeScreens, SpoolControl) {
  // Declared before the machine so that it is destroyed after it: the spooler inside holds the
  // address of this log.
  tq_test::FakeSpooler::Log log;
  auto spooler = std::make_unique<tq_test::FakeSpooler>(&log);
  for (const char* title : {"C:\\HOME\\ANNA\\LETTER.DOC", "C:\\HOME\\ANNA\\BUDGET.XLS",
                            "C:\\HOME\\ANNA\\REPORTS\\QUARTE~1.TXT", "C:\\HOME\\ANNA\\NOTES.TXT"}) {
    // The titles are added before the spooler is moved into the options, because the pointer here
    // is null afterwards.
    spooler->Add(title);
  }
  tq_test::MachineOptions options;
  options.spooler = std::move(spooler);
  HeadlessMachine m(std::move(options));
  Documents(m.drive_c());
  // Only the window title is checked; the queued names show in the saved picture alone.
  m.Type({key::kF2, 'p'}).Check([&] {
    EXPECT_EQ(m.Text(33, 1, 15), " Spool Control ");
    Save(m, "spool_control");
  });
  m.Type({key::kEsc, key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
}

}  // namespace
