// Scenario lines as the runner carries them out: time steps, ramps, typed values,
// companion writes, aircraft paths and the start-up enable.
#include <chrono>
#include <filesystem>
#include <string>

#include "XPLMDataAccess.h"
#include "XPLMProcessing.h"
#include "host/display.h"
#include "host/scenario.h"
#include "host_fixture.h"

namespace {

using qmw_test::HostTest;
using qmw_test::test_plugin_path;
using ScenarioTest = HostTest;

host::Scenario parse(const std::string& text, const std::string& base = "/base") {
  host::ParseResult r = host::parse_scenario(text, "t.flight", base, QMW_SOURCE_DIR);
  EXPECT_TRUE(r.ok) << r.error;
  return r.scenario;
}

TEST_F(ScenarioTest, OrphanLineKeepsTheNameFindable) {
  const host::Scenario s = parse("set float sim/o 2\norphan sim/o\n");
  EXPECT_EQ(host::run_scenario(s, -1, "/tmp").exit_code, 0);
  XPLMDataRef ref = XPLMFindDataRef("sim/o");
  ASSERT_NE(ref, nullptr);
  EXPECT_FALSE(XPLMIsDataRefGood(ref));
  EXPECT_EQ(XPLMGetDataf(ref), 0.0f);
}

TEST_F(ScenarioTest, RampsAndTimeSteps) {
  const host::Scenario s = parse(
      "frame_rate 10\n"
      "at 1\n"
      "ramp float sim/r 0 10 2   # from now, over two seconds\n"
      "+1\n");
  EXPECT_EQ(host::run_scenario(s, -1, "/tmp").exit_code, 0);
  EXPECT_DOUBLE_EQ(host::sim_time(), 2.0);
  EXPECT_NEAR(*host::get_float("sim/r"), 5.0f, 1e-5);
  host::reset();
  host::set_frame_rate(50);  // as qmw-sim --frame-rate 50
  host::run_scenario(parse("ramp float sim/r 0 10 2\n+3\n"), -1, "/tmp");
  EXPECT_EQ(XPLMGetCycleNumber(), 150);
  EXPECT_FLOAT_EQ(*host::get_float("sim/r"), 10.0f) << "a ramp ends on its final value";
}

TEST_F(ScenarioTest, TypedValuesAndEscapes) {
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
  const int id = host::load_plugin(test_plugin_path());
  ASSERT_GE(id, 1) << host::last_error();
  const host::Scenario s = parse(
      "aircraft set tests/fixtures/aircraft/Fixture.acf\n"
      "at 0\n"
      "write int qmw_test/leak 1\n"
      "write int qmw_test/leak 0\n"
      "+0.5\n");
  host::run_scenario(s, id, "/tmp");
  EXPECT_EQ(host::get_int("qmw_test/loop_calls"), 2);
  EXPECT_EQ(host::get_int("qmw_test/leak"), 0);
  EXPECT_EQ(host::get_bytes("qmw_test/calls").rfind("start;enable;", 0), 0u);
  host::unload_plugin(id);
  EXPECT_TRUE(host::mistakes().empty());
}

TEST_F(ScenarioTest, AircraftPathsBesideTheScenarioThenInTheRepository) {
  const std::string repo = std::filesystem::path(QMW_SOURCE_DIR).lexically_normal().string();
  host::Scenario s = parse("aircraft load tests/fixtures/aircraft/Fixture.acf\naircraft set /abs/X.acf\n");
  ASSERT_EQ(s.steps.size(), 2u);
  EXPECT_EQ(s.steps[0].path, repo + "/tests/fixtures/aircraft/Fixture.acf");
  EXPECT_EQ(s.steps[0].text, "Fixture.acf");
  EXPECT_EQ(s.steps[1].path, "/abs/X.acf");
  s = parse("aircraft load aircraft/Fixture.acf\n", std::string(QMW_SOURCE_DIR) + "/tests/fixtures");
  EXPECT_EQ(s.steps[0].path, repo + "/tests/fixtures/aircraft/Fixture.acf");
}

TEST_F(ScenarioTest, CameraSunAndGlLinesReachTheView) {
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
  host::run_scenario(parse("camera pilot\nreverse_z off\n"), -1, "/tmp");
  EXPECT_EQ(host::camera().z, host::Camera{}.z);
  EXPECT_FALSE(host::camera().external);
  EXPECT_EQ(host::get_int("sim/graphics/view/is_reverse_float_z"), 0);
}

TEST_F(ScenarioTest, SettleWaitsInWallClockTimeWithSimulatedTimeStill) {
  const auto started = std::chrono::steady_clock::now();
  host::run_scenario(parse("at 1\nsettle 0.2\n"), -1, "/tmp");
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
  EXPECT_DOUBLE_EQ(host::sim_time(), 1.0);
  for (const char* bad : {"settle\n", "settle -1\n", "settle 11\n", "settle x\n"})
    EXPECT_FALSE(host::parse_scenario(bad, "t.flight", "/base", QMW_SOURCE_DIR).ok) << bad;
}

}  // namespace
