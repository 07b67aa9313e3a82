// A simulator killed in the middle of a session leaves an event file of whole lines.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <thread>

#include "tests/e2e/harness.h"

// The process environment, handed unchanged to the spawned simulator.
extern char** environ;

namespace {

using namespace e2e;

TEST(CrashSafety, KilledMidRunEveryLineIsWhole) {
  // The output directory is named after this process's id, so separate test runs do not share
  // files.
  const fs::path out = fs::temp_directory_path() / ("qmw-crash-" + std::to_string(getpid()));
  fs::remove_all(out);
  fs::create_directories(out);
  // A long session that writes an event every step.
  std::string scenario =
      "set bytes sim/aircraft/view/acf_ICAO \"CL60\\0\\0\\0\\0\"\n"
      "set int sim/flightmodel/failures/onground_any 1\n"
      "set bytes CL650/afm/cur/uuid \"crash-0001\\0\"\n"
      "set bytes CL650/afm/cur/reg \"C-KILL\\0\"\n"
      "set int CL650/afm/cur/msn 9\n"
      "set bytes CL650/afm/cur/selcal \"KL-AB\\0\"\n"
      "at 0\n"
      "aircraft load tests/fixtures/demo_cl650/CL650.acf\n"
      "ramp float sim/time/total_running_time_sec 0 10000 10000\n"
      "write bytes quenmarrow/lease/holder @0 \"Kim \\\"the pilot\\\"\\0\"\n";
  // Twenty thousand steps, each writing a windshield value and issuing a wash, with "+0.25" after
  // each: far more session than the kill lets run.
  for (int i = 0; i < 20000; ++i) {
    scenario += "write float quenmarrow/dirt/windshield " + std::to_string(i % 100) + "\n";
    scenario += "command quenmarrow/action/wash\n+0.25\n";
  }
  const fs::path scenario_path = out / "long.flight";
  std::ofstream(scenario_path) << scenario;

  const std::string out_text = out.string();
  const std::string scenario_text = scenario_path.string();
  std::vector<std::string> args = {QMW_SIM_EXE, "--plugin", QMW_PLUGIN_FILE, "--scenario", scenario_text,
                                   "--out", out_text};
  std::vector<char*> argv;
  // The pointers come from the strings in args, which must outlive the spawn; the list ends with
  // the null that argv needs.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output goes to /dev/null.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, QMW_SIM_EXE, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  // Wait until the session is well under way, then kill it without warning.
  const fs::path events = out / "sim/Output/Quenmarrow/events";
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  std::size_t seen = 0;
  // Polls every 5 ms, for at most 120 s, until the event file holds more than 20000 bytes.
  while (std::chrono::steady_clock::now() < give_up) {
    const auto files = files_in(events);
    if (!files.empty()) {
      std::error_code ec;
      seen = fs::file_size(files.front(), ec);
      if (!ec && seen > 20000) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // SIGKILL cannot be caught, so the plugin gets no chance to flush or close its file.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  // Confirms the child died of a signal and did not exit on its own before the kill.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it could be killed";
  ASSERT_GT(seen, 20000u) << "the session never got under way";

  const auto files = files_in(events);
  ASSERT_EQ(files.size(), 1u);
  const std::string text = slurp(files.front());
  ASSERT_FALSE(text.empty());
  // A final newline means the last line was written whole.
  EXPECT_EQ(text.back(), '\n');
  const auto lines = read_jsonl(files.front());
  ASSERT_GT(lines.size(), 100u);
  const std::vector<std::string> own = own_types_of(lines);
  ASSERT_GT(own.size(), 100u);
  // The kill leaves no plane_unloaded or session_end: after plane_loaded only washes remain.
  EXPECT_EQ(own.front(), "plane_loaded");
  for (size_t i = 1; i < own.size(); ++i) EXPECT_EQ(own[i], "wash") << i;
  // As many newlines as lines read means no line was lost or split.
  EXPECT_EQ(count_of(text, "\n"), lines.size());
  fs::remove_all(out);
}

}  // namespace
