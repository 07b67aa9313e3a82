/*
 * Runs the plugin's life in the simulator: start names the plugin and turns on features, enable
 * creates the quarter-second flight loop, the published datarefs, menu items, dirt effect and
 * window, and disable tears these down after writing what is pending. receive_message reacts to
 * the user's plane loading or unloading and to new datarefs, calling activate and deactivate
 * around each CL650 session. activate resolves inputs, opens the spools, logs the plane and may
 * hold it still; deactivate flushes and releases. write is the one path to the event file.
 */
#include "plugin/plugin.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <exception>

#include "XPLMPlanes.h"
#include "XPLMPlugin.h"
#include "XPLMProcessing.h"
#include "XPLMUtilities.h"
#include "common/log.h"
#include "plugin/version.h"
#include "record/json.h"

namespace qmw {
namespace {

constexpr size_t kRecentEvents = 8;
constexpr const char* kDescription =
    "Records the Hot Start Challenger 650's flight events for the airframe's ledger, shows who has the "
    "aircraft, and shows the airframe's condition in the cockpit.";

std::string system_path() {
  // The terminator is forced in case the call filled the whole buffer.
  char buffer[512] = {};
  XPLMGetSystemPath(buffer);
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}

// Fills one of the 256-byte buffers the simulator passes to start, cutting longer text at 255
// characters; a null buffer is skipped.
void copy_out(char* out, const char* text) {
  if (out == nullptr) return;
  std::strncpy(out, text, 255);
  out[255] = '\0';
}

// Names a message for the debug log; unknown numbers print as other.
const char* message_name(int message) {
  switch (message) {
    case XPLM_MSG_PLANE_CRASHED: return "PLANE_CRASHED";
    case XPLM_MSG_PLANE_LOADED: return "PLANE_LOADED";
    case XPLM_MSG_AIRPORT_LOADED: return "AIRPORT_LOADED";
    case XPLM_MSG_SCENERY_LOADED: return "SCENERY_LOADED";
    case XPLM_MSG_AIRPLANE_COUNT_CHANGED: return "AIRPLANE_COUNT_CHANGED";
    case XPLM_MSG_PLANE_UNLOADED: return "PLANE_UNLOADED";
    case XPLM_MSG_WILL_WRITE_PREFS: return "WILL_WRITE_PREFS";
    case XPLM_MSG_LIVERY_LOADED: return "LIVERY_LOADED";
    case XPLM_MSG_ENTERED_VR: return "ENTERED_VR";
    case XPLM_MSG_EXITING_VR: return "EXITING_VR";
    case XPLM_MSG_RELEASE_PLANES: return "RELEASE_PLANES";
    case XPLM_MSG_FMOD_BANK_LOADED: return "FMOD_BANK_LOADED";
    case XPLM_MSG_FMOD_BANK_UNLOADING: return "FMOD_BANK_UNLOADING";
    case XPLM_MSG_DATAREFS_ADDED: return "DATAREFS_ADDED";
    default: return "other";
  }
}

}  // namespace

long system_clock_now() { return static_cast<long>(std::time(nullptr)); }

// Drops the file name and then its folder: e.g. /x/plugins/qmw/64/win.xpl gives /x/plugins/qmw/,
// always ending in a forward slash.
std::string plugin_folder_of(const std::string& library_path) {
  const size_t last = library_path.find_last_of("/\\");
  if (last == std::string::npos) return {};
  const std::string platform = library_path.substr(0, last);
  const size_t second = platform.find_last_of("/\\");
  if (second == std::string::npos) return {};
  return platform.substr(0, second) + "/";
}

// Keeps the folder with its trailing separator, e.g. /p/Preferences/X.prf gives /p/Preferences/; a
// bare name comes back whole.
std::string prefs_folder_of(const std::string& prefs_file) {
  const size_t last = prefs_file.find_last_of("/\\");
  return last == std::string::npos ? prefs_file : prefs_file.substr(0, last + 1);
}

// A function-local static: built on the first call and destroyed at library unload.
Plugin& plugin() {
  static Plugin instance;
  return instance;
}

Plugin::~Plugin() {
  try {
    if (enabled) disable();
    if (started) stop();
  } catch (...) {
    // Destruction happens at library unload: nothing may escape it.
  }
}

// Always succeeds; the third feature makes the simulator send the new-datarefs message that
// receive_message handles.
int Plugin::start(char* name, char* signature, char* description) {
  copy_out(name, "Quenmarrow");
  copy_out(signature, "quenmarrow.plugin");
  copy_out(description, kDescription);
  XPLMEnableFeature("XPLM_USE_NATIVE_PATHS", 1);
  XPLMEnableFeature("XPLM_USE_NATIVE_WIDGET_WINDOWS", 1);
  XPLMEnableFeature("XPLM_WANTS_DATAREF_NOTIFICATIONS", 1);
  started = true;
  log_info(std::string("version ") + kVersion + " started");
  return 1;
}

int Plugin::enable() {
  // Refuses before start, and a second call is a no-op that reports success.
  if (!started) return 0;
  if (enabled) return 1;
  XPLMCreateFlightLoop_t params{};
  params.structSize = sizeof params;
  params.phase = xplm_FlightLoop_Phase_AfterFlightModel;
  params.callbackFunc = &Plugin::flight_loop;
  params.refcon = this;
  // Without the flight loop enable fails before anything else is registered.
  flight_loop_id = XPLMCreateFlightLoop(&params);
  if (flight_loop_id == nullptr) {
    log_warn("cannot create the flight loop");
    return 0;
  }
  XPLMScheduleFlightLoop(flight_loop_id, kStepInterval, 1);
  enabled = true;
  log_info("enabled");

  exposed.register_all([this](const std::string& action) { on_action(action); });

  char library[512] = {};
  XPLMGetPluginInfo(XPLMGetMyID(), nullptr, library, nullptr, nullptr);
  library[sizeof library - 1] = '\0';
  char prefs[512] = {};
  XPLMGetPrefsPath(prefs);
  prefs[sizeof prefs - 1] = '\0';
  dirt.enable(prefs_folder_of(prefs), plugin_folder_of(library));
  // The published flag starts from the saved dirt setting.
  exposed.dirt_enabled = dirt.settings.windshield_dirt ? 1 : 0;

  // The action reads dirt_item only when clicked, by which time the index returned here is stored;
  // it flips the setting and mirrors it to the dataref and the check mark.
  dirt_item = exposed.append_checked_item(
      "Windshield dirt",
      [this] {
        dirt.set_effect_on(!dirt.settings.windshield_dirt);
        const bool on = dirt.settings.windshield_dirt;
        exposed.dirt_enabled = on ? 1 : 0;
        exposed.check_item(dirt_item, on);
      },
      dirt.settings.windshield_dirt);
  occluders_item = exposed.append_checked_item(
      "Show the dirt's occluders (debug)",
      [this] {
        dirt.show_occluders = !dirt.show_occluders;
        exposed.check_item(occluders_item, dirt.show_occluders);
      },
      false);

  // The window gets a getter that returns lines by reference, not a copy.
  window.create([this]() -> const std::vector<Line>& { return lines; });
  window_shown = false;
  refresh_lines();

  // A CL650 already loaded before enabling gets no load message, so its session starts here.
  if (aircraft.on_plane_loaded()) activate();
  return 1;
}

void Plugin::disable() {
  if (!enabled) return;
  if (flight_loop_id != nullptr) XPLMDestroyFlightLoop(flight_loop_id);
  flight_loop_id = nullptr;
  // Detector events and touch counts must go out before session_end and before the spools reset.
  if (aircraft.cl650) {
    write_all(detector.flush());
    // Counts not yet written would be lost with the session: write them before its end.
    finish_touches();
  }
  // The override is released only if the guard held it, and the G-limit warning is given back
  // before the guard forgets its state.
  if (guard.holding) inputs.set_planepath_override(false);
  restore_overg_warning();
  save_guard(true);
  guard.reset();
  write("session_end", R"({"reason":"plugin disabled"})");
  events.reset();
  tracks.reset();
  recorder.reset();
  window.destroy();
  dirt.disable();
  dirt_item = -1;
  occluders_item = -1;
  exposed.unregister_all();
  recent.clear();
  inputs.reset();
  detector.reset();
  aircraft.reset();
  enabled = false;
  log_info("disabled");
}

void Plugin::stop() {
  if (enabled) disable();
  started = false;
  log_info("stopped");
}

void Plugin::receive_message(int from, int message, void* param) {
  log_debug(std::string("message ") + message_name(message) + " (" + std::to_string(message) +
            ") from plugin " + std::to_string(from));
  // Only the simulator's own messages count, and plane messages only for index 0, the user's
  // aircraft.
  if (!enabled || from != XPLM_PLUGIN_XPLANE) return;
  // The plane index travels as the pointer's value; it never points anywhere.
  const auto index = static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(param));
  switch (message) {
    case XPLM_MSG_PLANE_LOADED:
      if (index != 0) return;
      // A load while a CL650 session runs ends that session first, so its events and counts are
      // written.
      if (aircraft.cl650) deactivate();
      if (aircraft.on_plane_loaded()) activate();
      break;
    case XPLM_MSG_PLANE_UNLOADED:
      if (index != 0) return;
      if (aircraft.cl650) deactivate();
      aircraft.on_plane_unloaded();
      break;
    case XPLM_MSG_DATAREFS_ADDED:
      // New datarefs may complete the aircraft's identity and the optional CL650 handles, and they
      // make the next touch binding due at once.
      touches_bind_due = true;
      aircraft.on_datarefs_added();
      if (aircraft.cl650) inputs.resolve_missing();
      break;
    default:
      break;
  }
}

