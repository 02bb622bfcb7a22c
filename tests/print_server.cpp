#include "print_server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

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
    std::abort();
  }
  return *cups;
}

const fs::path& ScriptPath() {
  static const fs::path path =
      fs::path(__FILE__).parent_path().parent_path() / "scripts" / "print-server.sh";
  return path;
}

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

PrintServer::PrintServer() : dir_((temp_.path() / "cups").string()) {
  ::setenv("CUPS_SERVER", (dir_ + "/cups.sock").c_str(), 1);
  ::setenv("LPDEST", "tq", 1);
  ::unsetenv("PRINTER");
  Cups().cupsSetServer(nullptr);
  started_ = Script("start") == 0 && Script("cupsdisable tq") == 0;
  if (!started_) {
    std::ifstream log(dir_ + "/log/error_log");
    std::stringstream text;
    text << log.rdbuf();
    ADD_FAILURE() << "the private print server did not start (cupsd from cups-daemon is needed)\n"
                  << text.str();
  }
}

PrintServer::~PrintServer() {
  Stop();
}

void PrintServer::Stop() {
  Script("stop");
}

int PrintServer::Script(const std::string& command) {
  const std::string env =
      "TQ_PRINT_DIR=" + Quote(dir_) + " CUPS_SERVER=" + Quote(dir_ + "/cups.sock");
  std::string line;
  if (command == "start" || command == "stop") {
    line = env + " bash " + Quote(ScriptPath().string()) + " " + command;
  } else {
    line = env + " " + command;
  }
  return std::system((line + " >/dev/null 2>&1").c_str());
}

void PrintServer::Lp(const std::string& title, const std::string& content) {
  const std::string file = temp_.Write("lp/" + std::to_string(++lp_count_), content).string();
  ASSERT_EQ(Script("lp -t " + Quote(title) + " " + Quote(file)), 0) << title;
}

std::vector<PrintServer::Job> PrintServer::Jobs() {
  std::vector<Job> jobs;
  const platform::host::CupsLibrary& cups = Cups();
  http_t* http = cups.httpConnect2((dir_ + "/cups.sock").c_str(), cups.ippPort(), nullptr,
                                   AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 2000, nullptr);
  if (!http) {
    ADD_FAILURE() << "the print server does not answer";
    return jobs;
  }
  cups_job_t* list = nullptr;
  const int n = cups.cupsGetJobs2(http, &list, "tq", 1, CUPS_WHICHJOBS_ACTIVE);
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

std::string PrintServer::Document(int job_id) {
  char name[32];
  std::snprintf(name, sizeof name, "/spool/d%05d-001", job_id);
  std::ifstream in(dir_ + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void NoPrintServer(const TempDir& where) {
  ::setenv("CUPS_SERVER", (where.path() / "no-server.sock").c_str(), 1);
  ::setenv("LPDEST", "tq", 1);
  Cups().cupsSetServer(nullptr);
}

}  // namespace tq_test
