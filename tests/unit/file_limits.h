#pragma once
// A disk that takes only so much, for the tests of writers: a file-size limit. Past it a write
// fails with EFBIG instead of the process being killed by SIGXFSZ.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

namespace qmw_test {

// While it lives, files may grow only to the given size: only the soft limit changes, so the
// old one is put back at the end.
struct FileSizeLimit {
  rlimit before{};
  explicit FileSizeLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const rlimit limit{bytes, before.rlim_max};
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &before); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};

// From now on files may grow only to the given size, for good (the hard limit too): for a
// child process of the test. False when the limit could not be set.
inline bool limit_file_size_for_good(rlim_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{bytes, bytes};
  return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

}  // namespace qmw_test
