// The load guard end to end with the real plugin file and the stand-in's ground model:
// a CL650 loaded floating, rolled or sunk with its engines off is held, moved or levelled,
// released, and its parked height learned; a start in flight still records its landing.
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <map>

#include "tests/e2e/harness.h"

namespace {

using namespace e2e;
using ordered = nlohmann::ordered_json;

// A scenario run through qmw-sim in a scratch folder of its own.
struct ScenarioRun {
  // The scratch folder's name includes the scenario and the process id, so two tests or two runs
  // at once do not share files.
  fs::path out;
  std::vector<ordered> events;
  std::string log;

  // Runs qmw-sim as a child process; ok is true only for exit status 0. Events are read only when
  // the events folder holds exactly one file, otherwise the list stays empty and the tests'
  // non-empty checks fail.
  explicit ScenarioRun(const std::string& scenario) {
    out = fs::temp_directory_path() / ("qmw-guard-" + scenario + "-" + std::to_string(::getpid()));
    // The folder is cleared first, so files left over from an earlier run with the same id cannot
    // be counted.
    fs::remove_all(out);
    const std::string command = "'" QMW_SIM_EXE "' --plugin '" QMW_PLUGIN_FILE "' --scenario '" QMW_SOURCE_DIR
                                "/scenarios/" + scenario + ".flight' --out '" + out.string() + "' > /dev/null";
    ok = std::system(command.c_str()) == 0;
    const auto files = files_in(out / "sim/Output/Quenmarrow/events");
    if (files.size() == 1) {
      for (const std::string& line : split_lines(slurp(files.front()))) {
        // A line that does not parse is reported as a non-fatal failure and skipped, so the lines
        // after it are still checked.
        try {
          events.push_back(ordered::parse(line));
        } catch (const std::exception& e) {
          ADD_FAILURE() << e.what() << " in: " << line;
        }
      }
    }
    log = slurp(out / "sim/Log.txt");
  }
  // The folder is removed on every exit, including when an assertion returns early from the test.
  ~ScenarioRun() { fs::remove_all(out); }
  // rfind(prefix, 0) == 0 is a starts-with test: "load_" keeps load_guard, load_check and the rest
  // in file order, and the empty default keeps every event's type.
  std::vector<std::string> types(const std::string& prefix = "") const {
    std::vector<std::string> list;
    for (const ordered& e : events) {
      const std::string type = e.value("type", std::string());
      if (type.rfind(prefix, 0) == 0) list.push_back(type);
    }
    return list;
  }
  // Returns the data objects of the events whose type matches exactly, in file order.
  std::vector<ordered> of(const std::string& type) const {
    std::vector<ordered> list;
    for (const ordered& e : events)
      if (e.value("type", std::string()) == type) list.push_back(e["data"]);
    return list;
  }
  bool ok = false;
};

// ordered_json keeps keys in the order they were parsed, so this list lets tests check the order
// of the fields, not only that they are present.
std::vector<std::string> keys_of(const ordered& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// The parked height of a guard file's value line.
std::optional<double> guard_value(const std::string& text) {
  // Finds the first "parked_agl_m = " and parses the number right after it with from_chars, which
  // ignores the locale. "parked_agl_m = 0.215" gives 0.215; a missing key, or no digits after it,
  // gives nullopt.
  const std::string key = "parked_agl_m = ";
  const size_t at = text.find(key);
  if (at == std::string::npos) return std::nullopt;
  double value = 0;
  const char* first = text.data() + at + key.size();
  const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
  if (ec != std::errc() || end == first) return std::nullopt;
  return value;
}

TEST(LoadGuard, FloatingRolledAndSunkAreHeldMovedLevelledAndReleased) {
  const ScenarioRun run("load_guard");
  ASSERT_TRUE(run.ok) << "qmw-sim failed or the host saw mistakes";
  ASSERT_FALSE(run.events.empty());
  // Every event has exactly these four top-level keys, in this order.
  for (const ordered& e : run.events) EXPECT_EQ(keys_of(e), (std::vector<std::string>{"t", "sim_t", "type", "data"}));

  // Floating: one move down, then release; rolled: one levelling; sunk: one move up.
  EXPECT_EQ(run.types("load_"),
            (std::vector<std::string>{"load_guard", "load_check", "load_release", "load_check",  //
                                      "load_level", "load_check", "load_release", "load_check",  //
                                      "load_guard", "load_check", "load_release", "load_check"}));
  // Putting the floating aircraft down is no landing, and nothing flew.
  for (const char* type : {"landing", "hard_landing", "takeoff", "crash"}) EXPECT_TRUE(run.of(type).empty()) << type;

  // The fields every load event carries; with() appends a type's own fields after them, so the
  // expected order is the base fields first, then the extras.
  const std::vector<std::string> base = {"since_load_s", "agl_m",     "on_ground", "gs_ms",           "engines_off",
                                         "parked_agl_m", "pitch_deg", "roll_deg",  "gears_on_ground", "gears"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> keys = base;
    keys.insert(keys.end(), extra.begin(), extra.end());
    return keys;
  };
  const std::map<std::string, std::vector<std::string>> keys = {
      {"load_check", base},
      {"load_guard", with({"move_m", "move_number"})},
      {"load_level", with({"level_number", "rehold"})},
      {"load_release", with({"moves", "levels", "override_lost", "g_warning_off"})},
  };
  for (const auto& [type, expected] : keys) {
    for (const ordered& data : run.of(type)) EXPECT_EQ(keys_of(data), expected) << type << ": " << data.dump();
  }

  const auto moves = run.of("load_guard");
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0]["parked_agl_m"], "unknown");  // nothing learned yet: 0.25 m above the ground
  // From 1.5 m down to the default 0.25 m gives a move of -1.25 m.
  EXPECT_DOUBLE_EQ(moves[0]["move_m"].get<double>(), -1.25);
  EXPECT_EQ(moves[0]["move_number"], 1);
  // The learned 0.215 m appears in the event rounded to two places as 0.22, while the move uses
  // the full value: 0.465 - (-0.5) = 0.965, shown as 0.97.
  EXPECT_DOUBLE_EQ(moves[1]["parked_agl_m"].get<double>(), 0.22);  // learned in the first load
  EXPECT_DOUBLE_EQ(moves[1]["move_m"].get<double>(), 0.97);         // -0.5 up to 0.215 + 0.25
  const auto levels = run.of("load_level");
  ASSERT_EQ(levels.size(), 1u);
  // Rolled 8 degrees with 2 of the 3 gears touching; the levelling does not ask for the hold
  // again.
  EXPECT_DOUBLE_EQ(levels[0]["roll_deg"].get<double>(), 8.0);
  EXPECT_EQ(levels[0]["gears_on_ground"], 2);
  EXPECT_EQ(levels[0]["rehold"], false);
  const auto releases = run.of("load_release");
  // One release per load. The first comes after the single move, the second after the single
  // levelling, and none found the override cleared.
  ASSERT_EQ(releases.size(), 3u);
  for (const ordered& r : releases) {
    EXPECT_EQ(r["g_warning_off"], true);
    EXPECT_EQ(r["override_lost"], 0);
  }
  EXPECT_EQ(releases[0]["moves"], 1);
  EXPECT_EQ(releases[1]["levels"], 1);

