// Directories deeper than a DOS path holds: every command on the files listed there, with
// destinations relative to the current directory and absolute ones.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_spooler.h"
#include "machine_fixture.h"
#include "manager/current_dir.h"
#include "manager_screen.h"
#include "platform/bios/keyboard.h"
#include "platform/print/print.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::key;
using tq_test::HostNames;
using tq_test::Line;
using tq_test::Slurp;
using tq_test::Touch;
using tq_test::TwoDrives;
using tq_test::Win;

// C:\ and fifteen directories: a current directory of 130 characters, its backslash included.
const std::string kDeep =
    "dddddddd/dddddddd/dddddddd/dddddddd/dddddddd/dddddddd/dddddddd/dddddddd/dddddddd/"
    "dddddddd/dddddddd/dddddddd/dddddddd/x123456/z";
const std::string kDeepDos =
    "C:\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\"
    "DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\X123456\\Z\\";

// Builds the two-drive machine with its current directory at kDeep, two files to list there, and
// two destinations: out below that directory and top at the root of C:.
struct Deep {
  Deep() : t(Options()) {
    Touch(t.C() / kDeep / "file.txt", "kept");
    Touch(t.C() / kDeep / "other.txt", "other");
    fs::create_directories(t.C() / kDeep / "out");
    fs::create_directories(t.C() / "top");
  }
  // Runs while t is still being built, so it may use log but nothing of t.
  tq_test::MachineOptions Options() {
    tq_test::MachineOptions options;
    options.start_dir = kDeep;
    // Ownership of the spooler goes away with the options; the address of log is what lets a case
    // read the printed jobs afterwards.
    auto spooler = std::make_unique<tq_test::FakeSpooler>(&log);
    options.spooler = std::move(spooler);
    return options;
  }
  fs::path Dir() const { return t.C() / kDeep; }
  // Must stay declared before t: members are built in order and destroyed in reverse, so the log
  // exists when Options takes its address and outlives the machine that prints to it.
  tq_test::FakeSpooler::Log log;
  TwoDrives t;
};

struct DeepCase {
  const char* name;
  // Picks the branch in the test: e, v, P and r have their own, and any other letter goes through
  // Enter with the field.
  char command;                       // on FILE.TXT, the first file, marked for C, M, E
  const char* field;                  // typed into the command's field, or nothing
  std::function<void(Deep&)> expect;  // the disk afterwards
};
// GoogleTest finds this by the argument's namespace, so it must stay beside DeepCase; failures
// then show the case's name.
void PrintTo(const DeepCase& c, std::ostream* os) {
  *os << c.name;
}

class DeepDirectory : public ::testing::TestWithParam<DeepCase> {};

