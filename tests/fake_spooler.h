#pragma once
// An in-memory PRINT spooler for the cases CUPS cannot be made to give (a queue that cannot be
// read, a cancel that fails) and for screens that need no print server.

#include <algorithm>
#include <string>
#include <vector>

#include "platform/print_state.h"

namespace tq_test {

class FakeSpooler : public platform::Spooler {
 public:
  struct Log {
    std::vector<std::string> submitted;  // titles, in order
    std::vector<std::string> data;       // the bytes of each submitted job
    std::vector<std::string> cancelled;  // titles of the cancelled jobs, in order
    int queue_reads = 0;
  };
  explicit FakeSpooler(Log* log) : log_(log) {}

  bool installed = true;
  bool refuse = false;       // every call fails
  bool fail_read = false;    // reading the queue fails
  bool fail_cancel = false;  // cancelling fails
  std::vector<platform::SpoolJob> queue;
  int32_t next_id = 1;

  // Queues `title` as if another program had submitted it.
  void Add(const std::string& title) { queue.push_back({next_id++, title}); }
  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    for (const auto& job : queue) titles.push_back(job.title);
    return titles;
  }

  bool Installed() override { return installed; }
  bool Submit(const std::string& title, const platform::JobData& data) override {
    if (refuse) return false;
    std::string bytes;
    char buffer[4096];
    for (;;) {
      size_t done = 0;
      if (!data(buffer, sizeof buffer, done)) return false;
      if (done == 0) break;
      bytes.append(buffer, done);
    }
    log_->submitted.push_back(title);
    log_->data.push_back(bytes);
    Add(title);
    return true;
  }
  bool Jobs(std::vector<platform::SpoolJob>& jobs) override {
    ++log_->queue_reads;
    if (refuse || fail_read) return false;
    jobs = queue;
    return true;
  }
  bool Cancel(const std::vector<int32_t>& ids) override {
    if (refuse || fail_cancel) return false;
    for (int32_t id : ids) {
      const auto it = std::find_if(queue.begin(), queue.end(),
                                   [id](const platform::SpoolJob& job) { return job.id == id; });
      if (it == queue.end()) continue;
      log_->cancelled.push_back(it->title);
      queue.erase(it);
    }
    return true;
  }

 private:
  Log* log_;
};

}  // namespace tq_test
