#pragma once
// A second file system for tests of what crosses one: a tmpfs, mounted as root only.

#include <sys/mount.h>

#include <filesystem>
#include <string>

namespace tq_test {

// A tmpfs of `size` mounted at `at` (as root only), unmounted when it goes.
class Tmpfs {
 public:
  Tmpfs(const std::filesystem::path& at, const std::string& size) : at_(at) {
    std::filesystem::create_directories(at);
    mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~Tmpfs() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  Tmpfs(const Tmpfs&) = delete;
  Tmpfs& operator=(const Tmpfs&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

}  // namespace tq_test
