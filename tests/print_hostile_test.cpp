// The installation check against print servers that answer wrongly on purpose, on a Unix socket
// and on the loopback: however the answer misbehaves, the check ends within its deadline with no
// spooler, and what it keeps of the answer stays small. The check runs in a child process, so
// that its time and the growth of its memory are its own.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "machine_fixture.h"
#include "platform/host/cups/cups_detection.h"
#include "platform/host/cups/cups_spooler.h"
#include "print_server.h"

namespace {

namespace fs = std::filesystem;
using platform::host::DestAnswer;
using tq_test::Hostile;
using tq_test::HostileServer;

int64_t NowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The resident high-water mark of this process, in KiB.
long PeakKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

struct CheckRun {
  bool ended = false;     // within the test's own limit of 30 s
  bool prepared = false;  // the child's own set-up was made
  DestAnswer answer = DestAnswer::kUnsure;
  int64_t elapsed_ms = 0;
  long grown_kib = 0;  // growth of the peak resident memory during the check
};

DestAnswer NativeCheck() {
  return platform::host::NativeDefaultDest().answer;
}

// The check (by default the installation check's own question, as start-up asks it), in a child
// with CUPS set to ask `cups_server` alone, after `prepare` (where given) has set the child up.
CheckRun CheckInAChild(const std::string& cups_server, const fs::path& home,
                       const std::function<bool()>& prepare = {},
                       const std::function<DestAnswer()>& check = NativeCheck) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    ::setenv("CUPS_SERVER", cups_server.c_str(), 1);
    ::setenv("CUPS_SERVERROOT", home.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");
    ::unsetenv("IPP_PORT");
    CheckRun run;
    run.prepared = !prepare || prepare();
    if (!run.prepared) {
      run.ended = true;
      ::_exit(::write(pipe_fds[1], &run, sizeof run) == sizeof run ? 0 : 1);
    }
    const long before = PeakKiB();
    const int64_t start = NowMs();
    run.answer = check();
    run.elapsed_ms = NowMs() - start;
    run.grown_kib = PeakKiB() - before;
    run.ended = true;
    const bool written = ::write(pipe_fds[1], &run, sizeof run) == sizeof run;
    ::_exit(written ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  CheckRun run;
  pollfd p{pipe_fds[0], POLLIN, 0};
  if (pid > 0 && ::poll(&p, 1, 30000) == 1 && ::read(pipe_fds[0], &run, sizeof run) == sizeof run) {
    run.ended = true;
  } else {
    run = {};
    if (pid > 0) ::kill(pid, SIGKILL);
  }
  ::close(pipe_fds[0]);
  if (pid > 0) ::waitpid(pid, nullptr, 0);
  return run;
}

// The check's deadlines are 1 s to connect and 1 s for the answer; these bounds say only that
// it does not hang. The exact times are bench/spool_bench.cpp's and the closing note's.
constexpr int64_t kNoHangMs = 5000;
// The answer is read into at most 1 MiB and a receive: the bound allows for the sanitizers'
// own bookkeeping.
constexpr long kSmallKiB = 16 * 1024;

TEST(PrintHostile, EveryWrongAnswerEndsTheCheckInTimeWithNoSpoolerAndLittleMemory) {
  struct Row {
    const char* name;
    Hostile how;
  };
  const Row rows[] = {
      {"a chunk of FFFFFFFFFFFFFFFFh bytes after a small one", Hostile::kChunkSizeOverflow},
      {"100 Continue without end", Hostile::kContinueFlood},
      {"header lines without end", Hostile::kHeaderFlood},
      {"a header line of 64 KiB", Hostile::kLongLine},
      {"silence", Hostile::kSilence},
      {"one byte a second", Hostile::kByteASecond},
      {"a body of 100 MB", Hostile::kHugeBody},
      {"a body of 100 MB in chunks", Hostile::kHugeChunkedBody},
      {"the connection closed mid-answer", Hostile::kCloseMidAnswer},
  };
  tq_test::TempDir dir;
  for (const bool on_socket : {true, false}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (on_socket ? ", Unix socket" : ", loopback"));
      HostileServer server(row.how, on_socket ? dir.path() / "cups.sock" : fs::path());
      ASSERT_TRUE(server.started());
      const CheckRun run = CheckInAChild(server.cups_server(), dir.path());
      ASSERT_TRUE(run.ended) << "the check did not end in 30 s";
      EXPECT_EQ(run.answer, DestAnswer::kNone);
      EXPECT_LT(run.elapsed_ms, kNoHangMs);
      EXPECT_LT(run.grown_kib, kSmallKiB);
      RecordProperty(
          std::string(on_socket ? "socket " : "loopback ") + row.name,
          std::to_string(run.elapsed_ms) + " ms, +" + std::to_string(run.grown_kib) + " KiB");
      fs::remove(dir.path() / "cups.sock");
    }
  }
}

