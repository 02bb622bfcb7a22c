/*
 * Runs a private CUPS server for one test and asks it directly what it holds. The constructor
 * first points this process's libcups at a socket in the temporary directory, then starts the
 * server through a shell command and disables its queue, so that jobs wait. Commands such as lp go
 * through Script, which gives them the same socket and home directory; questions about jobs go
 * through the loaded libcups or IPP, each on a connection of its own. Document instead reads the
 * spool directory. The environment is shared by the whole process, so the server set up last is
 * the one libcups finds.
 */
#include "print_server.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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
  // Loaded at the first call and kept for the rest of the process. Callers get a reference and
  // never test it, which is why a failed load aborts instead of returning.
  static const std::unique_ptr<const platform::host::CupsLibrary> cups =
      platform::host::LoadCupsLibrary(platform::host::kCupsLibrary);
  if (!cups) {
    ADD_FAILURE() << "libcups cannot be loaded";
    std::abort();
  }
  return *cups;
}

const fs::path& ScriptPath() {
  // Two parents up from this source file is the project root: /src/tests/print_server.cpp gives
  // /src/scripts/print-server.sh.
  static const fs::path path =
      fs::path(__FILE__).parent_path().parent_path() / "scripts" / "print-server.sh";
  return path;
}

// Makes one shell word of any text. Inside single quotes the shell takes everything literally but
// the quote itself, so each one closes the word, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'.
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

// dir_ is built from temp_, so temp_ must stay declared before it in the class.
PrintServer::PrintServer() : dir_((temp_.path() / "cups").string()) {
  UseClientHome();
  ::setenv("CUPS_SERVER", (dir_ + "/cups.sock").c_str(), 1);
  ::setenv("LPDEST", "tq", 1);
  ::unsetenv("PRINTER");
  // A null name makes libcups drop the server it remembers and look at CUPS_SERVER again; without
  // it a second server in the same process could be missed.
  Cups().cupsSetServer(nullptr);
  // The queue is disabled only once the server is up, and a failure of either command leaves
  // started_ false.
  started_ = Script("start") == 0 && Script("cupsdisable tq") == 0;
  if (!started_) {
    // Script discards the output of its commands, so the server's own log is what can explain the
    // failure.
    std::ifstream log(dir_ + "/log/error_log");
    std::stringstream text;
    text << log.rdbuf();
    ADD_FAILURE() << "the private print server did not start (cupsd from cups-daemon is needed)\n"
                  << text.str();
  }
}

PrintServer::~PrintServer() {
  // The body runs before the members are destroyed, so the server is stopped while temp_ still
  // exists.
  Stop();
  // With an error code these calls do not throw when a file cannot be removed, which matters in a
  // destructor.
  std::error_code ignored;
  fs::remove_all(ClientHome().path() / ".cups", ignored);
  fs::remove(ClientHome().path() / "lpoptions", ignored);
  fs::remove(ClientHome().path() / "client.conf", ignored);
}

void PrintServer::Stop() {
  Script("stop");
}

int PrintServer::Script(const std::string& command) {
  // The commands read and write the same lpoptions files as this process: lpoptions run as
  // root writes CUPS_SERVERROOT/lpoptions, as another user ~/.cups/lpoptions.
  const std::string home = Quote(ClientHome().path().string());
  const std::string env = "TQ_PRINT_DIR=" + Quote(dir_) +
                          " CUPS_SERVER=" + Quote(dir_ + "/cups.sock") + " HOME=" + home +
                          " CUPS_SERVERROOT=" + home;
  std::string line;
  if (command == "start" || command == "stop") {
    line = env + " bash " + Quote(ScriptPath().string()) + " " + command;
  } else {
    line = env + " " + command;
  }
  // The value is what system() returns, on Linux a wait status: exit 1 comes back as 256. Compare
  // it with 0 only.
  return std::system((line + " >/dev/null 2>&1").c_str());
}

