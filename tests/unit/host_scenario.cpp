// Scenario lines as the runner carries them out: time steps, ramps, typed values,
// companion writes, aircraft paths and the start-up enable.
#include <chrono>
#include <filesystem>
#include <string>

#include "XPLMDataAccess.h"
#include "XPLMDisplay.h"
#include "XPLMMenus.h"
#include "XPLMPlugin.h"
#include "XPLMProcessing.h"
#include "host/display.h"
#include "host/scenario.h"
#include "host_fixture.h"

namespace {

using qmw_test::HostTest;
using qmw_test::test_plugin_path;
using ScenarioTest = HostTest;

// Parses as though from a file named t.flight in base, with QMW_SOURCE_DIR as the repository for
// aircraft lookups. A parse failure is reported but does not stop the test; the scenario is
// returned either way.
host::Scenario parse(const std::string& text, const std::string& base = "/base") {
  host::ParseResult r = host::parse_scenario(text, "t.flight", base, QMW_SOURCE_DIR);
  EXPECT_TRUE(r.ok) << r.error;
  return r.scenario;
}

TEST_F(ScenarioTest, OrphanLineKeepsTheNameFindable) {
  // After orphan, the name still finds a ref, but the ref is no longer good and reads 0 rather
  // than the 2 that was set.
  const host::Scenario s = parse("set float sim/o 2\norphan sim/o\n");
  EXPECT_EQ(host::run_scenario(s, -1, "/tmp").exit_code, 0);
  XPLMDataRef ref = XPLMFindDataRef("sim/o");
  ASSERT_NE(ref, nullptr);
  EXPECT_FALSE(XPLMIsDataRefGood(ref));
  EXPECT_EQ(XPLMGetDataf(ref), 0.0f);
}

TEST_F(ScenarioTest, RampsAndTimeSteps) {
  // At 10 fps, at 1 moves the clock to 1 s, and the ramp runs 0 to 10 over 1 s to 3 s. +1 stops at
  // 2 s, halfway, so the value is 5.
  const host::Scenario s = parse(
      "frame_rate 10\n"
      "at 1\n"
      "ramp float sim/r 0 10 2   # from now, over two seconds\n"
      "+1\n");
  EXPECT_EQ(host::run_scenario(s, -1, "/tmp").exit_code, 0);
  EXPECT_DOUBLE_EQ(host::sim_time(), 2.0);
  EXPECT_NEAR(*host::get_float("sim/r"), 5.0f, 1e-5);
  host::reset();
  // Without a frame_rate line the scenario keeps the host's rate, so +3 at 50 fps is 150 cycles.
  // That is past the ramp's 2 s, so it holds the final value.
  host::set_frame_rate(50);  // as qmw-sim --frame-rate 50
  host::run_scenario(parse("ramp float sim/r 0 10 2\n+3\n"), -1, "/tmp");
  EXPECT_EQ(XPLMGetCycleNumber(), 150);
  EXPECT_FLOAT_EQ(*host::get_float("sim/r"), 10.0f) << "a ramp ends on its final value";
}

TEST_F(ScenarioTest, TypedValuesAndEscapes) {
  // \x35 becomes the character 5, \" a quote and \0 a zero byte, so a/b holds the six bytes
  // checked below. readonly makes a/i refuse writes, and bad makes a/d yield no value.
  const host::Scenario s = parse(
      "set int a/i -3\n"
      "set double a/d 1e-3\n"
      "set ints a/vi 1 2 3\n"
      "set floats a/vf 0.5 -0.25\n"
      "set bytes a/b \"N6\\x35\\\"0\\0\"\n"
      "readonly a/i\n"
      "bad a/d\n");
  host::run_scenario(s, -1, "/tmp");
  EXPECT_EQ(host::get_int("a/i"), -3);
  EXPECT_FALSE(host::write_int("a/i", 1));
  EXPECT_FALSE(host::get_double("a/d").has_value());
  EXPECT_EQ(host::get_ints("a/vi"), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(host::get_floats("a/vf"), (std::vector<float>{0.5f, -0.25f}));
  EXPECT_EQ(host::get_bytes("a/b"), std::string("N65\"0\0", 6));
  EXPECT_DOUBLE_EQ(host::sim_time(), 0.0) << "no time step, no time";
}

TEST_F(ScenarioTest, ThePluginIsEnabledAtTheFirstTimeStepAndWritesReachIt) {
  // A plugin id of 1 or more means the load succeeded; otherwise last_error explains why.
  const int id = host::load_plugin(test_plugin_path());
  ASSERT_GE(id, 1) << host::last_error();
  const host::Scenario s = parse(
      "aircraft set tests/fixtures/aircraft/Fixture.acf\n"
      "at 0\n"
      "write int qmw_test/leak 1\n"
      "write int qmw_test/leak 0\n"
      "+0.5\n");
  host::run_scenario(s, id, "/tmp");
  // rfind with position 0 matches only at index 0, so this checks that the plugin's call log
  // begins with start then enable. It shows the plugin was enabled no later than at 0.
  EXPECT_EQ(host::get_int("qmw_test/loop_calls"), 2);
  EXPECT_EQ(host::get_int("qmw_test/leak"), 0);
  EXPECT_EQ(host::get_bytes("qmw_test/calls").rfind("start;enable;", 0), 0u);
  host::unload_plugin(id);
  EXPECT_TRUE(host::mistakes().empty());
}

TEST_F(ScenarioTest, AircraftPathsBesideTheScenarioThenInTheRepository) {
  // Normalised so that the expected paths compare equal to the resolver's normalised output. The
  // absolute path below, for example, loses its "./".
  const std::string repo = std::filesystem::path(QMW_SOURCE_DIR).lexically_normal().string();
  const std::string absolute = repo + "/tests/fixtures/shape_aircraft/./Shape.acf";
  // /base does not hold the relative path, so it is resolved in the repository. The absolute path
  // is kept as given, only normalised.
  host::Scenario s = parse("aircraft load tests/fixtures/aircraft/Fixture.acf\naircraft set " + absolute + "\n");
  ASSERT_EQ(s.steps.size(), 2u);
  EXPECT_EQ(s.steps[0].path, repo + "/tests/fixtures/aircraft/Fixture.acf");
  // A step's text is the file name alone.
  EXPECT_EQ(s.steps[0].text, "Fixture.acf");
  EXPECT_EQ(s.steps[1].path, repo + "/tests/fixtures/shape_aircraft/Shape.acf");
  // With the scenario's base set to tests/fixtures, aircraft/Fixture.acf is found beside the
  // scenario.
  s = parse("aircraft load aircraft/Fixture.acf\n", std::string(QMW_SOURCE_DIR) + "/tests/fixtures");
  EXPECT_EQ(s.steps[0].path, repo + "/tests/fixtures/aircraft/Fixture.acf");
}

TEST_F(ScenarioTest, AnAircraftFileThatDoesNotExistIsABadLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"at 0\naircraft load CL650/CL650.acf\n", "t.flight:2: no aircraft file \"CL650/CL650.acf\""},
      {"aircraft set tests/fixtures/aircraft/Missing.acf\n", "t.flight:1: no aircraft file"},
      {"aircraft load /no/such/X.acf\n", "t.flight:1: no aircraft file \"/no/such/X.acf\""},
      {"aircraft load tests/fixtures/aircraft\n", "t.flight:1: no aircraft file"},  // a folder
  };
  for (const Case& c : cases) {
    const host::ParseResult r = host::parse_scenario(c.text, "t.flight", "/base", QMW_SOURCE_DIR);
    EXPECT_FALSE(r.ok) << c.text;
    // Prefix check, as rfind from position 0 matches only at the start.
    EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
  }
}

