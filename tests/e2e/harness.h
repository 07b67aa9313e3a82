#pragma once
// Shared helpers of the end-to-end tests: the real plugin file in the stand-in simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/display.h"
#include "host/host.h"
#include "tests/unit/count_of.h"

namespace e2e {

namespace fs = std::filesystem;
using nlohmann::json;

inline std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Every line of a JSON-lines file, parsed; a line that does not parse fails the test.
inline std::vector<json> read_jsonl(const fs::path& path) {
  std::vector<json> out;
  const std::string text = slurp(path);
  EXPECT_TRUE(text.empty() || text.back() == '\n') << path << " ends in the middle of a line";
  for (const std::string& line : split_lines(text)) {
    try {
      out.push_back(json::parse(line));
    } catch (const std::exception& e) {
      ADD_FAILURE() << path << ": " << e.what() << " in: " << line;
    }
  }
  return out;
}

inline std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

inline fs::path events_dir() { return fs::path(host::sim_dir()) / "Output/Quenmarrow/events"; }
inline fs::path tracks_dir() { return fs::path(host::sim_dir()) / "Output/Quenmarrow/tracks"; }

// The one event file of the session (fails the test when there is not exactly one).
inline fs::path event_file() {
  const auto files = files_in(events_dir());
  EXPECT_EQ(files.size(), 1u);
  return files.empty() ? fs::path() : files.front();
}

inline std::vector<std::string> types_of(const std::vector<json>& lines) {
  std::vector<std::string> out;
  for (const json& j : lines) out.push_back(j.value("type", std::string()));
  return out;
}

// The types of the plugin's own events, in order: the flight record's detector and load
// guard add theirs in between, which these tests do not look at.
inline std::vector<std::string> own_types_of(const std::vector<json>& lines) {
  static const std::vector<std::string> kOwn = {"plane_loaded", "airframe", "plane_unloaded",
                                                "wash",         "clean_cabin", "session_end"};
  std::vector<std::string> out;
  for (const std::string& type : types_of(lines)) {
    if (std::find(kOwn.begin(), kOwn.end(), type) != kOwn.end()) out.push_back(type);
  }
  return out;
}

using qmw_test::count_of;

// How many pixels of two pictures (RGBA rows) differ in colour; pictures of different sizes
// fail the test.
inline size_t differing_pixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  EXPECT_EQ(a.size(), b.size()) << "pictures of different sizes";
  size_t n = 0;
  for (size_t k = 0; k + 3 < a.size() && k + 3 < b.size(); k += 4)
    n += a[k] != b[k] || a[k + 1] != b[k + 1] || a[k + 2] != b[k + 2];
  return n;
}

// Runs the simulator until the log holds the text n times, for at most 30 s of wall clock
// (the plugin's worker takes its own time); whether it does.
inline bool run_until(const std::string& text, size_t n = 1) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (count_of(host::log_text(), text) < n && std::chrono::steady_clock::now() < until) {
    host::run_for(0.25);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return count_of(host::log_text(), text) >= n;
}

// Whether a file name has the session-stamp form "YYYY-MM-DD-HHMMSS.jsonl".
inline bool is_stamp_name(const std::string& name) {
  const std::string form = "dddd-dd-dd-dddddd.jsonl";
  if (name.size() != form.size()) return false;
  for (size_t i = 0; i < form.size(); ++i) {
    if (form[i] == 'd' ? (name[i] < '0' || name[i] > '9') : name[i] != form[i]) return false;
  }
  return true;
}

// The text with every wall-clock stamp ("t":<integer>) written as "t":0.
inline std::string without_stamps(const std::string& text) {
  std::string out;
  const std::string key = "\"t\":";
  size_t at = 0;
  for (size_t hit = text.find(key); hit != std::string::npos; hit = text.find(key, at)) {
    out.append(text, at, hit + key.size() - at);
    size_t end = hit + key.size();
    if (end < text.size() && text[end] == '-') ++end;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    out += "0";
    at = end;
  }
  out.append(text, at, std::string::npos);
  return out;
}

