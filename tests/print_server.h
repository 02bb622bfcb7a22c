#pragma once
// A private CUPS server for one test, started and stopped by scripts/print-server.sh in the
// test's own temporary directory, and the few things a test asks it directly (as `lp` and
// `lpstat` would, not through the program).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "machine_fixture.h"

namespace tq_test {

class PrintServer {
 public:
  // Starts the server and points this process's CUPS clients at it (CUPS_SERVER, and LPDEST so
  // that the user's own lpoptions cannot choose another destination; HOME and CUPS_SERVERROOT
  // in a directory of the tests, so that lpoptions files are theirs). Its queue is disabled, so
  // jobs stay queued while the test reads them. With a `tcp_port`, it listens on 127.0.0.1 at
  // that port too, where a client may ask for TLS.
  explicit PrintServer(int tcp_port = 0);
  ~PrintServer();
  PrintServer(const PrintServer&) = delete;
  PrintServer& operator=(const PrintServer&) = delete;

  bool started() const { return started_; }
  void Stop();
  // SIGSTOP and SIGCONT: the server stays, its socket takes connections, nothing answers.
  void Freeze() { Script("freeze"); }
  void Thaw() { Script("thaw"); }
  const std::string& dir() const { return dir_; }

  // Queues `content` under `title` with lp.
  void Lp(const std::string& title, const std::string& content = "x\n");
  // Runs a CUPS command (lpoptions, cupsenable, ...) on this server; its exit status.
  int Run(const std::string& command) { return Script(command); }
  // This user's not-completed jobs on the queue, as ids and titles, in queue order.
  struct Job {
    int id;
    std::string title;
  };
  std::vector<Job> Jobs();
  std::vector<std::string> Titles();
  // The bytes the server holds for a job's document.
  std::string Document(int job_id);
  // Lets the queue print until no job is left to print, then disables it again.
  void PrintAll();
  // This user's jobs that have completed or been cancelled and are kept in the history.
  std::vector<Job> Finished();
  // The first value of a job's attribute as the server holds it (Get-Job-Attributes): an
  // integer in decimal, a keyword or text as it is; none when the job lacks it.
  std::optional<std::string> JobAttribute(int job_id, const char* attribute);

 private:
  int Script(const std::string& command);

  std::vector<Job> JobsOf(int which);

  TempDir temp_;
  std::string dir_;
  bool started_ = false;
  int lp_count_ = 0;
  int tcp_port_ = 0;
};

// A print server that answers wrongly on purpose, in a process of its own, on a Unix socket or
// on the loopback: each connection it takes gets the same answer. Bounded itself: what it sends
// without end stops when the client hangs up, after 20 s, or (where a client would keep it)
// after 256 MiB.
enum class Hostile {
  kHonest,             // a good answer: printer-name "office"
  kChunkSizeOverflow,  // one small chunk, then one of FFFFFFFFFFFFFFFFh bytes, bytes without end
  kContinueFlood,      // "100 Continue" answers without end
  kHeaderFlood,        // header lines without end
  kLongLine,           // a header line of 64 KiB
  kSilence,            // the request taken, nothing said
  kByteASecond,        // the good answer, one byte a second
  kHugeBody,           // 100 MB announced by Content-Length and sent
  kHugeChunkedBody,    // 100 MB in chunks of 64 KiB
  kCloseMidAnswer,     // half of the good answer's body, then the connection closed
};

class HostileServer {
 public:
  // On a Unix socket at `socket`, or on 127.0.0.1 at a port of the system's choosing when it is
  // empty.
  HostileServer(Hostile how, const std::filesystem::path& socket);
  ~HostileServer();
  HostileServer(const HostileServer&) = delete;
  HostileServer& operator=(const HostileServer&) = delete;

  bool started() const { return pid_ > 0; }
  // What CUPS_SERVER is set to to reach it.
  const std::string& cups_server() const { return cups_server_; }

 private:
  int pid_ = -1;
  std::string cups_server_;
};

// An IPP answer: successful-ok and the printer-name `name` in a printer group.
std::string IppPrinterAnswer(const std::string& name);

// Whether cupsd is installed here: without it the tests of a private server are skipped.
bool CupsdInstalled();

// libcups reads CUPS_ENCRYPTION once in each thread: this sets what it uses on this thread
// (cupsSetEncryption, an http_encryption_t) and gives what it used before.
int SetLibcupsEncryption(int encryption);

// Points the CUPS clients of this process at a socket where no server listens.
void NoPrintServer(const TempDir& where);

// The HOME and CUPS_SERVERROOT of this process's CUPS clients while a PrintServer is up: its
// lpoptions and client.conf files are the tests' own.
const std::filesystem::path& CupsClientHome();

// What libcups's cupsGetNamedDest(http, NULL, NULL) answers on this thread, on a connection to
// the server libcups finds now: the queue and the instance, none without a server or destination.
struct LibcupsDest {
  std::string name;
  std::string instance;
};
std::optional<LibcupsDest> LibcupsDefaultDest();

}  // namespace tq_test