// Every scenario of the project reads: each aircraft it loads exists.
TEST_F(ScenarioTest, EveryScenarioOfTheProjectReads) {
  // Counting the files read guards against passing with none. At least 7 .flight files must be
  // present and parse.
  int read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(QMW_SOURCE_DIR) + "/scenarios")) {
    if (entry.path().extension() != ".flight") continue;
    const host::ParseResult r = host::read_scenario(entry.path().string(), QMW_SOURCE_DIR);
    EXPECT_TRUE(r.ok) << r.error;
    ++read;
  }
  EXPECT_GE(read, 7);
}

// A global counter, because the draw callback is registered with a null refcon. count_draw returns
// 1.
int g_draws = 0;
int count_draw(XPLMDrawingPhase, int, void*) {
  ++g_draws;
  return 1;
}
// Used only to test whether creating a flight loop is granted; the loop is never scheduled.
float no_loop(float, float, int, void*) { return 0; }

TEST_F(ScenarioTest, RenderingCadenceLines) {
  ASSERT_EQ(XPLMRegisterDrawCallback(count_draw, xplm_Phase_Window, 0, nullptr), 1);
  struct Case {
    const char* text;
    int draws;
  };
  // 20 frames a second: 0.35 s is 7 frames.
  for (const Case& c : {Case{"rendering every 3\n+0.35\n", 3}, Case{"rendering on\n+0.35\n", 7},
                        Case{"rendering every 2\n+0.35\nrendering off\n+0.35\n", 4},
                        Case{"rendering every 100000\n+0.35\n", 1}}) {
    g_draws = 0;
    EXPECT_EQ(host::run_scenario(parse(c.text), -1, "/tmp").exit_code, 0);
    EXPECT_EQ(g_draws, c.draws) << c.text;
    // Rendering state outlives run_scenario, so it is turned off before the next case.
    host::set_rendering(false);
  }
  XPLMUnregisterDrawCallback(count_draw, xplm_Phase_Window, 0, nullptr);
}

