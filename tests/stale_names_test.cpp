// Listed names that another program made stale while the File Manager showed them: a command
// on such a name finds no file, and never reaches a file the user was not shown.

#include <gtest/gtest.h>

#include "manager_screen.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::key;
using namespace tq_test;

struct StaleCase {
  const char* name;
  char command;
  std::string typed;    // the new name for R
  std::string message;  // what the command says, empty for none
};
void PrintTo(const StaleCase& c, std::ostream* os) {
  *os << c.name;
}

class StaleAlias : public ::testing::TestWithParam<StaleCase> {};

// Listed: LONGNA~1.TXT and LONGNA~2.TXT. Another shell deletes "Long name one.txt" and creates
// "Long name three.txt", which sorts between them. The listed LONGNA~1.TXT names no file now.
TEST_P(StaleAlias, ACommandOnAFreedAliasFindsNoFileAndLeavesTheNewcomerAlone) {
  const StaleCase& c = GetParam();
  TwoDrives t;
  Touch(t.C() / "Long name one.txt", "one");
  Touch(t.C() / "Long name two.txt", "two");
  t.m.Type(key::kF2).Check([&] {
    ASSERT_EQ(Listed(t.m), (std::vector<std::string>{"LONGNA~1.TXT", "LONGNA~2.TXT"}));
    fs::remove(t.C() / "Long name one.txt");
    Touch(t.C() / "Long name three.txt", "three");
  });
  if (c.command == 'e') {
    t.Mark({1}, 2);
    t.m.Type({key::ForChar('e'), key::ForChar('y')});
  } else if (c.command == 'r') {
    t.Enter('r', c.typed);
  } else {
    t.m.Type(key::ForChar(static_cast<uint8_t>(c.command)));
  }
  if (!c.message.empty()) t.ExpectMessage(c.message);
  t.m.Check([&] {
    // Back in the File Manager (the viewer did not open the newcomer), and the newcomer is
    // listed under a number the run has not used in this directory.
    EXPECT_EQ(Line(t.m, 3).substr(0, 10), "File Spec:");
    if (c.command != 'v') {
      EXPECT_EQ(Listed(t.m), (std::vector<std::string>{"LONGNA~2.TXT", "LONGNA~3.TXT"}));
    }
  });
  t.Finish();
  EXPECT_EQ(HostNames(t.C()),
            (std::vector<std::string>{"Long name three.txt", "Long name two.txt"}));
  EXPECT_EQ(Slurp(t.C() / "Long name three.txt"), "three");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, StaleAlias,
    ::testing::Values(StaleCase{"erase", 'e', "", "ERROR: Unable to Erase LONGNA~1.TXT"},
                      StaleCase{"rename", 'r', "NEW.TXT", "ERROR: Unable to Rename File"},
                      // The viewer closes at once, without a message, on a file it cannot open.
                      StaleCase{"view", 'v', "", ""}));

}  // namespace