void Plugin::activate() {
  inputs.resolve();
  detector.reset();
  airframe_announced = false;
  airframe_line_owed = false;
  since_resolve_s = 0;
  const Sample first = inputs.read();
  sim_t = first.sim_t;

  // Each spool opens once per enable, and one that failed is not tried again.
  if (events.file == nullptr && !events.failed) events.open(system_path(), clock(), "Output/Quenmarrow/events/");
  if (tracks.file == nullptr && !tracks.failed) tracks.open(system_path(), clock(), "Output/Quenmarrow/tracks/");

  JsonObject loaded;
  const bool known = aircraft.identity().has_value();
  // The airframe goes in as its identity or as pending; if the identity was known but the line was
  // not written, airframe_line_owed asks for it later.
  loaded.raw("airframe", known ? identity_json() : json_quote("pending"));
  const bool written = write("plane_loaded", loaded.close());
  if (known) {
    airframe_announced = true;
    airframe_line_owed = !written;
  }

  // A learned height still waiting to be saved is newer than the file: keep it.
  load_parked_height(guard_path(), guard);
  guard.arm();

  const Sample second = inputs.read();
  override_lost = 0;
  // Holds only what looks like a cold load: both N2 below 30 and ground speed below 1, e.g. N2 0
  // at 0.2 m/s is held, the same at 3 m/s is not.
  if (second.n2[0] < 30.0f && second.n2[1] < 30.0f && second.gs_ms < 1.0f) {
    if (hold_aircraft()) {
      guard.hold();
      log_info("load guard: the aircraft is held still until it stands on the ground");
    }
  }

  char file_name[256] = {};
  char path[512] = {};
  // Model 0 is the user's aircraft; the dirt effect is set up from its path.
  XPLMGetNthAircraftModel(0, file_name, path);
  path[sizeof path - 1] = '\0';
  dirt.activate(path, system_path());
  if (auto id = aircraft.identity()) dirt.set_airframe_uuid(id->uuid);

  // The window opens unless the lease state is 1 with no update required.
  if (!(exposed.lease_state == 1 && !update_required())) {
    exposed.window_wanted = true;
    sync_window();
  }
  refresh_lines();
}

