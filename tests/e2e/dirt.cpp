// The dirt effect in the running plugin: the interior cut on its worker and from the cache,
// marks and grime placed for the companion's values, the touch watcher on the installed
// controls, the menu switch and its preferences file, and an aircraft unloaded mid-cut.
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "host/display.h"
#include "tests/e2e/dirt_aircraft.h"
#include "tests/e2e/harness.h"
#include "tests/unit/hang_guard.h"

namespace {

using namespace e2e;

constexpr const char* kUuid = "a1b2c3d4-0001";
constexpr const char* kControls =
    R"([["CL650/overhead/switch_bat",0.8],["CL650/FCP/hdg_push",0.5],["CL650/overhead/not_here",1]])";

class DirtE2e : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    set_cl650_icao();
    set_identity();
    set_simulator_basics();
    // Two of the fixture's cockpit controls exist as datarefs: the touch watcher binds those.
    host::set_float("CL650/overhead/switch_bat", 0.0f);
    host::set_float("CL650/FCP/hdg_push", 0.0f);
    // Frames are drawn all along (every fifth), from GL state as unhelpful as the simulator
    // may leave it and on a reverse-z depth buffer: whatever the effect draws while it cuts,
    // installs, fades, is reloaded or given up must leave no GL state behind.
    host::set_screen(320, 200, 1.0f, 0, 0);
    host::set_rendering_every(5);
    host::set_unhelpful_gl(true, 14);
    host::set_reverse_z(true);
  }

  fs::path aircraft_dir() const { return fs::path(host::sim_dir()) / "Aircraft/Hot Start CL650"; }
  fs::path cache_dir() const { return fs::path(host::sim_dir()) / "Output/Quenmarrow/cache"; }
  std::string prefs() const { return host::sim_dir() + "Output/preferences/"; }

  void write_controls(const std::string& text) {
    ASSERT_TRUE(host::write_bytes("quenmarrow/dirt/cockpit_controls", text.data(), 0, static_cast<int>(text.size())));
  }
};

TEST_F(DirtE2e, CutOnTheWorkerThenFromTheCacheWithMarksGrimeAndTouches) {
  dirt_test::cl650_in(aircraft_dir());
  enable();
  load_cl650();
  ASSERT_TRUE(run_until("dirt: interior installed")) << host::log_text();
  std::string log = host::log_text();
  EXPECT_NE(log.find("INFO dirt: windshield panes cut, 2 triangles, 1.600000 m wide\n"), std::string::npos) << log;
  EXPECT_NE(log.find("INFO dirt: 2 of 3 interior objects read: carpet 2 triangles"), std::string::npos) << log;
  EXPECT_NE(log.find("INFO dirt: the cut cached at " + cache_dir().string() + "/interior-"), std::string::npos) << log;
  EXPECT_NE(log.find("INFO dirt: stain sheets built over "), std::string::npos) << log;
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(INFO dirt: interior installed \([0-9.]{4} s of cutting\)\n)")))
      << log;
  ASSERT_EQ(files_in(cache_dir()).size(), 1u);
  // The airframe's uuid is known: its marks are placed on every surface the cut found.
  for (const std::string& line :
       {std::string(" grit placed for ") + kUuid + " (", std::string(" crumbs placed for ") + kUuid + " (",
        std::string(" crumbs placed for ") + kUuid + "\n", std::string(" seat marks placed for ") + kUuid + " ("}) {
    EXPECT_EQ(count_of(log, line), 1u) << line << "\n" << log;
  }

  // The companion's levels reach the live bugs, whose level is published.
  ASSERT_TRUE(host::write_float("quenmarrow/dirt/windshield", 0.6f));
  ASSERT_TRUE(host::write_float("quenmarrow/dirt/cabin", 1.0f));
  write_controls(kControls);
  host::run_for(1.0);
  EXPECT_FLOAT_EQ(host::get_float("quenmarrow/dirt/windshield_shown").value_or(-1), 0.6f);
  log = host::log_text();
  EXPECT_EQ(count_of(log, "INFO dirt: 2 controls of the cockpit grimed (1 named by the platform but not in this "
                          "aircraft)\n"),
            1u)
      << log;
  EXPECT_EQ(count_of(log, "INFO dirt: grime CL650/overhead/switch_bat at ("), 1u) << log;
  EXPECT_EQ(count_of(log, "INFO dirt: grime CL650/FCP/hdg_push at ("), 1u) << log;
  EXPECT_EQ(count_of(log, "INFO touches: 2 of 6 controls of the cockpit watched\n"), 1u) << log;
  // The frames drawn meanwhile drew the marks: their atlas went up once.
  EXPECT_EQ(count_of(log, "assets/dirt_atlas.png uploaded as texture "), 1u) << log;

  // The pilot flips the battery switch: a "touches" event once the aircraft is unloaded.
  host::set_float("CL650/overhead/switch_bat", 1.0f);
  host::run_for(1.0);
  host::unload_user_aircraft();
  const fs::path events = event_file();
  bool touched = false;
  for (const json& line : read_jsonl(events)) {
    if (line.value("type", "") != "touches") continue;
    for (const json& c : line["data"]["controls"]) {
      if (c["id"] == "CL650/overhead/switch_bat" && c["kind"] == "switch" && c["n"] == 1) touched = true;
    }
  }
  EXPECT_TRUE(touched) << slurp(events);

  // The next load of the unchanged aircraft reads the cut back.
  load_cl650();
  ASSERT_TRUE(run_until("dirt: interior installed from the cache (0.00 s of cutting)")) << host::log_text();
  EXPECT_EQ(files_in(cache_dir()).size(), 1u);
  EXPECT_EQ(count_of(host::log_text(), "dirt: interior installed"), 2u);
}

