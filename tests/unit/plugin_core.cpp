// The plugin object's own logic, driven in-process: event door, recent events, folders,
// maintenance countdown, pop-ups and the window's visibility.
#include "plugin/plugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "host/display.h"
#include "host/host.h"
#include "tests/unit/count_of.h"
#include "tests/unit/file_limits.h"

namespace fs = std::filesystem;

namespace {

class PluginCore : public ::testing::Test {
 protected:
  void SetUp() override {
    host::reset();
    p.set_clock([] { return 1797294605L; });
  }
  qmw::Plugin p;
};

TEST(PluginFolders, FromLibraryAndPreferencesPaths) {
  struct Case {
    const char* in;
    const char* plugin;
  };
  const Case cases[] = {
      {"/xp/Resources/plugins/Quenmarrow/lin_x64/Quenmarrow.xpl", "/xp/Resources/plugins/Quenmarrow/"},
      {"C:\\xp\\plugins\\Quenmarrow\\win_x64\\Quenmarrow.xpl", "C:\\xp\\plugins\\Quenmarrow/"},
      {"lin_x64/Quenmarrow.xpl", ""},
      {"Quenmarrow.xpl", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(qmw::plugin_folder_of(c.in), c.plugin) << c.in;
  EXPECT_EQ(qmw::prefs_folder_of("/xp/Output/preferences/X-Plane.prf"), "/xp/Output/preferences/");
  EXPECT_EQ(qmw::prefs_folder_of("C:\\xp\\prefs\\X-Plane.prf"), "C:\\xp\\prefs\\");
  EXPECT_EQ(qmw::prefs_folder_of("X-Plane.prf"), "X-Plane.prf");
}

TEST_F(PluginCore, WriteKeepsTheLastEightAndDropsWithoutFileOrWhenUpdateRequired) {
  p.write("dropped", "{}");  // no file yet
  EXPECT_TRUE(p.recent.empty());
  ASSERT_TRUE(p.events.open(host::sim_dir(), p.clock(), "Output/Quenmarrow/events/"));
  for (int i = 0; i < 9; ++i) {
    p.sim_t = static_cast<float>(i);
    p.write("e" + std::to_string(i), "{}");
  }
  ASSERT_EQ(p.recent.size(), 8u);
  EXPECT_EQ(p.recent.front().type, "e1");
  EXPECT_EQ(p.recent.back().type, "e8");
  EXPECT_EQ(p.recent.back().sim_t, 8.0f);
  p.exposed.compat_state = 3;
  p.write("held back", "{}");
  EXPECT_EQ(p.recent.back().type, "e8");
  EXPECT_EQ(p.events.lines, 9u);
  p.exposed.compat_state = 1;  // an update available is no reason to drop
  p.write("e9", "{}");
  EXPECT_EQ(p.recent.back().type, "e9");
  EXPECT_EQ(p.identity_json(), "{}");
}

TEST_F(PluginCore, RefusedWriteLeavesNoEventFileState) {
  ASSERT_TRUE(p.events.open(host::sim_dir(), p.clock(), "Output/Quenmarrow/events/"));
  EXPECT_TRUE(p.window_input().events_open);
  {
    // The disk refuses the line: files may not grow at all while this lasts.
    const qmw_test::FileSizeLimit none(0);
    p.write("lost", "{}");
  }
  EXPECT_TRUE(p.recent.empty());
  const qmw::WindowInput in = p.window_input();
  EXPECT_FALSE(in.events_open);
  EXPECT_EQ(in.events_path, p.events.path);
  EXPECT_EQ(in.events_written, 0u);
}

}  // namespace

namespace {

TEST_F(PluginCore, MaintenanceCountdownAndNotePopUp) {
  p.window.create([this]() -> const std::vector<qmw::Line>& { return p.lines; });
  p.exposed.maintenance_seconds_left = 100;
  for (int i = 0; i < 41; ++i) p.tick(0.25f);  // dormant steps still count
  EXPECT_EQ(p.maintenance_seconds_now(), 90);
  for (int i = 0; i < 400; ++i) p.tick(0.25f);
  EXPECT_EQ(p.maintenance_seconds_now(), 0);
  p.exposed.maintenance_seconds_left = 30;
  p.tick(0.25f);
  EXPECT_EQ(p.maintenance_seconds_now(), 30);

  EXPECT_FALSE(p.window.visible());
  p.exposed.maintenance_note.value = "C-check due";
  p.tick(0.25f);
  EXPECT_TRUE(p.window.visible());
  EXPECT_TRUE(p.exposed.window_wanted);
  // Closed by its close box: the plugin follows and logs it.
  ASSERT_TRUE(host::close_window_titled("Quenmarrow"));
  p.tick(0.25f);
  EXPECT_FALSE(p.exposed.window_wanted);
  EXPECT_NE(host::log_text().find("INFO window closed by its close box"), std::string::npos);
  // The same note does not pop it again; an empty note only updates the copy.
  p.tick(0.25f);
  EXPECT_FALSE(p.window.visible());
  p.exposed.maintenance_note.value.clear();
  p.tick(0.25f);
  EXPECT_FALSE(p.window.visible());
}

TEST_F(PluginCore, UpdateRequiredPopsOncePerPeriod) {
  p.window.create([this]() -> const std::vector<qmw::Line>& { return p.lines; });
  p.aircraft.cl650 = true;
  int pops = 0;
  auto step = [&](int compat) {
    p.exposed.compat_state = compat;
    p.tick(0.25f);
    if (p.exposed.window_wanted) {
      ++pops;
      p.exposed.window_wanted = false;  // the pilot hides it again
      p.sync_window();
    }
  };
  for (int compat : {2, 3, 2}) step(compat);
  EXPECT_EQ(pops, 1);
  for (int compat : {0, 2, 1, 3}) step(compat);
  EXPECT_EQ(pops, 3);
}

}  // namespace

namespace {

TEST_F(PluginCore, UnfoundControlsAreRetriedQuietly) {
  p.aircraft.cl650 = true;
  p.dirt.controls.emplace_back();  // a control whose dataref does not exist
  for (int i = 0; i < 40; ++i) p.tick(0.25f);
  p.receive_message(0, 114, nullptr);  // not enabled: ignored
  for (int i = 0; i < 4; ++i) p.tick(0.25f);
  const std::string log = host::log_text();
  EXPECT_EQ(qmw_test::count_of(log, "touches: 0 of 1 controls"), 1u) << log;
  EXPECT_TRUE(p.touches.watched.empty());
}

}  // namespace

namespace {

// A step time that is NaN, negative or infinite counts as no time: every timer of the
// step stays finite, and the track and the reports go on.
TEST_F(PluginCore, BadStepTimesCountAsNoTime) {
  host::set_float("sim/time/total_running_time_sec", 10.0f);
  host::set_floats("sim/cockpit2/engine/indicators/N2_percent", {80.0f, 80.0f});
  host::set_float("sim/flightmodel/position/y_agl", 1000.0f);
  host::set_float("sim/weather/aircraft/precipitation_on_aircraft_ratio", 0.0f);
  host::set_float("sim/weather/aircraft/temperature_ambient_deg_c", 5.0f);
  p.aircraft.cl650 = true;
  p.inputs.resolve();
  ASSERT_TRUE(p.tracks.open(host::sim_dir(), p.clock(), "Output/Quenmarrow/tracks/"));
  p.tick(0.25f);  // primes the detector; the first track sample
  ASSERT_EQ(p.tracks.lines, 1u);
  for (float bad : {std::nanf(""), -1.0f, -INFINITY, INFINITY}) p.tick(bad);
  const float timers[] = {p.recorder.since_last,         p.recorder.burst_left,          p.detector.env_since_sample_s,
                          p.detector.env_since_report_s, p.detector.since_service_s,     p.detector.air_time_s,
                          p.since_touches_drain_s,       p.since_resolve_s,              p.maintenance_elapsed_s,
                          p.since_touches_bind_s};
  for (float t : timers) EXPECT_TRUE(std::isfinite(t)) << t;
  for (int i = 0; i < 8; ++i) p.tick(0.25f);
  EXPECT_EQ(p.tracks.lines, 3u);  // one a second: at 1 s and 2 s
}

}  // namespace
