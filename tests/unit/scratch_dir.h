#pragma once
// A scratch folder of the running test's own: named after the test program, the process and
// the test (tests run in parallel), and emptied of whatever an earlier run left there. What
// goes inside is the test's to make.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace qmw_test {

inline std::filesystem::path fresh_scratch_dir(const std::string& program) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qmw_unit_" + program + "_" + std::to_string(getpid()) + "_" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(dir);
  return dir;
}

}  // namespace qmw_test
