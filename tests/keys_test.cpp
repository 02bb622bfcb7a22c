// Key reading: KeyCodes, KeySets, Ctrl-Break, the lock indicators and the insert-mode cursor.

#include "screen/keys.h"

#include <gtest/gtest.h>

#include "machine_fixture.h"
#include "platform/bios/keyboard.h"
#include "screen/console.h"
#include "screen/window_stack.h"

namespace {

using namespace screen;
namespace key = platform::key;
using tq_test::HeadlessMachine;
using tq_test::MachineOptions;

// The machine member is built before the constructor's body runs, so Start() already finds it in
// place. gtest makes a new fixture for each test, so keys, console and screen are set up anew
// every time.
class KeysTest : public ::testing::Test {
 protected:
  KeysTest() { Start(); }
  // May be called again: a test that builds a further machine does so, to set the key, console and
  // screen globals up against that one.
  void Start() {
    ResetKeys();
    InitConsole();
    InitScreen();
  }
  HeadlessMachine m_;
};

struct KeyCodeCase {
  uint16_t word;
  KeyCode expected;
};

TEST_F(KeysTest, BiosWordsBecomeKeyCodes) {
  // An extended key gives its scan code plus 128: F1 is scan code 59, hence 187, and Home is 71,
  // hence 199. A non-zero low byte is the code itself, so 00C7h gives 199 as well and the code
  // alone does not tell the two apart. For scan code 85h the sum would be 261, more than a byte
  // holds.
  const KeyCodeCase cases[] = {
      {key::kF2, 188},        {key::kF1, 187},      {key::Alt('p'), 153},     {key::kHome, 199},
      {key::kCtrlRight, 244}, {key::kDel, 211},     {key::kEnter, 13},        {key::kEsc, 27},
      {key::kUp, 200},        {key::kPgUp, 201},    {key::kLeft, 203},        {key::kRight, 205},
      {key::kEnd, 207},       {key::kDown, 208},    {key::kPgDn, 209},        {key::kIns, 210},
      {key::kCtrlLeft, 243},  {key::kCtrlEnd, 245}, {key::kBackspace, 8},     {key::kCtrlC, 3},
      {key::kCtrlBreak, 3},   {key::F(10), 196},    {key::ForChar('a'), 'a'}, {0x00C7, 199},
      {0x8500, 0x85},  // a scan code of 128 or more is taken unchanged
  };
  // The whole list is queued first and each Run below takes one key off it, so both loops must go
  // through the cases in the same order.
  for (const auto& c : cases) m_.Type(c.word);
  for (const auto& c : cases) {
    KeyCode got = 0;
    ASSERT_TRUE(m_.Run([&] { got = GetKey("", false); }));
    EXPECT_EQ(got, c.expected) << "key word " << std::hex << c.word;
  }
}

// A set is a string of the accepted characters. A '\0' in it stands for the extended keys, and an
// empty set accepts whatever comes.
struct KeySetCase {
  const char* name;
  KeySet set;
  bool upper;
  std::vector<uint16_t> typed;
  KeyCode expected;
  size_t consumed;  // keys taken from the buffer up to and including the accepted one
};

TEST_F(KeysTest, KeySetsAcceptOnlyTheirKeys) {
  // Sets with a '\0' are built from a character list, because a plain literal would end at the
  // NUL.
  const KeySetCase cases[] = {
      {"y is upper-cased to Y",
       std::string("\r\x1bYN"),
       true,
       {key::ForChar('x'), key::kF1, key::ForChar('y')},
       'Y',
       3},
      {"Esc alone drops F1 and letters",
       std::string("\x1b"),
       false,
       {key::kF1, key::ForChar('q'), key::kEsc},
       27,
       3},
      {"0 accepts every extended key, drops letters",
       std::string({'\0', '\x1b'}),
       false,
       {key::ForChar('a'), key::kEnter, key::kPgDn},
       209,
       3},
      {"without upper-casing y is not Y",
       std::string("\r\x1bYN"),
       false,
       {key::ForChar('y'), key::ForChar('N')},
       'N',
       2},
      {"empty set takes any key at once", std::string(), true, {key::ForChar('q')}, 'Q', 1},
      {"empty set takes an extended key whole",
       std::string(),
       false,
       {key::kHome, key::ForChar('z')},
       199,
       1},
  };
  for (const auto& c : cases) {
    HeadlessMachine m;
    Start();
    m.Type(c.typed);
    KeyCode got = 0;
    ASSERT_TRUE(m.Run([&] { got = GetKey(c.set, c.upper); })) << c.name;
    EXPECT_EQ(got, c.expected) << c.name;
    // Rejected keys are gone from the buffer and keys after the accepted one stay: Home then 'z'
    // with the empty set leaves one.
    EXPECT_EQ(m.machine().key_buffer.size(), c.typed.size() - c.consumed) << c.name;
    m.machine().key_buffer.clear();  // the keys left over are the point of this case
    EXPECT_FALSE(Console.ScanHeld) << c.name;
  }
}

TEST_F(KeysTest, CtrlBreakIsAKeyAndDoesNotEndTheProgram) {
  m_.Type(key::kCtrlBreak);
  KeyCode got = 0;
  ASSERT_TRUE(m_.Run([&] { got = GetKey("", false); }));
  EXPECT_EQ(got, 3);
  EXPECT_FALSE(m_.machine().terminated);
}

TEST_F(KeysTest, LockIndicatorsFollowTheLockStates) {
  using platform::kFlagCapsLock;
  using platform::kFlagNumLock;
  // The chained steps are a script that plays in order while GetKey waits inside Run. Locks gives
  // the full lock state, not a change to it, so passing Caps Lock alone also switches Num Lock
  // off.
  m_.Check([&] {
      // Both locks off at the start: nothing written.
      EXPECT_EQ(m_.Char(77, 25), ' ');
      EXPECT_EQ(m_.Char(78, 25), ' ');
    })
      .Locks(kFlagNumLock)
      .Check([&] {
        EXPECT_EQ(m_.Char(77, 25), '#');
        EXPECT_EQ(m_.Attr(77, 25), 0x70);
        EXPECT_EQ(m_.Char(78, 25), ' ');
      })
      .Locks(kFlagNumLock | kFlagCapsLock)
      .Check([&] {
        EXPECT_EQ(m_.Char(78, 25), 'C');
        EXPECT_EQ(m_.Attr(78, 25), 0x70);
      })
      .Locks(kFlagCapsLock)
      .Check([&] {
        EXPECT_EQ(m_.Char(77, 25), 196);
        EXPECT_EQ(m_.Attr(77, 25), 0x07);
        IndicatorFill = " ";  // as the viewer sets it
      })
      .Locks(0)
      .Check([&] {
        EXPECT_EQ(m_.Char(78, 25), ' ');
        EXPECT_EQ(m_.Attr(78, 25), 0x07);
      })
      .Type(key::kEsc);
  ASSERT_TRUE(m_.Run([&] { GetKey("\x1b", false); }));
}

TEST_F(KeysTest, IndicatorsAreNotRefreshedWhileKeysAreTypedAhead) {
  // Num Lock goes on at a moment when two keys are already in the buffer: both are read
  // without a look at the shift flags, and the indicator shows only once the buffer is empty.
  m_.Check([] {
      platform::PushKey(key::ForChar('a'));
      platform::PushKey(key::ForChar('b'));
    })
      .Locks(platform::kFlagNumLock)
      .Check([&] { EXPECT_EQ(m_.Char(77, 25), '#'); })
      .Type(key::kEsc);
  ASSERT_TRUE(m_.Run([&] {
    EXPECT_EQ(GetKey("", false), 'a');
    EXPECT_EQ(m_.Char(77, 25), ' ');
    EXPECT_EQ(GetKey("", false), 'b');
    EXPECT_EQ(m_.Char(77, 25), ' ');
    EXPECT_EQ(GetKey("\x1b", false), 27);
  }));
}

TEST_F(KeysTest, InsertMakesTheCursorTwoLinesTallerAndBack) {
  // Colour start-up shape 0607h.
  m_.Check([&] { EXPECT_EQ(m_.CursorShape(), 0x0607); })
      .Type(key::kIns)
      .Check([&] {
        EXPECT_TRUE(InsertMode);
        // The high byte is the cursor's start line and the low byte its end line, so two lines
        // taller is 6 - 2 = 4 over an unchanged 7.
        EXPECT_EQ(m_.CursorShape(), 0x0407);
      })
      .Type(key::kIns)
      .Check([&] {
        EXPECT_FALSE(InsertMode);
        EXPECT_EQ(m_.CursorShape(), 0x0607);
        SetCursorVisible(false);
      })
      .Type(key::kIns)
      .Check([&] { EXPECT_EQ(m_.CursorShape(), 0x2000); })  // a hidden cursor stays hidden
      .Type(key::kEsc);
  ASSERT_TRUE(m_.Run([&] {
    // Ins is returned as a key besides toggling the mode, so one GetKey would not get through the
    // script; the loop goes on to the Esc.
    while (GetKey(std::string({'\0', '\x1b'}), false) != kc::Esc) {
    }
  }));
}

TEST(KeysShapes, StandardShapesAndTheInsertShapeAtStartLineOne) {
  MachineOptions options;
  options.video_mode = 7;
  HeadlessMachine m(std::move(options));
  ResetKeys();
  InitConsole();
  InitScreen();
  EXPECT_EQ(StartupCursorStart, 0x0B);  // as a monochrome BIOS leaves it
  SetCursorVisible(true);
  EXPECT_EQ(m.CursorShape(), 0x0C0D);
  StartupCursorStart = 1;
  m.Type(key::kIns).Check([&] { EXPECT_EQ(m.CursorShape() >> 8, 0); }).Type(key::kEsc);
  ASSERT_TRUE(m.Run([&] {
    while (GetKey(std::string({'\0', '\x1b'}), false) != kc::Esc) {
    }
  }));
}

TEST_F(KeysTest, AScriptThatRunsOutEndsTheWaitInsteadOfHanging) {
  // Run returns false when the script is used up and the body still waits, which is what the
  // ASSERT_TRUE around the other runs relies on.
  EXPECT_FALSE(m_.Run([] { GetKey("", false); }));
  EXPECT_TRUE(m_.script_ran_out());
}

}  // namespace