void Plugin::deactivate() {
  // Pending events and counts go out before plane_unloaded, and the override is released before
  // the guard resets.
  write_all(detector.flush());
  finish_touches();
  write("plane_unloaded", "{}");
  save_guard(true);
  if (guard.holding) inputs.set_planepath_override(false);
  restore_overg_warning();
  guard.reset();
  dirt.deactivate();
  inputs.reset();
  detector.reset();
  refresh_lines();
}

bool Plugin::write(const std::string& type, const std::string& data) {
  // Drops the line when no event file is open or an update is required; only written lines enter
  // recent, trimmed to the newest kRecentEvents.
  if (events.file == nullptr || update_required()) return false;
  if (!events.write(clock(), sim_t, type, data)) return false;
  recent.push_back(RecentEvent{sim_t, type});
  while (recent.size() > kRecentEvents) recent.pop_front();
  return true;
}

void Plugin::write_all(const std::vector<Event>& list) {
  for (const Event& event : list) write(event.type, event.data);
}

std::string Plugin::identity_json() const {
  const auto id = aircraft.identity();
  // An unknown identity gives an empty object.
  if (!id) return "{}";
  JsonObject object;
  object.add("uuid", id->uuid.c_str());
  object.add("reg", id->reg.c_str());
  object.raw("msn", std::to_string(id->msn));
  object.add("selcal", id->selcal.c_str());
  return object.close();
}

