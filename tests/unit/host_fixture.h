#pragma once
// Shared set-up of the host's own tests: a fresh simulator per test and the test plugin.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/host.h"

namespace qmw_test {

// The test plugin is built beside the test programs' folder.
inline std::string test_plugin_path() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (exe.parent_path().parent_path() / "test_plugin" / "lin_x64" / "qmw_test_plugin.xpl").string();
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override { host::reset(); }
  void TearDown() override { host::reset(); }
};

}  // namespace qmw_test
