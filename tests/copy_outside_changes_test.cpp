// A copy of five files while another program changes the directories it reads and writes,
// the change landing between any two of the copy's DOS calls: a name taken in the destination
// before the copy of its file looks is told as taken and what took it stays untouched; a name
// freed there before the look is copied into; a source gone before its open is told as not
// copied; a change after the file is done changes nothing of it. Afterwards a DOS search of
// each directory finds every file the host has there, once: the kept names missed nothing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <cctype>
#include <map>
#include <optional>
#include <set>

#include "manager_screen.h"
#include "platform/dos/dos.h"
#include "platform/machine.h"

namespace {

namespace fs = std::filesystem;
namespace dos = platform::dos;
namespace key = platform::key;
using namespace tq_test;

// In the order they are listed and copied; the last has a DOS name of its own making.
const std::vector<std::string> kSources = {"a.txt", "b.txt", "c.txt", "d.txt", "long name.txt"};

// The DOS name a source is listed as, and its copy in A:\ found as.
std::string DosNameOf(const std::string& name) {
  if (name == "long name.txt") return "LONGNA~1.TXT";
  std::string dos = name;
  for (char& ch : dos) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return dos;
}

std::string ContentOf(const std::string& name) {
  return "the bytes of " + name;
}

// Where the copy of the file a change is about stood when the change landed.
enum class Phase {
  Before,  // its source not yet opened: the copy of it looks after the change
  During,  // its source open: the copy has looked, or is about to
  After,   // the next file's source opened: the copy of it is done
};

struct OutsideCase {
  const char* name;
  std::string subject;  // the source whose copy the change is about
  std::function<void(const fs::path& c, const fs::path& a)> before;  // before F2
  std::function<void(const fs::path& c, const fs::path& a)> change;  // the other program
  std::string message;  // what the copy says when the change reaches it in time
  bool told_before;     // a change before the copy of the subject looks is told (or else one
                        // after the copy of it is done)
  // What DOS reads under the subject's name in A:\ afterwards when the copy told the message,
  // and when it did not (nullopt: no such file).
  std::optional<std::string> told_bytes;
  std::optional<std::string> quiet_bytes;
  // The host's files afterwards, given whether the message was told.
  std::function<void(const fs::path& c, const fs::path& a, bool told)> check;
};
void PrintTo(const OutsideCase& c, std::ostream* os) {
  *os << c.name;
}

// True when this process has `file` open (the program's DOS handle on it).
bool OpenHere(const fs::path& file) {
  std::error_code error;
  const fs::path wanted = fs::weakly_canonical(file, error);
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", error)) {
    const fs::path target = fs::read_symlink(fd.path(), error);
    if (!error && target == wanted) return true;
  }
  return false;
}

// Creates `path` with `content` unless it exists, as a program that never replaces a file.
void CreateIfFree(const fs::path& path, const std::string& content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return;
  EXPECT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  ::close(fd);
}

// The DOS names a search of `spec` finds (files of every attribute but directories).
std::multiset<std::string> Found(const std::string& spec) {
  std::multiset<std::string> names;
  dos::SearchRec rec;
  dos::SetDta(&rec);
  for (uint16_t error = dos::FindFirst(spec, 0x07); error == dos::kOk; error = dos::FindNext()) {
    names.insert(rec.name);
  }
  return names;
}

// The regular files of `dir` on the host.
size_t HostFiles(const fs::path& dir) {
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(dir)) count += entry.is_regular_file() ? 1 : 0;
  return count;
}

const std::string kPress = " -- Press Any Key";