// The touch watcher in the running plugin: bound at once when the simulator reports new
// datarefs, drained every 60 s from the last drain, and drained before "plane_unloaded"
// and "session_end".
TEST_F(DirtE2e, TouchWatcherBindsOnNewDatarefsAndDrainsOnTimeAndBeforeTheEnd) {
  for (const char* name : {"CL650/overhead/switch_bat", "CL650/FCP/hdg_push"}) host::remove_dataref(name);
  dirt_test::cl650_in(aircraft_dir());
  enable();
  load_cl650();
  ASSERT_TRUE(run_until("dirt: interior installed")) << host::log_text();
  ASSERT_TRUE(run_until("INFO touches: 0 of 6 controls of the cockpit watched\n")) << host::log_text();
  // Less than a second after that attempt, the simulator reports the aircraft's datarefs.
  host::run_for(0.25);
  host::set_float("CL650/overhead/switch_bat", 0.0f);
  host::set_float("CL650/FCP/hdg_push", 0.0f);
  host::datarefs_added();
  host::run_for(0.25);
  EXPECT_EQ(count_of(host::log_text(), "INFO touches: 2 of 6 controls of the cockpit watched\n"), 1u)
      << "not bound within a step of the simulator's message\n" << host::log_text();

  // Two flips in the first minute give one line at the drain; a flip after it waits for the
  // next drain, 60 s after that one, not 60 s after the flip.
  auto touches_lines = [&] {
    std::vector<json> out;
    for (const json& line : read_jsonl(event_file()))
      if (line.value("type", "") == "touches") out.push_back(line);
    return out;
  };
  auto run_until_lines = [&](size_t n) {
    for (int i = 0; i < 4 * 70 && touches_lines().size() < n; ++i) host::run_for(0.25);
    return host::sim_time();
  };
  host::run_for(2.0);
  host::set_float("CL650/overhead/switch_bat", 1.0f);
  host::run_for(2.0);
  host::set_float("CL650/overhead/switch_bat", 0.0f);
  const double first = run_until_lines(1);
  ASSERT_EQ(touches_lines().size(), 1u) << slurp(event_file());
  EXPECT_EQ(touches_lines()[0]["data"]["controls"][0]["n"], 2);
  host::run_for(5.0);
  host::set_float("CL650/overhead/switch_bat", 1.0f);
  const double second = run_until_lines(2);
  ASSERT_EQ(touches_lines().size(), 2u) << slurp(event_file());
  EXPECT_NEAR(second - first, 60.0, 0.3);

  // A flip just before the unload is written before "plane_unloaded"; one before the
  // disable before "session_end".
  host::set_float("CL650/overhead/switch_bat", 0.0f);
  host::run_for(0.5);
  host::unload_user_aircraft();
  load_cl650();
  ASSERT_TRUE(run_until("INFO touches: 2 of 6 controls of the cockpit watched\n", 2)) << host::log_text();
  host::run_for(1.0);
  host::set_float("CL650/overhead/switch_bat", 1.0f);
  host::run_for(0.5);
  host::disable_plugin(id);
  std::vector<std::string> order;
  for (const json& line : read_jsonl(event_file())) {
    const std::string type = line.value("type", "");
    if (type == "touches" || type == "plane_unloaded" || type == "session_end") order.push_back(type);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"touches", "touches", "touches", "plane_unloaded", "touches",
                                             "session_end"}));
}

