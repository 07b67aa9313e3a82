#pragma once
// The flight-event detector: turns the stream of samples into flight events.
#include <cstdint>
#include <vector>

#include "common/sample.h"
#include "record/event.h"
#include "record/strike_factors.h"

namespace qmw {

// Names of the three doors, indexed like Sample::doors.
inline constexpr const char* kDoorNames[3] = {"main", "cabin", "cargo"};

// Where the sample's door values come from; when it changes the doors are primed again
// so that doors that never moved make no events.
enum class DoorSource : uint32_t { Simulator = 0, Aircraft = 1 };

struct Detector {
  bool first_sample = true;
  bool apu_primed = false;
  bool doors_primed = false;
  Sample previous = initial_sample();
  bool engine_running[2] = {false, false};
  bool crash_reported = false;
  bool apu_running = false;
  bool airborne = false;
  float air_time_s = 0;
  float touchdown_sim_t = 0;
  float touchdown_vs_fpm = 0;
  float touchdown_pitch_deg = 0;
  float touchdown_roll_deg = 0;
  float touchdown_ias_kt = 0;
  float touchdown_mass_kg = 0;
  float g_max = 0;
  float hlis_at_touchdown = 0;
  float hlis_max = 0;
  bool hlis_seen = false;
  bool landing_open = false;
  bool hard_reported = false;
  bool door_open[3] = {false, false, false};
  bool refuelling = false;
  float refuel_from_kg = 0;
  float last_fuel_kg = 0;
  float refuel_quiet_s = 0;
  bool parked = false;

  // Environment accumulator.
  uint32_t env_samples = 0;
  uint32_t env_on_ground = 0;
  double env_agl_sum = 0;
  float env_agl_max = 0;
  double env_precipitation_sum = 0;
  float env_precipitation_max = 0;
  double env_oat_sum = 0;
  int env_surface_type = 0;
  int env_wipers_max = 0;
  double env_dusty_sum = 0;
  double env_bug_sum = 0;
  uint32_t env_airborne = 0;
  uint32_t env_low = 0;
  uint32_t env_band = 0;
  uint32_t env_water = 0;
  double env_sun_sum = 0;
  double env_wind_sum = 0;
  double env_ias_sum = 0;
  int env_day_of_year = 180;
  double env_latitude_deg = 45.0;
  float env_since_sample_s = 0;
  float env_since_report_s = 0;
  float env_since_sim_t = 0;

  bool service_reported = false;
  float since_service_s = 0;
  Sample last_service = initial_sample();
  bool last_service_known = false;

  // The source of the door values of the latest samples (see set_door_source).
  DoorSource door_source = DoorSource::Simulator;

  void reset();
  std::vector<Event> step(const Sample& sample, float dt);
  std::vector<Event> flush();

  // The caller tells, before each step, where the sample's door values come from.
  void set_door_source(DoorSource source);

  void engines(const Sample& s, std::vector<Event>& events);
  void apu(const Sample& s, std::vector<Event>& events);
  void crash(const Sample& s, std::vector<Event>& events);
  void ground_and_air(const Sample& s, float dt, std::vector<Event>& events);
  void finish_landing(std::vector<Event>& events);
  void doors(const Sample& s, std::vector<Event>& events);
  void fuel(const Sample& s, float dt, std::vector<Event>& events);
  void finish_refuel(std::vector<Event>& events);
  void parking(const Sample& s, std::vector<Event>& events);
  void environment(const Sample& s, float dt, std::vector<Event>& events);
  void report_environment(std::vector<Event>& events);
  void service(const Sample& s, float dt, std::vector<Event>& events);
  void report_service(const Sample& s, std::vector<Event>& events);

  void reset_environment();
};

// The bug-strike conditions of a sample; airborne is the caller's flag.
dirt::Conditions conditions_of(const Sample& s, bool airborne);

}  // namespace qmw