const std::vector<OutsideCase> kOutsideCases = {
    {"another program makes the target's host name c.txt", "c.txt", nullptr,
     [](const fs::path&, const fs::path& a) { CreateIfFree(a / "c.txt", "theirs"); },
     "A:\\C.TXT Already Exists", true, "theirs", ContentOf("c.txt"),
     [](const fs::path&, const fs::path& a, bool told) {
       EXPECT_EQ(Slurp(a / "c.txt"), told ? "theirs" : ContentOf("c.txt"));
     }},
    {"another program makes C.TXT, the target's DOS name", "c.txt", nullptr,
     [](const fs::path&, const fs::path& a) { CreateIfFree(a / "C.TXT", "theirs"); },
     "A:\\C.TXT Already Exists", true, "theirs", ContentOf("c.txt"),
     [](const fs::path&, const fs::path& a, bool told) {
       EXPECT_EQ(Slurp(a / "C.TXT"), "theirs");
       EXPECT_EQ(fs::exists(a / "c.txt"), !told);
     }},
    {"another program renames the destination's x.txt to b.txt", "b.txt",
     [](const fs::path&, const fs::path& a) { Touch(a / "x.txt", "theirs"); },
     [](const fs::path&, const fs::path& a) {
       // Never over a file: renameat2 with RENAME_NOREPLACE.
       static_cast<void>(
           ::renameat2(AT_FDCWD, (a / "x.txt").c_str(), AT_FDCWD, (a / "b.txt").c_str(), 1));
     },
     "A:\\B.TXT Already Exists", true, "theirs", ContentOf("b.txt"),
     [](const fs::path&, const fs::path& a, bool told) {
       EXPECT_EQ(Slurp(a / "b.txt"), told ? "theirs" : ContentOf("b.txt"));
       EXPECT_EQ(fs::exists(a / "x.txt"), !told);
     }},
    {"another program removes the destination's c.txt", "c.txt",
     [](const fs::path&, const fs::path& a) { Touch(a / "c.txt", "old"); },
     [](const fs::path&, const fs::path& a) { fs::remove(a / "c.txt"); },
     "A:\\C.TXT Already Exists", false, std::nullopt, ContentOf("c.txt"),
     [](const fs::path&, const fs::path& a, bool told) {
       EXPECT_EQ(fs::exists(a / "c.txt"), !told);
     }},
    // The host name taken where the DOS name the copy is made under is an alias: the host
    // name alone tells that the name is taken.
    {"another program makes the long name's host name in the destination", "long name.txt", nullptr,
     [](const fs::path&, const fs::path& a) { CreateIfFree(a / "long name.txt", "theirs"); },
     "A:\\LONGNA~1.TXT Already Exists", true, "theirs", ContentOf("long name.txt"),
     [](const fs::path&, const fs::path& a, bool told) {
       EXPECT_EQ(Slurp(a / "long name.txt"), told ? "theirs" : ContentOf("long name.txt"));
     }},
    // Open, a source is read to its end whatever becomes of its name.
    {"another program removes the source d.txt", "d.txt", nullptr,
     [](const fs::path& c, const fs::path&) { fs::remove(c / "d.txt"); },
     "ERROR: Unable to Copy D.TXT", true, std::nullopt, ContentOf("d.txt"),
     [](const fs::path& c, const fs::path&, bool) { EXPECT_FALSE(fs::exists(c / "d.txt")); }},
};

// What DOS reads under `path`; nullopt when it opens no file there.
std::optional<std::string> DosBytes(const std::string& path) {
  uint16_t handle = 0;
  if (dos::OpenFile(path, 0, handle) != dos::kOk) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  uint16_t done = 0;
  while (dos::ReadFile(handle, buffer, sizeof buffer, done) == dos::kOk && done > 0) {
    bytes.append(buffer, done);
  }
  EXPECT_EQ(dos::CloseFile(handle), dos::kOk);
  return bytes;
}

class OutsideChange : public ::testing::TestWithParam<OutsideCase> {};

