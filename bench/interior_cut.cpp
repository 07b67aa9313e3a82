// The whole interior cut of the synthetic aircraft (time, time per million triangles, peak
// memory against the largest object's text) and reading its cache file against cutting it.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "interior/dirt_interior.h"

namespace {

using namespace qmw;

// Its destructor removes the synthetic aircraft's folder when the program ends, after every
// benchmark here has used it.
qmw::bench::AircraftCleanup g_cleanup;

// Set by BM_CutInterior; while it is still 0 (that benchmark filtered out or not yet run),
// BM_ReadCache compares against its own single cut instead.
double g_cut_seconds = 0.0;

// Bytes of mesh data in a cut: each vertex at sizeof(MeshVertex) plus 4 bytes per index, over the
// five fixed meshes and every part; 1000 vertices and 3000 indices give 1000 vertices' size plus
// 12000.
uint64_t cut_bytes(const dirt::InteriorCut& c) {
  uint64_t b = 0;
  auto mesh = [&](const auto& m) { b += m.vertices.size() * sizeof(dirt::MeshVertex) + m.indices.size() * 4; };
  mesh(c.windshield);
  mesh(c.carpet);
  mesh(c.seats);
  mesh(c.tables);
  mesh(c.occluders);
  for (const auto& p : c.parts) mesh(p.mesh);
  return b;
}

void BM_CutInterior(benchmark::State& state) {
  const auto& plane = qmw::bench::aircraft();  // generated before the timing
  uint64_t triangles = 0;
  double seconds = 0.0;
  double peak = 0.0;
  double result = 0.0;
  for (auto _ : state) {
    // Resident memory is taken before the peak is reset, so peak minus before is the growth during
    // this cut alone; the largest growth over the iterations is kept.
    const double before = qmw::bench::resident_bytes();
    qmw::bench::reset_peak();
    const dirt::AcfObjects objects = dirt::acf_objects(plane.acf, dirt::objects_dir_of(plane.acf));
    dirt::InteriorCut cut = dirt::cut_interior(plane.acf, objects);
    peak = std::max(peak, qmw::bench::peak_bytes() - before);
    // Only the cut's own timing is summed, so listing the objects with acf_objects stays out of
    // cut_s.
    seconds += cut.seconds;
    result = static_cast<double>(cut_bytes(cut));
    benchmark::DoNotOptimize(cut.parts.data());
  }
  // Triangles read, counted once outside the timing.
  for (const std::string& path : plane.objects) {
    dirt::Obj8 o;
    dirt::load_obj8(path, o, nullptr);
    triangles += o.triangles.size();
  }
  const double per_cut = seconds / static_cast<double>(state.iterations());
  g_cut_seconds = per_cut;
  state.counters["cut_s"] = per_cut;
  state.counters["s_per_Mtri"] = per_cut / (static_cast<double>(triangles) / 1e6);
  state.counters["Mtriangles"] = static_cast<double>(triangles) / 1e6;
  state.counters["text_MB"] = static_cast<double>(plane.object_bytes) / 1e6;
  state.counters["largest_obj_MB"] = static_cast<double>(plane.largest_object) / 1e6;
  state.counters["result_MB"] = result / 1e6;
  state.counters["peak_MB"] = peak / 1e6;
  // Peak against a budget of twice the largest object's text plus the result; with a 50 MB largest
  // object and a 30 MB result the budget is 130 MB, and a 65 MB peak gives 0.5.
  state.counters["peak_per_budget"] = peak / (2.0 * static_cast<double>(plane.largest_object) + result);
}
BENCHMARK(BM_CutInterior)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadCache(benchmark::State& state) {
  const auto& plane = qmw::bench::aircraft();
  const dirt::AcfObjects objects = dirt::acf_objects(plane.acf, dirt::objects_dir_of(plane.acf));
  const std::string key = dirt::interior_cache_key(plane.acf, objects);
  const auto dir = std::filesystem::path(plane.acf).parent_path();
  const std::string path = dirt::interior_cache_path(dir.string() + "/", key);
  // One cut outside the timing writes the cache file; the loop then times reads only, and a failed
  // write or read skips the run.
  dirt::InteriorCut cut = dirt::cut_interior(plane.acf, objects);
  const double cut_seconds = g_cut_seconds > 0 ? g_cut_seconds : cut.seconds;
  if (!dirt::write_interior_cache(path, key, cut)) state.SkipWithError("cannot write the cache");
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) {
    dirt::InteriorCut back;
    if (!dirt::read_interior_cache(path, key, back)) state.SkipWithError("cache miss");
    benchmark::DoNotOptimize(back.parts.data());
  }
  // Wall time over the whole loop divided by the iteration count, held to at least 1 so a skipped
  // run never divides by zero.
  const double read_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() /
      static_cast<double>(std::max<int64_t>(1, static_cast<int64_t>(state.iterations())));
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  // How many times faster reading the cache is than cutting; 2 s of cut against 0.1 s of read
  // gives 20.
  state.counters["cut_over_read"] = cut_seconds / read_s;
}
BENCHMARK(BM_ReadCache)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
