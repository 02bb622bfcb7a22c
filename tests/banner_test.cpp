// The program from its entry: the banner, the pop-up key loop and the way out.

#include <gtest/gtest.h>

#include "machine_fixture.h"
#include "platform/bios/bios.h"
#include "platform/bios/keyboard.h"

namespace {

namespace key = platform::key;
using tq_test::HeadlessMachine;
using tq_test::MachineOptions;

// 49 characters with the closing blank, so a banner begun in column 1 leaves the cursor in column
// 50.
constexpr char kBanner[] = "Press <F2> to pop up File Manager, <Esc> to Exit ";

// The screen DOS left: text everywhere, the cursor at the start of row 10.
void SetUpDosScreen(HeadlessMachine& m) {
  // The pattern gives every later comparison something to notice; row 10 is then blanked as
  // two-byte cells, character first and attribute second.
  tq_test::FillScreenPattern(m.machine());
  for (int x = 1; x <= 80; ++x) {
    m.machine().screen[((10 - 1) * 80 + x - 1) * 2] = ' ';
    m.machine().screen[((10 - 1) * 80 + x - 1) * 2 + 1] = 0x07;
  }
  // The BIOS fields count from 0, while Text, Attr and CursorY count from 1: row 9 here is row 10
  // there.
  m.machine().bios.cursor_row = 9;
  m.machine().bios.cursor_col = 0;
}

TEST(Banner, IsWrittenAtTheCursorAndEscEndsWithCodeZero) {
  HeadlessMachine m;
  SetUpDosScreen(m);
  // Copied before the program runs. The Check steps are only queued here and take place inside
  // RunProgram.
  const auto dos_screen = m.Screen();
  m.Check([&] {
     EXPECT_EQ(m.Text(1, 10, 49), kBanner);
     for (int x = 1; x <= 49; ++x) EXPECT_EQ(m.Attr(x, 10), 0x17);
     EXPECT_EQ(m.CursorX(), 50);
     EXPECT_EQ(m.CursorY(), 10);
     // Nothing else of the screen was touched.
     auto now = m.Screen();
     // 4000 bytes are 25 rows of 160. Bytes 1440 to 1599 give 9 and are skipped: the banner's row,
     // including the cells to its right.
     for (int i = 0; i < 4000; ++i) {
       if (i / 160 == 9) continue;
       ASSERT_EQ(now[i], dos_screen[i]) << "byte " << i;
     }
   }).Type(key::kEsc);
  EXPECT_EQ(m.RunProgram(), 0);
  EXPECT_TRUE(m.machine().terminated);
  EXPECT_TRUE(m.host().shut_down);
}

// The host's start-up work that may wait (the temporary directory's leftovers) runs once, when
// the banner is already shown and the program first waits, never before a key typed ahead.
TEST(Banner, StartUpWorkThatMayWaitRunsOnceTheBannerIsShown) {
  int runs = 0;
  std::string shown;
  std::vector<size_t> keys_waiting;
  MachineOptions options;
  // The hook only records what it sees; the expectations follow once the program has ended. Its
  // captured locals are declared before the machine, so they outlive it.
  options.when_first_waiting = [&] {
    ++runs;
    const platform::Machine& machine = platform::TheMachine();
    // 48 characters leave out the banner's closing blank, hence the shortened string in the
    // comparison below.
    for (int x = 0; x < 48; ++x) shown += static_cast<char>(machine.screen[(9 * 80 + x) * 2]);
    keys_waiting.push_back(machine.key_buffer.size());
  };
  HeadlessMachine m(std::move(options));
  SetUpDosScreen(m);
  m.Check([&] { EXPECT_EQ(runs, 1); })
      .Type(key::kF2)
      .Check([&] { EXPECT_EQ(runs, 1); })
      .Type(key::kEsc)
      .Check([&] { EXPECT_EQ(runs, 1); })
      .Type(key::kEsc);
  EXPECT_EQ(m.RunProgram(), 0);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(shown, std::string(kBanner, 48));
  // One entry proves a single call, and its value 0 that no key was in the buffer at that moment.
  EXPECT_EQ(keys_waiting, std::vector<size_t>{0});
}

TEST(Banner, LettersEnterAndOtherExtendedKeysAreIgnored) {
  HeadlessMachine m;
  SetUpDosScreen(m);
  std::vector<uint8_t> after_banner;
  // The reference screen is taken inside the run, because the banner has to be part of it.
  m.Check([&] { after_banner = m.Screen(); })
      .Type({key::ForChar('a'), key::ForChar('Z'), key::ForChar('5'), key::kEnter, key::kF1,
             key::kUp, key::kHome, key::Alt('x'), key::kCtrlBreak})
      .Check([&] {
        EXPECT_EQ(m.Screen(), after_banner);
        EXPECT_EQ(m.CursorX(), 50);
        EXPECT_TRUE(m.host().presentations.empty());  // no window was opened
      })
      .Type(key::kEsc);
  EXPECT_EQ(m.RunProgram(), 0);
}

// The second F2 shows that the key loop still works after a return. Of the three Esc keys, two
// close the File Manager and the last one ends the program.
TEST(Banner, F2PopsTheManagerUpAndEscGivesTheScreenBackForAnotherPopUp) {
  HeadlessMachine m;
  SetUpDosScreen(m);
  std::vector<uint8_t> banner_screen;
  m.Check([&] { banner_screen = m.Screen(); })
      .Type(key::kF2)
      .Check([&] { EXPECT_EQ(m.Text(34, 1, 14), " File Manager "); })
      .Type(key::kEsc)
      .Check([&] {
        EXPECT_EQ(m.Screen(), banner_screen);
        EXPECT_EQ(m.CursorX(), 50);
        EXPECT_EQ(m.CursorY(), 10);
      })
      .Type(key::kF2)
      .Check([&] { EXPECT_EQ(m.Text(34, 1, 14), " File Manager "); })
      .Type(key::kEsc)
      .Check([&] { EXPECT_EQ(m.Screen(), banner_screen); })
      .Type(key::kEsc);
  EXPECT_EQ(m.RunProgram(), 0);
}

TEST(Banner, TheStartUpCursorShapeComesBackAtTheEnd) {
  HeadlessMachine m;
  m.machine().bios.cursor_start = 0x05;  // whatever the user had
  m.machine().bios.cursor_end = 0x07;
  // CursorShape holds the start line in the high byte and the end line in the low one. Ins changes
  // the shape first, so the 0507h expected at the end must have been put back.
  m.Type(key::kIns).Check([&] { EXPECT_EQ(m.CursorShape(), 0x0307); }).Type(key::kEsc);
  EXPECT_EQ(m.RunProgram(), 0);
  EXPECT_EQ(m.CursorShape(), 0x0507);
}

TEST(Banner, TheInsertFlagIsClearedAtStart) {
  HeadlessMachine m;
  m.machine().bios.keyboard_flags = platform::kFlagInsert | platform::kFlagNumLock;
  // 0607h is the shape with insert off; a flag left set would show as the 0307h that Ins gives in
  // the test above.
  m.Check([&] { EXPECT_EQ(m.CursorShape(), 0x0607); }).Type(key::kEsc);
  EXPECT_EQ(m.RunProgram(), 0);
  EXPECT_EQ(m.machine().bios.keyboard_flags & platform::kFlagInsert, 0);
}

struct ModeCase {
  uint8_t mode_at_start;
  uint8_t mode_after;
  uint8_t banner_attr;
};

TEST(Banner, VideoModesAtStart) {
  // Text modes 0, 3 and 7 are kept, while the graphics modes 4 and 13h become 3. Monochrome mode 7
  // has its own banner attribute, 07h.
  const ModeCase cases[] = {
      {3, 3, 0x17}, {7, 7, 0x07}, {0x13, 3, 0x17}, {0x04, 3, 0x17}, {0, 0, 0x17}};
  for (const auto& c : cases) {
    MachineOptions options;
    options.video_mode = c.mode_at_start;
    HeadlessMachine m(std::move(options));
    m.Check([&] {
       // The mode is printed as an int, since a stream would write a uint8_t as a character.
       EXPECT_EQ(m.machine().bios.video_mode, c.mode_after) << int{c.mode_at_start};
       EXPECT_EQ(m.Text(1, 1, 49), kBanner) << int{c.mode_at_start};
       EXPECT_EQ(m.Attr(1, 1), c.banner_attr) << int{c.mode_at_start};
     }).Type(key::kEsc);
    EXPECT_EQ(m.RunProgram(), 0);
  }
}

TEST(Banner, TheBannerScrollsTheScreenWhenWrittenAtTheLastCellOfRow25) {
  HeadlessMachine m;
  tq_test::FillScreenPattern(m.machine());
  m.machine().bios.cursor_row = 24;
  m.machine().bios.cursor_col = 40;
  m.Check([&] {
     // From column 41, 40 characters fill row 25 to its end; the scroll lifts them to row 24, and
     // the other 9 start the new row 25.
     EXPECT_EQ(m.Text(41, 24, 40), std::string(kBanner).substr(0, 40));
     EXPECT_EQ(m.Text(1, 25, 9), std::string(kBanner).substr(40));
   }).Type(key::kEsc);
  EXPECT_EQ(m.RunProgram(), 0);
}

}  // namespace