TEST_F(ScenarioTest, RefuseLinesNameWhatTheSimulatorRefusesFromThenOn) {
  // Each probe undoes what it made, so probing leaves no registrations behind.
  auto loop_created = [] {
    XPLMCreateFlightLoop_t p{sizeof(XPLMCreateFlightLoop_t), xplm_FlightLoop_Phase_AfterFlightModel, no_loop, nullptr};
    XPLMFlightLoopID id = XPLMCreateFlightLoop(&p);
    if (id) XPLMDestroyFlightLoop(id);
    return id != nullptr;
  };
  auto draw_registered = [] {
    const bool ok = XPLMRegisterDrawCallback(count_draw, xplm_Phase_Window, 0, nullptr) == 1;
    if (ok) XPLMUnregisterDrawCallback(count_draw, xplm_Phase_Window, 0, nullptr);
    return ok;
  };
  auto editors = [] { return XPLMFindPluginBySignature("xplanesdk.examples.DataRefEditor") != XPLM_NO_PLUGIN_ID; };
  auto menu = [] { return XPLMFindPluginsMenu() != nullptr; };
  struct Case {
    const char* line;
    bool loops, draws, editors, menu;  // still granted
  };
  // Cases run one after another without a reset. A later line replaces the earlier refusals: after
  // flight_loops is refused, "refuse editors" has loops granted again, and "refuse none" grants
  // everything.
  const Case cases[] = {
      {"refuse draw_callbacks\n", true, false, true, true},
      {"refuse flight_loops plugins_menu\n", false, true, true, false},
      {"refuse editors\n", true, true, false, true},
      {"refuse draw_callbacks editors flight_loops plugins_menu\n", false, false, false, false},
      {"refuse none\n", true, true, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::run_scenario(parse(c.line), -1, "/tmp").exit_code, 0);
    EXPECT_EQ(loop_created(), c.loops) << c.line;
    EXPECT_EQ(draw_registered(), c.draws) << c.line;
    EXPECT_EQ(editors(), c.editors) << c.line;
    EXPECT_EQ(menu(), c.menu) << c.line;
  }
  EXPECT_TRUE(host::mistakes().empty());
}

TEST_F(ScenarioTest, BadRenderingAndRefuseLines) {
  // Rejected: a period of 0, a negative, non-numeric or missing period, one above 100000, an extra
  // argument, refuse with nothing or with an unknown name, none together with a name, and a
  // trailing unknown word.
  for (const char* bad : {"rendering every 0\n", "rendering every -2\n", "rendering every x\n", "rendering every\n",
                          "rendering every 100001\n", "rendering every 2 3\n", "refuse\n", "refuse all\n",
                          "refuse none editors\n", "refuse editors sometimes\n"})
    EXPECT_FALSE(host::parse_scenario(bad, "t.flight", "/base", QMW_SOURCE_DIR).ok) << bad;
}

TEST_F(ScenarioTest, CameraSunAndGlLinesReachTheView) {
  // The camera line's fields are x, y, z, heading, pitch and field of view in degrees, then
  // outside, as the checks below read them back.
  host::run_scenario(parse("camera 0.5 1 -6 20 -10 75 outside\n"
                           "sun 12.5 270\n"
                           "reverse_z on\n"),
                     -1, "/tmp");
  const host::Camera c = host::camera();
  EXPECT_EQ(c.x, 0.5);
  EXPECT_EQ(c.y, 1.0);
  EXPECT_EQ(c.z, -6.0);
  EXPECT_EQ(c.heading_deg, 20.0);
  EXPECT_EQ(c.pitch_deg, -10.0);
  EXPECT_EQ(c.fov_deg, 75.0);
  EXPECT_TRUE(c.external);
  EXPECT_EQ(host::get_int("sim/graphics/view/view_is_external"), 1);
  EXPECT_EQ(host::get_float("sim/graphics/scenery/sun_pitch_degrees"), 12.5f);
  EXPECT_EQ(host::get_float("sim/graphics/scenery/sun_heading_degrees"), 270.0f);
  EXPECT_EQ(host::get_int("sim/graphics/view/is_reverse_float_z"), 1);
  // camera pilot restores the default eye position and the inside view.
  host::run_scenario(parse("camera pilot\nreverse_z off\n"), -1, "/tmp");
  EXPECT_EQ(host::camera().z, host::Camera{}.z);
  EXPECT_FALSE(host::camera().external);
  EXPECT_EQ(host::get_int("sim/graphics/view/is_reverse_float_z"), 0);
}

TEST_F(ScenarioTest, SettleWaitsInWallClockTimeWithSimulatedTimeStill) {
  const auto started = std::chrono::steady_clock::now();
  // settle sleeps in real time. The simulated clock stays at 1 s, where at left it.
  host::run_scenario(parse("at 1\nsettle 0.2\n"), -1, "/tmp");
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
  EXPECT_DOUBLE_EQ(host::sim_time(), 1.0);
  // Rejected: a missing value, a negative value, 11 and a non-number.
  for (const char* bad : {"settle\n", "settle -1\n", "settle 11\n", "settle x\n"})
    EXPECT_FALSE(host::parse_scenario(bad, "t.flight", "/base", QMW_SOURCE_DIR).ok) << bad;
}

}  // namespace
