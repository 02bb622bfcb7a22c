// Directories of Linux size: every file listed, counted, reachable and acted on.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "machine_fixture.h"
#include "manager/file_list.h"
#include "manager_screen.h"
#include "platform/bios/keyboard.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::key;
using tq_test::HeadlessMachine;
using tq_test::Win;
using tq_test::WinAttr;

// F0001.TXT ..., the number in `digits` digits, so that byte order is number order.
std::string NameOf(int i, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "F%0*d.TXT", digits, i);
  return buf;
}

// `count` empty files in `dir`, made in reverse order: the directory's own order then says
// nothing of the list's.
void MakeFiles(const fs::path& dir, int count, int digits) {
  fs::create_directories(dir);
  for (int i = count; i >= 1; --i) {
    const int fd = ::open((dir / NameOf(i, digits)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << i;
    ::close(fd);
  }
}

// The name under the hardware cursor and whether it is highlighted.
std::string UnderCursor(const HeadlessMachine& m) {
  std::string text = Win(m, m.CursorX() - 1, m.CursorY() - 1, 12);
  return text.substr(0, text.find(' '));
}

TEST(BigDirectory, FiveThousandFilesAreCountedReachedMarkedAcrossPagesAndCopied) {
  HeadlessMachine m;
  MakeFiles(m.drive_c(), 5000, 4);
  fs::create_directory(m.drive_c() / "dest");
  m.Type(key::kF2)
      .Check([&] {
        // " Files" ends in column 77, as with three digits.
        EXPECT_EQ(Win(m, 66, 1, 12), "  5000 Files");
        EXPECT_EQ(manager::FileCount, 5000u);
        EXPECT_EQ(UnderCursor(m), "F0001.TXT");
      })
      .Type(key::ForChar('a'))  // F0001 on page 1
      .Type(std::vector<uint16_t>(31, key::kPgDn))
      .Check([&] { EXPECT_EQ(tq_test::Listed(m).front(), "F2481.TXT"); })
      // F2500 is the 20th file of page 32: row 4 of the grid, column 5.
      .Type({key::kDown, key::kDown, key::kDown, key::kRight, key::kRight, key::kRight, key::kRight,
             key::ForChar('a')})
      .Check([&] { EXPECT_EQ(UnderCursor(m), "F2500.TXT"); })
      .Type(key::kEnd)
      .Check([&] {
        // Page 63 holds 4961 to 5000: the last file is the 40th, row 12, column 5.
        EXPECT_EQ(UnderCursor(m), "F5000.TXT");
        EXPECT_EQ(m.CursorX() - 1, 64);
        EXPECT_EQ(m.CursorY() - 1, 12);
        EXPECT_EQ(tq_test::Listed(m).size(), 40u);
      })
      .Type({key::ForChar('a'), key::kPgUp})
      .Check([&] { EXPECT_EQ(tq_test::Listed(m).front(), "F4881.TXT"); })
      .Type(key::kHome)
      .Check([&] {
        EXPECT_EQ(UnderCursor(m), "F0001.TXT");
        // The mark made on page 1 is still there once the cursor moves off it.
      })
      .Type(key::kRight)
      .Check([&] { EXPECT_EQ(WinAttr(m, 4, 5), 0x70); })
      .Type(key::ForChar('c'))
      .TypeText("DEST")
      .Type({key::kEnter, key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
  EXPECT_EQ(tq_test::HostNames(m.drive_c() / "dest"),
            (std::vector<std::string>{"F0001.TXT", "F2500.TXT", "F5000.TXT"}));
}

TEST(BigDirectory, TwoHundredThousandFilesEndReachesTheLast) {
  tq_test::TempDir dir;
  MakeFiles(dir.path() / "big", 200000, 6);
  tq_test::MachineOptions options;
  options.drive_c = dir.path();
  options.start_dir = "big";
  HeadlessMachine m(std::move(options));
  m.Type(key::kF2)
      .Check([&] { EXPECT_EQ(Win(m, 66, 1, 12), "200000 Files"); })
      .Type(key::kEnd)
      .Check([&] {
        EXPECT_EQ(UnderCursor(m), "F200000.TXT");
        EXPECT_EQ(m.CursorX() - 1, 64);
        EXPECT_EQ(m.CursorY() - 1, 20);
        const auto listed = tq_test::Listed(m);
        ASSERT_EQ(listed.size(), 80u);
        EXPECT_EQ(listed.front(), "F199921.TXT");
      })
      .Type(key::kPgUp)
      .Check([&] { EXPECT_EQ(tq_test::Listed(m).front(), "F199841.TXT"); })
      .Type({key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
}

}  // namespace
