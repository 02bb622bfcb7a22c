#pragma once
// An in-memory PRINT spooler for the cases CUPS cannot be made to give (a refused submit, a
// queue that cannot be read).

#include <string>
#include <vector>

#include "platform/print_state.h"

namespace tq_test {

class FakeSpooler : public platform::Spooler {
 public:
  struct Log {
    std::vector<std::string> submitted;
    std::vector<std::string> removed;
    int cancel_all = 0;
  };
  explicit FakeSpooler(Log* log) : log_(log) {}

  bool installed = true;
  bool refuse = false;
  std::vector<std::string> queue;

  bool Installed() override { return installed; }
  bool Submit(const std::string& path) override {
    if (refuse) return false;
    log_->submitted.push_back(path);
    queue.push_back(path);
    return true;
  }
  bool Remove(const std::string& spec) override {
    if (refuse) return false;
    log_->removed.push_back(spec);
    return true;
  }
  bool CancelAll() override {
    if (refuse) return false;
    ++log_->cancel_all;
    queue.clear();
    return true;
  }
  bool Queue(std::vector<std::string>& names) override {
    if (refuse) return false;
    names = queue;
    return true;
  }

 private:
  Log* log_;
};

}  // namespace tq_test
