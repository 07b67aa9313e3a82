/*
 * Turns each sample into flight events by running fixed checks in a fixed order: engines, APU,
 * crash, ground and air, doors, fuel, parking, environment, service. Detector keeps all state
 * between steps, and previous holds the sample before the current one so touchdown can use values
 * from before contact. The first sample only primes the engine, parked and airborne state, and it
 * is processed with dt forced to 0. flush emits whatever is still open: a landing window, a
 * refuel, the environment accumulation and the last service values.
 */
#include "record/events.h"

#include <cmath>
#include <limits>
#include <string>

#include "record/json.h"

namespace qmw {
namespace {

// Engines and APU use a gap between the thresholds: running from 50 up and stopped only below 30,
// so a value in between keeps the last state.
constexpr float kStartN2 = 50.0f;
constexpr float kStopN2 = 30.0f;
// A takeoff needs at least 2 s of continuous air time together with at least 40 kt.
constexpr float kTakeoffKt = 40.0f;
constexpr float kTakeoffAirS = 2.0f;
// After touchdown, maxima are collected for 2 s of simulator time before the landing is written.
constexpr float kLandingWindowS = 2.0f;
// Without an hlis value the landing is hard from 1.8 g; with one, from an hlis rise of 0.6.
constexpr float kHardG = 1.8f;
constexpr float kHardHlis = 0.6f;
// Where a maximum starts without a usable value: any finite value replaces it, and when
// none comes it is written as null.
constexpr float kNoValue = -std::numeric_limits<float>::infinity();

std::string int_text(long long v) { return std::to_string(v); }
const char* bool_text(bool b) { return b ? "true" : "false"; }

void emit(std::vector<Event>& events, const char* type, const JsonObject& o) {
  events.push_back(Event{type, o.close()});
}

}  // namespace

// Every field goes back to its default, first_sample included, so the next step primes again.
void Detector::reset() { *this = Detector{}; }

// Clearing doors_primed makes the next doors call only take the new values as its base, without
// emitting anything.
void Detector::set_door_source(DoorSource source) {
  if (source != door_source) {
    door_source = source;
    doors_primed = false;
  }
}

std::vector<Event> Detector::step(const Sample& s, float dt) {
  std::vector<Event> events;
  if (first_sample) {
    for (int i = 0; i < 2; ++i) engine_running[i] = s.n2[i] >= kStartN2;
    last_fuel_kg = s.fuel_kg;
    previous = s;
    parked = !engine_running[0] && !engine_running[1];
    // Off the ground alone is not flying: an aircraft loaded standing above the ground
    // would otherwise be recorded as landing when it is put down.
    airborne = !s.on_ground && s.ias_kt >= kTakeoffKt;
    first_sample = false;
    // dt is 0 on the first sample, so air time, fuel rate and the report timers do not count time
    // from before it.
    dt = 0;
  }
  // engines runs first, so parking, environment and service see this step's running state.
  engines(s, events);
  apu(s, events);
  crash(s, events);
  ground_and_air(s, dt, events);
  doors(s, events);
  fuel(s, dt, events);
  parking(s, events);
  environment(s, dt, events);
  service(s, dt, events);
  // previous is replaced only after all checks, so touchdown reads the vertical speed of the
  // sample before contact.
  previous = s;
  return events;
}

std::vector<Event> Detector::flush() {
  std::vector<Event> events;
  if (landing_open) finish_landing(events);
  if (refuelling) finish_refuel(events);
  if (env_samples != 0) report_environment(events);
  if (last_service_known) report_service(last_service, events);
  return events;
}

// The load event fires when an engine starts while both are stopped, ahead of that engine's
// engine_start. When both engines cross 50 in the same step, engine 1 starts first, so only one
// load is emitted.
void Detector::engines(const Sample& s, std::vector<Event>& events) {
  for (int i = 0; i < 2; ++i) {
    float n2 = s.n2[i];
    if (engine_running[i] && n2 < kStopN2) {
      engine_running[i] = false;
      JsonObject o;
      // Engines are numbered from 1 in the events.
      o.raw("engine", int_text(i + 1)).add("n2", n2, 1);
      emit(events, "engine_stop", o);
    } else if (!engine_running[i] && n2 >= kStartN2) {
      if (!engine_running[0] && !engine_running[1]) {
        JsonObject load;
        if (s.payload_known) load.add("payload_kg", s.payload_kg, 0);
        load.raw("on_ground", bool_text(s.on_ground));
        emit(events, "load", load);
      }
      engine_running[i] = true;
      parked = false;
      JsonObject o;
      o.raw("engine", int_text(i + 1)).add("n2", n2, 1);
      emit(events, "engine_start", o);
    }
  }
}

void Detector::apu(const Sample& s, std::vector<Event>& events) {
  if (!s.apu_known) return;
  // The first known APU value only primes the state, so an APU found running makes no apu_start.
  if (!apu_primed) {
    apu_primed = true;
    apu_running = s.apu_rpm >= kStartN2;
  } else if (apu_running && s.apu_rpm < kStopN2) {
    apu_running = false;
    JsonObject o;
    o.add("rpm", s.apu_rpm, 1);
    emit(events, "apu_stop", o);
  } else if (!apu_running && s.apu_rpm >= kStartN2) {
    apu_running = true;
    JsonObject o;
    o.add("rpm", s.apu_rpm, 1);
    emit(events, "apu_start", o);
  }
}

void Detector::crash(const Sample& s, std::vector<Event>& events) {
  // A crash is reported once until reset, however many crashed samples follow.
  if (crash_reported || !s.crashed) return;
  crash_reported = true;
  JsonObject o;
  o.raw("on_ground", bool_text(s.on_ground))
      .add("agl_m", s.agl_m, 1)
      .add("ias_kt", s.ias_kt, 1)
      .add("vs_fpm", s.vs_fpm, 0)
      .add("g", s.g, 2);
  emit(events, "crash", o);
}

void Detector::ground_and_air(const Sample& s, float dt, std::vector<Event>& events) {
  // The window check runs before the ground test, so a touchdown in this step never closes its own
  // window. A NaN g fails the comparison and leaves g_max unchanged.
  if (landing_open) {
    if (s.g > g_max) g_max = s.g;
    if (s.hlis_known) {
      hlis_seen = true;
      if (s.hlis_delta_acc > hlis_max) hlis_max = s.hlis_delta_acc;
    }
    if (s.sim_t - touchdown_sim_t >= kLandingWindowS) finish_landing(events);
  }
  if (s.on_ground) {
    if (airborne) {
      airborne = false;
      touchdown_sim_t = s.sim_t;
      touchdown_vs_fpm = previous.vs_fpm;
      touchdown_pitch_deg = s.pitch_deg;
      touchdown_roll_deg = s.roll_deg;
      touchdown_ias_kt = s.ias_kt;
      touchdown_mass_kg = s.mass_kg;
      // A maximum or a reference that started as NaN would stay NaN for the whole
      // window: a value that is not finite does not start it.
      g_max = std::isfinite(s.g) ? s.g : kNoValue;
      // The hlis reference is the previous sample's value when it is known and finite, else the
      // current one's, else 0.
      if (previous.hlis_known && std::isfinite(previous.hlis_delta_acc)) {
        hlis_at_touchdown = previous.hlis_delta_acc;
      } else if (s.hlis_known && std::isfinite(s.hlis_delta_acc)) {
        hlis_at_touchdown = s.hlis_delta_acc;
      } else {
        hlis_at_touchdown = 0;
      }
      // When the current hlis is unknown, the maximum starts at the reference, so the rise starts
      // at 0.
      const float hlis_start = s.hlis_known ? s.hlis_delta_acc : hlis_at_touchdown;
      hlis_max = std::isfinite(hlis_start) ? hlis_start : kNoValue;
      hlis_seen = s.hlis_known;
      landing_open = true;
    }
    // Each ground sample clears air time, so the 2 s before takeoff must be continuous. For
    // example, 1.9 s off the ground and then one step of 0.2 s gives a takeoff if speed is at
    // least 40 kt.
    air_time_s = 0;
    return;
  }
  air_time_s += dt;
  if (!airborne && air_time_s >= kTakeoffAirS && s.ias_kt >= kTakeoffKt) {
    airborne = true;
    parked = false;
    // hard_reported is cleared at every takeoff, before a touch and go closes its landing. This
    // allows at most one hard_landing per flight, and the landing event comes before the takeoff
    // event.
    hard_reported = false;
    if (landing_open) finish_landing(events);
    JsonObject o;
    o.add("ias_kt", s.ias_kt, 1).add("mass_kg", s.mass_kg, 0);
    emit(events, "takeoff", o);
  }
}

void Detector::finish_landing(std::vector<Event>& events) {
  if (!landing_open) return;
  landing_open = false;
  // A NaN or negative rise is written as 0. Example: a reference of 0.2 and a maximum of 0.9 gives
  // 0.7, which is hard because it is at least 0.6.
  float delta = hlis_max - hlis_at_touchdown;
  if (!(delta > 0.0f)) delta = 0.0f;
  JsonObject o;
  o.add("touchdown_sim_t", touchdown_sim_t, 2)
      .add("g_max", g_max, 2)
      .add("vs_fpm", touchdown_vs_fpm, 0)
      .add("pitch_deg", touchdown_pitch_deg, 1)
      .add("roll_deg", touchdown_roll_deg, 1)
      .add("ias_kt", touchdown_ias_kt, 1)
      .add("mass_kg", touchdown_mass_kg, 0);
  if (hlis_seen) o.add("hlis_delta_acc", delta, 2);
  emit(events, "landing", o);
  // A g_max still at minus infinity is never hard.
  bool hard = hlis_seen ? delta >= kHardHlis : g_max >= kHardG;
  if (hard && !hard_reported) {
    hard_reported = true;
    JsonObject h;
    h.add("g_max", g_max, 2);
    if (hlis_seen) h.add("hlis_delta_acc", delta, 2);
    h.add("source", hlis_seen ? "hlis" : "g");
    emit(events, "hard_landing", h);
  }
}

// Copies sample fields; the month comes from the day of the year, and over_water from the surface
// type.
dirt::Conditions conditions_of(const Sample& s, bool airborne) {
  dirt::Conditions c;
  c.agl_m = s.agl_m;
  c.oat_c = s.oat_c;
  c.sun_pitch_deg = s.sun_pitch_deg;
  c.month = dirt::month_of_day(s.day_of_year);
  c.latitude_deg = s.latitude_deg;
  c.ias_kt = s.ias_kt;
  c.precipitation = s.precipitation;
  c.airborne = airborne;
  c.wind_ms = s.wind_ms;
  c.over_water = dirt::over_water(s.surface_type);
  return c;
}

}  // namespace qmw
