#pragma once

namespace qmw {

// One snapshot of simulator and aircraft values, read once per flight-loop step.
// Inputs::read starts from a zero-filled value with g 1.0, sun pitch 45, day 180 and latitude 45.
struct Sample {
  float sim_t = 0;
  bool on_ground = false;
  float ias_kt = 0;
  float vs_fpm = 0;
  float pitch_deg = 0;
  float roll_deg = 0;
  float g = 0;
  float mass_kg = 0;
  bool payload_known = false;
  float payload_kg = 0;
  float fuel_kg = 0;
  float parking_brake = 0;
  float n2[2] = {0, 0};
  bool apu_known = false;
  float apu_rpm = 0;
  bool hlis_known = false;
  float hlis_delta_acc = 0;
  bool doors_known = false;
  float doors[3] = {0, 0, 0};
  bool environment_known = false;
  float agl_m = 0;
  float precipitation = 0;
  int surface_type = 0;
  float oat_c = 0;
  int wipers = 0;
  float on_dusty = 0;
  float sun_pitch_deg = 0;
  int day_of_year = 0;
  double latitude_deg = 0;
  float wind_ms = 0;
  double longitude_deg = 0;
  float elevation_m = 0;
  float gs_ms = 0;
  float hdg_deg = 0;
  float mach = 0;
  float flap_deg = 0;
  float gear_deploy = 0;
  int gears = 0;
  int gears_on_ground = 0;
  bool crashed = false;
  float speedbrake = 0;
  float n1[2] = {0, 0};
  float itt[2] = {0, 0};
  bool service_known = false;
  float oil_tank = 0;
  float o2_press_pa = 0;
  float o2_mass_kg = 0;
  float o2_gauge_psi = 0;
};

// The value Inputs::read starts from before it reads any dataref.
inline Sample initial_sample() {
  Sample s;
  s.g = 1.0f;
  s.sun_pitch_deg = 45.0f;
  s.day_of_year = 180;
  s.latitude_deg = 45.0;
  return s;
}

}  // namespace qmw
