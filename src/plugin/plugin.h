#pragma once
// The one plugin object: owns every component and is the only glue between them.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "XPLMProcessing.h"
#include "plugin/aircraft.h"
#include "plugin/exposed.h"
#include "plugin/inputs.h"
#include "plugin/stubs.h"
#include "plugin/window_input.h"
#include "record/event.h"
#include "record/spool.h"
#include "window/line.h"

namespace qmw {

// Components built elsewhere. Each alias names a placeholder until the real component
// replaces it; only the alias and its include change then.
using DetectorT = stub::Detector;      // replaced by qmw::Detector
using RecorderT = stub::Recorder;      // replaced by qmw::Recorder
using LoadGuardT = stub::LoadGuard;    // replaced by qmw::LoadGuard
using GuardOutcomeT = stub::GuardOutcome;  // replaced by qmw::GuardOutcome
using TouchesT = stub::Touches;        // replaced by qmw::Touches
using WindowT = stub::Window;          // replaced by qmw::Window
using DirtT = stub::Dirt;              // replaced by qmw::Dirt
// Free functions of those components, named the same way.
namespace use {
using stub::conditions_of;    // replaced by qmw::conditions_of
using stub::read_guard_file;  // replaced by qmw::read_guard_file
using stub::track_line;       // replaced by qmw::track_line
using stub::window_lines;     // replaced by qmw::window_lines
using stub::write_guard_file; // replaced by qmw::write_guard_file
}  // namespace use

inline constexpr float kTouchesBindEvery = 1.0f;

// Wall-clock Unix seconds of the system.
long system_clock_now();

struct Plugin {
  bool started = false;
  bool enabled = false;
  XPLMFlightLoopID flight_loop_id = nullptr;
  Aircraft aircraft;
  Inputs inputs;
  DetectorT detector;
  TouchesT touches;
  float since_touches_drain_s = 0;
  Spool events;
  Spool tracks;
  RecorderT recorder;
  LoadGuardT guard;
  Exposed exposed;
  DirtT dirt;
  int dirt_item = -1;
  int occluders_item = -1;
  WindowT window;
  bool window_shown = false;
  bool compat_popped = false;
  int maintenance_seconds_seen = 0;
  float maintenance_elapsed_s = 0;
  std::string maintenance_note_seen;
  std::vector<Line> lines;
  std::deque<RecentEvent> recent;
  std::function<long()> clock = system_clock_now;
  float sim_t = 0;
  bool airframe_announced = false;
  float since_resolve_s = 0;
  std::optional<bool> saved_overg_warning;
  std::uint32_t override_lost = 0;
  // Binding the touch watcher looks datarefs up: at most once a second, at once after
  // the simulator reports new datarefs, and its line is logged only when the count changes.
  float since_touches_bind_s = kTouchesBindEvery;
  bool touches_bind_due = false;
  std::optional<std::size_t> touches_bind_logged;

  Plugin() = default;
  ~Plugin();
  // Callbacks handed to the simulator keep this object's address.
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  int start(char* name, char* signature, char* description);
  int enable();
  void disable();
  void stop();
  void receive_message(int from, int message, void* param);

  void activate();
  void deactivate();
  void write(const std::string& type, const std::string& data);
  void write_all(const std::vector<Event>& list);
  std::string identity_json() const;
  void sync_window();
  bool hold_aircraft();
  void restore_overg_warning();
  std::string guard_path() const;
  void save_guard();
  void set_clock(std::function<long()> fn);

  float tick(float dt);
  void on_action(const std::string& action);
  WindowInput window_input() const;
  void refresh_lines();
  void track_maintenance(float dt);
  int maintenance_seconds_now() const;
  bool update_required() const { return exposed.compat_state == 2 || exposed.compat_state == 3; }

  static float flight_loop(float since_last_call, float since_last_loop, int counter, void* refcon);
};

// The single plugin object, built on the first call.
Plugin& plugin();

// The plugin folder (with a trailing "/") from the plugin file's path, "" when the path
// has fewer than two separators; the preferences folder from the preferences file's path.
std::string plugin_folder_of(const std::string& library_path);
std::string prefs_folder_of(const std::string& prefs_file);

}  // namespace qmw
