// Time of one flight-loop step of the real plugin file with the CL650 active, file writes
// included, through the stand-in simulator's dataref access. One frame at 4 Hz is one step.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "host/host.h"

namespace {

void set_cl650_world() {
  host::set_bytes("sim/aircraft/view/acf_ICAO", "CL60");
  host::set_bytes("CL650/afm/cur/uuid", "bench-uuid");
  host::set_bytes("CL650/afm/cur/reg", "C-BNCH");
  host::set_int("CL650/afm/cur/msn", 6001);
  host::set_bytes("CL650/afm/cur/selcal", "AB-CD");
  host::set_float("sim/time/total_running_time_sec", 0.0f);
  host::set_int("sim/flightmodel/failures/onground_any", 1);
  host::set_floats("sim/cockpit2/engine/indicators/N2_percent", {60.0f, 61.0f});
  host::set_floats("sim/cockpit2/engine/indicators/N1_percent", {25.0f, 26.0f});
  host::set_floats("sim/cockpit2/engine/indicators/ITT_deg_C", {500.0f, 505.0f});
  host::set_float("sim/flightmodel/position/groundspeed", 5.0f);
  host::set_float("sim/flightmodel/position/y_agl", 1.2f);
  host::set_float("sim/weather/aircraft/precipitation_on_aircraft_ratio", 0.0f);
  host::set_float("sim/weather/aircraft/temperature_ambient_deg_c", 15.0f);
  host::set_double("sim/flightmodel/position/latitude", 45.5);
  host::set_double("sim/flightmodel/position/longitude", -73.6);
  // Both gear arrays hold ten entries; only the first three are set, as gear of type 1 that is on
  // the ground.
  host::set_ints("sim/aircraft/parts/acf_gear_type", {1, 1, 1, 0, 0, 0, 0, 0, 0, 0});
  host::set_ints("sim/flightmodel2/gear/on_ground", {1, 1, 1, 0, 0, 0, 0, 0, 0, 0});
  host::set_float("abus/CL650/ARINC429/APU-1/words/APU_CONT/0/RPM", 0.0f);
  host::set_float("CL650/HLIS/delta_acc", 0.0f);
  for (const char* door : {"CL650/doors/main/door", "CL650/doors/cabin/door", "CL650/doors/cargo/door"}) {
    host::set_float(door, 0.0f);
  }
  host::set_float("abus/CL650/modules/OILSVC/0/wires/TANK_OIL_V", 0.01f);
  host::set_float("abus/CL650/modules/OXYGEN/0/wires/PRESS_PHYS", 1.0e7f);
  host::set_float("abus/CL650/modules/OXYGEN/0/wires/MASS_PHYS", 1.0f);
  host::set_float("CL650/oxygen/gauge_press", 1800.0f);
}

void run_steps(benchmark::State& state, bool window_shown) {
  // Order matters: reset, then load and enable the plugin, then the world, then the aircraft; on a
  // failed load the function returns without unloading.
  host::reset();
  const int id = host::load_plugin(QMW_PLUGIN_FILE);
  if (id < 1 || !host::enable_plugin(id)) {
    state.SkipWithError("the plugin file does not load");
    return;
  }
  set_cl650_world();
  host::load_user_aircraft("CL650.acf", host::sim_dir() + "Aircraft/CL650/CL650.acf");
  host::write_int("quenmarrow/lease/state", 1);
  // At 4 Hz one frame is one flight-loop step; the eight frames before the loop are two seconds of
  // warm-up, so the plugin's first steps stay outside the timing.
  host::set_frame_rate(4.0);
  host::run_frames(8);
  // The shown variant toggles the window once, before timing, so every timed step also carries the
  // window's work.
  if (window_shown) host::run_command("quenmarrow/ui/toggle");
  for (auto _ : state) host::run_frames(1);
  host::unload_plugin(id);
}

void BM_StepWindowHidden(benchmark::State& state) { run_steps(state, false); }
void BM_StepWindowShown(benchmark::State& state) { run_steps(state, true); }

// Five repetitions each, reported only as mean, median and spread, so the hidden and shown cases
// can be compared.
BENCHMARK(BM_StepWindowHidden)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_StepWindowShown)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
