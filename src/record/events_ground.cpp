// The detector's checks of the aircraft on the ground: doors, refuelling, parking.
#include <cmath>

#include "record/events.h"
#include "record/json.h"

namespace qmw {
namespace {

// A door counts as open only above 0.1, so exactly 0.1 is closed.
constexpr float kDoorOpenRatio = 0.1f;
constexpr float kFuelJumpKg = 500.0f;
constexpr float kRefuelRateKgS = 2.0f;
constexpr float kRefuelQuietS = 5.0f;
constexpr float kBrakeSet = 0.1f;

}  // namespace

void Detector::doors(const Sample& s, std::vector<Event>& events) {
  if (!s.doors_known) return;
  if (!doors_primed) {
    // The first known values only set the base, so doors already open make no events.
    for (int i = 0; i < 3; ++i) door_open[i] = s.doors[i] > kDoorOpenRatio;
    doors_primed = true;
    return;
  }
  for (int i = 0; i < 3; ++i) {
    bool open = s.doors[i] > kDoorOpenRatio;
    if (open == door_open[i]) continue;
    door_open[i] = open;
    JsonObject o;
    o.add("door", kDoorNames[i]).raw("on_ground", s.on_ground ? "true" : "false");
    if (s.environment_known) {
      o.add("precipitation", s.precipitation, 2).add("on_dusty", s.on_dusty, 2);
    }
    events.push_back(Event{open ? "door_open" : "door_close", o.close()});
  }
}

void Detector::fuel(const Sample& s, float dt, std::vector<Event>& events) {
  float fuel_now = s.fuel_kg;
  if (dt > 0.0f) {
    float d = fuel_now - last_fuel_kg;
    // A change above 500 kg in one step neither starts nor counts toward a refuel: the base just
    // moves to the new amount.
    if (std::fabs(d) > kFuelJumpKg) {
      last_fuel_kg = fuel_now;
      return;
    }
    // Example: 10 kg in 0.5 s is 20 kg/s, which is at least 2, so refuelling starts from the
    // amount before this step.
    if (s.on_ground && d / dt >= kRefuelRateKgS) {
      if (!refuelling) {
        refuelling = true;
        refuel_from_kg = last_fuel_kg;
      }
      refuel_quiet_s = 0;
      last_fuel_kg = fuel_now;
      return;
    }
  }
  if (refuelling) {
    refuel_quiet_s += dt;
    // A refuel ends after 5 s without a qualifying rise, or as soon as the aircraft is off the
    // ground.
    if (refuel_quiet_s >= kRefuelQuietS || !s.on_ground) finish_refuel(events);
  }
  last_fuel_kg = fuel_now;
}

void Detector::finish_refuel(std::vector<Event>& events) {
  refuelling = false;
  float added = last_fuel_kg - refuel_from_kg;
  JsonObject o;
  o.add("from_kg", refuel_from_kg, 0).add("to_kg", last_fuel_kg, 0).add("added_kg", added, 0);
  events.push_back(Event{"refuel", o.close()});
}

void Detector::parking(const Sample& s, std::vector<Event>& events) {
  // The brake counts as set when it is not below 0.1 (so a NaN ratio counts as set).
  if (parked || !s.on_ground || s.parking_brake < kBrakeSet) return;
  if (engine_running[0] || engine_running[1]) return;
  parked = true;
  JsonObject o;
  o.add("fuel_kg", s.fuel_kg, 0).add("mass_kg", s.mass_kg, 0);
  events.push_back(Event{"parked", o.close()});
}

}  // namespace qmw
