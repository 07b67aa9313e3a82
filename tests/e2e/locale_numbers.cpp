// Numbers in the files do not depend on the process locale: the same session run in the
// C locale and in a locale with a decimal comma gives the same bytes.
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cmath>

#include "tests/e2e/harness.h"

namespace {

using namespace e2e;

// One session; the files' text with the wall-clock stamps blanked out.
std::string run_session(const char* locale) {
  host::reset();
  if (std::setlocale(LC_ALL, locale) == nullptr) return {};
  const int id = host::load_plugin(QMW_PLUGIN_FILE);
  EXPECT_GE(id, 1) << host::last_error();
  if (id < 1) return {};
  set_simulator_basics();
  set_cl650_icao();
  set_identity();
  host::set_float("sim/time/total_running_time_sec", 1234.5678f);
  host::enable_plugin(id);
  host::load_user_aircraft(kCl650File, cl650_path());
  host::run_for(2.0);
  host::write_float("quenmarrow/dirt/windshield", 0.125f);
  host::write_float("quenmarrow/dirt/exterior", -0.004f);
  host::write_float("quenmarrow/dirt/cabin", 1234567.875f);
  host::run_command("quenmarrow/action/wash");
  host::run_command("quenmarrow/action/clean_cabin");
  host::set_float("sim/time/total_running_time_sec", -0.001f);
  host::load_user_aircraft(kCl650File, cl650_path());
  host::run_for(1.0);
  host::unload_plugin(id);
  std::setlocale(LC_ALL, "C");
  std::string all;
  for (const fs::path& dir : {events_dir(), tracks_dir()}) {
    for (const fs::path& file : files_in(dir)) all += file.parent_path().filename().string() + ":\n" + slurp(file);
  }
  return without_stamps(all);
}

TEST(Locale, FilesAreByteIdenticalUnderADecimalComma) {
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    std::setlocale(LC_ALL, "C");
    GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed (scripts/setup.sh generates it)";
  }
  std::setlocale(LC_ALL, "C");
  const std::string plain = run_session("C");
  const std::string comma = run_session("de_DE.UTF-8");
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(comma, plain);
  EXPECT_NE(plain.find(R"("sim_t":1234.57,"type":"wash","data":{"dirt_windshield":0.12,"dirt_exterior":0.00})"),
            std::string::npos)
      << plain;
  EXPECT_NE(plain.find(R"("data":{"dirt_cabin":1234567.88})"), std::string::npos) << plain;
  EXPECT_NE(plain.find(R"("sim_t":0.00,"type":"plane_loaded")"), std::string::npos) << plain;
}

}  // namespace

namespace {

// qmw-sim on the demo scenario, with the process locale taken from the environment.
std::string run_demo(const std::string& locale, const std::string& out) {
  const std::string command = "QMW_SIM_LOCALE=" + locale + " '" QMW_SIM_EXE "' --plugin '" QMW_PLUGIN_FILE
                              "' --scenario '" QMW_SOURCE_DIR "/scenarios/demo.flight' --out '" + out +
                              "' > /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::string all;
  for (const char* sub : {"events", "tracks"}) {
    for (const fs::path& file : files_in(fs::path(out) / "sim/Output/Quenmarrow" / sub)) {
      all += std::string(sub) + ":\n" + slurp(file);
    }
  }
  return without_stamps(all);
}

TEST(Locale, DemoRunIsByteIdenticalUnderADecimalComma) {
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    std::setlocale(LC_ALL, "C");
    GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed (scripts/setup.sh generates it)";
  }
  std::setlocale(LC_ALL, "C");
  const fs::path out = fs::temp_directory_path() / ("qmw-locale-" + std::to_string(::getpid()));
  const std::string plain = run_demo("C", (out / "c").string());
  const std::string comma = run_demo("de_DE.UTF-8", (out / "de").string());
  ASSERT_NE(plain.find("\"type\":\"wash\""), std::string::npos) << plain;
  EXPECT_EQ(comma, plain);
  fs::remove_all(out);
}

}  // namespace

namespace {

// Loads the CL650 floating 1.5 m above the ground with its engines off, in the stand-in's
// ground model, and runs the simulator with its clock for the given seconds; returns the
// event file's lines.
std::vector<json> floating_load(const std::string& sim, double seconds) {
  host::reset(sim);
  const int id = host::load_plugin(QMW_PLUGIN_FILE);
  EXPECT_GE(id, 1) << host::last_error();
  if (id < 1) return {};
  set_simulator_basics();
  set_cl650_icao();
  set_identity();
  set_floating_start(1.5f);
  host::enable_plugin(id);
  host::load_user_aircraft(kCl650File, cl650_path());
  for (int i = 0; i < static_cast<int>(seconds * 20); ++i) {
    host::set_float("sim/time/total_running_time_sec", static_cast<float>(host::sim_time()));
    host::run_frames(1);
  }
  host::unload_plugin(id);
  EXPECT_TRUE(host::mistakes().empty());
  return read_jsonl(event_file());
}

// The learned parked height is written with a point under a decimal comma, and a plugin
// started later under the same locale reads it back.
TEST(Locale, GuardFileUnderADecimalComma) {
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    std::setlocale(LC_ALL, "C");
    GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed (scripts/setup.sh generates it)";
  }
  const fs::path sim = fs::temp_directory_path() / ("qmw-locale-guard-" + std::to_string(::getpid()));
  fs::remove_all(sim);
  floating_load(sim.string(), 30.0);
  const std::string text = slurp(sim / "Output/Quenmarrow/guard.conf");
  fs::remove_all(sim / "Output/Quenmarrow/events");
  std::vector<json> moves;
  for (const json& line : floating_load(sim.string(), 3.0)) {
    if (line["type"] == "load_guard") moves.push_back(line["data"]);
  }
  std::setlocale(LC_ALL, "C");
  host::reset();
  fs::remove_all(sim);
  EXPECT_NE(text.find("\nparked_agl_m = 0.215\n"), std::string::npos) << text;
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0]["parked_agl_m"], 0.22);
  EXPECT_EQ(moves[0]["move_m"], -1.03);  // 0.25 above the parked height read back
}

}  // namespace

