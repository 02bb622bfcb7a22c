// The screens the README pictures show, run on the headless machine. Each case checks that the
// script reached the screen it is for; with TQ_SCREENSHOT_DIR set it also writes the 4000 bytes
// of screen memory there (tools/readme_pictures.sh turns them into PNGs).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "machine_fixture.h"
#include "platform/keyboard.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::key;
using tq_test::HeadlessMachine;

void Touch(const fs::path& dir, const std::string& name, size_t size) {
  std::ofstream out(dir / name, std::ios::binary);
  out << std::string(size, 'x');
}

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
  for (const char* n : names) Touch(dir, n, size += 733);
}

TEST(ReadmeScreens, FileManagerWithMarkedFiles) {
  HeadlessMachine m;
  Documents(m.drive_c());
  m.Type(key::kF2).Type({key::kRight, 'a', key::kRight, key::kRight, 'a', key::kDown});
  m.Check([&] {
    EXPECT_EQ(m.Text(34, 1, 14), " File Manager ");
    EXPECT_EQ(m.Text(70, 2, 9), " 12 Files");
    Save(m, "file_manager");
  });
  m.Type(key::kF1).Check([&] {
    EXPECT_EQ(m.Text(38, 8, 6), " Help ");
    EXPECT_EQ(m.Text(19, 9, 43), " mArk   - Mark files to Copy, Move or Erase");
    Save(m, "file_manager_help");
  });
  m.Type(key::kEsc).Type(key::kEsc).Type(key::kEsc);
  EXPECT_EQ(m.RunProgram(), 0);
}

}  // namespace