// The CL650 stand-in: the aircraft's ICAO code and its file.
inline const char* kCl650File = "CL650.acf";
inline std::string cl650_path() { return host::sim_dir() + "Aircraft/Hot Start CL650/CL650.acf"; }

inline void set_cl650_icao() { host::set_bytes("sim/aircraft/view/acf_ICAO", std::string("CL60\0\0\0\0", 8)); }

inline void set_identity() {
  host::set_bytes("CL650/afm/cur/uuid", std::string("a1b2c3d4-0001\0\0\0", 16));
  host::set_bytes("CL650/afm/cur/reg", "C-GQMW");
  host::set_int("CL650/afm/cur/msn", 6077);
  host::set_bytes("CL650/afm/cur/selcal", "AB-CD");
}

// A few simulator values the sample reads.
inline void set_simulator_basics() {
  host::set_float("sim/time/total_running_time_sec", 0.0f);
  host::set_int("sim/flightmodel/failures/onground_any", 1);
  host::set_floats("sim/cockpit2/engine/indicators/N2_percent", {0.0f, 0.0f});
  host::set_float("sim/flightmodel/position/groundspeed", 0.0f);
}

// The demo CL650, with its cockpit and cabin objects, in the CL650's folder and the simulator's
// values set for it, on a small screen under a low sun: the scene of the dirt's pictures.
inline void set_demo_cl650_scene() {
  set_cl650_icao();
  set_identity();
  set_simulator_basics();
  host::set_screen(480, 300, 1.0f, 0, 0);
  host::set_sun(35.0, 200.0);
  fs::create_directories(fs::path(host::sim_dir()) / "Aircraft");
  fs::copy(fs::path(QMW_FIXTURES) / "demo_cl650", fs::path(cl650_path()).parent_path(), fs::copy_options::recursive);
}

// The CL650 standing y_agl metres above the ground with its engines off and nothing
// overridden, in the stand-in's ground model: the load guard has something to hold.
inline void set_floating_start(float y_agl) {
  host::set_int("sim/flightmodel/failures/onground_any", 0);
  host::set_ints("sim/operation/override/override_planepath", std::vector<int>(20, 0));
  host::set_ints("sim/aircraft/parts/acf_gear_type", {1, 1, 1, 0, 0, 0, 0, 0, 0, 0});
  host::set_ints("sim/flightmodel2/gear/on_ground", std::vector<int>(10, 0));
  host::set_floats("sim/flightmodel/position/q", {1, 0, 0, 0});
  host::set_double("sim/flightmodel/position/local_y", 37.5);
  host::set_double("sim/flightmodel/position/elevation", 37.5);
  host::set_float("sim/flightmodel/position/y_agl", y_agl);
  host::set_int("qmw_host/ground_model", 1);
}

// Nothing of the plugin's is registered with the simulator. Commands themselves outlive a
// plugin there (there is no call to destroy one); their handlers are the registration.
inline bool no_registrations() {
  const host::Registrations r = host::registrations();
  return r.flight_loops == 0 && r.accessors == 0 && r.command_handlers == 0 && r.menus == 0 &&
         r.menu_items == 0 && r.windows == 0 && r.draw_callbacks == 0;
}

// A fresh simulator with the plugin loaded (started) and, unless told otherwise, enabled.
class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::reset();
    id = host::load_plugin(QMW_PLUGIN_FILE);
    ASSERT_GE(id, 1) << host::last_error();
  }
  void TearDown() override {
    if (id >= 1) host::unload_plugin(id);
    EXPECT_TRUE(host::mistakes().empty()) << host::mistakes().front();
  }
  void enable() { ASSERT_TRUE(host::enable_plugin(id)); }
  void load_cl650() { host::load_user_aircraft(kCl650File, cl650_path()); }

  int id = -1;
};

}  // namespace e2e
