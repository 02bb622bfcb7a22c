// The installation check asks CUPS without libcups: its answer must be libcups's own
// (cupsGetNamedDest with no name, as lp asks), on a private server, for each way CUPS lets the
// user choose a server and a destination.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/cups/cups_detection.h"
#include "platform/host/cups/cups_library.h"
#include "platform/host/cups/cups_settings.h"
#include "print_server.h"

namespace {

namespace fs = std::filesystem;
using platform::host::DestAnswer;
using platform::host::DestName;
using tq_test::PrintServer;

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

void SetOrUnset(const char* name, const char* value) {
  if (value) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

// Environment variables put back as they were when it goes.
class SavedEnvironment {
 public:
  explicit SavedEnvironment(std::vector<std::string> names) {
    for (std::string& name : names) {
      const char* value = std::getenv(name.c_str());
      saved_.emplace_back(std::move(name),
                          value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~SavedEnvironment() {
    for (const auto& [name, value] : saved_) {
      SetOrUnset(name.c_str(), value ? value->c_str() : nullptr);
    }
  }
  SavedEnvironment(const SavedEnvironment&) = delete;
  SavedEnvironment& operator=(const SavedEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A TCP port on the loopback where nothing listens: bound, so that no one else takes it.
class ClosedPort {
 public:
  ClosedPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "no loopback port";
    }
    port_ = ntohs(address.sin_port);
  }
  ~ClosedPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

TEST(PrintDetection, TheNativeAnswerIsCupsGetNamedDestsOnThePrivateServer) {
  PrintServer server;
  ASSERT_TRUE(server.started());
  ASSERT_EQ(server.Run("lpadmin -p other -v tqfile:" + server.dir() + "/printed/other.out -E"), 0);
  const fs::path& home = tq_test::CupsClientHome();
  const std::string socket = server.dir() + "/cups.sock";
  ClosedPort closed;
  const std::string closed_tcp = "127.0.0.1:" + std::to_string(closed.port());
  const std::string nowhere = server.dir() + "/no-server.sock";

  struct Case {
    const char* name;
    // CUPS_SERVER: the private server's socket unless given; empty leaves it unset.
    std::optional<std::string> cups_server;
    const char* lpdest;
    const char* printer;
    const char* user_lpoptions;    // ~/.cups/lpoptions
    const char* system_lpoptions;  // CUPS_SERVERROOT/lpoptions
    const char* client_conf;       // CUPS_SERVERROOT/client.conf, a ServerName line is added
    std::optional<DestName> expected;
    // CUPS_SERVER set but empty; the answer is then libcups's from the machine's own CUPS
    // (its socket, else localhost), whatever that holds.
    bool server_set_empty = false;
  };
  const DestName tq{"tq", ""};
  const DestName other{"other", ""};
  const Case cases[] = {
      {"no server on the socket", nowhere, nullptr, nullptr, nullptr, nullptr, nullptr, {}},
      {"nothing on the TCP port", closed_tcp, nullptr, nullptr, nullptr, nullptr, nullptr, {}},
      {"the server's default", {}, nullptr, nullptr, nullptr, nullptr, nullptr, tq},
      {"LPDEST", {}, "other", nullptr, nullptr, nullptr, nullptr, other},
      {"LPDEST spelt otherwise", {}, "OTHER", nullptr, nullptr, nullptr, nullptr, other},
      {"LPDEST with an instance",
       {},
       "tq/two",
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       DestName{"tq", "two"}},
      {"LPDEST of no destination", {}, "nope", nullptr, nullptr, nullptr, nullptr, {}},
      {"LPDEST set but empty", {}, "", nullptr, nullptr, nullptr, nullptr, {}},
      {"PRINTER", {}, nullptr, "other", nullptr, nullptr, nullptr, other},
      {"PRINTER lp is not a choice", {}, nullptr, "lp", nullptr, nullptr, nullptr, tq},
      {"LPDEST before PRINTER", {}, "tq", "other", nullptr, nullptr, nullptr, tq},
      {"LPDEST before PRINTER, the other way", {}, "other", "tq", nullptr, nullptr, nullptr, other},
      {"LPDEST before lpoptions", {}, "tq", nullptr, "Default other\n", nullptr, nullptr, tq},
      {"the user's lpoptions default",
       {},
       nullptr,
       nullptr,
       "Default other\n",
       nullptr,
       nullptr,
       other},
      {"an instance in lpoptions",
       {},
       nullptr,
       nullptr,
       "# by hand\n  default  other/two number-up=2\nDest tq/three\n",
       nullptr,
       nullptr,
       DestName{"other", "two"}},
      {"the system lpoptions default",
       {},
       nullptr,
       nullptr,
       nullptr,
       "Default other/four\n",
       nullptr,
       DestName{"other", "four"}},
      {"the user's lpoptions before the system's",
       {},
       nullptr,
       nullptr,
       "Default tq\n",
       "Default other\n",
       nullptr,
       tq},
      {"an lpoptions default of no destination",
       {},
       nullptr,
       nullptr,
       "Default nope\n",
       nullptr,
       nullptr,
       {}},
      {"ServerName in client.conf", "", nullptr, nullptr, nullptr, nullptr, "", tq},
      {"CUPS_SERVER before client.conf", nowhere, nullptr, nullptr, nullptr, nullptr, "", {}},
      {"CUPS_SERVER set but empty before client.conf",
       "",
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       "",
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetOrUnset("CUPS_SERVER", c.server_set_empty       ? ""
                              : !c.cups_server         ? socket.c_str()
                              : c.cups_server->empty() ? nullptr
                                                       : c.cups_server->c_str());
    SetOrUnset("LPDEST", c.lpdest);
    SetOrUnset("PRINTER", c.printer);
    std::error_code ignored;
    fs::remove(home / ".cups" / "lpoptions", ignored);
    fs::remove(home / "lpoptions", ignored);
    fs::remove(home / "client.conf", ignored);
    if (c.user_lpoptions) Write(home / ".cups" / "lpoptions", c.user_lpoptions);
    if (c.system_lpoptions) Write(home / "lpoptions", c.system_lpoptions);
    if (c.client_conf) Write(home / "client.conf", "ServerName " + socket + "\n");

    const platform::host::DefaultDest native = platform::host::NativeDefaultDest();
    const std::optional<tq_test::LibcupsDest> libcups = tq_test::LibcupsDefaultDest();
    // Every one of these is answered without libcups.
    EXPECT_NE(native.answer, DestAnswer::kUnsure);
    EXPECT_EQ(native.answer == DestAnswer::kFound, libcups.has_value());
    if (!c.server_set_empty) {
      EXPECT_EQ(native.answer == DestAnswer::kFound, c.expected.has_value());
    }
    if (libcups && native.answer == DestAnswer::kFound) {
      EXPECT_EQ(native.dest.name, libcups->name);
      EXPECT_EQ(native.dest.instance, libcups->instance);
      if (c.expected) {
        EXPECT_EQ(native.dest, *c.expected);
      }
    }
  }
  // No destinations at all: no default either.
  SetOrUnset("CUPS_SERVER", socket.c_str());
  ::unsetenv("LPDEST");
  ::unsetenv("PRINTER");
  fs::remove(home / ".cups" / "lpoptions");
  fs::remove(home / "lpoptions");
  fs::remove(home / "client.conf");
  ASSERT_EQ(server.Run("lpadmin -x tq"), 0);
  ASSERT_EQ(server.Run("lpadmin -x other"), 0);
  EXPECT_EQ(platform::host::NativeDefaultDest().answer, DestAnswer::kNone);
  EXPECT_FALSE(tq_test::LibcupsDefaultDest().has_value());
}

// A scheduler of the test's own on a Unix socket, for what the real one cannot be made to do on
// cue: it takes a connection only when told, and answers what it is given.
class FakeScheduler {
 public:
  explicit FakeScheduler(const fs::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 4) != 0) {
      ADD_FAILURE() << "no socket at " << path;
    }
  }
  // Listening on the loopback's IPv4 address, at a port of the system's choosing.
  struct Loopback {};
  explicit FakeScheduler(Loopback) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no loopback socket";
    }
    port_ = ntohs(address.sin_port);
  }
  ~FakeScheduler() {
    if (client_ >= 0) ::close(client_);
    if (fd_ >= 0) ::close(fd_);
  }
  FakeScheduler(const FakeScheduler&) = delete;
  FakeScheduler& operator=(const FakeScheduler&) = delete;

  // What a client has sent within `wait_ms` once its connection is taken: the whole request
  // when it is all there, else what came.
  std::string TakeRequest(int wait_ms) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, wait_ms) != 1) return {};
    client_ = ::accept(fd_, nullptr, nullptr);
    std::string got;
    char chunk[4096];
    for (;;) {
      pollfd c{client_, POLLIN, 0};
      if (::poll(&c, 1, wait_ms) != 1) break;
      const ssize_t n = ::recv(client_, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      got.append(chunk, static_cast<size_t>(n));
      const size_t head_end = got.find("\r\n\r\n");
      const size_t length_at = got.find("Content-Length: ");
      if (head_end != std::string::npos && length_at != std::string::npos &&
          got.size() >= head_end + 4 + std::stoul(got.substr(length_at + 16))) {
        break;
      }
    }
    return got;
  }

  int port() const { return port_; }
  // Whether a client's connection waits to be taken.
  bool Called() const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
  }

