// Per-call cost of the flight record's per-step components.
#include <benchmark/benchmark.h>

#include "record/events.h"
#include "record/guard.h"
#include "record/track.h"

namespace {

qmw::Sample flying_sample() {
  qmw::Sample s = qmw::initial_sample();
  // Both engines run equally, speed and height are set well clear of the ground, and the
  // environment and door data are marked known.
  s.n2[0] = s.n2[1] = 85.0f;
  s.ias_kt = 250.0f;
  s.agl_m = 3000.0f;
  s.environment_known = true;
  s.doors_known = true;
  s.oat_c = 5.0f;
  s.latitude_deg = 47.5;
  s.longitude_deg = 8.5;
  return s;
}

void BM_DetectorStep(benchmark::State& state) {
  qmw::Detector d;
  qmw::Sample s = flying_sample();
  // One untimed step gives the detector a previous sample. Each timed step then advances sim_t by
  // the same 0.25 s it passes as the step.
  d.step(s, 0.25f);
  size_t events = 0;
  for (auto _ : state) {
    s.sim_t += 0.25f;
    // Summing the sizes of the returned events and handing the total to DoNotOptimize keeps each
    // step's result in use.
    events += d.step(s, 0.25f).size();
  }
  benchmark::DoNotOptimize(events);
}
BENCHMARK(BM_DetectorStep);

void BM_LoadGuardTick(benchmark::State& state) {
  qmw::LoadGuard g;
  qmw::Sample s = qmw::initial_sample();
  // A sample on the ground at 0.215 m above it, advanced 0.25 s per tick.
  s.on_ground = true;
  s.agl_m = 0.215f;
  size_t outcomes = 0;
  for (auto _ : state) {
    s.sim_t += 0.25f;
    outcomes += g.tick(s, 0.25f).size();
  }
  benchmark::DoNotOptimize(outcomes);
}
BENCHMARK(BM_LoadGuardTick);

void BM_TrackLine(benchmark::State& state) {
  qmw::Sample s = flying_sample();
  for (auto _ : state) {
    std::string line = qmw::track_line(s);
    benchmark::DoNotOptimize(line.data());
  }
}
BENCHMARK(BM_TrackLine);

}  // namespace

BENCHMARK_MAIN();