void Plugin::sync_window() {
  if (window.window == nullptr) return;
  // A change in window_wanted is pushed to the window first; otherwise a visibility change made by
  // the user is copied back into window_wanted.
  if (window_shown != exposed.window_wanted) {
    window.set_visible(exposed.window_wanted);
    window_shown = exposed.window_wanted;
    return;
  }
  const bool now_visible = window.visible();
  if (now_visible != window_shown) {
    window_shown = now_visible;
    exposed.window_wanted = now_visible;
    log_info(now_visible ? "window shown behind our back" : "window closed by its close box");
  }
}

bool Plugin::hold_aircraft() {
  // Fails without touching the warning when the override dataref is missing. The warning is
  // remembered and switched off only if it was on, so restore_overg_warning turns back on only
  // what was turned off here.
  if (!inputs.set_planepath_override(true)) return false;
  saved_overg_warning = inputs.overg_warning();
  if (saved_overg_warning.value_or(false)) {
    inputs.set_overg_warning(false);
    log_info("load guard: the G-limit warning is off until the release");
  }
  return true;
}

void Plugin::restore_overg_warning() {
  // A no-op when nothing was saved; the saved value is cleared either way, so a second call does
  // nothing.
  if (!saved_overg_warning) return;
  if (*saved_overg_warning) {
    inputs.set_overg_warning(true);
    log_info("load guard: the G-limit warning is the pilot's again");
  }
  saved_overg_warning.reset();
}

std::string Plugin::guard_path() const { return system_path() + "Output/Quenmarrow/guard.conf"; }

void Plugin::save_guard(bool force) { guard_saver.save(guard_path(), guard, XPLMGetElapsedTime(), force); }

void Plugin::finish_touches() {
  // Counts go out in lines of at most kTouchesLineBytes; the bind timer is set full so the next
  // binding is due at once, and the logged count is cleared so its next line is logged.
  for (const std::string& line : touches.drain_lines(kTouchesLineBytes)) write("touches", line);
  touches.unbind();
  since_touches_drain_s = 0;
  since_touches_bind_s = kTouchesBindEvery;
  touches_bind_logged.reset();
}

// An empty function brings back the system clock.
void Plugin::set_clock(std::function<long()> fn) { clock = fn ? std::move(fn) : std::function<long()>(system_clock_now); }

float Plugin::flight_loop(float since_last_call, float, int, void* refcon) {
  // Every exception from a step is caught so none reaches the simulator, and the loop keeps its
  // quarter-second schedule; a null refcon also just reschedules.
  try {
    auto* self = static_cast<Plugin*>(refcon);
    return self != nullptr ? self->tick(since_last_call) : kStepInterval;
  } catch (const std::exception& e) {
    log_warn("flight loop step failed: " + log_escaped(e.what()));
  } catch (...) {
    log_warn("flight loop step failed");
  }
  return kStepInterval;
}

}  // namespace qmw
