// The plugin file in a simulator that refuses what the real one may refuse: a flight loop,
// the dataref editors, the plugins menu, the dirt's draw callback.

#include "host/display.h"
#include "tests/e2e/harness.h"

namespace {

using namespace e2e;

// The demo CL650 loaded with every dirt level up, its cut installed and its marks faded in.
void dirty_cl650_installed(size_t installs) {
  host::load_user_aircraft(kCl650File, cl650_path());
  for (const char* name : {"windshield", "cabin", "windshield_dust", "windshield_spots"})
    ASSERT_TRUE(host::write_float(std::string("quenmarrow/dirt/") + name, 0.8f)) << name;
  ASSERT_TRUE(run_until("dirt: interior installed", installs)) << host::log_text();
  host::run_for(3.0);
}

// The 3D view from the seat with the dirt switched on, and the same with it off.
std::pair<std::vector<unsigned char>, std::vector<unsigned char>> seat_view_on_and_off() {
  host::render_view_frame();
  const std::vector<unsigned char> on = host::read_pixels();
  EXPECT_TRUE(host::click_menu("Quenmarrow/Windshield dirt"));
  host::render_view_frame();
  const std::vector<unsigned char> off = host::read_pixels();
  EXPECT_TRUE(host::click_menu("Quenmarrow/Windshield dirt"));
  return {on, off};
}

TEST_F(PluginTest, NoFlightLoopMeansNoEnableAndNothingRegistered) {
  host::refuse({.flight_loops = true});
  EXPECT_FALSE(host::enable_plugin(id));
  EXPECT_NE(host::log_text().find("WARN cannot create the flight loop\n"), std::string::npos) << host::log_text();
  EXPECT_EQ(host::log_text().find("INFO enabled"), std::string::npos);
  EXPECT_TRUE(no_registrations());
  EXPECT_FALSE(host::command_exists("quenmarrow/ui/toggle"));
  host::run_for(1.0);
  EXPECT_TRUE(host::mistakes().empty());
  // A later enable, with the simulator willing again, works.
  host::refuse({});
  enable();
  EXPECT_EQ(host::registrations().flight_loops, 1);
}

TEST_F(PluginTest, NoDatarefEditorAnnouncesNothingAndDoesNotRetry) {
  host::refuse({.editors = true});
  enable();
  host::run_for(2.0);
  EXPECT_EQ(host::log_text().find("datarefs announced"), std::string::npos);
  // The editors arriving later hear nothing until the next enable: one attempt per registration.
  host::refuse({});
  host::run_for(2.0);
  EXPECT_TRUE(host::editor_messages("xplanesdk.examples.DataRefEditor").empty());
  EXPECT_EQ(host::log_text().find("datarefs announced"), std::string::npos);
  host::disable_plugin(id);
  enable();
  host::run_for(1.0);
  EXPECT_EQ(host::editor_messages("xplanesdk.examples.DataRefEditor").size(), 28u);
}

TEST_F(PluginTest, NoPluginsMenuStillGivesWorkingCommands) {
  host::refuse({.plugins_menu = true});
  enable();
  set_simulator_basics();
  set_cl650_icao();
  set_identity();
  ASSERT_TRUE(host::write_int("quenmarrow/lease/state", 1));  // the pilot's: the window stays hidden
  load_cl650();
  host::run_for(1.0);
  EXPECT_EQ(host::registrations().menus, 0);
  EXPECT_EQ(host::registrations().menu_items, 0);
  const auto windows = host::windows();
  ASSERT_EQ(windows.size(), 1u);
  ASSERT_FALSE(windows[0].visible);
  ASSERT_TRUE(host::run_command("quenmarrow/ui/toggle"));
  EXPECT_TRUE(host::windows().at(0).visible);
  ASSERT_TRUE(host::run_command("quenmarrow/action/wash"));
  host::run_for(1.0);
  host::disable_plugin(id);
  EXPECT_TRUE(no_registrations());
  const auto lines = read_jsonl(event_file());
  const auto types = own_types_of(lines);
  EXPECT_NE(std::find(types.begin(), types.end(), "wash"), types.end());
}

TEST_F(PluginTest, ARefusedDrawCallbackIsWarnedOnceDrawsNothingAndIsTriedAgainAtTheNextEnable) {
  set_demo_cl650_scene();
  const std::string warning = "[Quenmarrow] WARN dirt: the draw callback was refused\n";

  host::refuse({.draw_callbacks = true});
  enable();
  EXPECT_EQ(count_of(host::log_text(), warning), 1u) << host::log_text();
  EXPECT_EQ(host::draw_callback_count(), 0);
  dirty_cl650_installed(1);
  const auto [refused, refused_off] = seat_view_on_and_off();
  EXPECT_EQ(differing_pixels(refused, refused_off), 0u) << "the dirt drew without its callback";
  EXPECT_EQ(count_of(host::log_text(), "dirt: first frame"), 0u);
  host::disable_plugin(id);
  EXPECT_TRUE(no_registrations());
  EXPECT_TRUE(host::mistakes().empty()) << host::mistakes().front();

  // The simulator willing again: the next enable registers the callback, and the dirt draws.
  host::refuse({});
  enable();
  EXPECT_EQ(host::draw_callback_count(), 1);
  dirty_cl650_installed(2);
  const auto [drawn, drawn_off] = seat_view_on_and_off();
  EXPECT_GT(differing_pixels(drawn, drawn_off), 10000u) << "no dirt on the glass";
  EXPECT_EQ(differing_pixels(drawn_off, refused_off), 0u);
  const std::string log = host::log_text();
  EXPECT_EQ(count_of(log, "dirt: first frame, camera in the cockpit"), 1u) << log;
  EXPECT_EQ(count_of(log, warning), 1u) << log;
}

}  // namespace
