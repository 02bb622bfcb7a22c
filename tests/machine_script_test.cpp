// The headless machine's script rule: a run passes only when the program used its script up,
// so a check placed after a key that ended the program too early cannot pass by never running.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine_fixture.h"
#include "platform/bios/keyboard.h"
#include "screen/console.h"
#include "screen/keys.h"
#include "screen/window_stack.h"

namespace {

namespace key = platform::key;
using tq_test::HeadlessMachine;

// The failures that `body` reports, caught instead of failing this test.
std::vector<std::string> FailuresOf(const std::function<void()>& body) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    body();
  }
  std::vector<std::string> messages(static_cast<size_t>(results.size()));
  for (int i = 0; i < results.size(); ++i) messages[i] = results.GetTestPartResult(i).message();
  return messages;
}

bool Mentions(const std::vector<std::string>& failures, const std::string& text) {
  for (const std::string& f : failures) {
    if (f.find(text) != std::string::npos) return true;
  }
  return false;
}

void StartScreen() {
  screen::ResetKeys();
  screen::InitConsole();
  screen::InitScreen();
}

TEST(MachineScript, AProgramThatEndsBeforeItsChecksFailsTheTest) {
  // Esc at the banner ends TQ; the File Manager's check after F2 is never reached. Before the
  // rule this run answered 0 and passed.
  bool checked = false;
  int code = -1;
  const auto failures = FailuresOf([&] {
    HeadlessMachine m;
    m.Type(key::kEsc).Type(key::kF2).Check([&] { checked = true; }).Type(key::kEsc);
    code = m.RunProgram();
  });
  EXPECT_FALSE(checked);
  EXPECT_EQ(code, 0) << "the program's own status is still given";
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(Mentions(failures, "3 step(s) of its script not reached")) << failures[0];
}

TEST(MachineScript, KeysTypedAheadAndNeverReadFailTheTest) {
  const auto failures = FailuresOf([&] {
    HeadlessMachine m;
    m.Type({key::kEsc, key::kF2, key::kEsc});
    EXPECT_EQ(m.RunProgram(), 0);
  });
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(Mentions(failures, "2 typed key(s) not read")) << failures[0];
}

TEST(MachineScript, RoutinesRunOneByOneMayShareTheScriptButMustUseItUp) {
  struct Case {
    const char* name;
    int reads;  // GetKey calls, each in a run of its own
    bool fails;
  };
  for (const Case& c : {Case{"every step read over three runs", 3, false},
                        Case{"the last step never read", 2, true}}) {
    SCOPED_TRACE(c.name);
    bool checked = false;
    std::vector<screen::KeyCode> got;
    const auto failures = FailuresOf([&] {
      HeadlessMachine m;
      StartScreen();
      m.Type(key::kF1).Check([&] { checked = true; }).Type(key::kEsc).Type(key::kF2);
      for (int i = 0; i < c.reads; ++i) {
        EXPECT_TRUE(m.Run([&] { got.push_back(screen::GetKey("", false)); }));
      }
    });  // the machine goes away here
    EXPECT_TRUE(checked);
    EXPECT_EQ(got.size(), static_cast<size_t>(c.reads));
    EXPECT_EQ(failures.size(), c.fails ? 1u : 0u);
    EXPECT_EQ(Mentions(failures, "1 step(s) of its script not reached"), c.fails);
  }
}

TEST(MachineScript, ATripwireMayBeLeftButNotReached) {
  struct Case {
    const char* name;
    int reads;  // GetKey calls the body makes
    bool tripped;
  };
  for (const Case& c : {Case{"the program stops before the tripwire", 1, false},
                        Case{"the program waits once more and trips it", 2, true}}) {
    SCOPED_TRACE(c.name);
    bool run_ok = false;
    const auto failures = FailuresOf([&] {
      HeadlessMachine m;
      StartScreen();
      m.Type(key::kEsc).Type(key::kEsc).AsTripwire();
      run_ok = m.Run([&] {
        for (int i = 0; i < c.reads; ++i) screen::GetKey("", false);
      });
    });
    EXPECT_TRUE(run_ok);
    EXPECT_EQ(Mentions(failures, "reached a step it should have ended before"), c.tripped);
    EXPECT_EQ(failures.size(), c.tripped ? 1u : 0u);
  }
}

}  // namespace
