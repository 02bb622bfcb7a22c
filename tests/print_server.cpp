/*
 * Gives the print tests two kinds of server: a private CUPS daemon, driven by a shell script and
 * questioned through libcups, and small forked processes that answer HTTP requests correctly or
 * wrongly as told. The daemon's side works by setting the environment of the test process and then
 * clearing the server name libcups holds, so the order of those two steps matters. One loaded
 * library and one client home directory serve the whole process. On the hostile side a listening
 * socket is made first, then a child accepts clients one by one, reads each request and plays the
 * chosen answer within bounds of time and bytes.
 */
#include "print_server.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/host/cups/cups_library.h"
#include "platform/host/cups/cups_spooler.h"

namespace tq_test {

namespace fs = std::filesystem;

namespace {

// The tests ask the server through the same libcups the program loads, not through the
// program's own requests.
const platform::host::CupsLibrary& Cups() {
  static const std::unique_ptr<const platform::host::CupsLibrary> cups =
      platform::host::LoadCupsLibrary(platform::host::kCupsLibrary);
  if (!cups) {
    ADD_FAILURE() << "libcups cannot be loaded";
    // The function returns a reference, so without a library there is nothing to hand back, and
    // the test process ends here.
    std::abort();
  }
  return *cups;
}

const fs::path& ScriptPath() {
  // Found from the place of this source file, two directories up and then into scripts. If the
  // compiler was given a relative path, it holds only from the directory the build ran in.
  static const fs::path path =
      fs::path(__FILE__).parent_path().parent_path() / "scripts" / "print-server.sh";
  return path;
}

// Makes one shell word of any text. Inside single quotes only the quote itself is special, so each
// one closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// libcups reads HOME and CUPS_SERVERROOT once in each thread, at its first call there: the
// tests' lpoptions files live in one directory of the test process, set before any call, and
// each server removes what it wrote there.
const TempDir& ClientHome() {
  static const TempDir home;
  return home;
}

void UseClientHome() {
  ::setenv("HOME", ClientHome().path().c_str(), 1);
  ::setenv("CUPS_SERVERROOT", ClientHome().path().c_str(), 1);
}

}  // namespace

// dir_ is built from temp_, so temp_ has to be declared before it in the class. A tcp_port of 0
// means that the script is told of no port.
PrintServer::PrintServer(int tcp_port)
    : dir_((temp_.path() / "cups").string()), tcp_port_(tcp_port) {
  UseClientHome();
  ::setenv("CUPS_SERVER", (dir_ + "/cups.sock").c_str(), 1);
  ::setenv("LPDEST", "tq", 1);
  ::unsetenv("PRINTER");
  // A null name makes libcups forget the server it had settled on and take CUPS_SERVER afresh;
  // without this a second server in the same process could be asked under the first one's socket.
  Cups().cupsSetServer(nullptr);
  // The queue is disabled at once, so that jobs stay in it and can be looked at until PrintAll
  // lets them through. If the start fails, the queue is not touched.
  started_ = Script("start") == 0 && Script("cupsdisable tq") == 0;
  if (!started_) {
    std::ifstream log(dir_ + "/log/error_log");
    std::stringstream text;
    text << log.rdbuf();
    ADD_FAILURE() << "the private print server did not start (cupsd from cups-daemon is needed)\n"
                  << text.str();
  }
}

// The daemon is stopped while its directory still exists, since temp_ is destroyed only after this
// body. The files in the shared client home would otherwise be read by the next server's tests; a
// file that is not there is no error.
PrintServer::~PrintServer() {
  Stop();
  std::error_code ignored;
  fs::remove_all(ClientHome().path() / ".cups", ignored);
  fs::remove(ClientHome().path() / "lpoptions", ignored);
  fs::remove(ClientHome().path() / "client.conf", ignored);
}

void PrintServer::Stop() {
  Script("stop");
}

// Returns what std::system returns, so 0 means success. The command goes to the shell as it
// stands: callers quote their arguments. The variables are set in front of it and hold for that
// one command; in a compound command they would reach only the first part.
int PrintServer::Script(const std::string& command) {
  // The commands read and write the same lpoptions files as this process: lpoptions run as
  // root writes CUPS_SERVERROOT/lpoptions, as another user ~/.cups/lpoptions.
  const std::string home = Quote(ClientHome().path().string());
  const std::string env = "TQ_PRINT_DIR=" + Quote(dir_) +
                          " CUPS_SERVER=" + Quote(dir_ + "/cups.sock") + " HOME=" + home +
                          " CUPS_SERVERROOT=" + home;
  std::string line;
  if (command == "start" || command == "stop" || command == "freeze" || command == "thaw") {
    const std::string port = tcp_port_ ? " TQ_PRINT_PORT=" + std::to_string(tcp_port_) : "";
    line = env + port + " bash " + Quote(ScriptPath().string()) + " " + command;
  } else {
    line = env + " " + command;
  }
  return std::system((line + " >/dev/null 2>&1").c_str());
}

// Each job gets a file of its own, lp/1, lp/2 and so on. No printer is named: lp takes it from
// LPDEST, which the constructor set. A failed assertion returns from here only, and the calling
// test goes on.
void PrintServer::Lp(const std::string& title, const std::string& content) {
  const std::string file = temp_.Write("lp/" + std::to_string(++lp_count_), content).string();
  ASSERT_EQ(Script("lp -t " + Quote(title) + " " + Quote(file)), 0) << title;
}

std::vector<PrintServer::Job> PrintServer::Jobs() {
  return JobsOf(CUPS_WHICHJOBS_ACTIVE);
}

std::vector<PrintServer::Job> PrintServer::Finished() {
  return JobsOf(CUPS_WHICHJOBS_COMPLETED);
}

void PrintServer::PrintAll() {
  ASSERT_EQ(Script("cupsenable tq"), 0);
  // At most 400 waits of 25 ms, about 10 s. A server that cannot be reached also yields an empty
  // list and ends the loop, but JobsOf has then recorded a failure.
  for (int i = 0; i < 400 && !Jobs().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_TRUE(Jobs().empty()) << "the queue did not print";
  ASSERT_EQ(Script("cupsdisable tq"), 0);
}

// Gives the first value of the attribute as text, or nothing where the library, the connection,
// the answer or the attribute is missing.
std::optional<std::string> PrintServer::JobAttribute(int job_id, const char* attribute) {
  // The few IPP functions only this asks for, found in the loaded library.
  void* cups = ::dlopen(platform::host::kCupsLibrary, RTLD_NOW | RTLD_NOLOAD);
  // RTLD_NOLOAD finds the library only if it is already in the process, which the constructor's
  // call of Cups() saw to. The dlclose below gives back just this extra reference.
  if (!cups) return std::nullopt;
  // decltype takes only the type from the header, so the test program need not be linked with
  // libcups.
  auto new_request = reinterpret_cast<decltype(&ippNewRequest)>(::dlsym(cups, "ippNewRequest"));
  auto add_string = reinterpret_cast<decltype(&ippAddString)>(::dlsym(cups, "ippAddString"));
  auto add_integer = reinterpret_cast<decltype(&ippAddInteger)>(::dlsym(cups, "ippAddInteger"));
  auto do_request = reinterpret_cast<decltype(&cupsDoRequest)>(::dlsym(cups, "cupsDoRequest"));
  auto find = reinterpret_cast<decltype(&ippFindAttribute)>(::dlsym(cups, "ippFindAttribute"));
  auto get_integer = reinterpret_cast<decltype(&ippGetInteger)>(::dlsym(cups, "ippGetInteger"));
  auto get_string = reinterpret_cast<decltype(&ippGetString)>(::dlsym(cups, "ippGetString"));
  auto get_tag = reinterpret_cast<decltype(&ippGetValueTag)>(::dlsym(cups, "ippGetValueTag"));
  auto free_ipp = reinterpret_cast<decltype(&ippDelete)>(::dlsym(cups, "ippDelete"));
  ::dlclose(cups);
  if (!new_request || !add_string || !add_integer || !do_request || !find || !get_integer ||
      !get_string || !get_tag || !free_ipp) {
    return std::nullopt;
  }
  const platform::host::CupsLibrary& lib = Cups();
  http_t* http = lib.httpConnect2((dir_ + "/cups.sock").c_str(), lib.ippPort(), nullptr, AF_UNSPEC,
                                  HTTP_ENCRYPTION_NEVER, 1, 2000, nullptr);
  if (!http) return std::nullopt;
  ipp_t* request = new_request(IPP_OP_GET_JOB_ATTRIBUTES);
  add_string(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
             "ipp://localhost/printers/tq");
  add_integer(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id);
  // cupsDoRequest frees the request whether or not it succeeds; only the answer is left to delete.
  ipp_t* answer = do_request(http, request, "/");
  std::optional<std::string> value;
  if (answer) {
    if (ipp_attribute_t* found = find(answer, attribute, IPP_TAG_ZERO)) {
      const ipp_tag_t tag = get_tag(found);
      // Numbers are turned into digits, so a value of 50 comes back as "50". The text in the other
      // branch belongs to the answer and must be copied before the answer is deleted.
      if (tag == IPP_TAG_INTEGER || tag == IPP_TAG_ENUM) {
        value = std::to_string(get_integer(found, 0));
      } else if (const char* text = get_string(found, 0, nullptr)) {
        value = text;
      }
    }
    free_ipp(answer);
  }
  lib.httpClose(http);
  return value;
}

std::vector<PrintServer::Job> PrintServer::JobsOf(int which) {
  std::vector<Job> jobs;
  const platform::host::CupsLibrary& cups = Cups();
  http_t* http = cups.httpConnect2((dir_ + "/cups.sock").c_str(), cups.ippPort(), nullptr,
                                   AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 2000, nullptr);
  if (!http) {
    ADD_FAILURE() << "the print server does not answer";
    return jobs;
  }
  cups_job_t* list = nullptr;
  // The 1 asks for the jobs of the current user only. On an error the count is negative: the loop
  // does not run, and 0 is passed on when freeing.
  const int n = cups.cupsGetJobs2(http, &list, "tq", 1, which);
  for (int i = 0; i < n; ++i) jobs.push_back({list[i].id, list[i].title ? list[i].title : ""});
  cups.cupsFreeJobs(n > 0 ? n : 0, list);
  cups.httpClose(http);
  return jobs;
}

std::vector<std::string> PrintServer::Titles() {
  std::vector<std::string> titles;
  for (const Job& job : Jobs()) titles.push_back(job.title);
  return titles;
}

// Reads the spooled file of the job's first document: job 7 is /spool/d00007-001 under dir_. A
// file that cannot be opened gives an empty string.
std::string PrintServer::Document(int job_id) {
  char name[32];
  std::snprintf(name, sizeof name, "/spool/d%05d-001", job_id);
  std::ifstream in(dir_ + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

const std::filesystem::path& CupsClientHome() {
  return ClientHome().path();
}

// Nothing is returned both when no server can be reached within 1000 ms and when there is no
// default destination. Unlike the other connections here, this one follows libcups's own
// encryption setting.
std::optional<LibcupsDest> LibcupsDefaultDest() {
  const platform::host::CupsLibrary& cups = Cups();
  cups.cupsSetServer(nullptr);
  http_t* http = cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC,
                                   cups.cupsEncryption(), 1, 1000, nullptr);
  if (!http) return std::nullopt;
  std::optional<LibcupsDest> answer;
  if (cups_dest_t* dest = cups.cupsGetNamedDest(http, nullptr, nullptr)) {
    answer = LibcupsDest{dest->name, dest->instance ? dest->instance : ""};
    cups.cupsFreeDests(1, dest);
  }
  cups.httpClose(http);
  return answer;
}

std::string IppPrinterAnswer(const std::string& name) {
  // The length is given because the text holds zero bytes; without it the string would end after
  // its first byte.
  std::string body("\x02\x00\x00\x00\x00\x00\x00\x01\x01", 9);
  // Each length is written in two bytes, high byte first: "printer-name" has 12 characters and
  // gets 00 0C. Names and values must therefore stay below 65536 bytes.
  const auto attribute = [&](char tag, const std::string& key, const std::string& value) {
    body += tag;
    body += static_cast<char>(key.size() >> 8);
    body += static_cast<char>(key.size() & 0xFF);
    body += key;
    body += static_cast<char>(value.size() >> 8);
    body += static_cast<char>(value.size() & 0xFF);
    body += value;
  };
  attribute('\x47', "attributes-charset", "utf-8");
  attribute('\x48', "attributes-natural-language", "en");
  body += '\x04';
  attribute('\x42', "printer-name", name);
  body += '\x03';
  return body;
}

bool CupsdInstalled() {
  // /usr/sbin is often not in an ordinary user's PATH, so the usual place is tried before the
  // shell's search.
  return ::access("/usr/sbin/cupsd", X_OK) == 0 ||
         std::system("command -v cupsd >/dev/null 2>&1") == 0;
}

namespace {

constexpr size_t kHostileBytes = size_t{256} << 20;
constexpr int kHostileSeconds = 20;

int64_t MonotonicMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The hostile server's side of one connection.
class HostileReply {
 public:
  // The time runs from here, so waiting for the request uses up part of it.
  HostileReply(int fd, size_t byte_limit)
      : fd_(fd), byte_limit_(byte_limit), until_(MonotonicMs() + kHostileSeconds * 1000) {}

  // The request: its head and the Content-Length bytes after it, or what came in 2 s.
  void TakeRequest() {
    std::string got;
    char chunk[4096];
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      // The 2 s begin anew with each piece received. A request without a Content-Length is ended
      // by this wait or by the client closing.
      if (::poll(&p, 1, 2000) != 1) return;
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return;
      got.append(chunk, static_cast<size_t>(n));
      const size_t head_end = got.find("\r\n\r\n");
      const size_t length_at = got.find("Content-Length: ");
      // The head must be complete first, so that the number is not cut off. With the blank line
      // found at 100 and a length of 150, the request is whole at 254 bytes; 16 is the length of
      // the searched header text.
      if (head_end != std::string::npos && length_at != std::string::npos &&
          got.size() >= head_end + 4 + std::stoul(got.substr(length_at + 16))) {
        return;
      }
    }
  }

  // False once the client has hung up or the bounds are spent.
  bool Send(const std::string& bytes) {
    // The bounds are checked before a piece, not within it, so the total can pass the limit by up
    // to one piece.
    if (sent_ >= byte_limit_ || MonotonicMs() > until_) return false;
    size_t at = 0;
    while (at < bytes.size()) {
      // The socket may take only part of the bytes. MSG_NOSIGNAL turns a client that has hung up
      // into an error; the signal would kill the whole server process.
      const ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    sent_ += bytes.size();
    return true;
  }
  // Sends `bytes` again and again until Send gives up, many at a time: a client that reads
  // them one by one never finds the socket empty.
  void SendWithoutEnd(const std::string& bytes) {
    // Whole copies only, up to at least 1 MiB: the 25 bytes of the 100 Continue answer are
    // repeated 41944 times. Empty bytes would never fill the block.
    std::string block;
    while (block.size() < (size_t{1} << 20)) block += bytes;
    while (Send(block)) {
    }
  }
  // Waits until the client hangs up (or the bounds are spent).
  void Hold() {
    char byte = 0;
    while (MonotonicMs() < until_) {
      pollfd p{fd_, POLLIN, 0};
      // What the client still sends is read and dropped; only an end or an error counts as hanging
      // up. The short poll keeps the deadline in view.
      if (::poll(&p, 1, 100) == 1 && ::recv(fd_, &byte, 1, 0) <= 0) return;
    }
  }

 private:
  int fd_;
  size_t byte_limit_;
  int64_t until_;
  size_t sent_ = 0;
};

// Each header passed in must end with its own line break, since the last one added here makes the
// blank line that closes the head.
std::string OkHead(const std::string& headers) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n" + headers + "\r\n";
}

void Answer(Hostile how, int fd) {
  // A client that kept what it reads must not take the test's machine down; one that reads
  // interim answers or headers without end keeps nothing, and is held only by the time.
  const bool keeps_nothing = how == Hostile::kContinueFlood || how == Hostile::kHeaderFlood;
  HostileReply reply(fd, keeps_nothing ? SIZE_MAX : kHostileBytes);
  reply.TakeRequest();
  const std::string good = IppPrinterAnswer("office");
  const std::string good_answer =
      OkHead("Content-Length: " + std::to_string(good.size()) + "\r\n") + good;
  switch (how) {
    case Hostile::kHonest:
      // Holding the connection open afterwards shows that the client finishes by the stated length
      // and not by the close.
      reply.Send(good_answer);
      reply.Hold();
      break;
    case Hostile::kChunkSizeOverflow:
      // A sound chunk comes first, so that the client already has a count of 4. Adding
      // FFFFFFFFFFFFFFFFh to it in 64 bits wraps round to 3, which would look small to a careless
      // check.
      if (reply.Send(OkHead("Transfer-Encoding: chunked\r\n") + "4\r\nabcd\r\n" +
                     "FFFFFFFFFFFFFFFF\r\n")) {
        reply.SendWithoutEnd(std::string(65536, 'x'));
      }
      break;
    case Hostile::kContinueFlood:
      reply.SendWithoutEnd("HTTP/1.1 100 Continue\r\n\r\n");
      break;
    case Hostile::kHeaderFlood:
      if (reply.Send("HTTP/1.1 200 OK\r\n")) reply.SendWithoutEnd("X-Flood: 1\r\n");
      break;
    case Hostile::kLongLine:
      // All but the length of this one line is in order, and a good body follows.
      reply.Send("HTTP/1.1 200 OK\r\nX-Long: " + std::string(65536, 'a') + "\r\n" +
                 "Content-Length: " + std::to_string(good.size()) + "\r\n\r\n" + good);
      reply.Hold();
      break;
    case Hostile::kSilence:
      reply.Hold();
      break;
    case Hostile::kByteASecond:
      for (const char c : good_answer) {
        // The answer for "office" is 166 bytes, so at one a second the 20 s bound cuts it off long
        // before its end.
        if (!reply.Send(std::string(1, c))) break;
        ::sleep(1);
      }
      break;
    case Hostile::kHugeBody: {
      constexpr size_t kSize = 100'000'000;
      if (!reply.Send(OkHead("Content-Length: " + std::to_string(kSize) + "\r\n"))) break;
      const std::string piece(100'000, 'x');
      // 1000 pieces of 100,000 bytes, below the byte limit, so a client that reads on does get the
      // whole body.
      for (size_t sent = 0; sent < kSize && reply.Send(piece); sent += piece.size()) {
      }
      break;
    }
    case Hostile::kHugeChunkedBody: {
      if (!reply.Send(OkHead("Transfer-Encoding: chunked\r\n"))) break;
      // The size line is hexadecimal: 10000h is 65536. Counting the data alone, it takes 1526
      // chunks to reach 100 MB.
      const std::string chunk = "10000\r\n" + std::string(65536, 'x') + "\r\n";
      for (size_t sent = 0; sent < 100'000'000 && reply.Send(chunk); sent += 65536) {
      }
      reply.Send("0\r\n\r\n");
      break;
    }
    case Hostile::kCloseMidAnswer:
      // The head promises the full length, but the second half of the body is left out: 48 of 96
      // bytes. Returning then closes the connection.
      reply.Send(good_answer.substr(0, good_answer.size() - good.size() / 2));
      break;
  }
}

}  // namespace

HostileServer::HostileServer(Hostile how, const std::filesystem::path& socket) {
  int fd = -1;
  if (socket.empty()) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // No port is set, so the system picks a free one and getsockname tells which. The socket
    // listens before the fork, so a client can connect as soon as the constructor returns.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no loopback socket";
      if (fd >= 0) ::close(fd);
      return;
    }
    cups_server_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  } else {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 8) != 0) {
      ADD_FAILURE() << "no socket at " << socket;
      if (fd >= 0) ::close(fd);
      return;
    }
    cups_server_ = socket.string();
  }
  // A process of its own: the client measured may run in a child of the test, which must not
  // inherit a thread in the middle of its work.
  pid_ = ::fork();
  // The child never leaves this loop, so it runs none of the test's own code or destructors.
  // Clients are served in turn; others wait in the listen queue.
  if (pid_ == 0) {
    // Gone with the test, however it ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (;;) {
      const int client = ::accept(fd, nullptr, nullptr);
      if (client < 0) continue;
      Answer(how, client);
      ::close(client);
    }
  }
  ::close(fd);
  if (pid_ < 0) ADD_FAILURE() << "fork: " << std::strerror(errno);
}

HostileServer::~HostileServer() {
  // Without a child there must be no kill: 0 would signal the whole process group and -1 every
  // process it may reach.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

// Returns the former setting so that the caller can put it back. Cups() comes first because the
// RTLD_NOLOAD lookup needs the library loaded.
int SetLibcupsEncryption(int encryption) {
  const int before = Cups().cupsEncryption();
  void* cups = ::dlopen(platform::host::kCupsLibrary, RTLD_NOW | RTLD_NOLOAD);
  auto set =
      cups ? reinterpret_cast<decltype(&cupsSetEncryption)>(::dlsym(cups, "cupsSetEncryption"))
           : nullptr;
  if (cups) ::dlclose(cups);
  if (!set) {
    ADD_FAILURE() << "no cupsSetEncryption";
    return before;
  }
  set(static_cast<http_encryption_t>(encryption));
  return before;
}

// Points libcups at a socket name in the given directory that nothing here creates, while LPDEST
// still names a printer.
void NoPrintServer(const TempDir& where) {
  UseClientHome();
  ::setenv("CUPS_SERVER", (where.path() / "no-server.sock").c_str(), 1);
  ::setenv("LPDEST", "tq", 1);
  Cups().cupsSetServer(nullptr);
}

}  // namespace tq_test
