// Loading a real plugin file into the host: entry-point order, ids, paths, messages,
// the dataref-editor stand-ins, and the registrations a disable must leave behind.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "XPLMPlanes.h"
#include "XPLMPlugin.h"
#include "XPLMUtilities.h"
#include "host_fixture.h"

namespace {

using qmw_test::HostTest;
using qmw_test::test_plugin_path;
using PluginTest = HostTest;

// Reads the record the test plugin keeps in this dataref; the expected strings below show one
// entry per entry point or message, each ending in ";".
std::string calls() { return host::get_bytes("qmw_test/calls"); }

// True only when every count the host keeps is zero. It is checked right after loading, because
// start registers nothing, and again after disable or unload, because the host drops whatever is
// left.
bool all_zero(const host::Registrations& r) {
  return r.flight_loops == 0 && r.accessors == 0 && r.command_handlers == 0 && r.menus == 0 &&
         r.menu_items == 0 && r.windows == 0 && r.draw_callbacks == 0;
}

TEST_F(PluginTest, LifecycleInTheSimulatorsOrder) {
  const int id = host::load_plugin(test_plugin_path());
  ASSERT_GE(id, 1) << host::last_error();
  EXPECT_EQ(XPLMFindPluginBySignature("quenmarrow.host_test"), id);
  EXPECT_TRUE(host::feature_enabled("XPLM_WANTS_DATAREF_NOTIFICATIONS"));
  EXPECT_TRUE(all_zero(host::registrations())) << "start registers nothing";

  ASSERT_TRUE(host::enable_plugin(id));
  EXPECT_EQ(calls(), "start;enable;path=" + test_plugin_path() + ";");
  const host::Registrations r = host::registrations();
  EXPECT_EQ(r.flight_loops, 1);
  EXPECT_EQ(r.accessors, 6);
  EXPECT_EQ(r.command_handlers, 1);
  EXPECT_EQ(r.menus, 1);

  // One second of simulated time gives the plugin's flight loop four calls, each told 0.25 s has
  // passed since the one before.
  host::run_for(1.0);
  EXPECT_EQ(host::get_int("qmw_test/loop_calls"), 4);
  EXPECT_EQ(host::get_float("qmw_test/last_elapsed"), 0.25f);

  host::disable_plugin(id);
  EXPECT_TRUE(all_zero(host::registrations()));
  // The plugin is already disabled, so unloading it only adds the stop line to the log.
  host::unload_plugin(id);
  EXPECT_EQ(host::log_text(),
            "test: start\ntest: enable\ntest: path=" + test_plugin_path() + "\ntest: disable\ntest: stop\n");
  EXPECT_EQ(XPLMFindPluginBySignature("quenmarrow.host_test"), -1);
  EXPECT_TRUE(host::mistakes().empty());

  // A second round in the same process.
  const int again = host::load_plugin(test_plugin_path());
  ASSERT_GE(again, 1);
  // A second load in the same process gets a new id rather than the old one.
  EXPECT_NE(again, id);
  EXPECT_TRUE(host::enable_plugin(again));
  // Unloading while still enabled leaves no registrations and no mistakes, so unload also runs
  // disable.
  host::unload_plugin(again);
  EXPECT_TRUE(all_zero(host::registrations()));
  EXPECT_TRUE(host::mistakes().empty());
}

TEST_F(PluginTest, MessagesCarryThePlaneIndexAndReachOnlyEnabledPlugins) {
  const int id = host::load_plugin(test_plugin_path());
  ASSERT_GE(id, 1);
  host::send_message(0, XPLM_MSG_PLANE_LOADED, 0);  // not enabled yet: not delivered
  ASSERT_TRUE(host::enable_plugin(id));
  host::load_user_aircraft("CL650.acf", "/sim/Aircraft/CL650/CL650.acf");
  host::send_message(0, XPLM_MSG_PLANE_LOADED, 3);
  host::datarefs_added();
  host::unload_user_aircraft();
  // Each message is recorded as "msg <from> <message> <param>". The message sent before enable is
  // missing. datarefs_added and unload_user_aircraft each add one, with param 0.
  EXPECT_EQ(calls(), "start;enable;path=" + test_plugin_path() +
                         ";msg 0 102 0;msg 0 102 3;msg 0 114 0;msg 0 106 0;");
  char file[256], path[512];
  // After the user aircraft is unloaded, model 0's file name comes back empty.
  XPLMGetNthAircraftModel(0, file, path);
  EXPECT_STREQ(file, "");
  host::unload_plugin(id);
}

TEST_F(PluginTest, DatarefEditorsKeepTheNamesTheyAreSent) {
  const int dre = XPLMFindPluginBySignature("xplanesdk.examples.DataRefEditor");
  const int drt = XPLMFindPluginBySignature("com.leecbaker.datareftool");
  ASSERT_GE(dre, 1);
  ASSERT_GE(drt, 1);
  // Only sends with 0x01000000 are kept as names. The send with 12345 is not kept, as the expected
  // lists show.
  XPLMSendMessageToPlugin(dre, 0x01000000, const_cast<char*>("quenmarrow/a"));
  XPLMSendMessageToPlugin(dre, 0x01000000, const_cast<char*>("quenmarrow/b"));
  XPLMSendMessageToPlugin(drt, 0x01000000, const_cast<char*>("quenmarrow/c"));
  XPLMSendMessageToPlugin(drt, 12345, const_cast<char*>("not a name"));
  EXPECT_EQ(host::editor_messages("xplanesdk.examples.DataRefEditor"),
            (std::vector<std::string>{"quenmarrow/a", "quenmarrow/b"}));
  EXPECT_EQ(host::editor_messages("com.leecbaker.datareftool"), (std::vector<std::string>{"quenmarrow/c"}));
  // reset clears the names recorded so far, but the editor plugins can still be found by
  // signature.
  host::reset();
  EXPECT_TRUE(host::editor_messages("com.leecbaker.datareftool").empty());
  EXPECT_GE(XPLMFindPluginBySignature("com.leecbaker.datareftool"), 1);
}

TEST_F(PluginTest, ThePluginsCommandAndMenuWork) {
  const int id = host::load_plugin(test_plugin_path());
  ASSERT_TRUE(host::enable_plugin(id));
  EXPECT_EQ(host::menu_items("Host test"), (std::vector<std::string>{"Poke", "Command"}));
  // Poke starts out checked.
  EXPECT_EQ(host::menu_checked("Host test/Poke"), true);
  EXPECT_TRUE(host::click_menu("Host test/Poke"));
  EXPECT_TRUE(host::click_menu("Host test/Poke"));
  EXPECT_EQ(host::get_int("qmw_test/pokes"), 2);
  EXPECT_TRUE(host::click_menu("Host test/Command"));
  EXPECT_TRUE(host::run_command("qmw_test/command"));
  // The menu item and run_command each run the command once. Each run records phase 0 then phase
  // 2, which gives "0202".
  EXPECT_EQ(host::get_bytes("qmw_test/phases"), "0202");
  host::unload_plugin(id);
  EXPECT_TRUE(host::mistakes().empty());
}

TEST_F(PluginTest, RegistrationsLeftAfterDisableAreMistakes) {
  const int id = host::load_plugin(test_plugin_path());
  ASSERT_TRUE(host::enable_plugin(id));
  // Writing this dataref makes the plugin leave its registrations in place when disabled, so each
  // leftover shows up as a mistake.
  EXPECT_TRUE(host::write_int("qmw_test/leak", 1));
  host::disable_plugin(id);
  const std::vector<std::string> m = host::mistakes();
  std::string all;
  for (const std::string& line : m) all += line + "\n";
  EXPECT_NE(all.find("flight loop left"), std::string::npos) << all;
  EXPECT_NE(all.find("dataref accessor \"qmw_test/leak\" left"), std::string::npos) << all;
  EXPECT_NE(all.find("command handler of \"qmw_test/command\" left"), std::string::npos) << all;
  EXPECT_NE(all.find("menu \"Host test\" left"), std::string::npos) << all;
  EXPECT_NE(all.find("menu item \"Host test\" left"), std::string::npos) << all;
  // Dropped by the host so nothing calls into the disabled plugin.
  EXPECT_TRUE(all_zero(host::registrations()));
  const int calls_before = host::flight_loop_calls();
  host::run_for(1.0);
  // The dropped flight loop is not called again, so the count stays the same across a second of
  // simulated time.
  EXPECT_EQ(host::flight_loop_calls(), calls_before);
  host::unload_plugin(id);
}

TEST_F(PluginTest, LoadFailuresExplainThemselves) {
  EXPECT_EQ(host::load_plugin("/nonexistent/plugin.xpl"), -1);
  EXPECT_NE(host::last_error().find("/nonexistent/plugin.xpl"), std::string::npos);
  // A shared library without the entry points.
  EXPECT_EQ(host::load_plugin("libm.so.6"), -1);
  EXPECT_NE(host::last_error().find("entry points"), std::string::npos);
  EXPECT_FALSE(host::enable_plugin(99));
  // Enabling the unknown id 99 fails and records the only mistake; the two failed loads record
  // none.
  EXPECT_EQ(host::mistakes().size(), 1u);
}

TEST_F(PluginTest, PathsLogAndAircraft) {
  // The directory name contains a space, so paths built from it must handle one.
  const std::string dir = std::filesystem::temp_directory_path().string() + "/qmw host paths";
  std::filesystem::remove_all(dir);
  host::reset(dir);
  // The sim directory, like the system path, always ends with the separator.
  EXPECT_EQ(host::sim_dir(), dir + "/");
  char buffer[512];
  XPLMGetSystemPath(buffer);
  EXPECT_EQ(std::string(buffer), dir + "/");
  XPLMGetPrefsPath(buffer);
  EXPECT_EQ(std::string(buffer), dir + "/Output/preferences/X-Plane.prf");
  EXPECT_STREQ(XPLMGetDirectorySeparator(), "/");

  XPLMDebugString("one\n");
  XPLMDebugString("two\n");
  EXPECT_EQ(host::log_text(), "one\ntwo\n");
  std::ifstream log(dir + "/Log.txt");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_EQ(text.str(), "one\ntwo\n");

  // The file name fills at most 256 bytes and the path 512, as in the simulator.
  const std::string long_name(300, 'n');
  host::set_user_aircraft(long_name + ".acf", "/a/" + std::string(600, 'p'));
  char file[256], path[512];
  XPLMGetNthAircraftModel(0, file, path);
  // 255 characters plus the terminating zero fill the 256-byte buffer.
  EXPECT_EQ(std::string(file), long_name.substr(0, 255));
  // 511 characters plus the terminating zero fill the 512-byte buffer.
  EXPECT_EQ(std::string(path).size(), 511u);
  // reset with no argument goes back to the default directory before the temporary one is removed.
  host::reset();
  std::filesystem::remove_all(dir);
}

}  // namespace