void PrintServer::Lp(const std::string& title, const std::string& content) {
  // The counter gives each job a file of its own, lp/1, lp/2 and so on, even when titles repeat.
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
  // Up to 400 waits of 25 ms, so about ten seconds besides the time the queries take.
  for (int i = 0; i < 400 && !Jobs().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // EXPECT, not ASSERT: after a timeout the queue is still disabled again below.
  EXPECT_TRUE(Jobs().empty()) << "the queue did not print";
  ASSERT_EQ(Script("cupsdisable tq"), 0);
}

std::optional<std::string> PrintServer::JobAttribute(int job_id, const char* attribute) {
  // The few IPP functions only this asks for, found in the loaded library.
  void* cups = ::dlopen(platform::host::kCupsLibrary, RTLD_NOW | RTLD_NOLOAD);
  // RTLD_NOLOAD only finds a library already in the process, so this is null unless libcups was
  // loaded before.
  if (!cups) return std::nullopt;
  // decltype takes the signature from the CUPS header without using the function, so the tests
  // need not link against libcups.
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
  // A host that begins with a slash is a local socket path. The connection attempt gives up after
  // 2000 ms.
  http_t* http = lib.httpConnect2((dir_ + "/cups.sock").c_str(), lib.ippPort(), nullptr, AF_UNSPEC,
                                  HTTP_ENCRYPTION_NEVER, 1, 2000, nullptr);
  if (!http) return std::nullopt;
  ipp_t* request = new_request(IPP_OP_GET_JOB_ATTRIBUTES);
  add_string(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
             "ipp://localhost/printers/tq");
  add_integer(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id);
  // cupsDoRequest frees the request itself, whatever the outcome; only the answer is left to free
  // here.
  ipp_t* answer = do_request(http, request, "/");
  std::optional<std::string> value;
  if (answer) {
    // IPP_TAG_ZERO accepts the attribute with any value type. An answer without the attribute
    // leaves the result empty.
    if (ipp_attribute_t* found = find(answer, attribute, IPP_TAG_ZERO)) {
      const ipp_tag_t tag = get_tag(found);
      // Enums are given as numbers too: a completed job's job-state reads "9".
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
  // The 1 limits the list to this user's jobs.
  const int n = cups.cupsGetJobs2(http, &list, "tq", 1, which);
  for (int i = 0; i < n; ++i) jobs.push_back({list[i].id, list[i].title ? list[i].title : ""});
  // cupsGetJobs2 returns -1 on failure; the loop above then adds nothing, and the count passed
  // here must not be negative.
  cups.cupsFreeJobs(n > 0 ? n : 0, list);
  cups.httpClose(http);
  return jobs;
}

std::vector<std::string> PrintServer::Titles() {
  std::vector<std::string> titles;
  for (const Job& job : Jobs()) titles.push_back(job.title);
  return titles;
}

std::string PrintServer::Document(int job_id) {
  char name[32];
  // The number is padded to five digits, so the first document of job 7 is /spool/d00007-001. A
  // file that cannot be opened gives an empty string.
  std::snprintf(name, sizeof name, "/spool/d%05d-001", job_id);
  std::ifstream in(dir_ + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

const std::filesystem::path& CupsClientHome() {
  return ClientHome().path();
}

std::optional<LibcupsDest> LibcupsDefaultDest() {
  const platform::host::CupsLibrary& cups = Cups();
  // Forgets the remembered server first, so the answer follows the environment and client.conf as
  // they are now.
  cups.cupsSetServer(nullptr);
  http_t* http = cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC,
                                   cups.cupsEncryption(), 1, 1000, nullptr);
  if (!http) return std::nullopt;
  std::optional<LibcupsDest> answer;
  // Two null names ask for the default destination, and a missing instance becomes an empty
  // string.
  if (cups_dest_t* dest = cups.cupsGetNamedDest(http, nullptr, nullptr)) {
    answer = LibcupsDest{dest->name, dest->instance ? dest->instance : ""};
    cups.cupsFreeDests(1, dest);
  }
  cups.httpClose(http);
  return answer;
}

void NoPrintServer(const TempDir& where) {
  UseClientHome();
  ::setenv("CUPS_SERVER", (where.path() / "no-server.sock").c_str(), 1);
  ::setenv("LPDEST", "tq", 1);
  // Must come after CUPS_SERVER is set, or libcups could keep to the server it used before.
  Cups().cupsSetServer(nullptr);
}

}  // namespace tq_test
