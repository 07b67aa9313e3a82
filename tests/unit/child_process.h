#pragma once
// A test's piece run in a child process of its own: for limits that cannot be undone (a hard
// file-size limit, a mount namespace) and for what might hang (an alarm ends only the child).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

namespace qmw_test {

// Waits for child to end, for at most the seconds given; a child still running then is
// killed. Gives waitpid's status, or -1 when the child did not end in time or cannot be
// waited for, failing the test.
inline int wait_for_child(pid_t child, int seconds) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) return status;
    if (ended < 0) {
      ADD_FAILURE() << "cannot wait for the child process " << child;
      return -1;
    }
    if (std::chrono::steady_clock::now() >= give_up) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ADD_FAILURE() << "the child process did not end within " << seconds << " s: it hangs, and was killed";
  return -1;
}

// Runs body in a child process and returns the child's exit code (body's value), or -1,
// failing the test, when there was no child, it did not exit or it ran longer than the
// seconds given.
inline int exit_code_in_child(const std::function<int()>& body, int seconds = 300) {
  const pid_t child = fork();
  EXPECT_GE(child, 0);
  if (child < 0) return -1;
  if (child == 0) _exit(body());
  const int status = wait_for_child(child, seconds);
  if (status < 0) return -1;
  EXPECT_TRUE(WIFEXITED(status)) << status;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qmw_test
