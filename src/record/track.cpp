/*
 * Decides when a track sample is due and formats one as a flat JSON object, converting metres to
 * feet and m/s to knots.
 */
#include "record/track.h"

#include "record/json.h"

namespace qmw {
namespace {

constexpr float kFeetPerMetre = 3.2808399f;
constexpr float kKnotsPerMs = 1.943844f;
constexpr float kBurstS = 5.0f;
constexpr float kEveryS = 1.0f;

}  // namespace

bool Recorder::due(bool force, bool airborne, float dt) {
  since_last += dt;
  bool is_due = false;
  // A touchdown starts a burst: every tick is due, whatever since_last, for about kBurstS seconds.
  if (was_airborne && !airborne) {
    was_airborne = false;
    burst_left = kBurstS - dt;
    is_due = true;
  } else {
    // Set only here once airborne; cleared only by the touchdown branch.
    if (!was_airborne) was_airborne = airborne;
    float b = burst_left;
    if (b > 0.0f) {
      burst_left = b - dt;
      is_due = true;
    } else {
      // Otherwise due once per kEveryS while airborne or forced; ticks of 0.4 s are due at the
      // third tick.
      is_due = (airborne || force) && since_last >= kEveryS;
    }
  }
  // Reset only when due, so skipped ticks keep adding up.
  if (is_due) since_last = 0;
  return is_due;
}

std::string track_line(const Sample& s) {
  JsonObject o;
  // Values that are not finite come out as null through json_number.
  o.raw("lat", json_number(s.latitude_deg, 6))
      .raw("lon", json_number(s.longitude_deg, 6))
      .add("alt_ft", s.elevation_m * kFeetPerMetre, 0)
      .add("agl_ft", s.agl_m * kFeetPerMetre, 0)
      .add("ias_kt", s.ias_kt, 1)
      .add("gs_kt", s.gs_ms * kKnotsPerMs, 1)
      .add("mach", s.mach, 3)
      .add("vs_fpm", s.vs_fpm, 0)
      .add("hdg_deg", s.hdg_deg, 1)
      .add("pitch_deg", s.pitch_deg, 1)
      .add("roll_deg", s.roll_deg, 1)
      .add("g", s.g, 2)
      .add("flap_deg", s.flap_deg, 1)
      .add("gear", s.gear_deploy, 2)
      .add("speedbrake", s.speedbrake, 2)
      .add("n1_1", s.n1[0], 1)
      .add("n1_2", s.n1[1], 1)
      .add("itt_1", s.itt[0], 0)
      .add("itt_2", s.itt[1], 0)
      .add("fuel_kg", s.fuel_kg, 0)
      .raw("on_ground", s.on_ground ? "true" : "false");
  return o.close();
}

}  // namespace qmw
