// The dirt effect on the main thread: how long a deactivation waits for a running cut of the
// large synthetic aircraft (the worker is asked to stop), and the per-step update with every
// mark layer full, steady and with every list changing on every step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "bench_support.h"
#include "dirt/dirt.h"
#include "host/host.h"

namespace {

using namespace qmw;
using Clock = std::chrono::steady_clock;

qmw::bench::AircraftCleanup g_cleanup;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Deactivation at points spread evenly over the cut; the longest wait is the measure. The
// cut alone (which is what a deactivation used to wait for) is given for comparison.
void BM_DeactivateDuringCut(benchmark::State& state) {
  const auto& plane = qmw::bench::aircraft();
  const auto sim = std::filesystem::path(plane.acf).parent_path() / "sim";
  const dirt::AcfObjects objects = dirt::acf_objects(plane.acf, dirt::objects_dir_of(plane.acf));
  dirt::cut_interior(plane.acf, objects);  // the files into the page cache, as for the cuts below
  const double cut_s = dirt::cut_interior(plane.acf, objects).seconds;
  constexpr int kPoints = 12;
  double longest = 0.0;
  double total = 0.0;
  int joins = 0;
  int finished = 0;
  for (auto _ : state) {
    for (int k = 0; k < kPoints; ++k) {
      std::filesystem::remove_all(sim);
      host::reset(sim.string());
      Dirt d;
      d.activate(plane.acf, host::sim_dir());
      std::this_thread::sleep_for(std::chrono::duration<double>(cut_s * (k + 0.5) / kPoints));
      const auto start = Clock::now();
      d.deactivate();
      const double waited = seconds_since(start);
      longest = std::max(longest, waited);
      total += waited;
      ++joins;
      // A cut that ended before the deactivation wrote its file; a stopped one never does.
      std::error_code ec;
      if (std::filesystem::exists(sim / "Output/Quenmarrow/cache", ec)) ++finished;
    }
  }
  std::filesystem::remove_all(sim);
  state.counters["cut_ms"] = cut_s * 1e3;
  state.counters["longest_join_ms"] = longest * 1e3;
  state.counters["mean_join_ms"] = total / joins * 1e3;
  state.counters["cuts_finished_first"] = finished;
  state.counters["largest_obj_MB"] = static_cast<double>(plane.largest_object) / 1e6;
}
BENCHMARK(BM_DeactivateDuringCut)->Unit(benchmark::kMillisecond)->Iterations(2);

dirt::Quad a_quad(float x) {
  dirt::Quad q;
  for (int k = 0; k < 4; ++k) {
    q.corners[static_cast<size_t>(k)].pos = {x, static_cast<float>(k), 1.0f};
    q.corners[static_cast<size_t>(k)].normal = {0.0f, 0.0f, 1.0f};
  }
  return q;
}

void fill(Dirt& d, dirt::Layer& layer, size_t quads, size_t fine) {
  layer.marks.quads.assign(quads, a_quad(0.0f));
  layer.marks.fine.assign(fine, a_quad(1.0f));
  layer.built = true;
  d.build_arrays(layer, false);
}

// Counts of a large windshield (about 3 square metres of glass), a full cabin and a fully
// grimed cockpit.
void fill_every_layer(Dirt& d) {
  fill(d, d.windshield, 2400, 5400);
  fill(d, d.cabin, 1500, 2500);
  fill(d, d.seats, 500, 0);
  fill(d, d.tables, 200, 400);
  fill(d, d.cockpit, 120, 0);
}

dirt::Conditions flying() {
  dirt::Conditions c;
  c.agl_m = 300;
  c.oat_c = 20;
  c.sun_pitch_deg = 30;
  c.month = 7;
  c.latitude_deg = 45;
  c.ias_kt = 180;
  c.airborne = true;
  c.wind_ms = 3;
  return c;
}

void run_steps(benchmark::State& state, bool swing) {
  host::reset();
  host::set_float("CL650/doors/main/door", 0.0f);
  Dirt d;
  fill_every_layer(d);
  d.set_stains(0.4f, 0.3f, 0.2f, 0.2f);
  const dirt::Conditions c = flying();
  float now = 100.0f;
  bool high = false;
  for (auto _ : state) {
    // Swinging levels show and hide every mark of every list on every step: the worst case.
    const float level = swing ? (high ? 1.0f : 0.0f) : 0.6f;
    high = !high;
    d.set_stains(0.4f, 0.3f, 0.2f, 0.2f);
    d.tick(level, level, c, 0.25f, now, true);
    now += 0.25f;
    benchmark::DoNotOptimize(d.dust.shown);
  }
}

void BM_DirtStepSteady(benchmark::State& state) { run_steps(state, false); }
void BM_DirtStepEveryMarkChanging(benchmark::State& state) { run_steps(state, true); }
BENCHMARK(BM_DirtStepSteady)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DirtStepEveryMarkChanging)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
