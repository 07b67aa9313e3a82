/*
 * Computes one multiplier per condition for insect strikes and multiplies them in strike_factor.
 * Each factor is a stepped or piecewise-linear function of one input, and ramp does the
 * interpolation. A NaN height, temperature, sun pitch or speed reaches the product, and
 * strike_factor turns that into 2.0.
 */
#include "record/strike_factors.h"

#include <algorithm>
#include <cmath>

namespace qmw::dirt {
namespace {

// Linear from (x0, a) to (x1, b), in double precision from the single-precision input.
// A NaN input stays NaN so that the product reports it.
double ramp(float x, double x0, double a, double x1, double b) {
  // u is clamped to [0, 1], so inputs outside the segment give its end value; NaN fails both
  // comparisons and stays NaN.
  double u = (static_cast<double>(x) - x0) / (x1 - x0);
  if (u < 0.0) u = 0.0;
  if (u > 1.0) u = 1.0;
  return a + (b - a) * u;
}

}  // namespace

double altitude_factor(float agl_m) {
  constexpr float kLow = 152.4f;
  constexpr float kHigh = 304.8f;
  if (agl_m <= kLow) return 1.0;
  if (agl_m >= kHigh) return 0.0;
  // The span 152.4 to 304.8 m equals kLow, hence the divisor; 228.6 m gives u = 0.5 and a factor
  // of 0.5.
  float u = (agl_m - kLow) / kLow;
  if (u < 0.0f) u = 0.0f;
  if (u > 1.0f) u = 1.0f;
  return 1.0 - static_cast<double>(u);
}

double temperature_factor(float oat_c) {
  if (oat_c <= 10.0f) return 0.0;
  // Rises 0 to 1 from 10 to 22 °C, stays 1 to 30, then falls to 0.5 at 34 and 0 at 37; 32 °C gives
  // 0.75.
  if (oat_c <= 22.0f) return ramp(oat_c, 10.0, 0.0, 22.0, 1.0);
  if (oat_c <= 30.0f) return 1.0;
  if (oat_c <= 34.0f) return ramp(oat_c, 30.0, 1.0, 34.0, 0.5);
  if (oat_c <= 37.0f) return ramp(oat_c, 34.0, 0.5, 37.0, 0.0);
  if (oat_c > 37.0f) return 0.0;
  return ramp(oat_c, 10.0, 0.0, 22.0, 1.0);  // NaN
}

double daylight_factor(float sun_pitch_deg) {
  // 1.0 from -6 to 6 degrees, down to 0.5 by 15 above and to 0.1 by 12 below; -9 degrees gives
  // 0.55.
  if (sun_pitch_deg >= 15.0f) return 0.5;
  if (sun_pitch_deg >= 6.0f) return ramp(sun_pitch_deg, 6.0, 1.0, 15.0, 0.5);
  if (sun_pitch_deg >= -6.0f) return 1.0;
  if (sun_pitch_deg >= -12.0f) return ramp(sun_pitch_deg, -12.0, 0.1, -6.0, 1.0);
  if (sun_pitch_deg < -12.0f) return 0.1;
  return ramp(sun_pitch_deg, 6.0, 1.0, 15.0, 0.5);  // NaN
}

double season_factor(int month, double latitude_deg) {
  // Any int month is folded into 0..11, so 0 becomes December; south of the equator it shifts six
  // months, so January at -30 degrees counts as July, 0.7.
  int m = ((month - 1) % 12 + 12) % 12;
  if (latitude_deg < 0.0) m = (m + 6) % 12;
  switch (m + 1) {
    case 4: return 0.5;
    case 5:
    case 6: return 1.0;
    case 7:
    case 8: return 0.7;
    case 9: return 0.8;
    case 10: return 0.5;
    // The remaining months after the shift: 0.5 within 23.5 degrees of the equator, else 0.3.
    default: return std::fabs(latitude_deg) < 23.5 ? 0.5 : 0.3;
  }
}

double speed_factor(float ias_kt) {
  // Below 40 kt gives 0; above, ias/120 clamped to [0.4, 1.5], so 60 kt gives 0.5.
  if (ias_kt < 40.0f) return 0.0;
  double v = static_cast<double>(ias_kt) / 120.0;
  if (v < 0.4) return 0.4;
  return v > 1.5 ? 1.5 : v;  // NaN passes through
}

double wind_factor(float wind_ms) {
  // Zero, negative or NaN wind counts as calm.
  if (!(wind_ms > 0.0f)) return 1.0;
  if (wind_ms <= 4.0f) return 1.0;
  if (wind_ms <= 8.0f) return ramp(wind_ms, 4.0, 1.0, 8.0, 0.6);
  if (wind_ms <= 12.0f) return ramp(wind_ms, 8.0, 0.6, 12.0, 0.2);
  if (wind_ms <= 15.0f) return ramp(wind_ms, 12.0, 0.2, 15.0, 0.0);
  return 0.0;
}

double surface_factor(bool water) { return water ? 0.05 : 1.0; }

bool over_water(int surface_type) { return surface_type == 1 || surface_type == 7; }

double strike_factor(const Conditions& c) {
  if (c.precipitation >= 0.3f) return 0.0;
  double p = altitude_factor(c.agl_m);
  p *= temperature_factor(c.oat_c);
  p *= daylight_factor(c.sun_pitch_deg);
  p *= season_factor(c.month, c.latitude_deg);
  p *= speed_factor(c.ias_kt);
  p *= wind_factor(c.wind_ms);
  p *= surface_factor(c.over_water);
  // Without NaN the product is at most 1.5, from speed alone, so 2.0 marks only a NaN product.
  if (std::isnan(p)) return 2.0;
  return std::min(p, 2.0);
}

int month_of_day(int day) {
  // The last 0-based day of each month but December; day 31 is past 30 and within 58, so February.
  static constexpr int kLastDay[11] = {30, 58, 89, 119, 150, 180, 211, 242, 272, 303, 333};
  for (int i = 0; i < 11; ++i) {
    if (day <= kLastDay[i]) return i + 1;
  }
  return 12;
}

}  // namespace qmw::dirt