// A server named by a host name whose name server never answers: the resolver alone would wait
// 5 s twice; the lookup is given up on at the connection's deadline, in the check's own question
// and in libcups's connection (asked where TLS is required, which the check leaves to libcups).
// The child has a mount namespace of its own whose /etc/resolv.conf names a silent name server
// on 127.0.0.1 (as root, where port 53 is free; elsewhere skipped).
TEST(PrintHostile, ALookupThatNoNameServerAnswersEndsAtTheDeadline) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace and port 53";
  const int silent = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (silent < 0 || ::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (silent >= 0) ::close(silent);
    GTEST_SKIP() << "port 53 of the loopback is taken";
  }
  tq_test::TempDir dir;
  const fs::path resolv =
      dir.Write("resolv.conf", "nameserver 127.0.0.1\noptions timeout:5 attempts:2\n");
  const auto silent_resolver = [&] {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(resolv.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
  };
  const auto with_tls = [&] {
    ::setenv("CUPS_ENCRYPTION", "Required", 1);
    return silent_resolver();
  };
  const auto start_up = [] {
    return platform::host::MakeCupsSpooler()->Installed() ? DestAnswer::kFound : DestAnswer::kNone;
  };
  struct Row {
    const char* name;
    std::function<bool()> prepare;
    std::function<DestAnswer()> check;
  };
  const Row rows[] = {
      {"the check's own question", silent_resolver, NativeCheck},
      {"start-up where TLS is required: libcups's connection", with_tls, start_up},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const CheckRun run =
        CheckInAChild("printer.tq-test.example", dir.path(), row.prepare, row.check);
    ASSERT_TRUE(run.ended) << "the check did not end in 30 s";
    if (!run.prepared) {
      ::close(silent);
      GTEST_SKIP() << "no mount namespace of its own here";
    }
    EXPECT_EQ(run.answer, DestAnswer::kNone);
    EXPECT_LT(run.elapsed_ms, kNoHangMs);
    RecordProperty(std::string("silent name server, ") + row.name,
                   std::to_string(run.elapsed_ms) + " ms");
  }
  ::close(silent);
}

// Where TLS is required (Encryption Required: an upgrade on the plain connection), the check is
// libcups's, and a server that takes the connection and says nothing ends it within the
// connection's waits too.
TEST(PrintHostile, WhereTlsIsRequiredASilentServerEndsStartUpInTime) {
  tq_test::TempDir dir;
  HostileServer server(Hostile::kSilence, fs::path());
  ASSERT_TRUE(server.started());
  const auto tls_required = [] { return ::setenv("CUPS_ENCRYPTION", "Required", 1) == 0; };
  const auto start_up = [] {
    return platform::host::MakeCupsSpooler()->Installed() ? DestAnswer::kFound : DestAnswer::kNone;
  };
  const CheckRun run = CheckInAChild(server.cups_server(), dir.path(), tls_required, start_up);
  ASSERT_TRUE(run.ended) << "start-up did not end in 30 s";
  EXPECT_EQ(run.answer, DestAnswer::kNone);
  EXPECT_LT(run.elapsed_ms, kNoHangMs);
  RecordProperty("silent server, TLS required", std::to_string(run.elapsed_ms) + " ms");
}

// The same server with the good answer is found: the rows above fail for their answer alone.
TEST(PrintHostile, TheSameServerWithAGoodAnswerIsFound) {
  tq_test::TempDir dir;
  for (const bool on_socket : {true, false}) {
    SCOPED_TRACE(on_socket ? "Unix socket" : "loopback");
    HostileServer server(Hostile::kHonest, on_socket ? dir.path() / "cups.sock" : fs::path());
    ASSERT_TRUE(server.started());
    const CheckRun run = CheckInAChild(server.cups_server(), dir.path());
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.answer, DestAnswer::kFound);
    fs::remove(dir.path() / "cups.sock");
  }
}

}  // namespace
