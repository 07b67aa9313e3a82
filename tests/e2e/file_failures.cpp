// The event file cannot be made, opened or written: one warning each, no crash, no more writes.
#include <ctime>

#include "tests/e2e/dirt_aircraft.h"
#include "tests/e2e/harness.h"

namespace {

using namespace e2e;

// The file names the plugin may choose in the next half minute.
std::vector<std::string> upcoming_names() {
  std::vector<std::string> names;
  const std::time_t now = std::time(nullptr);
  for (std::time_t t = now - 1; t <= now + 30; ++t) {
    std::tm parts{};
    gmtime_r(&t, &parts);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d-%H%M%S", &parts);
    names.push_back(std::string(buffer) + ".jsonl");
  }
  return names;
}

class FileFailure : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    set_simulator_basics();
    set_cl650_icao();
    set_identity();
    // The aircraft's own files: the dirt effect's cut, whenever it lands, then warns of nothing.
    dirt_test::cl650_in(fs::path(cl650_path()).parent_path());
  }
  // Runs a short session with a wash and a reload; returns the log.
  std::string run_session() {
    enable();
    load_cl650();
    host::run_for(2.0);
    host::run_command("quenmarrow/action/wash");
    load_cl650();
    host::run_for(2.0);
    host::disable_plugin(id);
    return host::log_text();
  }
};

TEST_F(FileFailure, EventsFolderCannotBeCreated) {
  fs::create_directories(fs::path(host::sim_dir()) / "Output/Quenmarrow");
  std::ofstream(fs::path(host::sim_dir()) / "Output/Quenmarrow/events") << "a file in the folder's place";
  const std::string log = run_session();
  const std::string warning = "[Quenmarrow] WARN cannot create " + host::sim_dir() + "Output/Quenmarrow/events/: ";
  EXPECT_EQ(count_of(log, warning), 1u) << log;
  EXPECT_EQ(count_of(log, "WARN cannot create"), 1u);
  // The track file is unaffected.
  ASSERT_EQ(files_in(tracks_dir()).size(), 1u);
}

TEST_F(FileFailure, EventFileCannotBeOpened) {
  for (const std::string& name : upcoming_names()) fs::create_directories(events_dir() / name);
  const std::string log = run_session();
  EXPECT_EQ(count_of(log, "[Quenmarrow] WARN cannot open " + events_dir().string() + "/"), 1u) << log;
  EXPECT_EQ(count_of(log, ".jsonl: Is a directory\n"), 1u);
  EXPECT_EQ(count_of(log, "WARN"), 1u);
}

TEST_F(FileFailure, WriteFailsOnAFullDisk) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  fs::create_directories(events_dir());
  for (const std::string& name : upcoming_names()) fs::create_symlink("/dev/full", events_dir() / name);
  const std::string log = run_session();
  EXPECT_EQ(count_of(log, "[Quenmarrow] WARN cannot write " + events_dir().string() + "/"), 1u) << log;
  EXPECT_EQ(count_of(log, ": No space left on device (no more events this session)\n"), 1u);
  EXPECT_EQ(count_of(log, "WARN"), 1u);
  EXPECT_EQ(count_of(log, "INFO disabled"), 1u);
}

}  // namespace