  // The log follows the step's table, once per load.
  for (const char* line : {
           "INFO load guard: the aircraft stood 1.500000 m off the ground with the engines off; moved -1.250000 m "
           "to the parked height",
           "INFO load guard: the aircraft stood pitched 0.000000 deg and rolled 8.000000 deg with the engines off, 2 "
           "of 3 gears on the ground: levelled",
           "INFO load guard: the aircraft stood -0.500000 m off the ground with the engines off; moved 0.965000 m "
           "to the parked height",
           "INFO load guard: the aircraft released to the simulator after 1 moves and 0 levellings, the override "
           "found cleared 0 times",
           "INFO load guard: the aircraft released to the simulator after 0 moves and 1 levellings, the override "
           "found cleared 0 times",
       }) {
    // At least once, because each line depends on its own load; the three lines below, which every
    // load writes, must appear exactly three times.
    EXPECT_GE(count_of(run.log, line), 1u) << line;
  }
  EXPECT_EQ(count_of(run.log, "INFO load guard: the aircraft is held still until it stands on the ground"), 3u);
  EXPECT_EQ(count_of(run.log, "INFO load guard: the G-limit warning is off until the release"), 3u);
  EXPECT_EQ(count_of(run.log, "INFO load guard: the G-limit warning is the pilot's again"), 3u);

