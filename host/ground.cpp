// The user's aircraft on the ground, one frame at a time.
//
// Off unless "qmw_host/ground_model" is 1 (set by a scenario or a test). While the plane-path
// override (element 0 of "sim/operation/override/override_planepath") is set, the aircraft
// stays exactly where the plugin writes it: its height above ground follows local_y, and its
// attitude is whatever theta and phi hold. A height written from outside (a scenario setting
// y_agl) places the aircraft at that height over new ground. Once the override has been clear for a short time
// the aircraft settles onto its gear: the height goes to the parked height
// ("qmw_host/parked_agl_m", 0.215 m when unset) at 1 m/s and pitch and roll to 0 at 10 deg/s.
// The on-ground flags follow: on the ground when within 5 cm of the parked height or below
// it; all gears on the ground when level, one lifted when tilted over 2 degrees.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/internal.h"

namespace host {
namespace {

constexpr const char* kSwitch = "qmw_host/ground_model";
constexpr const char* kParked = "qmw_host/parked_agl_m";
constexpr const char* kOverride = "sim/operation/override/override_planepath";
constexpr const char* kAgl = "sim/flightmodel/position/y_agl";
constexpr const char* kLocalY = "sim/flightmodel/position/local_y";
constexpr const char* kElevation = "sim/flightmodel/position/elevation";
constexpr const char* kTheta = "sim/flightmodel/position/theta";
constexpr const char* kPhi = "sim/flightmodel/position/phi";
constexpr const char* kOnGroundAny = "sim/flightmodel/failures/onground_any";
constexpr const char* kGearTypes = "sim/aircraft/parts/acf_gear_type";
constexpr const char* kGearOnGround = "sim/flightmodel2/gear/on_ground";

constexpr double kDefaultParkedM = 0.215;
constexpr double kSettleDelayS = 1.0;
constexpr double kSinkRateMs = 1.0;
constexpr double kLevelRateDegS = 10.0;
constexpr double kOnGroundToleranceM = 0.05;
constexpr double kTiltedDeg = 2.0;

// The ground model's memory; forgotten when the host resets (time runs backwards) or the
// model is switched off.
struct Ground {
  bool on = false;
  double last_time = -1;
  double terrain_local_y = 0;  // local_y of the ground below the aircraft
  double terrain_elevation = 0;
  double free_s = 0;  // how long the override has been clear
  float written_agl = 0;  // the height this model wrote last
};
Ground g_ground;

double toward(double value, double target, double max_step) {
  if (!std::isfinite(value)) return target;
  if (value < target) return std::fmin(value + max_step, target);
  return std::fmax(value - max_step, target);
}

bool override_set() {
  std::vector<int> v = get_ints(kOverride);
  return !v.empty() && v[0] != 0;
}

}  // namespace

void ground_step(double dt) {
  const double now = sim_time();
  if (now < g_ground.last_time) g_ground = Ground{};
  g_ground.last_time = now;

  std::optional<float> sw = get_float(kSwitch);
  std::optional<float> agl_now = get_float(kAgl);
  if (!sw || *sw != 1.0f || !agl_now) {
    g_ground.on = false;
    return;
  }
  std::optional<double> local_y = get_double(kLocalY);
  std::optional<double> elevation = get_double(kElevation);
  if (!g_ground.on) {
    g_ground = Ground{};
    g_ground.on = true;
    g_ground.last_time = now;
    g_ground.written_agl = *agl_now + 1.0f;  // take the height as it stands
  }

  // A height set from outside (a scenario) places the aircraft there; otherwise the plugin
  // moves it through local_y and the height above ground follows.
  if (*agl_now != g_ground.written_agl) {
    g_ground.terrain_local_y = local_y.value_or(0.0) - *agl_now;
    g_ground.terrain_elevation = elevation.value_or(0.0) - *agl_now;
  }
  double agl = local_y ? *local_y - g_ground.terrain_local_y : static_cast<double>(*agl_now);
  double theta = get_float(kTheta).value_or(0.0f);
  double phi = get_float(kPhi).value_or(0.0f);
  double parked = get_float(kParked).value_or(static_cast<float>(kDefaultParkedM));

  if (override_set()) {
    g_ground.free_s = 0;
  } else {
    g_ground.free_s += dt;
    if (g_ground.free_s >= kSettleDelayS) {
      agl = toward(agl, parked, kSinkRateMs * dt);
      theta = toward(theta, 0.0, kLevelRateDegS * dt);
      phi = toward(phi, 0.0, kLevelRateDegS * dt);
      set_float(kTheta, static_cast<float>(theta));
      set_float(kPhi, static_cast<float>(phi));
    }
  }

  g_ground.written_agl = static_cast<float>(agl);
  set_float(kAgl, g_ground.written_agl);
  if (local_y) set_double(kLocalY, g_ground.terrain_local_y + agl);
  if (elevation) set_double(kElevation, g_ground.terrain_elevation + agl);

  const bool on_ground = agl <= parked + kOnGroundToleranceM;
  const bool tilted = std::fabs(theta) > kTiltedDeg || std::fabs(phi) > kTiltedDeg;
  set_int(kOnGroundAny, on_ground ? 1 : 0);
  std::vector<int> types = get_ints(kGearTypes);
  if (!types.empty()) {
    std::vector<int> flags(types.size(), 0);
    bool lifted = false;
    for (size_t i = 0; i < types.size(); ++i) {
      if (types[i] == 0 || !on_ground) continue;
      if (tilted && !lifted) {
        lifted = true;  // the high side's gear hangs free
        continue;
      }
      flags[i] = 1;
    }
    set_ints(kGearOnGround, flags);
  }
}

}  // namespace host
