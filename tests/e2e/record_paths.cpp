// Paths of the running plugin that the other tests do not reach: the override cleared
// during a hold until the release, new datarefs taken at once, a landing still open when
// the aircraft or the plugin goes, and the identity of a load while an update is required.
#include "tests/e2e/harness.h"

namespace {

using namespace e2e;

constexpr const char* kOverride = "sim/operation/override/override_planepath";

class RecordPaths : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    set_simulator_basics();
    set_cl650_icao();
    set_identity();
  }
  // Runs the simulator with its clock for the given number of frames (20 a second).
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      host::set_float("sim/time/total_running_time_sec", static_cast<float>(host::sim_time()));
      host::run_frames(1);
    }
  }
  // A new simulator with the plugin loaded again, for one more case of a table.
  void fresh() {
    if (id >= 1) host::unload_plugin(id);
    id = -1;
    ASSERT_TRUE(host::mistakes().empty()) << host::mistakes().front();
    host::reset();
    id = host::load_plugin(QMW_PLUGIN_FILE);
    ASSERT_GE(id, 1) << host::last_error();
    set_simulator_basics();
    set_cl650_icao();
  }
  // The types of the event file, the detector's included.
  std::vector<std::string> types() { return types_of(read_jsonl(event_file())); }
};

TEST_F(RecordPaths, OverrideClearedThreeTimesIsReportedAtTheRelease) {
  // Loaded floating 1.5 m above the ground with the engines off: held, put down, released.
  set_floating_start(1.5f);
  enable();
  load_cl650();
  ASSERT_EQ(host::get_ints(kOverride).at(0), 1);
  for (int i = 0; i < 3; ++i) {
    host::set_ints(kOverride, std::vector<int>(20, 0));
    frames(10);
    ASSERT_EQ(host::get_ints(kOverride).at(0), 1) << "not set again";
  }
  frames(30 * 20);
  host::disable_plugin(id);
  std::vector<json> releases;
  for (const json& line : read_jsonl(event_file())) {
    if (line["type"] == "load_release") releases.push_back(line["data"]);
  }
  ASSERT_EQ(releases.size(), 1u);
  EXPECT_EQ(releases[0]["override_lost"], 3);
  const std::string log = host::log_text();
  EXPECT_EQ(count_of(log, "the override found cleared 3 times\n"), 1u) << log;
  EXPECT_EQ(count_of(log, "WARN load guard: the override was found cleared at sim_t "), 1u);
}

// Datarefs that the CL650 registers late are taken at the message itself, not at the
// once-a-second retry: the APU's value counts at the very next step.
TEST_F(RecordPaths, NewDatarefsCountAtTheNextStep) {
  enable();
  load_cl650();
  // Steps come every 0.25 s from here; the retry of missing datarefs runs at each whole
  // second, so the next one after this point is at 2.0 s.
  frames(21);
  host::set_float("abus/CL650/ARINC429/APU-1/words/APU_CONT/0/RPM", 0.0f);
  host::datarefs_added();
  frames(5);  // the step at 1.25 s primes the APU as stopped
  host::set_float("abus/CL650/ARINC429/APU-1/words/APU_CONT/0/RPM", 100.0f);
  frames(5);  // the step at 1.5 s sees it start
  ASSERT_LT(host::sim_time(), 2.0);
  host::disable_plugin(id);
  const auto list = types();
  EXPECT_EQ(std::count(list.begin(), list.end(), "apu_start"), 1) << ::testing::PrintToString(list);
}

// A landing window still open when the aircraft is unloaded or the plugin disabled is
// written first, before the line that ends the recording.
TEST_F(RecordPaths, OpenLandingIsWrittenBeforeTheEnd) {
  struct Case {
    const char* name;
    bool unload;
    const char* end;
  };
  const Case cases[] = {{"unload", true, "plane_unloaded"}, {"disable", false, "session_end"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    set_identity();
    // Loaded flying: engines running, fast.
    host::set_int("sim/flightmodel/failures/onground_any", 0);
    host::set_floats("sim/cockpit2/engine/indicators/N2_percent", {80.0f, 80.0f});
    host::set_float("sim/flightmodel/position/groundspeed", 70.0f);
    host::set_float("sim/flightmodel/position/indicated_airspeed", 135.0f);
    enable();
    load_cl650();
    frames(20);
    host::set_int("sim/flightmodel/failures/onground_any", 1);
    frames(10);  // touched down half a second ago: the window is open
    if (c.unload) host::unload_user_aircraft();
    host::disable_plugin(id);
    const auto list = types();
    const auto landing = std::find(list.begin(), list.end(), "landing");
    const auto end = std::find(list.begin(), list.end(), c.end);
    ASSERT_NE(landing, list.end()) << ::testing::PrintToString(list);
    ASSERT_NE(end, list.end());
    EXPECT_LT(landing, end) << ::testing::PrintToString(list);
    EXPECT_EQ(std::count(list.begin(), list.end(), "landing"), 1);
  }
}

// While an update is required nothing is written, the identity included; once recording
// resumes the identity follows as an "airframe" line, whether it was known at the load or
// came later.
TEST_F(RecordPaths, IdentityFollowsWhenRecordingResumes) {
  for (const bool late : {false, true}) {
    SCOPED_TRACE(late ? "identity late" : "identity known at the load");
    fresh();
    if (!late) set_identity();
    enable();
    ASSERT_TRUE(host::write_int("quenmarrow/compat/state", 2));
    load_cl650();
    frames(40);
    if (late) {
      set_identity();
      host::datarefs_added();
      frames(40);
    }
    ASSERT_TRUE(host::write_int("quenmarrow/compat/state", 0));
    frames(40);
    host::disable_plugin(id);
    const auto lines = read_jsonl(event_file());
    EXPECT_EQ(own_types_of(lines), std::vector<std::string>({"airframe", "session_end"}));
    for (const json& line : lines) {
      if (line["type"] != "airframe") continue;
      EXPECT_EQ(line["data"], json::parse(R"({"uuid":"a1b2c3d4-0001","reg":"C-GQMW","msn":6077,"selcal":"AB-CD"})"));
    }
  }
}

}  // namespace
