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
#include "dirt/dirt.h"
#include "plugin/aircraft.h"
#include "plugin/exposed.h"
#include "plugin/inputs.h"
#include "common/window_input.h"
#include "interior/touches.h"
#include "record/event.h"
#include "record/events.h"
#include "record/guard.h"
#include "record/guard_file.h"
#include "record/spool.h"
#include "record/track.h"
#include "common/line.h"
#include "window/window.h"
#include "window/window_model.h"

namespace qmw {

inline constexpr float kTouchesBindEvery = 1.0f;

// Wall-clock Unix seconds of the system.
long system_clock_now();

struct Plugin {
  bool started = false;
  bool enabled = false;
  XPLMFlightLoopID flight_loop_id = nullptr;
  Aircraft aircraft;
  Inputs inputs;
  Detector detector;
  Touches touches;
  float since_touches_drain_s = 0;
  Spool events;
  Spool tracks;
  Recorder recorder;
  LoadGuard guard;
  GuardSaver guard_saver;
  Exposed exposed;
  Dirt dirt;
  int dirt_item = -1;
  int occluders_item = -1;
  Window window;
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
  // The identity's line was dropped (an update required): it is written once recording
  // resumes, so the ledger still tells which airframe flew.
  bool airframe_line_owed = false;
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
  // True when the line reached the event file.
  bool write(const std::string& type, const std::string& data);
  void write_all(const std::vector<Event>& list);
  std::string identity_json() const;
  void sync_window();
  bool hold_aircraft();
  void restore_overg_warning();
  std::string guard_path() const;
  // Saves a learned parked height; force ignores the pause between failed attempts.
  void save_guard(bool force = false);
  void set_clock(std::function<long()> fn);
  // Writes the pending touch counts and unbinds the watcher (the aircraft goes away).
  void finish_touches();

  float tick(float dt);
  void on_action(const std::string& action);
  WindowInput window_input() const;
  void refresh_lines();
  void track_maintenance(float dt);
  int maintenance_seconds_now() const;
  bool update_required() const { return exposed.compat_state == 2 || exposed.compat_state == 3; }

  static float flight_loop(float since_last_call, float since_last_loop, int counter, void* refcon);
};

// The flight loop runs every quarter second; touch counts go out in lines of at most
// this many bytes.
inline constexpr float kStepInterval = 0.25f;
inline constexpr std::size_t kTouchesLineBytes = 1800;

// The single plugin object, built on the first call.
Plugin& plugin();

// The plugin folder (with a trailing "/") from the plugin file's path, "" when the path
// has fewer than two separators; the preferences folder from the preferences file's path.
std::string plugin_folder_of(const std::string& library_path);
std::string prefs_folder_of(const std::string& prefs_file);

}  // namespace qmw
