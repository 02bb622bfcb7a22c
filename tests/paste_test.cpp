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

}  // namespace
