// The plugin file's entry points and lifecycle in the stand-in simulator.
#include <dlfcn.h>

#include <cstdio>
#include <set>

#include "XPLMPlugin.h"
#include "tests/e2e/harness.h"

namespace {

using namespace e2e;

// Lists the dynamic symbols the plugin file defines with nm; each output line reads "address kind
// name", so the third word is the symbol. The whole set is compared, so an extra exported symbol
// fails the test just as a missing entry point does.
TEST(PluginFile, ExportsExactlyTheFiveEntryPoints) {
  FILE* pipe = popen("nm -D --defined-only '" QMW_PLUGIN_FILE "'", "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream in(line);
    std::string address, kind, name;
    if (in >> address >> kind >> name) names.insert(name);
  }
  // pclose gives back nm's exit status; a nonzero status means the names collected above may be
  // incomplete.
  ASSERT_EQ(pclose(pipe), 0) << "nm failed";
  const std::set<std::string> expected = {"XPluginStart", "XPluginStop", "XPluginEnable", "XPluginDisable",
                                          "XPluginReceiveMessage"};
  EXPECT_EQ(names, expected);
}

// A plain TEST, not the fixture, so XPluginStart never runs: enabling a freshly opened file
// without a start must return 0 and leave both the log and the registrations empty.
TEST(PluginFile, EnableBeforeStartReturnsZeroAndLogsNothing) {
  host::reset();
  // RTLD_NOW resolves every import at open time, so a missing symbol fails here rather than at the
  // first call into the plugin.
  void* handle = dlopen(QMW_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto enable = reinterpret_cast<int (*)()>(dlsym(handle, "XPluginEnable"));
  ASSERT_NE(enable, nullptr);
  EXPECT_EQ(enable(), 0);
  EXPECT_EQ(host::log_text(), "");
  EXPECT_TRUE(no_registrations());
  dlclose(handle);
}

// After the fixture's start and before any enable, XPLMGetPluginInfo reads back the name,
// signature and description that start handed to the host.
TEST_F(PluginTest, StartHandsOverIdentityAndFeatures) {
  char name[256] = {}, path[512] = {}, signature[256] = {}, description[256] = {};
  XPLMGetPluginInfo(id, name, path, signature, description);
  EXPECT_STREQ(name, "Quenmarrow");
  EXPECT_STREQ(signature, "quenmarrow.plugin");
  EXPECT_NE(std::string(description).find("Challenger 650"), std::string::npos) << description;
  for (const char* feature :
       {"XPLM_USE_NATIVE_PATHS", "XPLM_USE_NATIVE_WIDGET_WINDOWS", "XPLM_WANTS_DATAREF_NOTIFICATIONS"}) {
    EXPECT_TRUE(host::feature_enabled(feature)) << feature;
  }
  // The log is compared whole, so start writes exactly this one line and nothing else.
  EXPECT_EQ(host::log_text(), "[Quenmarrow] INFO version 0.2.0-53 started\n");
  EXPECT_TRUE(no_registrations());  // start creates nothing
}

TEST_F(PluginTest, SecondEnableRegistersNothingTwice) {
  enable();
  // The baseline after the first enable: one flight loop, 28 accessors (one per entry in
  // published.cpp's table), and 3 commands, each with one handler.
  const host::Registrations first = host::registrations();
  EXPECT_EQ(first.flight_loops, 1);
  EXPECT_EQ(first.accessors, 28);
  EXPECT_EQ(first.commands, 3);
  EXPECT_EQ(first.command_handlers, 3);
  // The plugin's own entry point, called again as a confused simulator would.
  void* handle = dlopen(QMW_PLUGIN_FILE, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  auto enable_again = reinterpret_cast<int (*)()>(dlsym(handle, "XPluginEnable"));
  ASSERT_NE(enable_again, nullptr);
  // The repeated enable still reports success, but every count below must match the baseline and
  // the log must hold a single "INFO enabled".
  EXPECT_EQ(enable_again(), 1);
  // This drops only the reference taken by the NOLOAD open; the host's own reference keeps the
  // file loaded.
  dlclose(handle);
  const host::Registrations second = host::registrations();
  EXPECT_EQ(second.flight_loops, first.flight_loops);
  EXPECT_EQ(second.accessors, first.accessors);
  EXPECT_EQ(second.commands, first.commands);
  EXPECT_EQ(second.command_handlers, first.command_handlers);
  EXPECT_EQ(second.menus, first.menus);
  EXPECT_EQ(second.menu_items, first.menu_items);
  EXPECT_EQ(count_of(host::log_text(), "INFO enabled"), 1u);
}

// The loop is paced by time, not by frames: 10 s gives about 40 calls at the default rate, and 5 s
// at 60 fps gives about 20. One call either way allows for where the interval boundaries fall.
TEST_F(PluginTest, FlightLoopRunsFourTimesASecond) {
  enable();
  host::run_for(10.0);
  EXPECT_GE(host::flight_loop_calls(), 39);
  EXPECT_LE(host::flight_loop_calls(), 41);
  host::set_frame_rate(60);
  const int before = host::flight_loop_calls();
  host::run_for(5.0);
  EXPECT_GE(host::flight_loop_calls() - before, 19);
  EXPECT_LE(host::flight_loop_calls() - before, 21);
}

// A plane message counts only when the sender is 0 and the parameter (the aircraft index) is 0; a
// nonzero index or another plugin's id is ignored.
TEST_F(PluginTest, PlaneMessagesOnlyForIndexZeroFromTheSimulator) {
  enable();
  set_cl650_icao();
  set_simulator_basics();
  host::set_user_aircraft(kCl650File, cl650_path());
  host::send_message(0, XPLM_MSG_PLANE_LOADED, 1);  // another aircraft of the simulation
  host::send_message(7, XPLM_MSG_PLANE_LOADED, 0);  // some other plugin
  host::run_frames(10);
  // The events folder is still empty, so the two ignored messages did not even open a session.
  EXPECT_TRUE(files_in(events_dir()).empty());
  host::send_message(0, XPLM_MSG_PLANE_LOADED, 0);
  host::run_frames(10);
  const fs::path file = event_file();
  host::send_message(0, XPLM_MSG_PLANE_UNLOADED, 3);
  host::send_message(9, XPLM_MSG_PLANE_UNLOADED, 0);
  // The unload for index 3 and the one from plugin 9 added nothing to the file.
  EXPECT_EQ(own_types_of(read_jsonl(file)), std::vector<std::string>({"plane_loaded"}));
  host::send_message(0, XPLM_MSG_PLANE_UNLOADED, 0);
  EXPECT_EQ(own_types_of(read_jsonl(file)), std::vector<std::string>({"plane_loaded", "plane_unloaded"}));
}

TEST_F(PluginTest, DisableLeavesNothingRegistered) {
  enable();
  set_cl650_icao();
  set_simulator_basics();
  load_cl650();
  host::run_for(2.0);
  // After two seconds with the CL650 loaded something is registered, so the check after disable
  // below is a real test.
  EXPECT_FALSE(no_registrations());
  host::disable_plugin(id);
  EXPECT_TRUE(no_registrations());
  EXPECT_TRUE(host::mistakes().empty());
  const std::string log = host::log_text();
  EXPECT_NE(log.find("INFO disabled\n"), std::string::npos);
  const auto lines = read_jsonl(event_file());
  ASSERT_FALSE(lines.empty());
  // Disable closes the session: the file's last event is session_end, with the reason as its only
  // field.
  EXPECT_EQ(lines.back()["type"], "session_end");
  EXPECT_EQ(lines.back()["data"], json::parse(R"({"reason":"plugin disabled"})"));
}

// Runs the full cycle twice in one process; the second round proves that disable and unload leave
// nothing behind that would stop a new load from starting, enabling and registering its 28
// accessors again.
TEST(PluginFile, LoadEnableDisableUnloadTwice) {
  host::reset();
  for (int round = 0; round < 2; ++round) {
    const int id = host::load_plugin(QMW_PLUGIN_FILE);
    ASSERT_GE(id, 1) << host::last_error();
    ASSERT_TRUE(host::enable_plugin(id));
    EXPECT_EQ(host::registrations().accessors, 28);
    host::run_for(1.0);
    host::disable_plugin(id);
    EXPECT_TRUE(no_registrations());
    host::unload_plugin(id);
  }
  const std::string log = host::log_text();
  EXPECT_EQ(count_of(log, "INFO version 0.2.0-53 started"), 2u);
  EXPECT_EQ(count_of(log, "INFO enabled"), 2u);
  EXPECT_EQ(count_of(log, "INFO disabled"), 2u);
  EXPECT_EQ(count_of(log, "INFO stopped"), 2u);
  // gtest evaluates the streamed message only when the check fails, so front() is called only on a
  // non-empty list.
  EXPECT_TRUE(host::mistakes().empty()) << host::mistakes().front();
}

}  // namespace
