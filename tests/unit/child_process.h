#pragma once
// A test's piece run in a child process of its own: for limits that cannot be undone (a hard
// file-size limit, a mount namespace) and for what might hang (an alarm ends only the child).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace qmw_test {

// Runs body in a child process and returns the child's exit code (body's value), or -1,
// failing the test, when there was no child or it did not exit.
inline int exit_code_in_child(const std::function<int()>& body) {
  const pid_t child = fork();
  EXPECT_GE(child, 0);
  if (child < 0) return -1;
  if (child == 0) _exit(body());
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << status;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qmw_test