  void Reply(const std::string& body) {
    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    ASSERT_EQ(::send(client_, answer.data(), answer.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(answer.size()));
  }

 private:
  int fd_;
  int client_ = -1;
  int port_ = 0;
};

// CUPS set to ask `server` (at `port`, unless 0) and nothing else: no settings files, no
// destination named; as before once it goes.
class OnlyTheScheduler {
 public:
  OnlyTheScheduler(const tq_test::TempDir& dir, const std::string& server, int port = 0)
      : saved_({"CUPS_SERVER", "CUPS_SERVERROOT", "HOME", "IPP_PORT", "LPDEST", "PRINTER"}) {
    SetOrUnset("CUPS_SERVER", server.c_str());
    SetOrUnset("IPP_PORT", port ? std::to_string(port).c_str() : nullptr);
    SetOrUnset("CUPS_SERVERROOT", dir.path().c_str());
    SetOrUnset("HOME", dir.path().c_str());
    SetOrUnset("LPDEST", nullptr);
    SetOrUnset("PRINTER", nullptr);
  }

 private:
  SavedEnvironment saved_;
};

// The question goes to a local server when the check begins, so that the server works on it
// while the terminal is set up; the answer is read only when it is asked for.
TEST(PrintDetection, TheQuestionIsPutAtTheStartAndItsAnswerReadWhenAskedFor) {
  tq_test::TempDir dir;
  const fs::path socket = dir.path() / "cups.sock";
  FakeScheduler scheduler(socket);
  const OnlyTheScheduler only(dir, socket.string());
  platform::host::NativeQuestion question;
  // Nothing has asked for the answer yet, and the whole request is here.
  const std::string request = scheduler.TakeRequest(2000);
  ASSERT_EQ(request.rfind("POST / HTTP/1.1\r\n", 0), 0u) << request;
  const std::string body = request.substr(request.find("\r\n\r\n") + 4);
  ASSERT_GE(body.size(), 4u);
  EXPECT_EQ(body.substr(2, 2), std::string("\x40\x01", 2));  // CUPS-Get-Default
  scheduler.Reply(tq_test::IppPrinterAnswer("office"));
  const platform::host::DefaultDest answer = question.Answer();
  EXPECT_EQ(answer.answer, DestAnswer::kFound);
  EXPECT_EQ(answer.dest, (DestName{"office", ""}));
}

// On the loopback the question costs two connects (IPv6 refused here, then IPv4): they are made
// when the caller says, not when the check begins, and the answer is still read when asked for.
TEST(PrintDetection, ALoopbackQuestionIsPutWhenTheCallerSays) {
  tq_test::TempDir dir;
  FakeScheduler scheduler(FakeScheduler::Loopback{});
  const OnlyTheScheduler only(dir, "localhost", scheduler.port());
  platform::host::NativeQuestion question;
  EXPECT_FALSE(scheduler.Called());
  question.PutOnLoopback();
  const std::string request = scheduler.TakeRequest(2000);
  ASSERT_EQ(request.rfind("POST / HTTP/1.1\r\n", 0), 0u) << request;
  scheduler.Reply(tq_test::IppPrinterAnswer("office"));
  const platform::host::DefaultDest answer = question.Answer();
  EXPECT_EQ(answer.answer, DestAnswer::kFound);
  EXPECT_EQ(answer.dest, (DestName{"office", ""}));
}

// The library check finds what the loader would load, without loading it: through the loader's
// cache, LD_LIBRARY_PATH and a path, and not a file that is no library.
TEST(PrintDetection, TheLibraryCheckFindsWhatTheLoaderWouldLoad) {
  tq_test::TempDir dir;
  Write(dir.path() / "libnot-elf.so.1", "not a library\n");
  fs::create_symlink(fs::read_symlink("/proc/self/exe"), dir.path() / "libtq-elf.so.1");
  const std::string in_dir = (dir.path() / "libtq-elf.so.1").string();
  struct Case {
    std::optional<std::string> ld_library_path;
    std::string soname;
    bool present;
  };
  const std::string path = dir.path().string();
  const char* saved = std::getenv("LD_LIBRARY_PATH");
  const std::optional<std::string> before =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  for (const Case& c : {
           // Installed with libcups2, loaded by nothing.
           Case{std::nullopt, "libcupsimage.so.2", true},
           Case{std::nullopt, "libcups-not-installed.so.2", false},
           Case{std::nullopt, "libtq-elf.so.1", false},
           Case{path, "libtq-elf.so.1", true},
           Case{"/nonexistent:" + path, "libtq-elf.so.1", true},
           Case{path, "libnot-elf.so.1", false},
           Case{std::nullopt, in_dir, true},
           Case{std::nullopt, "/nonexistent/libcups.so.2", false},
       }) {
    SetOrUnset("LD_LIBRARY_PATH", c.ld_library_path ? c.ld_library_path->c_str() : nullptr);
    EXPECT_EQ(platform::host::CupsLibraryPresent(c.soname), c.present)
        << c.soname << " LD_LIBRARY_PATH=" << c.ld_library_path.value_or("");
  }
  SetOrUnset("LD_LIBRARY_PATH", before ? before->c_str() : nullptr);
}

}  // namespace
