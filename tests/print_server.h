#pragma once
// A private CUPS server for one test, started and stopped by scripts/print-server.sh in the
// test's own temporary directory, and the few things a test asks it directly (as `lp` and
// `lpstat` would, not through the program).

#include <string>
#include <vector>

#include "machine_fixture.h"

namespace tq_test {

class PrintServer {
 public:
  // Starts the server and points this process's CUPS clients at it (CUPS_SERVER, and LPDEST so
  // that the user's own lpoptions cannot choose another destination). Its queue is disabled,
  // so jobs stay queued while the test reads them.
  PrintServer();
  ~PrintServer();
  PrintServer(const PrintServer&) = delete;
  PrintServer& operator=(const PrintServer&) = delete;

  bool started() const { return started_; }
  void Stop();
  const std::string& dir() const { return dir_; }

  // Queues `content` under `title` with lp.
  void Lp(const std::string& title, const std::string& content = "x\n");
  // This user's not-completed jobs on the queue, as ids and titles, in queue order.
  struct Job {
    int id;
    std::string title;
  };
  std::vector<Job> Jobs();
  std::vector<std::string> Titles();
  // The bytes the server holds for a job's document.
  std::string Document(int job_id);

 private:
  int Script(const std::string& command);

  TempDir temp_;
  std::string dir_;
  bool started_ = false;
  int lp_count_ = 0;
};

// Points the CUPS clients of this process at a socket where no server listens.
void NoPrintServer(const TempDir& where);

}  // namespace tq_test
