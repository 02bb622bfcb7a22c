#pragma once
// Runs part of a test as a user the file modes hold back. Root reads and enters every
// directory whatever its mode, so as root the part runs in a forked child that has dropped to
// the user nobody; as any other user it runs here. The child's failures are printed by it as
// they happen and fail the test here.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace tq_test {

enum class AsUser { Ran, CannotDrop };

// True when the part runs as a user other than the owner of what root made for the test.
inline bool DropsToAnotherUser() {
  return geteuid() == 0;
}

inline AsUser RunAsOrdinaryUser(const std::function<void()>& body) {
  if (!DropsToAnotherUser()) {
    body();
    return AsUser::Ran;
  }
  constexpr int kCannotDrop = 77;
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child < 0) return AsUser::CannotDrop;
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0 ||
        geteuid() == 0) {
      _exit(kCannotDrop);
    }
    body();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return AsUser::CannotDrop;
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotDrop) return AsUser::CannotDrop;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the part run as nobody failed (its output is above)";
  return AsUser::Ran;
}

}  // namespace tq_test
