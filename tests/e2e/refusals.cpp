// The plugin file in a simulator that refuses what the real one may refuse: a flight loop,
// the dataref editors, the plugins menu.
#include "host/display.h"
#include "tests/e2e/harness.h"

namespace {

using namespace e2e;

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

}  // namespace
