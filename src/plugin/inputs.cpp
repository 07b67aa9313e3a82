/*
 * Looks up the simulator's datarefs and turns them into one Sample per read, with a few writes
 * back to hold, lift and level the aircraft. resolve must run before read: it finds the standard
 * datarefs, clears the aircraft-specific ones and calls resolve_missing, which Plugin calls again
 * whenever the simulator reports new datarefs, until all_optional_found holds. read starts from
 * initial_sample and fills each field from its handle, setting known flags where a missing handle
 * matters. reset returns every handle to null.
 */
#include "plugin/inputs.h"

#include <cmath>

namespace qmw {
namespace {

// "Not 0" in the C sense: a NaN counts as set.
bool nonzero(float value) { return value != 0.0f; }

// Converts to int but gives 0 for NaN, infinities and values outside the int range, where the
// plain cast is undefined; e.g. 3.9 gives 3, -2.5 gives -2, 3e9 gives 0.
int truncated(float value) {
  if (!std::isfinite(value) || value >= 2147483647.0f || value <= -2147483648.0f) return 0;
  return static_cast<int>(value);
}

}  // namespace

void Inputs::resolve() {
  running_time = find_good("sim/time/total_running_time_sec");
  onground_any = find_good("sim/flightmodel/failures/onground_any");
  ias = find_good("sim/flightmodel/position/indicated_airspeed");
  vh_ind_fpm = find_good("sim/flightmodel/position/vh_ind_fpm");
  theta = find_good("sim/flightmodel/position/theta");
  phi = find_good("sim/flightmodel/position/phi");
  g_nrml = find_good("sim/flightmodel/forces/g_nrml");
  m_total = find_good("sim/flightmodel/weight/m_total");
  m_fixed = find_good("sim/flightmodel/weight/m_fixed");
  m_fuel_total = find_good("sim/flightmodel/weight/m_fuel_total");
  parking_brake = find_good("sim/cockpit2/controls/parking_brake_ratio");
  n2 = find_good("sim/cockpit2/engine/indicators/N2_percent");
  door_open_ratio = find_good("sim/flightmodel2/misc/door_open_ratio");
  y_agl = find_good("sim/flightmodel/position/y_agl");
  precipitation = find_good("sim/weather/aircraft/precipitation_on_aircraft_ratio");
  surface_type = find_good("sim/flightmodel/ground/surface_texture_type");
  oat = find_good("sim/weather/aircraft/temperature_ambient_deg_c");
  wipers = find_good("sim/cockpit2/switches/wiper_speed");
  on_dusty = find_good("sim/flightmodel2/position/on_dusty");
  sun_pitch = find_good("sim/graphics/scenery/sun_pitch_degrees");
  wind = find_good("sim/weather/aircraft/wind_now_speed_msc");
  local_date_days = find_good("sim/time/local_date_days");
  latitude = find_good("sim/flightmodel/position/latitude");
  longitude = find_good("sim/flightmodel/position/longitude");
  elevation = find_good("sim/flightmodel/position/elevation");
  groundspeed = find_good("sim/flightmodel/position/groundspeed");
  psi = find_good("sim/flightmodel/position/psi");
  machno = find_good("sim/flightmodel/misc/machno");
  flap1_deg = find_good("sim/flightmodel2/wing/flap1_deg");
  gear_deploy = find_good("sim/flightmodel2/gear/deploy_ratio");
  speedbrake = find_good("sim/cockpit2/controls/speedbrake_ratio");
  n1 = find_good("sim/cockpit2/engine/indicators/N1_percent");
  local_y = find_good("sim/flightmodel/position/local_y");
  local_vx = find_good("sim/flightmodel/position/local_vx");
  local_vy = find_good("sim/flightmodel/position/local_vy");
  local_vz = find_good("sim/flightmodel/position/local_vz");
  rate_p = find_good("sim/flightmodel/position/P");
  rate_q = find_good("sim/flightmodel/position/Q");
  rate_r = find_good("sim/flightmodel/position/R");
  has_crashed = find_good("sim/flightmodel2/misc/has_crashed");
  override_planepath = find_good("sim/operation/override/override_planepath");
  warn_overgforce = find_good("sim/operation/prefs/warn_overgforce");
  quaternion = find_good("sim/flightmodel/position/q");
  gear_type = find_good("sim/aircraft/parts/acf_gear_type");
  gear_on_ground = find_good("sim/flightmodel2/gear/on_ground");
  itt = find_good("sim/cockpit2/engine/indicators/ITT_deg_C");
  // The aircraft-specific handles are cleared before resolve_missing, so a newly loaded aircraft
  // never keeps handles found for the last one.
  apu_rpm = hlis = door_main = door_cabin = door_cargo = nullptr;
  oil_tank = o2_press = o2_mass = o2_gauge = nullptr;
  doors_found = false;
  resolve_missing();
}

void Inputs::resolve_missing() {
  // Returns at once when everything is found, so the calls after each new-datarefs message cost
  // nothing then.
  if (all_optional_found()) return;
  if (!usable(apu_rpm)) apu_rpm = find_good("abus/CL650/ARINC429/APU-1/words/APU_CONT/0/RPM");
  if (!usable(hlis)) hlis = find_good("CL650/HLIS/delta_acc");
  // The three doors are looked up together and kept only as a set: if any one is missing, all
  // three go back to null and doors_found stays false.
  if (!(doors_found && usable(door_main) && usable(door_cabin) && usable(door_cargo))) {
    door_main = find_good("CL650/doors/main/door");
    door_cabin = find_good("CL650/doors/cabin/door");
    door_cargo = find_good("CL650/doors/cargo/door");
    doors_found = door_main != nullptr && door_cabin != nullptr && door_cargo != nullptr;
    if (!doors_found) door_main = door_cabin = door_cargo = nullptr;
  }
  if (!usable(oil_tank)) oil_tank = find_good("abus/CL650/modules/OILSVC/0/wires/TANK_OIL_V");
  if (!usable(o2_press)) o2_press = find_good("abus/CL650/modules/OXYGEN/0/wires/PRESS_PHYS");
  if (!usable(o2_mass)) o2_mass = find_good("abus/CL650/modules/OXYGEN/0/wires/MASS_PHYS");
  if (!usable(o2_gauge)) o2_gauge = find_good("CL650/oxygen/gauge_press");
}

// resolve_missing uses this to skip all lookups.
bool Inputs::all_optional_found() const {
  return usable(apu_rpm) && usable(hlis) && doors_found && usable(door_main) && usable(door_cabin) &&
         usable(door_cargo) && service_found();
}

bool Inputs::service_found() const {
  return usable(oil_tank) && usable(o2_press) && usable(o2_mass) && usable(o2_gauge);
}

bool Inputs::aircraft_doors() const {
  return doors_found && usable(door_main) && usable(door_cabin) && usable(door_cargo);
}

void Inputs::reset() { *this = Inputs{}; }

Sample Inputs::read() const {
  // Fields whose handle is left unwritten keep the initial sample's value.
  Sample s = initial_sample();
  s.sim_t = read_number(running_time);
  // Needs both a handle and a nonzero value; a NaN counts as on the ground.
  s.on_ground = usable(onground_any) && nonzero(read_number(onground_any));
  s.ias_kt = read_number(ias);
  s.vs_fpm = read_number(vh_ind_fpm);
  s.pitch_deg = read_number(theta);
  s.roll_deg = read_number(phi);
  if (usable(g_nrml)) s.g = read_number(g_nrml);
  s.mass_kg = read_number(m_total);
  s.payload_known = usable(m_fixed);
  s.payload_kg = read_number(m_fixed);
  s.fuel_kg = read_number(m_fuel_total);
  s.parking_brake = read_number(parking_brake);
  s.n2[0] = element(n2, 0);
  s.n2[1] = element(n2, 1);
  s.apu_known = usable(apu_rpm);
  s.apu_rpm = read_number(apu_rpm);
  s.hlis_known = usable(hlis);
  s.hlis_delta_acc = read_number(hlis);
  // Prefers the CL650's three doors; otherwise the simulator's first door ratio goes into doors[0]
  // alone, and with neither nothing about doors is written.
  if (aircraft_doors()) {
    s.doors_known = true;
    s.doors[0] = read_number(door_main);
    s.doors[1] = read_number(door_cabin);
    s.doors[2] = read_number(door_cargo);
  } else if (usable(door_open_ratio)) {
    s.doors_known = true;
    s.doors[0] = element(door_open_ratio, 0);
  }
  // All three of height, precipitation and temperature must exist, though each value is read
  // whichever are present.
  s.environment_known = usable(y_agl) && usable(precipitation) && usable(oat);
  s.agl_m = read_number(y_agl);
  s.precipitation = read_number(precipitation);
  // Surface type and wiper speed come as floats and are cut to whole numbers.
  s.surface_type = truncated(read_number(surface_type));
  s.oat_c = read_number(oat);
  s.wipers = truncated(read_number(wipers));
  s.on_dusty = read_number(on_dusty);
  if (usable(sun_pitch)) s.sun_pitch_deg = read_number(sun_pitch);
  if (usable(local_date_days)) s.day_of_year = truncated(read_number(local_date_days));
  // Latitude and longitude are read as doubles directly, not through read_number.
  if (usable(latitude)) s.latitude_deg = XPLMGetDatad(latitude);
  s.wind_ms = read_number(wind);
  if (usable(longitude)) s.longitude_deg = XPLMGetDatad(longitude);
  s.elevation_m = read_number(elevation);
  s.gs_ms = read_number(groundspeed);
  s.hdg_deg = read_number(psi);
  s.mach = read_number(machno);
  s.flap_deg = element(flap1_deg, 0);
  s.gear_deploy = element(gear_deploy, 0);
  // Counts the gears that exist, a nonzero type among the first ten slots, and those of them on
  // the ground; e.g. types {1,1,1,0,…} with on_ground {1,0,1} add 3 gears and 2 on the ground.
  if (usable(gear_type) && usable(gear_on_ground)) {
    for (int i = 0; i < 10; ++i) {
      if (!nonzero(element(gear_type, i))) continue;
      ++s.gears;
      if (nonzero(element(gear_on_ground, i))) ++s.gears_on_ground;
    }
  }
  s.crashed = usable(has_crashed) && nonzero(read_number(has_crashed));
  s.speedbrake = read_number(speedbrake);
  s.n1[0] = element(n1, 0);
  s.n1[1] = element(n1, 1);
  s.itt[0] = element(itt, 0);
  s.itt[1] = element(itt, 1);
  // Only oil tank and oxygen pressure decide this; oxygen mass and gauge are read with them even
  // when their handles are missing.
  s.service_known = usable(oil_tank) && usable(o2_press);
  if (s.service_known) {
    s.oil_tank = read_number(oil_tank);
    s.o2_press_pa = read_number(o2_press);
    s.o2_mass_kg = read_number(o2_mass);
    s.o2_gauge_psi = read_number(o2_gauge);
  }
  return s;
}

bool Inputs::set_planepath_override(bool on) const {
  // Writes element 0 of the override array; false tells the caller nothing was held.
  if (!usable(override_planepath)) return false;
  int value = on ? 1 : 0;
  XPLMSetDatavi(override_planepath, &value, 0, 1);
  return true;
}

std::optional<bool> Inputs::planepath_override() const {
  if (!usable(override_planepath)) return std::nullopt;
  int value = 0;
  // A read that returns fewer than one element counts as unknown.
  if (XPLMGetDatavi(override_planepath, &value, 0, 1) != 1) return std::nullopt;
  return value != 0;
}

std::optional<bool> Inputs::overg_warning() const {
  if (!usable(warn_overgforce)) return std::nullopt;
  return XPLMGetDatai(warn_overgforce) != 0;
}

bool Inputs::set_overg_warning(bool on) const {
  if (!usable(warn_overgforce)) return false;
  XPLMSetDatai(warn_overgforce, on ? 1 : 0);
  return true;
}

namespace {

// Zeroes each existing velocity and body rate, so an aircraft that was moved or rotated does not
// carry its old motion on.
void zero_rates(const Inputs& in) {
  for (XPLMDataRef ref : {in.local_vx, in.local_vy, in.local_vz, in.rate_p, in.rate_q, in.rate_r}) {
    if (usable(ref)) XPLMSetDataf(ref, 0.0f);
  }
}

}  // namespace

bool Inputs::move_vertically(float dy_m) const {
  if (!usable(local_y)) return false;
  // Adds in double precision, e.g. 1000.25 with dy_m of -0.5 gives 999.75.
  XPLMSetDatad(local_y, XPLMGetDatad(local_y) + static_cast<double>(dy_m));
  zero_rates(*this);
  return true;
}

bool Inputs::level(float pitch_deg, float roll_deg) const {
  // Builds the orientation quaternion from the current heading and the given pitch and roll, each
  // halved in radians: e.g. heading 90 gives h 0.785, and with pitch and roll 0, q is {cos h, 0,
  // 0, sin h}, about {0.707, 0, 0, 0.707}. theta and phi are then set to match and motion stops.
  if (!usable(quaternion) || !usable(psi)) return false;
  const float k = 0.008726646f;  // pi / 360: half of a degree in radians
  const float h = k * read_number(psi);
  const float p = k * pitch_deg;
  const float r = k * roll_deg;
  const float sh = std::sin(h), ch = std::cos(h);
  const float sp = std::sin(p), cp = std::cos(p);
  const float sr = std::sin(r), cr = std::cos(r);
  float q[4];
  q[0] = cr * cp * ch + sr * sp * sh;
  q[1] = sr * cp * ch - cr * sp * sh;
  q[2] = cr * sp * ch + sr * cp * sh;
  q[3] = cr * cp * sh - sr * sp * ch;
  XPLMSetDatavf(quaternion, q, 0, 4);
  if (usable(theta)) XPLMSetDataf(theta, pitch_deg);
  if (usable(phi)) XPLMSetDataf(phi, roll_deg);
  zero_rates(*this);
  return true;
}

}  // namespace qmw
