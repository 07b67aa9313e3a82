#pragma once
// How strongly insects strike the windshield under given flight and weather conditions.
// Pure functions shared by the environment report and the live bug model.

namespace qmw::dirt {

// The conditions that drive bug strikes.
struct Conditions {
  float agl_m = 0;
  float oat_c = 0;
  float sun_pitch_deg = 0;
  int month = 1;
  double latitude_deg = 0;
  float ias_kt = 0;
  float precipitation = 0;
  bool airborne = false;
  float wind_ms = 0;
  bool over_water = false;
};

double altitude_factor(float agl_m);
double temperature_factor(float oat_c);
double daylight_factor(float sun_pitch_deg);
double season_factor(int month, double latitude_deg);
double speed_factor(float ias_kt);
double wind_factor(float wind_ms);
double surface_factor(bool over_water);
bool over_water(int surface_type);

// 0 in heavy precipitation, else the product of the seven factors, capped at 2.0
// (a product that is not a number gives 2.0).
double strike_factor(const Conditions& c);

// Month 1..12 of a 0-based day of a 365-day year.
int month_of_day(int day_of_year);

}  // namespace qmw::dirt
