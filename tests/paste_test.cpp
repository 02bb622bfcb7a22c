// A paste is text for an input field and nothing anywhere else: its letters are never
// commands, it answers no question and dismisses no message.

#include <gtest/gtest.h>

#include "manager_screen.h"
#include "platform/bios/keyboard.h"
#include "platform/machine.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::key;
using namespace tq_test;

// As the terminal host gives it: code page 437 text, already cut at its first line end.
void Paste(HeadlessMachine& m, const std::string& text) {
  m.Paste(text);
}

TEST(Paste, InAFieldItIsTypedUpperCasedAndTheFieldTakesWhatFits) {
  TwoDrives t;
  Touch(t.C() / "a.txt", "alpha");
  Touch(t.C() / "invoice.pdf", "keep");
  t.m.Type({key::kF2, key::ForChar('r')});
  Paste(t.m, "r\x82sum\x82.txt");
  t.m.Check([&] { EXPECT_EQ(Line(t.m, 4), "New Spec:  R\x90SUM\x90.TXT" + std::string(54, '_')); });
  t.m.Type(key::kEnter);
  // Pasted into the File Manager's command loop: no command.
  Paste(t.m, "AEy");
  t.Finish();
  EXPECT_EQ(HostNames(t.C()),
            (std::vector<std::string>{"invoice.pdf", "r\xc3\xa9sum\xc3\xa9.txt"}));
}

TEST(Paste, AtTheEraseQuestionAndAtAMessageItIsThrownAway) {
  TwoDrives t;
  Touch(t.C() / "a.txt", "alpha");
  Touch(t.C() / "b.txt", "beta");
  t.m.Type({key::kF2, key::ForChar('a'), key::ForChar('e')});
  t.m.Check([&] { EXPECT_NE(Line(t.m, 4).find("(Y/N)"), std::string::npos) << Line(t.m, 4); });
  Paste(t.m, "y");
  t.m.Check([&] { EXPECT_NE(Line(t.m, 4).find("(Y/N)"), std::string::npos) << "answered"; });
  t.m.Type(key::ForChar('n'));
  // A message waits for a key, not for a paste.
  t.Enter('r', "b.txt");
  t.m.Check([&] { EXPECT_EQ(Line(t.m, 4), "File Already Exists -- Press Any Key"); });
  Paste(t.m, "x");
  t.ExpectMessage("File Already Exists");
  t.Finish();
  EXPECT_EQ(HostNames(t.C()), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// Pastes that arrive together (one read of the terminal can hold several) wait in the key
// buffer side by side; each word must bring its own paste's text, whoever reads it.
TEST(Paste, PastesWaitingTogetherEachKeepTheirOwnText) {
  struct Case {
    const char* name;
    std::vector<std::string> pastes;  // all waiting before the field reads
    std::string typed;                // what the rename field then holds
  };
  std::vector<std::string> nine;
  for (char c = '1'; c <= '9'; ++c) nine.emplace_back(1, c);
  const Case cases[] = {
      {"two", {"ab", "cd"}, "ABCD"},
      {"more than the queue holds: the last is thrown away", nine, "12345678"},
  };
  for (const Case& c : cases) {
    TwoDrives t;
    Touch(t.C() / "a.txt", "alpha");
    t.m.Type({key::kF2, key::ForChar('r')});
    t.m.Check([&] {
      for (const std::string& text : c.pastes) platform::PushPaste(text);
    });
    // A key that changes no text, so the check below comes once the pastes are read.
    t.m.Type(key::kHome);
    t.m.Check([&] {
      EXPECT_EQ(Line(t.m, 4), "New Spec:  " + c.typed + std::string(64 - c.typed.size(), '_'))
          << c.name;
    });
    t.m.Type(key::kEsc);
    t.Finish();
  }
}

TEST(Paste, APasteThrownAwayTakesOnlyItsOwnText) {
  TwoDrives t;
  Touch(t.C() / "a.txt", "alpha");
  t.m.Type(key::kF2);
  // Waiting together: a paste the File Manager drops, R, and a paste for R's field.
  t.m.Check([] {
    platform::PushPaste("AEy");
    platform::PushKey(key::ForChar('r'));
    platform::PushPaste("b.txt");
  });
  t.m.Type(key::kEnd);
  t.m.Check([&] { EXPECT_EQ(Line(t.m, 4), "New Spec:  B.TXT" + std::string(59, '_')); });
  t.m.Type(key::kEnter);
  t.Finish();
  EXPECT_EQ(HostNames(t.C()), (std::vector<std::string>{"b.txt"}));
}

}  // namespace
