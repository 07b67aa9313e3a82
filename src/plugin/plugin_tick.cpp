// The flight-loop step, the command actions and the window's input.
#include <cmath>
#include <exception>
#include <string>

#include "XPLMProcessing.h"
#include "common/log.h"
#include "plugin/plugin.h"
#include "plugin/version.h"
#include "record/json.h"

namespace qmw {
namespace {

// Seconds of accumulated step time between attempts to resolve the optional inputs that are still
// missing.
constexpr float kResolveEvery = 1.0f;
// Seconds of accumulated step time between drains of the touch lines into the record.
constexpr float kTouchesEvery = 60.0f;

}  // namespace

// Returns kStepInterval on both paths. With another aircraft it only keeps the maintenance
// countdown and the window up. Otherwise the order is: window and compatibility popup, aircraft,
// airframe line, inputs, detector events, touches, load guard, track sample, dirt, window lines.
float Plugin::tick(float raw_dt) {
  // A step time the simulator got wrong would leave every timer below NaN for good.
  const float dt = std::isfinite(raw_dt) && raw_dt > 0.0f ? raw_dt : 0.0f;
  // Datarefs are announced on the first step that finds them unannounced, whatever aircraft is
  // loaded.
  if (!exposed.announced) exposed.announce_datarefs();
  // Nothing is sampled or recorded here, but the window still follows the maintenance note, and
  // its lines are rebuilt only while it is shown.
  if (!aircraft.cl650) {
    track_maintenance(dt);
    sync_window();
    if (window_shown) refresh_lines();
    return kStepInterval;
  }
  sync_window();
  // The window pops once for each stretch in which an update is required. compat_popped is cleared
  // when the requirement ends, so a later requirement pops it again.
  if (update_required()) {
    if (!compat_popped) {
      compat_popped = true;
      exposed.window_wanted = true;
      sync_window();
    }
  } else {
    compat_popped = false;
  }
  track_maintenance(dt);
  aircraft.tick(dt);
  // The airframe line is attempted once, on the first step where the aircraft resolves. If write
  // reports failure, airframe_line_owed keeps it pending, and the else branch retries it while the
  // events file is open and no update is required.
  if (!airframe_announced && aircraft.resolved()) {
    airframe_announced = true;
    airframe_line_owed = !write("airframe", identity_json());
    // The uuid reaches the dirt effect only here. If the identity is empty at this moment, this
    // method does not pass it on later.
    if (auto id = aircraft.identity()) dirt.set_airframe_uuid(id->uuid);
  } else if (airframe_line_owed && events.file != nullptr && !update_required()) {
    airframe_line_owed = !write("airframe", identity_json());
  }
  // Since the timer is reset to 0 rather than reduced, steps of 0.4 s resolve at 1.2 s and then
  // count from 0 again. Once every optional input is found, the timer stops growing.
  if (!inputs.all_optional_found()) {
    since_resolve_s += dt;
    if (since_resolve_s >= kResolveEvery) {
      since_resolve_s = 0;
      inputs.resolve_missing();
    }
  }
  const Sample sample = inputs.read();
  sim_t = sample.sim_t;
  // The source is set before step, so a change re-primes the detector's doors in this same step
  // and produces no door events.
  detector.set_door_source(inputs.aircraft_doors() ? DoorSource::Aircraft : DoorSource::Simulator);
  write_all(detector.step(sample, dt));

  // Binding is retried only while no control is watched and the dirt effect lists controls.
  // touches_bind_due forces an attempt regardless of the timer. The count is logged only when it
  // differs from the last logged one, so repeated equal results log once.
  if (touches.watched.empty() && !dirt.controls.empty()) {
    since_touches_bind_s += dt;
    if (touches_bind_due || since_touches_bind_s >= kTouchesBindEvery) {
      since_touches_bind_s = 0;
      touches_bind_due = false;
      touches.bind(dirt.controls);
      const std::size_t watched = touches.watched.size();
      if (touches_bind_logged != watched) {
        touches_bind_logged = watched;
        log_info("touches: " + std::to_string(watched) + " of " + std::to_string(dirt.controls.size()) +
                 " controls of the cockpit watched");
      }
    }
  }
  touches.tick(dt);
  dirt.set_cockpit_controls(exposed.dirt_cockpit_controls.value);
  // Touch lines are drained every 60 s of accumulated step time, in lines limited by
  // kTouchesLineBytes.
  since_touches_drain_s += dt;
  if (since_touches_drain_s >= kTouchesEvery) {
    for (const std::string& line : touches.drain_lines(kTouchesLineBytes)) write("touches", line);
    since_touches_drain_s = 0;
  }

  // While the guard holds, an override read as cleared is set again on every step, and nothing is
  // done when the value is unknown. Every loss is counted for the release record, but only the
  // first is logged.
  if (guard.holding) {
    const auto held = inputs.planepath_override();
    if (held.has_value() && !*held) {
      ++override_lost;
      inputs.set_planepath_override(true);
      if (override_lost == 1) {
        log_warn("load guard: the override was found cleared at sim_t " + fixed_text(sample.sim_t) +
                 " (the simulator or another plugin): set again");
      }
    }
  }
  // Outcomes are acted on in the order the guard returned them. Move and Level outcomes are
  // recorded only when the input call reports success.
  for (GuardOutcome outcome : guard.tick(sample, dt)) {
    using Kind = GuardOutcome::Kind;
    switch (outcome.kind) {
      case Kind::Check:
        write(outcome.type(), outcome.json());
        break;
      case Kind::Move:
        if (!inputs.move_vertically(outcome.move_m)) break;
        write(outcome.type(), outcome.json());
        log_info("load guard: the aircraft stood " + fixed_text(outcome.agl_m) +
                 " m off the ground with the engines off; moved " + fixed_text(outcome.move_m) +
                 " m to the parked height");
        break;
      case Kind::Release:
        inputs.set_planepath_override(false);
        // The guard does not count lost overrides, so the plugin's count is put into the release
        // record here.
        outcome.override_lost = override_lost;
        // Taken from the saved setting before restore_overg_warning runs; with nothing saved it is
        // false.
        outcome.g_warning_off = saved_overg_warning.value_or(false);
        restore_overg_warning();
        write(outcome.type(), outcome.json());
        log_info("load guard: the aircraft released to the simulator after " + std::to_string(outcome.moves) +
                 " moves and " + std::to_string(outcome.levels) + " levellings, the override found cleared " +
                 std::to_string(outcome.override_lost) + " times");
        break;
      case Kind::Level:
        // A rehold outcome means the guard started holding again, so the plugin holds the aircraft
        // too; the log line appears only when hold_aircraft succeeds. The levelling is attempted
        // whether or not the hold succeeded.
        if (outcome.rehold && hold_aircraft()) log_info("load guard: the aircraft is held again to be put on its gear");
        if (!inputs.level(0, 0)) break;
        write(outcome.type(), outcome.json());
        log_info("load guard: the aircraft stood pitched " + fixed_text(outcome.pitch_deg) + " deg and rolled " +
                 fixed_text(outcome.roll_deg) + " deg with the engines off, " +
                 std::to_string(outcome.gears_on_ground) + " of " + std::to_string(outcome.gears) +
                 " gears on the ground: levelled");
        break;
    }
  }
  // The learned parked height is saved only once the guard period is over, never while it runs.
  if (guard.parked_dirty && !guard.active) save_guard();

  // Track samples are written only while the track file is open and no update is required.
  // recorder.due gets whether any engine runs, whether the aircraft is airborne, and dt.
  if (tracks.file != nullptr && !update_required()) {
    if (recorder.due(detector.engine_running[0] || detector.engine_running[1], detector.airborne, dt)) {
      tracks.write(clock(), sim_t, "sample", track_line(sample));
    }
  }
  // The stain values are handed over before dirt.tick, so this step's dirt uses them.
  dirt.set_stains(exposed.dirt_windshield_dust, exposed.dirt_windshield_spots, exposed.dirt_windshield_streaks,
                  exposed.dirt_windshield_fixed);
  dirt.tick(exposed.dirt_windshield, exposed.dirt_cabin, conditions_of(sample, detector.airborne), dt,
            XPLMGetElapsedTime(), exposed.lease_state == 1);
  exposed.dirt_windshield_shown = static_cast<float>(dirt.bugs.index());
  if (window_shown) refresh_lines();
  return kStepInterval;
}

// Any action other than the three named ones is recorded with an empty JSON object as payload.
void Plugin::on_action(const std::string& action) {
  if (action == "toggle") {
    // The simulator's visibility wins over window_shown: the plugin adopts it, then wants the
    // opposite, so sync_window flips the window from whatever state it really has.
    const bool visible = window.visible();
    log_info(std::string("toggle: the simulator says the window is ") + (visible ? "visible" : "hidden") +
             ", the plugin says " + (window_shown ? "shown" : "hidden"));
    window_shown = visible;
    exposed.window_wanted = !visible;
    sync_window();
    refresh_lines();
  } else if (action == "wash") {
    JsonObject data;
    // Both levels are recorded as they stand when the wash is asked for, with 2 decimals.
    data.add("dirt_windshield", exposed.dirt_windshield, 2);
    data.add("dirt_exterior", exposed.dirt_exterior, 2);
    write("wash", data.close());
  } else if (action == "clean_cabin") {
    JsonObject data;
    data.add("dirt_cabin", exposed.dirt_cabin, 2);
    write("clean_cabin", data.close());
  } else {
    write(action, "{}");
  }
}

// The snapshot the window lines are built from. active needs both enabled and the supported
// aircraft, and the recent lines are copied into it.
WindowInput Plugin::window_input() const {
  WindowInput in;
  in.version = kVersion;
  in.active = enabled && aircraft.cl650;
  in.identity = aircraft.identity();
  in.lease_state = static_cast<LeaseState>(exposed.lease_state);
  in.lease_holder = exposed.lease_holder.value;
  in.lease_expires_in_s = exposed.lease_expires_in_s;
  in.airframe_uuid = exposed.airframe_uuid.value;
  in.shared_cockpit = aircraft.shared_cockpit();
  in.maintenance_note = exposed.maintenance_note.value;
  in.maintenance_seconds_left = maintenance_seconds_now();
  in.compat_state = exposed.compat_state;
  in.compat_note = exposed.compat_note.value;
  in.airframe_name = exposed.airframe_name.value;
  in.airframe_version = exposed.airframe_version;
  in.dirt_windshield_shown = exposed.dirt_windshield_shown;
  for (int i = 0; i < 3; ++i) in.stain_targets[i] = dirt.stain_targets[i];
  in.dirt_exterior = exposed.dirt_exterior;
  in.dirt_cabin = exposed.dirt_cabin;
  in.dirt_level_windshield = exposed.dirt_level_windshield;
  in.dirt_level_exterior = exposed.dirt_level_exterior;
  in.dirt_level_cabin = exposed.dirt_level_cabin;
  in.dirt_cockpit = exposed.dirt_cockpit;
  in.dirt_level_cockpit = exposed.dirt_level_cockpit;
  in.controls_watched = touches.watched.size();
  in.touches_total = touches.touches_total;
  in.marks_placed = dirt.cockpit.marks.quads.size();
  in.marks_shown = dirt.cockpit.quad_fades.shown;
  in.dirt_enabled = exposed.dirt_enabled != 0;
  in.condition_details = exposed.condition_details != 0;
  in.slot_seconds_left = exposed.slot_seconds_left;
  in.engine_running[0] = detector.engine_running[0];
  in.engine_running[1] = detector.engine_running[1];
  in.apu_running = detector.apu_running;
  in.airborne = detector.airborne;
  in.events_open = events.file != nullptr;
  in.events_path = events.path;
  in.events_written = events.lines;
  in.recent.assign(recent.begin(), recent.end());
  return in;
}

void Plugin::refresh_lines() { lines = window_lines(window_input()); }

// The local clock restarts whenever the exposed seconds change, so seconds left count down between
// outside updates. A new non-empty note pops the window, while a cleared note does not.
void Plugin::track_maintenance(float dt) {
  if (exposed.maintenance_seconds_left != maintenance_seconds_seen) {
    maintenance_seconds_seen = exposed.maintenance_seconds_left;
    maintenance_elapsed_s = 0;
  } else {
    maintenance_elapsed_s += dt;
  }
  if (exposed.maintenance_note.value != maintenance_note_seen) {
    maintenance_note_seen = exposed.maintenance_note.value;
    if (!maintenance_note_seen.empty()) {
      exposed.window_wanted = true;
      sync_window();
    }
  }
}

// Elapsed time is cut to whole seconds and capped at 2e9, which also covers NaN and infinity.
// Example: 120 seen and 45.7 s elapsed gives 120 - 45 = 75; anything at or past zero gives 0.
int Plugin::maintenance_seconds_now() const {
  const float elapsed = maintenance_elapsed_s;
  const long whole = std::isfinite(elapsed) && elapsed < 2.0e9f ? static_cast<long>(elapsed) : 2000000000L;
  const long left = static_cast<long>(maintenance_seconds_seen) - whole;
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace qmw