// One copy of the four files with the change landing `at` DOS calls after the destination's
// Enter (never when negative). Returns the DOS calls from that Enter to the listing after it.
int64_t CopyWithChangeAt(const OutsideCase& c, int64_t at) {
  TwoDrives t;
  for (const std::string& name : kSources) Touch(t.C() / name, ContentOf(name));
  if (c.before) c.before(t.C(), t.A());
  const fs::path subject = t.C() / c.subject;
  const auto at_subject = std::find(kSources.begin(), kSources.end(), c.subject);
  const fs::path next = at_subject + 1 == kSources.end() ? fs::path() : t.C() / *(at_subject + 1);
  platform::HeadlessHost& host = t.m.host();
  int64_t base = -1;
  int64_t end = -1;
  bool opened = false;
  bool next_opened = false;
  std::optional<Phase> phase;
  std::string shown;
  std::map<std::string, std::optional<std::string>> read;  // by DOS name, of A:
  host.on_refresh = [&] {
    if (base < 0 || phase) return;
    const bool open_now = OpenHere(subject);
    opened = opened || open_now;
    next_opened = next_opened || (!next.empty() && OpenHere(next));
    if (host.refreshes - base != at) return;
    phase = next_opened ? Phase::After : opened ? Phase::During : Phase::Before;
    c.change(t.C(), t.A());
  };
  t.m.Type(key::kF2);
  t.Mark({1, 2, 3, 4, 5}, 5);
  t.m.Type(key::ForChar('c'));
  t.m.TypeText("a:");
  t.m.Check([&] { base = host.refreshes; });
  t.m.Type(key::kEnter);
  // At the copy's message, or back at the listing when it showed none: the key goes either way.
  t.m.Check([&] { shown = Line(t.m, 4); });
  t.m.Type(key::ForChar('x'));
  t.m.Check([&] {
    end = host.refreshes;
    host.on_refresh = nullptr;
    // The names the program keeps for each directory missed nothing that changed.
    for (const auto& [spec, dir] : {std::pair{"A:\\*.*", t.A()}, std::pair{"C:\\*.*", t.C()}}) {
      const std::multiset<std::string> found = Found(spec);
      EXPECT_EQ(found.size(), HostFiles(dir)) << spec;
      EXPECT_EQ(std::set<std::string>(found.begin(), found.end()).size(), found.size()) << spec;
    }
    for (const std::string& name : kSources) read[name] = DosBytes("A:\\" + DosNameOf(name));
  });
  t.Finish();
  if (at >= 0 && phase) {
    SCOPED_TRACE(*phase == Phase::Before ? "before" : *phase == Phase::During ? "during" : "after");
    const bool told = shown == c.message + " -- Press Any Key";
    EXPECT_TRUE(told || shown.empty()) << shown;
    // Early enough, the change is what the copy finds; too late, it changes nothing of the copy.
    if (*phase == Phase::Before) {
      EXPECT_EQ(told, c.told_before);
    }
    if (*phase == Phase::After) {
      EXPECT_EQ(told, !c.told_before);
    }
    // Whatever the copy said holds for DOS: the name it copied to, or found taken, is that file.
    EXPECT_EQ(read[c.subject], told ? c.told_bytes : c.quiet_bytes);
    c.check(t.C(), t.A(), told);
    // The files the change is not about are copied whole.
    for (const std::string& name : kSources) {
      if (name != c.subject) {
        EXPECT_EQ(read[name], ContentOf(name)) << name;
      }
    }
  }
  for (const std::string& name : HostNames(t.A())) {
    EXPECT_NE(name.rfind(".tq-", 0), 0u) << "work file left: " << name;
  }
  return end - base;
}

TEST_P(OutsideChange, LandingBetweenAnyTwoDosCalls) {
  const OutsideCase& c = GetParam();
  const int64_t calls = CopyWithChangeAt(c, -1);
  ASSERT_GT(calls, 5 * 6);  // five files, each a handful of calls
  for (int64_t at = 0; at <= calls; ++at) {
    SCOPED_TRACE("change at DOS call " + std::to_string(at));
    CopyWithChangeAt(c, at);
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, OutsideChange, ::testing::ValuesIn(kOutsideCases));

}  // namespace
