// Files whose reads would wait: a FIFO, a device, a link to either, put in place of a listed
// file, and a file the kernel makes up that waits for its next message (/proc/kmsg). V, C and
// Alt-P on them fail as each command fails on an unreadable file; no key is ever held up and
// nothing is queued or left behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>

#include "fake_spooler.h"
#include "manager_screen.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::key;
using namespace tq_test;

// True when /proc/kmsg can be opened here and has no message waiting: a read of it would wait.
// (With messages waiting a read would take them from the kernel's log: no test does that.)
bool KernelLogWouldWait() {
  const int fd = open("/proc/kmsg", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct pollfd ask = {fd, POLLIN, 0};
  const bool waiting = poll(&ask, 1, 0) == 0;
  close(fd);
  return waiting;
}

struct Source {
  const char* name;
  // Puts the file in place of `path` (a listed regular file) or, for one listed as it is,
  // makes it there; false when this host cannot give it.
  std::function<bool(const fs::path& path)> make;
  bool listed;  // the file is listed as it is (else it takes a listed file's place)
};

void PrintTo(const Source& s, std::ostream* os) {
  *os << s.name;
}

class BlockingSource : public ::testing::TestWithParam<Source> {};

TEST_P(BlockingSource, ViewCopyAndPrintFailWithoutWaiting) {
  const Source& source = GetParam();
  FakeSpooler::Log log;
  MachineOptions options;
  options.spooler = std::make_unique<FakeSpooler>(&log);
  TwoDrives t(std::move(options));
  {
    TempDir probe;
    if (!source.make(probe.path() / "probe")) GTEST_SKIP() << source.name << " cannot be had here";
  }
  const fs::path path = t.C() / "notes";
  if (source.listed) {
    ASSERT_TRUE(source.make(path));
  } else {
    Touch(path, "a file");
  }
  t.m.Type(key::kF2).Check([&] {
    EXPECT_EQ(Listed(t.m), std::vector<std::string>{"NOTES"});
    if (!source.listed) {
      fs::remove(path);
      EXPECT_TRUE(source.make(path));
    }
  });
  std::vector<uint8_t> before;
  t.m.Check([&] { before = t.m.Screen(); });
  // V opens nothing: the File Manager waits for the next key, as it was.
  t.m.Type(key::ForChar('v')).Check([&] { EXPECT_EQ(t.m.Screen(), before); });
  t.m.Type(key::Alt('p'));
  t.ExpectMessage("ERROR Submitting File to Spool");
  t.Mark({1}, 1);
  t.Enter('c', "a:");
  t.ExpectMessage("ERROR: Unable to Copy NOTES");
  t.Finish();
  EXPECT_TRUE(log.submitted.empty());
  EXPECT_TRUE(HostNames(t.A()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Sources, BlockingSource,
    ::testing::Values(Source{"a FIFO",
                             [](const fs::path& p) { return mkfifo(p.c_str(), 0644) == 0; }, false},
                      Source{"a link to a FIFO",
                             [](const fs::path& p) {
                               const fs::path fifo = p.parent_path() / "sub" / "fifo";
                               fs::create_directories(fifo.parent_path());
                               if (mkfifo(fifo.c_str(), 0644) != 0) return false;
                               fs::create_symlink(fifo, p);
                               return true;
                             },
                             false},
                      Source{"a character device (as root)",
                             [](const fs::path& p) {
                               return mknod(p.c_str(), S_IFCHR | 0644, makedev(1, 5)) ==
                                      0;  // /dev/zero
                             },
                             false},
                      Source{"a link to a character device",
                             [](const fs::path& p) {
                               fs::create_symlink("/dev/zero", p);
                               return true;
                             },
                             false},
                      Source{"a link to /proc/kmsg with nothing to read (as root)",
                             [](const fs::path& p) {
                               if (!KernelLogWouldWait()) return false;
                               fs::create_symlink("/proc/kmsg", p);
                               return true;
                             },
                             true}));

}  // namespace
