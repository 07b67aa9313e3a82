// The detector's periodic reports: environment once a minute, service every ten minutes.
#include <string>

#include "record/events.h"
#include "record/json.h"

namespace qmw {
namespace {

// One environment sample is taken every 10 s, and they are reported every 60 s, both counted in
// step time while an engine runs.
constexpr float kEnvSampleEveryS = 10.0f;
constexpr float kEnvReportEveryS = 60.0f;
// Airborne samples below kLowAglM count as low, and those below kBandAglM as band; they are
// exclusive.
constexpr float kLowAglM = 152.4f;
constexpr float kBandAglM = 304.8f;
constexpr float kServiceEveryS = 600.0f;
constexpr float kPaToPsi = 0.000145037746f;

std::string ratio(uint32_t count, double n, int decimals) {
  return json_number(static_cast<double>(count) / n, decimals);
}

}  // namespace

// Values come from a fresh Detector, so the starting values stay those of the field initialisers,
// such as day 180 and latitude 45. The timers restart at 0, but since_sim_t is carried over.
void Detector::reset_environment() {
  Detector fresh;
  float since_sim_t = env_since_sim_t;
  env_samples = fresh.env_samples;
  env_on_ground = fresh.env_on_ground;
  env_agl_sum = fresh.env_agl_sum;
  env_agl_max = fresh.env_agl_max;
  env_precipitation_sum = fresh.env_precipitation_sum;
  env_precipitation_max = fresh.env_precipitation_max;
  env_oat_sum = fresh.env_oat_sum;
  env_surface_type = fresh.env_surface_type;
  env_wipers_max = fresh.env_wipers_max;
  env_dusty_sum = fresh.env_dusty_sum;
  env_bug_sum = fresh.env_bug_sum;
  env_airborne = fresh.env_airborne;
  env_low = fresh.env_low;
  env_band = fresh.env_band;
  env_water = fresh.env_water;
  env_sun_sum = fresh.env_sun_sum;
  env_wind_sum = fresh.env_wind_sum;
  env_ias_sum = fresh.env_ias_sum;
  env_day_of_year = fresh.env_day_of_year;
  env_latitude_deg = fresh.env_latitude_deg;
  env_since_sample_s = 0;
  env_since_report_s = 0;
  env_since_sim_t = since_sim_t;
}

void Detector::environment(const Sample& s, float dt, std::vector<Event>& events) {
  // Nothing accumulates and no timer runs unless the environment is known and an engine runs.
  if (!s.environment_known || (!engine_running[0] && !engine_running[1])) return;
  env_since_sample_s += dt;
  env_since_report_s += dt;
  // The first sample after a reset is taken at once and marks since_sim_t; later ones need 10 s to
  // pass.
  if (env_samples == 0) {
    env_since_sim_t = s.sim_t;
  } else if (env_since_sample_s < kEnvSampleEveryS) {
    // Between samples the report is still checked, so a due report is not held back until the next
    // sample.
    if (env_since_report_s >= kEnvReportEveryS) report_environment(events);
    return;
  }
  env_since_sample_s = 0;
  env_samples += 1;
  if (s.on_ground) env_on_ground += 1;
  env_agl_sum += static_cast<double>(s.agl_m);
  if (s.agl_m > env_agl_max) env_agl_max = s.agl_m;
  env_precipitation_sum += static_cast<double>(s.precipitation);
  if (s.precipitation > env_precipitation_max) env_precipitation_max = s.precipitation;
  env_surface_type = s.surface_type;
  if (s.wipers > env_wipers_max) env_wipers_max = s.wipers;
  env_oat_sum += static_cast<double>(s.oat_c);
  env_dusty_sum += static_cast<double>(s.on_dusty);
  // Here airborne means only off the ground, not the detector's airborne flag.
  env_bug_sum += dirt::strike_factor(conditions_of(s, !s.on_ground));
  if (!s.on_ground) {
    env_airborne += 1;
    if (s.agl_m < kLowAglM) {
      env_low += 1;
    } else if (s.agl_m < kBandAglM) {
      env_band += 1;
    }
    env_ias_sum += static_cast<double>(s.ias_kt);
  }
  if (dirt::over_water(s.surface_type)) env_water += 1;
  env_sun_sum += static_cast<double>(s.sun_pitch_deg);
  env_wind_sum += static_cast<double>(s.wind_ms);
  // Day and latitude keep the latest sample's values, not means.
  env_day_of_year = s.day_of_year;
  env_latitude_deg = s.latitude_deg;
  if (env_since_report_s >= kEnvReportEveryS) report_environment(events);
}

// An empty accumulation emits nothing but still resets. The mean speed counts airborne samples
// only and is 0 when there are none.
void Detector::report_environment(std::vector<Event>& events) {
  if (env_samples != 0) {
    double n = static_cast<double>(env_samples);
    double ias_mean = env_airborne != 0 ? env_ias_sum / static_cast<double>(env_airborne) : 0.0;
    JsonObject o;
    o.add("since_sim_t", env_since_sim_t, 2)
        .raw("samples", std::to_string(env_samples))
        .raw("on_ground_ratio", ratio(env_on_ground, n, 2))
        .raw("agl_mean_m", json_number(env_agl_sum / n, 0))
        .add("agl_max_m", env_agl_max, 0)
        .raw("precipitation_mean", json_number(env_precipitation_sum / n, 2))
        .add("precipitation_max", env_precipitation_max, 2)
        .raw("oat_mean_c", json_number(env_oat_sum / n, 1))
        .raw("surface_type", std::to_string(env_surface_type))
        .raw("on_dusty_mean", json_number(env_dusty_sum / n, 2))
        .raw("wipers_max", std::to_string(env_wipers_max))
        .raw("bug_factor_mean", json_number(env_bug_sum / n, 3))
        .raw("low_ratio", ratio(env_low, n, 2))
        .raw("band_ratio", ratio(env_band, n, 2))
        .raw("water_ratio", ratio(env_water, n, 2))
        .raw("sun_pitch_mean_deg", json_number(env_sun_sum / n, 1))
        .raw("wind_mean_ms", json_number(env_wind_sum / n, 1))
        .raw("ias_mean_kt", json_number(ias_mean, 1))
        .raw("day_of_year", std::to_string(env_day_of_year))
        .raw("latitude_deg", json_number(env_latitude_deg, 1));
    events.push_back(Event{"environment", o.close()});
  }
  reset_environment();
}

void Detector::service(const Sample& s, float dt, std::vector<Event>& events) {
  if (!s.service_known) return;
  last_service = s;
  last_service_known = true;
  since_service_s += dt;
  // The first known sample reports at once, and after that a report comes every 600 s.
  // last_service is kept for flush.
  if (!service_reported || since_service_s >= kServiceEveryS) report_service(s, events);
}

void Detector::report_service(const Sample& s, std::vector<Event>& events) {
  // The gauge is used when positive; otherwise the pressure in Pa is converted, for example
  // 1,000,000 Pa to about 145 psi.
  float psi = s.o2_gauge_psi > 0.0f ? s.o2_gauge_psi : s.o2_press_pa * kPaToPsi;
  JsonObject o;
  o.add("oil_tank_l", s.oil_tank * 1000.0f, 2)
      .add("oxygen_psi", psi, 0)
      .add("oxygen_kg", s.o2_mass_kg, 2)
      .raw("engines_running", engine_running[0] || engine_running[1] ? "true" : "false")
      .raw("on_ground", s.on_ground ? "true" : "false");
  events.push_back(Event{"service", o.close()});
  service_reported = true;
  since_service_s = 0;
}

}  // namespace qmw