  // The learned height, from the ground model's parked height.
  const auto value = guard_value(slurp(run.out / "sim/Output/Quenmarrow/guard.conf"));
  ASSERT_TRUE(value.has_value());
  // The file keeps the full 0.215, not the two-place value the events show.
  EXPECT_DOUBLE_EQ(*value, 0.215);
}

// A start in the air is checked twice but never held, and the landing that follows is recorded as
// one landing with no takeoff.
TEST(LoadGuard, StartInFlightIsNotHeldAndItsLandingIsRecorded) {
  const ScenarioRun run("loaded_in_flight");
  ASSERT_TRUE(run.ok) << "qmw-sim failed or the host saw mistakes";
  EXPECT_EQ(run.types("load_"), (std::vector<std::string>{"load_check", "load_check"}));
  EXPECT_EQ(run.of("landing").size(), 1u);
  EXPECT_TRUE(run.of("takeoff").empty());
  EXPECT_EQ(count_of(run.log, "held still"), 0u);
}

// In the simulator itself: the override and the G-limit warning as the pilot left them,
// the aircraft on its gear, and the guard file written before the session ends.
class LoadGuardInProcess : public PluginTest {};

// Runs in-process so the test can read the simulator's own datarefs: the override and the G
// warning are changed while the aircraft is held, then restored when it is released.
TEST_F(LoadGuardInProcess, FloatingLoadEndsOnItsGearWithThePreferencesGivenBack) {
  set_simulator_basics();
  set_cl650_icao();
  set_identity();
  host::set_int("sim/flightmodel/failures/onground_any", 0);
  host::set_ints("sim/operation/override/override_planepath", std::vector<int>(20, 0));
  host::set_int("sim/operation/prefs/warn_overgforce", 1);
  // Three entries with a gear type, matching the "2 of 3 gears" the scenario logs.
  host::set_ints("sim/aircraft/parts/acf_gear_type", {1, 1, 1, 0, 0, 0, 0, 0, 0, 0});
  host::set_ints("sim/flightmodel2/gear/on_ground", std::vector<int>(10, 0));
  // An identity quaternion: the aircraft stands with no pitch or roll.
  host::set_floats("sim/flightmodel/position/q", {1, 0, 0, 0});
  host::set_double("sim/flightmodel/position/local_y", 37.5);
  host::set_double("sim/flightmodel/position/elevation", 37.5);
  host::set_float("sim/flightmodel/position/y_agl", 2.0f);
  host::set_int("qmw_host/ground_model", 1);
  enable();
  load_cl650();
  // Straight after the load, before any frame runs, the hold is already in force: the path
  // override is set and the G warning is off.
  EXPECT_EQ(host::get_ints("sim/operation/override/override_planepath").at(0), 1);
  EXPECT_EQ(host::get_int("sim/operation/prefs/warn_overgforce"), std::optional<int>(0));
  // 600 frames, one at a time, so the clock dataref is refreshed before every frame.
  for (int i = 0; i < 30 * 20; ++i) {
    // The simulator's clock runs with the frames.
    host::set_float("sim/time/total_running_time_sec", static_cast<float>(host::sim_time()));
    host::run_frames(1);
  }
  EXPECT_EQ(host::get_ints("sim/operation/override/override_planepath").at(0), 0);
  EXPECT_EQ(host::get_int("sim/operation/prefs/warn_overgforce"), std::optional<int>(1));
  const auto agl = host::get_float("sim/flightmodel/position/y_agl");
  ASSERT_TRUE(agl.has_value());
  // Settled within 1 cm of the learned parked height of 0.215 m.
  EXPECT_NEAR(*agl, 0.215f, 0.01f);
  EXPECT_EQ(host::get_int("sim/flightmodel/failures/onground_any"), std::optional<int>(1));
  const auto value = guard_value(slurp(fs::path(host::sim_dir()) / "Output/Quenmarrow/guard.conf"));
  ASSERT_TRUE(value.has_value());
  EXPECT_DOUBLE_EQ(*value, 0.215);
  // Disable ends the session, so the event file is complete before it is read.
  host::disable_plugin(id);
  const auto types = types_of(read_jsonl(event_file()));
  // Being set down onto the gear is not a landing, and the one load has one release.
  EXPECT_EQ(std::count(types.begin(), types.end(), "landing"), 0);
  EXPECT_EQ(std::count(types.begin(), types.end(), "load_release"), 1);
}

}  // namespace