// A reload between two drawn frames: the next frame both gives back the old GPU buffers and
// uploads the new arrays, and the buffers the simulator had bound stay bound (a leak is the
// stand-in's mistake, which the fixture's tear-down reports).
TEST_F(DirtE2e, AReloadBetweenFramesLeavesTheSimulatorsBuffersBound) {
  dirt_test::cl650_in(aircraft_dir());
  enable();
  ASSERT_TRUE(host::write_float("quenmarrow/dirt/windshield", 0.6f));
  load_cl650();
  ASSERT_TRUE(run_until("dirt: interior installed")) << host::log_text();
  host::run_for(1.0);  // drawn frames: the marks and occluders are in GPU buffers
  host::set_rendering_every(0);
  host::unload_user_aircraft();
  load_cl650();
  ASSERT_TRUE(run_until("dirt: interior installed from the cache")) << host::log_text();
  host::render_view_frame();
  EXPECT_TRUE(host::mistakes().empty()) << host::mistakes().front();
  EXPECT_EQ(count_of(host::log_text(), "assets/dirt_atlas.png uploaded as texture "), 1u) << host::log_text();
}

TEST_F(DirtE2e, MenuSwitchIsSavedAndSurvivesADisableAndEnable) {
  enable();
  const std::string file = prefs() + "Quenmarrow.prf";
  EXPECT_NE(host::log_text().find("INFO dirt: windshield dirt on (" + file + ")\n"), std::string::npos);
  ASSERT_TRUE(host::click_menu("Quenmarrow/Windshield dirt"));
  EXPECT_EQ(slurp(file), "# Quenmarrow settings (Plugins > Quenmarrow)\nwindshield_dirt=0\n");
  EXPECT_NE(host::log_text().find("INFO dirt: windshield dirt off\n"), std::string::npos);
  EXPECT_EQ(host::menu_checked("Quenmarrow/Windshield dirt"), false);
  EXPECT_EQ(host::get_int("quenmarrow/dirt/enabled"), 0);

  host::disable_plugin(id);
  enable();
  EXPECT_NE(host::log_text().find("INFO dirt: windshield dirt off (" + file + ")\n"), std::string::npos);
  EXPECT_EQ(host::menu_checked("Quenmarrow/Windshield dirt"), false);
  EXPECT_EQ(host::get_int("quenmarrow/dirt/enabled"), 0);
}

TEST_F(DirtE2e, UnwritablePreferencesGiveOneWarning) {
  const std::string file = prefs() + "Quenmarrow.prf";
  fs::create_directories(file);  // a folder where the file belongs: no one can write it
  enable();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(host::click_menu("Quenmarrow/Windshield dirt"));
  const std::string log = host::log_text();
  EXPECT_EQ(count_of(log, "WARN dirt: cannot write " + file + "\n"), 1u) << log;
  // The switch follows the menu all the same.
  EXPECT_EQ(host::get_int("quenmarrow/dirt/enabled"), 0);
  EXPECT_EQ(count_of(log, "INFO dirt: windshield dirt off\n"), 2u) << log;
}

TEST_F(DirtE2e, UnloadDuringACutDoesNotWaitForTheRestOfIt) {
  dirt_test::cl650_in(aircraft_dir(), {"Slow_A.obj", "Slow_B.obj"});
  enable();
  load_cl650();
  const int a = dirt_test::open_when_read(aircraft_dir() / "objects/Slow_A.obj", std::chrono::seconds(30));
  ASSERT_GE(a, 0) << "the worker never opened the first FIFO";
  dirt_test::Rescuer rescuer(aircraft_dir() / "objects/Slow_B.obj");
  // The first FIFO is fed once the unload has begun: the event file then holds its event.
  const fs::path events = event_file();
  std::thread feeder([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (slurp(events).find("\"plane_unloaded\"") == std::string::npos && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    dirt_test::feed(a, dirt_test::fixture_object("Cabin.obj"));
  });
  host::unload_user_aircraft();
  feeder.join();
  rescuer.stop();
  EXPECT_FALSE(rescuer.rescued()) << "the cut went on after the aircraft was unloaded";
  host::run_for(1.0);
  EXPECT_EQ(count_of(host::log_text(), "dirt: interior installed"), 0u);
  EXPECT_TRUE(files_in(cache_dir()).empty());
}

// Files planted where the effect keeps its cut: a FIFO in the cache file's place is neither
// read nor opened for writing (which used to block the worker for good, and with it the
// unload, disable and quit that join it): the cut runs, replaces the FIFO with the file and is
// installed; a damaged file of gigabytes of zeros (sparse) is refused, cut anew and replaced.
TEST_F(DirtE2e, PlantedCacheFilesNeitherHoldNorExhaustTheSimulator) {
  dirt_test::cl650_in(aircraft_dir());
  enable();
  load_cl650();
  ASSERT_TRUE(run_until("dirt: interior installed (")) << host::log_text();
  const auto cached = files_in(cache_dir());
  ASSERT_EQ(cached.size(), 1u);
  const fs::path cache = cached.front();
  const std::string whole = slurp(cache);

  struct Case {
    const char* what;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(cache.c_str(), 0600), 0); }},
      {"gigabytes of zeros",
       [&] {
         // The right header and key, then a windshield of 2^26 vertices over nothing.
         uint32_t key_length = 0;
         std::memcpy(&key_length, whole.data() + 12, 4);
         std::string bytes = whole.substr(0, 16 + key_length + 16);
         const uint32_t vertices = 0x4000000;
         bytes.append(reinterpret_cast<const char*>(&vertices), 4);
         std::ofstream(cache, std::ios::binary) << bytes;
         fs::resize_file(cache, uint64_t{3} << 30);
       }},
  };
  // A worker held by an open ends the test here, in seconds, and not in the joins after it.
  const qmw_test::HangGuard guard(20, "loading and unloading over planted cache files");
  size_t n = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::unload_user_aircraft();
    fs::remove(cache);
    c.plant();
    dirt_test::Drainer drainer(cache);
    load_cl650();
    ++n;
    const bool installed = run_until("dirt: interior installed (", n);
    drainer.stop();
    if (!installed) {
      ADD_FAILURE() << host::log_text();
      break;  // on to the unload, which must not hang either
    }
    EXPECT_FALSE(drainer.drained()) << "the cache writer opened the FIFO";
    EXPECT_EQ(count_of(host::log_text(), "INFO dirt: the cut cached at " + cache.string() + "\n"), n);
    if (!fs::is_regular_file(fs::symlink_status(cache))) {
      ADD_FAILURE() << "the planted file was not replaced";
      break;
    }
    EXPECT_EQ(slurp(cache), whole);
    EXPECT_EQ(files_in(cache_dir()).size(), 1u);
  }
  // Nothing holds the unload or the disable.
  host::unload_user_aircraft();
  host::disable_plugin(id);
  EXPECT_EQ(count_of(host::log_text(), "WARN"), 0u) << host::log_text();
}

