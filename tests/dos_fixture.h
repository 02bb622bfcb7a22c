#pragma once
// A machine whose drives are fresh temporary directories, for the DOS service tests: C: and D:
// are empty directories, C:'s root is current. Everything goes with the test.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/machine.h"

namespace tq_test {

namespace fs = std::filesystem;

class DosTest : public ::testing::Test {
 protected:
  DosTest() {
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
      // A valid 8.3 name, so that the way to it from the host root needs no alias: aliases in
      // the shared temporary directory change while other tests make and remove theirs.
      char name[16];
      std::snprintf(name, sizeof name, "tq%06x", random() & 0xFFFFFF);
      base_ = fs::temp_directory_path() / name;
      std::error_code error;
      if (fs::create_directory(base_, error) || attempt > 100) break;
    }
    fs::create_directory(base_ / "c");
    fs::create_directory(base_ / "d");
  }
  ~DosTest() override {
    platform::InstallMachine(nullptr);
    machine_.reset();
    std::error_code error;
    // Undo any read-only modes so the tree can go.
    for (auto it = fs::recursive_directory_iterator(base_, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(base_, error);
  }

  void SetUp() override { Boot(); }

  // Builds a fresh machine; `change` may alter the configuration first.
  template <typename Change>
  void Boot(Change change) {
    platform::InstallMachine(nullptr);
    machine_.reset();
    platform::MachineConfig config;
    config.dos.drives = {{'C', C().string()}, {'D', D().string()}};
    config.dos.current_drive = 'C';
    config.dos.current_host_dir = C().string();
    config.dos.environment = {"PATH=/usr/bin:/bin", "HOME=" + base_.string()};
    config.dos.use_process_environment = false;
    change(config.dos);
    machine_ = std::make_unique<platform::Machine>(nullptr, std::move(config));
    platform::InstallMachine(machine_.get());
  }
  void Boot() {
    Boot([](platform::DosConfig&) {});
  }

  fs::path C() const { return base_ / "c"; }
  fs::path D() const { return base_ / "d"; }
  const fs::path& base() const { return base_; }
  platform::DosState& dos() { return machine_->dos; }

  // Host files, by path relative to C:'s root.
  fs::path Put(const std::string& relative, const std::string& content = "") {
    fs::path path = C() / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  fs::path Dir(const std::string& relative) {
    fs::path path = C() / relative;
    fs::create_directories(path);
    return path;
  }
  static std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The host names in a directory, sorted.
  static std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // All names find first/next gives for `spec` and `attributes`, in the order given.
  static std::vector<std::string> Find(const std::string& spec, uint16_t attributes) {
    platform::dos::SearchRec rec;
    platform::dos::SetDta(&rec);
    std::vector<std::string> found;
    for (uint16_t error = platform::dos::FindFirst(spec, attributes); error == 0;
         error = platform::dos::FindNext()) {
      found.emplace_back(rec.name);
    }
    return found;
  }
  static std::string CurrentDir() {
    std::string path;
    EXPECT_EQ(platform::dos::GetCurrentDirectory(0, path), platform::dos::kOk);
    return std::string(1, static_cast<char>('A' + platform::dos::GetCurrentDrive())) + ":\\" + path;
  }

 private:
  fs::path base_;
  std::unique_ptr<platform::Machine> machine_;
};

}  // namespace tq_test
