#pragma once
// Shared set-up of the dirt effect's in-process tests: a fresh simulator and a scratch folder of
// the test's own, with the simulator's folder "sim/" in it and the effect's preferences and
// plugin folders beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dirt/dirt.h"
#include "host/host.h"
#include "tests/unit/scratch_dir.h"

namespace qmw_test {

class DirtTest : public ::testing::Test {
 protected:
  explicit DirtTest(const char* program) : program_(program) {}
  void SetUp() override {
    host::reset();
    dir = fresh_scratch_dir(program_);
    std::filesystem::create_directories(dir / "sim");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string sim() const { return (dir / "sim").string() + "/"; }
  std::filesystem::path cache_dir() const { return dir / "sim/Output/Quenmarrow/cache"; }
  void enable(qmw::Dirt& d) const { d.enable((dir / "prefs").string() + "/", (dir / "plugin").string() + "/"); }

  std::filesystem::path dir;

 private:
  const char* program_;
};

}  // namespace qmw_test