TEST_P(DeepDirectory, CommandsActOnTheListedFile) {
  const DeepCase& c = GetParam();
  Deep d;
  ASSERT_EQ(kDeepDos.size(), 130u);
  d.t.m.Type(key::kF2).Check([&] {
    EXPECT_EQ(manager::CurDirWhole, kDeepDos);
    // The directory out is not listed, which is why Mark is told of 2 files below.
    EXPECT_EQ(tq_test::Listed(d.t.m), (std::vector<std::string>{"FILE.TXT", "OTHER.TXT"}));
  });
  if (c.command == 'c' || c.command == 'm' || c.command == 'e') d.t.Mark({1}, 2);
  if (c.command == 'e') {
    d.t.m.Type({key::ForChar('e'), key::ForChar('y')});
  } else if (c.command == 'v') {
    d.t.m.Type(key::ForChar('v'))
        .Check([&] { EXPECT_EQ(d.t.m.Text(1, 1, 4), "kept"); })
        .Type(key::kEsc);
  } else if (c.command == 'P') {
    // Capital P stands for Alt-P in the table; it is not a key typed as such.
    d.t.m.Type(key::Alt('p')).Check([&] { EXPECT_EQ(Line(d.t.m, 4), ""); });
  } else {
    if (c.command == 'r') {
      d.t.m.Type(key::ForChar('r')).Check([&] {
        // The whole path does not fit the row: its end, the start cut and marked.
        const std::string whole = kDeepDos + "FILE.TXT";
        // The whole name is 130 + 8 = 138 characters. The row keeps the last 65, from offset 73,
        // behind the 11 of the label and the one mark.
        EXPECT_EQ(Line(d.t.m, 3), "Old Spec:  \xAE" + whole.substr(whole.size() - 65));
      });
      // Typed by hand, not through Enter, so that the row above can be checked while the field is
      // still open.
      d.t.m.TypeText(c.field).Type(key::kEnter);
    } else {
      d.t.Enter(c.command, c.field);
    }
    d.t.m.Check([&] { EXPECT_EQ(Line(d.t.m, 4), "") << "no message"; });
  }
  d.t.Finish();
  c.expect(d);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, DeepDirectory,
    ::testing::Values(
        DeepCase{"copy to a directory below the current one", 'c', "OUT",
                 [](Deep& d) {
                   EXPECT_EQ(Slurp(d.Dir() / "out" / "file.txt"), "kept");
                   EXPECT_EQ(Slurp(d.Dir() / "file.txt"), "kept");
                 }},
        DeepCase{"copy to another drive", 'c', "A:",
                 [](Deep& d) {
                   EXPECT_EQ(HostNames(d.t.A()), std::vector<std::string>{"file.txt"});
                   EXPECT_EQ(Slurp(d.t.A() / "file.txt"), "kept");
                 }},
        DeepCase{"copy to the root's directory", 'c', "C:\\TOP",
                 [](Deep& d) { EXPECT_EQ(Slurp(d.t.C() / "top" / "file.txt"), "kept"); }},
        DeepCase{"copy up by ..", 'c', "..",
                 [](Deep& d) { EXPECT_EQ(Slurp(d.Dir().parent_path() / "file.txt"), "kept"); }},
        DeepCase{"move to a directory below", 'm', "out",
                 [](Deep& d) {
                   EXPECT_EQ(Slurp(d.Dir() / "out" / "file.txt"), "kept");
                   EXPECT_FALSE(fs::exists(d.Dir() / "file.txt"));
                 }},
        DeepCase{"move to the root's directory", 'm', "\\TOP",
                 [](Deep& d) {
                   // Without a drive letter, \TOP is taken from the root of the current drive, C:.
                   EXPECT_EQ(Slurp(d.t.C() / "top" / "file.txt"), "kept");
                   EXPECT_FALSE(fs::exists(d.Dir() / "file.txt"));
                 }},
        DeepCase{"rename in place", 'r', "NEW.TXT",
                 [](Deep& d) {
                   // The name typed in capitals is made in lower case on the host, and the file
                   // keeps its directory.
                   EXPECT_EQ(HostNames(d.Dir()),
                             (std::vector<std::string>{"new.txt", "other.txt", "out"}));
                 }},
        DeepCase{"rename into another directory", 'r', "C:\\TOP\\NEW.TXT",
                 [](Deep& d) {
                   // Given a path, rename moves the file: it appears in top and leaves the deep
                   // directory.
                   EXPECT_EQ(Slurp(d.t.C() / "top" / "new.txt"), "kept");
                   EXPECT_FALSE(fs::exists(d.Dir() / "file.txt"));
                 }},
        DeepCase{"erase", 'e', "",
                 [](Deep& d) {
                   EXPECT_EQ(HostNames(d.Dir()), (std::vector<std::string>{"other.txt", "out"}));
                 }},
        DeepCase{"view", 'v', "", [](Deep& d) { EXPECT_TRUE(fs::exists(d.Dir() / "file.txt")); }},
        DeepCase{"print by Alt-P, titled by the whole path", 'P', "", [](Deep& d) {
                   // The job's title is the full 138 characters, not the shortened form a screen
                   // row shows.
                   EXPECT_EQ(d.log.submitted, std::vector<std::string>{kDeepDos + "FILE.TXT"});
                   EXPECT_EQ(d.log.data, std::vector<std::string>{"kept"});
                 }}));

// The destination field holds 52 characters: with the name, a target never passes a path's
// 80, so no command refuses one as too long.
TEST(DeepDirectory, ADestinationThatDoesNotExistCopiesNothingAndMoveSaysSo) {
  Deep d;
  d.t.m.Type(key::kF2);
  d.t.Mark({1}, 2);
  d.t.Enter('m', "NOWHERE");
  d.t.ExpectMessage("Unable to Move FILE.TXT");
  // Marking place 1 of 2 again also relies on the refused move having left both files listed.
  d.t.Mark({1}, 2);
  d.t.Enter('c', "NOWHERE");
  d.t.ExpectMessage("ERROR: Unable to Copy FILE.TXT");
  d.t.Finish();
  // Had NOWHERE been taken as a new file's name, or been created as a directory, it would stand in
  // this list.
  EXPECT_EQ(HostNames(d.Dir()), (std::vector<std::string>{"file.txt", "other.txt", "out"}));
}

}  // namespace
