// The event file cannot be made, opened or written: one warning each, no crash, no more writes.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <functional>

#include "tests/e2e/dirt_aircraft.h"
#include "tests/e2e/harness.h"
#include "tests/unit/child_process.h"
#include "tests/unit/file_limits.h"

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

// For a child's exit code: 0 when the session's log holds one warning that the event file
// cannot be written for the reason given and no other warning nor mistake, else the number
// of the check that failed.
int one_write_warning(const std::string& log, const std::string& reason) {
  if (!host::mistakes().empty()) return 11;
  if (count_of(log, "[Quenmarrow] WARN cannot write " + events_dir().string() + "/") != 1) return 12;
  if (count_of(log, ": " + reason + " (no more events this session)\n") != 1) return 13;
  if (count_of(log, "WARN") != 1) return 14;
  return 0;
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

// Something other than a regular file by the event file's name: the open fails with one
// warning and the session goes on. A FIFO would otherwise take the lines until its buffer is
// full and then block the simulator at the next flush for good.
TEST_F(FileFailure, EventFileIsNoRegularFile) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
  };
  const Case cases[] = {
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(fs::path(host::sim_dir()) / "Output/Quenmarrow");
    fs::create_directories(events_dir());
    const std::vector<std::string> names = upcoming_names();
    for (const std::string& name : names) c.plant(events_dir() / name);
    const size_t before = host::log_text().size();
    const std::string log = run_session().substr(before);
    EXPECT_EQ(count_of(log, "[Quenmarrow] WARN cannot open " + events_dir().string() + "/"), 1u) << log;
    EXPECT_EQ(count_of(log, ".jsonl: not a regular file\n"), 1u);
    EXPECT_EQ(count_of(log, "WARN"), 1u);
    EXPECT_EQ(count_of(log, "INFO disabled"), 1u);
    // Nothing but the planted names in the folder, and the track file unaffected.
    EXPECT_EQ(files_in(events_dir()).size(), names.size());
    const auto tracks = files_in(tracks_dir());
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_TRUE(is_stamp_name(tracks.front().filename().string()));
    read_jsonl(tracks.front());  // whole lines only
  }
}

// A full disk (a filled tmpfs over the events folder, in a mount namespace of a child process
// of its own): one warning, and the session goes on without events.
TEST_F(FileFailure, WriteFailsOnAFullDisk) {
  fs::create_directories(events_dir());
  const int code = qmw_test::exit_code_in_child([this] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", events_dir().c_str(), "tmpfs", 0, "size=64k") != 0) {
      return 77;
    }
    const int filler = ::open((events_dir() / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
    const std::string block(4096, 'x');
    while (filler >= 0 && ::write(filler, block.data(), block.size()) > 0) {
    }
    const std::string log = run_session();
    if (const int failed = one_write_warning(log, "No space left on device")) return failed;
    return count_of(log, "INFO disabled") == 1 ? 0 : 15;
  });
  ASSERT_GE(code, 0);
  if (code == 77) GTEST_SKIP() << "no mount namespace of its own can be made here";
  EXPECT_EQ(code, 0);
}

// A disk that takes only part of a line (here a file-size limit, in a child process): the
// line is cut off again, so the event file ends with a whole line, and one warning.
TEST_F(FileFailure, LineCutShortByTheDiskIsCutOff) {
  constexpr rlim_t kLimit = 400;
  const int code = qmw_test::exit_code_in_child([this] {
    if (!qmw_test::limit_file_size_for_good(kLimit)) return 10;
    return one_write_warning(run_session(), "File too large");
  });
  ASSERT_GE(code, 0);
  EXPECT_EQ(code, 0);
  const fs::path file = event_file();
  EXPECT_LE(fs::file_size(file), kLimit);
  const auto lines = read_jsonl(file);  // every line parses, the last one too
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front()["type"], "plane_loaded");
}

// An event file of the same second that an earlier session left ending in a broken line:
// the fragment is cut off before the first line of this session, with one warning.
TEST_F(FileFailure, BrokenEndOfAnEarlierSessionIsCutOff) {
  const std::string earlier = R"({"t":1,"sim_t":0.00,"type":"plane_unloaded","data":{}})" "\n";
  const std::string fragment = R"({"t":1,"sim_t":0.00,"ty)";
  fs::create_directories(events_dir());
  for (const std::string& name : upcoming_names()) std::ofstream(events_dir() / name) << earlier << fragment;
  const std::string log = run_session();
  std::vector<fs::path> used;
  for (const fs::path& file : files_in(events_dir())) {
    if (fs::file_size(file) != earlier.size() + fragment.size()) used.push_back(file);
  }
  ASSERT_EQ(used.size(), 1u);
  const std::string warning = "[Quenmarrow] WARN " + used.front().string() + " ended in a broken line: its last " +
                              std::to_string(fragment.size()) + " bytes were cut off\n";
  EXPECT_EQ(count_of(log, warning), 1u) << log;
  EXPECT_EQ(count_of(log, "WARN"), 1u);
  const auto lines = read_jsonl(used.front());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0]["type"], "plane_unloaded");
  EXPECT_EQ(lines[1]["type"], "plane_loaded");
}

}  // namespace