// An .acf that cannot be read: one warning that names it and says why, besides the problem of
// the missing glass. The empty cut it gives is installed but never cached (it says nothing of
// the aircraft), so every load cuts again; once the .acf reads again, its cut is cached.
TEST_F(DirtE2e, AnUnreadableAcfIsNamedWithItsReasonAndNotCached) {
  dirt_test::cl650_in(aircraft_dir());
  const std::string acf = cl650_path();
  const std::string text = slurp(acf);
  struct Case {
    const char* what;
    std::function<void()> plant;
    const char* why;
  };
  const Case cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(acf.c_str(), 0600), 0); }, "not a regular file"},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", acf); }, "not a regular file"},
      {"a file over 128 MiB",
       [&] {
         std::ofstream(acf, std::ios::binary) << text;
         fs::resize_file(acf, (uint64_t{128} << 20) + 1);
       },
       "larger than 134217728 bytes"},
  };
  // Frames are drawn all along: the stand-in reads the .acf to draw the aircraft, too.
  enable();
  const qmw_test::HangGuard guard(60, "loading aircraft whose .acf cannot be read");
  size_t installed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(acf);
    c.plant();
    for (int load = 0; load < 2; ++load) {
      SCOPED_TRACE("load " + std::to_string(load + 1));
      const size_t mark = host::log_text().size();
      load_cl650();
      const bool done = run_until("INFO dirt: interior installed", ++installed);
      const std::string log = host::log_text().substr(mark);
      host::unload_user_aircraft();
      if (!done) {
        ADD_FAILURE() << log;
        break;
      }
      EXPECT_EQ(count_of(log, "INFO dirt: interior installed ("), 1u) << "not cut again: " << log;
      EXPECT_EQ(count_of(log, "WARN dirt: cannot read " + acf + ": " + c.why + "\n"), 1u) << log;
      EXPECT_EQ(count_of(log, "WARN dirt: cannot read"), 1u) << log;
      EXPECT_EQ(count_of(log, "WARN dirt: the aircraft attaches no Glass_Exterior.obj\n"), 1u) << log;
      EXPECT_EQ(count_of(log, "INFO dirt: the cut is not cached: a file of the aircraft could not be read\n"), 1u)
          << log;
      EXPECT_TRUE(files_in(cache_dir()).empty()) << log;
    }
  }
  fs::remove(acf);
  std::ofstream(acf, std::ios::binary) << text;
  const size_t mark = host::log_text().size();
  load_cl650();
  ASSERT_TRUE(run_until("INFO dirt: interior installed", ++installed)) << host::log_text();
  const std::string log = host::log_text().substr(mark);
  EXPECT_EQ(count_of(log, "WARN dirt: cannot read"), 0u) << log;
  EXPECT_EQ(count_of(log, "INFO dirt: the cut cached at "), 1u) << log;
  EXPECT_EQ(files_in(cache_dir()).size(), 1u);
}

}  // namespace
