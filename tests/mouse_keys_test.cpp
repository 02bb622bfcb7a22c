// Mouse events in the BIOS key buffer: a screen that asks for them gets each one with its own
// cell, whatever its KeySet; every other screen swallows them as it swallows a key it has no
// use for.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "platform/bios/bios.h"
#include "platform/bios/keyboard.h"
#include "screen/console.h"
#include "screen/keys.h"
#include "screen/window_stack.h"

namespace {

using namespace screen;
namespace key = platform::key;
using Button = platform::MouseEvent::Button;
using Action = platform::MouseEvent::Action;
using tq_test::HeadlessMachine;

platform::MouseEvent At(int col, int row, Button button = Button::Left,
                        Action action = Action::Press) {
  platform::MouseEvent event;
  event.col = static_cast<uint8_t>(col);
  event.row = static_cast<uint8_t>(row);
  event.button = button;
  event.action = action;
  return event;
}

class MouseKeysTest : public ::testing::Test {
 protected:
  MouseKeysTest() {
    ResetKeys();
    InitConsole();
    InitScreen();
  }
  // GetKey as a screen that asks for the mouse calls it.
  KeyCode Get(const KeySet& set, std::optional<MouseEvent>& mouse) {
    KeyCode got = 0xEE;
    EXPECT_TRUE(m_.Run([&] { got = GetKey(set, true, nullptr, &mouse); }));
    return got;
  }
  HeadlessMachine m_;
};

TEST_F(MouseKeysTest, AScreenThatDoesNotAskSwallowsEveryEvent) {
  m_.Mouse({At(3, 4), At(3, 4, Button::Left, Action::Release), At(9, 9, Button::WheelDown)});
  m_.Type(key::ForChar('c'));
  KeyCode got = 0;
  ASSERT_TRUE(m_.Run([&] { got = GetKey(std::string({'\0', '\x1b', 'C'}), true); }));
  EXPECT_EQ(got, 'C');
  // Nothing of the swallowed events is left for a screen that asks next.
  EXPECT_TRUE(m_.machine().key_buffer.empty());
  EXPECT_EQ(platform::bios::TakeMouse(), std::nullopt);
  // Nor does an input field take one for a paste or a key.
  m_.Mouse({At(5, 5)});
  m_.Type(key::ForChar('x'));
  FieldKey field;
  ASSERT_TRUE(m_.Run([&] { got = GetKey("", true, &field); }));
  EXPECT_EQ(got, 'X');
  EXPECT_TRUE(field.character);
}

TEST_F(MouseKeysTest, AScreenThatAsksGetsEachEventWithItsOwnCellWhateverItsKeySet) {
  platform::MouseEvent second = At(80, 25, Button::Right);
  second.ctrl = true;
  m_.Mouse({At(1, 2), second, At(40, 12, Button::WheelUp)});
  m_.Type(key::kF1);
  std::optional<MouseEvent> mouse;
  // Esc alone in the set: the events get through, F1 does not.
  const KeySet esc_only("\x1b");
  ASSERT_EQ(Get(esc_only, mouse), 0);
  ASSERT_TRUE(mouse);
  EXPECT_EQ(mouse->col, 1);
  EXPECT_EQ(mouse->row, 2);
  EXPECT_EQ(mouse->button, Button::Left);
  ASSERT_EQ(Get(esc_only, mouse), 0);
  ASSERT_TRUE(mouse);
  EXPECT_EQ(mouse->col, 80);
  EXPECT_EQ(mouse->row, 25);
  EXPECT_EQ(mouse->button, Button::Right);
  EXPECT_TRUE(mouse->ctrl);
  ASSERT_EQ(Get(esc_only, mouse), 0);
  ASSERT_TRUE(mouse);
  EXPECT_EQ(mouse->button, Button::WheelUp);
  // A key afterwards leaves no event behind.
  m_.Type(key::kEsc);
  EXPECT_EQ(Get(esc_only, mouse), 27);
  EXPECT_FALSE(mouse);
  EXPECT_FALSE(Console.ScanHeld);
}

TEST_F(MouseKeysTest, AnEventSwallowedIsNotTheOneTheNextScreenGets) {
  m_.Mouse({At(10, 3), At(20, 6)});
  m_.Type(key::ForChar('a'));
  m_.Mouse({At(30, 9)});
  KeyCode got = 0;
  // A screen that does not ask reads past the two events to the key.
  ASSERT_TRUE(m_.Run([&] { got = GetKey("A", true); }));
  EXPECT_EQ(got, 'A');
  std::optional<MouseEvent> mouse;
  ASSERT_EQ(Get("", mouse), 0);
  ASSERT_TRUE(mouse);
  EXPECT_EQ(mouse->col, 30);
  EXPECT_EQ(mouse->row, 9);
}

TEST_F(MouseKeysTest, EventsBeyondTheQueueAreLostAndTheKeysAfterThemKept) {
  std::vector<platform::MouseEvent> wheel;
  wheel.reserve(40);
  for (int i = 0; i < 40; ++i) wheel.push_back(At(1 + i, 1, Button::WheelDown));
  m_.Mouse(wheel);
  m_.Type(key::kEsc);
  std::optional<MouseEvent> mouse;
  std::vector<int> columns;
  for (;;) {
    const KeyCode got = Get("\x1b", mouse);
    if (!mouse) {
      EXPECT_EQ(got, 27);
      break;
    }
    columns.push_back(mouse->col);
  }
  ASSERT_EQ(columns.size(), platform::kMaxMiceWaiting);
  for (size_t i = 0; i < columns.size(); ++i) EXPECT_EQ(columns[i], static_cast<int>(i) + 1);
}

TEST_F(MouseKeysTest, AMachineGoingDownAnswersEscNotTheEventsWaiting) {
  std::optional<MouseEvent> mouse;
  KeyCode got = 0;
  ASSERT_TRUE(m_.Run([&] {
    platform::PushMouse(At(3, 3));
    platform::PushMouse(At(4, 4));
    m_.host().ending = true;
    got = GetKey("\x1b", true, nullptr, &mouse);
  }));
  EXPECT_EQ(got, 27);
  EXPECT_FALSE(mouse);
  EXPECT_TRUE(m_.machine().mice.empty());
}

}  // namespace
