// Mark placement for one airframe on surfaces the size of a CL650's (about 2.5 m² of windshield,
// 1.6 m by 7 m of carpet, a dozen seats, four tables; tens of thousands of triangles), run on the
// main thread when a cut is installed or the uuid changes: all of it must fit in one 60 fps frame.
// Each placer with the texture-space grid and with the plain walk over every triangle.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "dirt/dirt_cockpit.h"
#include "dirt/dirt_marks.h"

namespace {

using namespace qmw::dirt;

constexpr float kFloorScale = 12.0f;  // the floor cuts' metres per texture unit
constexpr float kHalfWidth = 1.2f;
constexpr float kZMin = 4.2f;

// A gently curved grid of nu by nv cells: s across, t along; pos(s, t) gives the metres.
template <typename Pos>
void add_grid(Panes& p, int nu, int nv, float s0, float s1, float t0, float t1, Pos pos) {
  const uint32_t base = static_cast<uint32_t>(p.vertices.size());
  for (int j = 0; j <= nv; ++j) {
    for (int i = 0; i <= nu; ++i) {
      MeshVertex v;
      v.s = s0 + (s1 - s0) * static_cast<float>(i) / static_cast<float>(nu);
      v.t = t0 + (t1 - t0) * static_cast<float>(j) / static_cast<float>(nv);
      pos(v);
      p.vertices.push_back(v);
    }
  }
  for (int j = 0; j < nv; ++j) {
    for (int i = 0; i < nu; ++i) {
      const uint32_t a = base + static_cast<uint32_t>(j * (nu + 1) + i), b = a + static_cast<uint32_t>(nu + 1);
      p.indices.insert(p.indices.end(), {a, a + 1, b + 1, a, b + 1, b});
    }
  }
}

// A floor rectangle in the floor frame (x across, z aft, metres), at height y.
void add_floor(Panes& p, int nu, int nv, float x0, float x1, float z0, float z1, float y) {
  add_grid(p, nu, nv, (x0 + kHalfWidth) / kFloorScale, (x1 + kHalfWidth) / kFloorScale, (z0 - kZMin) / kFloorScale,
           (z1 - kZMin) / kFloorScale, [&](MeshVertex& v) {
             const float x = kFloorScale * v.s - kHalfWidth, z = kFloorScale * v.t + kZMin;
             v.pos = {x, y + 0.002f * std::sin(7.0f * x + 3.0f * z), z - 9.6058f};
             v.normal = {0.0f, 1.0f, 0.0f};
           });
}

void finish(Panes& p) {
  if (p.vertices.empty()) return;
  p.s_min = p.s_max = p.vertices[0].s;
  p.t_min = p.t_max = p.vertices[0].t;
  for (const MeshVertex& v : p.vertices) {
    p.s_min = std::min(p.s_min, v.s);
    p.s_max = std::max(p.s_max, v.s);
    p.t_min = std::min(p.t_min, v.t);
    p.t_max = std::max(p.t_max, v.t);
  }
  p.extent_s = p.s_max - p.s_min;
  p.extent_t = p.t_max - p.t_min;
}

struct Surfaces {
  Panes glass, carpet, seats, tables;
  std::vector<Control> controls;
  NamedControls named;
  size_t triangles = 0;
};

const Surfaces& surfaces() {
  static const Surfaces kSurfaces = [] {
    Surfaces s;
    // Windshield: four panes side by side, 2.5 m across and 1 m up the slope, curved around.
    for (int k = 0; k < 4; ++k) {
      const float a = static_cast<float>(k) * 0.625f;
      add_grid(s.glass, 30, 50, a / 2.4f, (a + 0.625f) / 2.4f, 0.0f, 1.0f / 2.4f, [](MeshVertex& v) {
        const float x = 2.4f * v.s - 1.25f, u = 2.4f * v.t;
        v.pos = {x, 1.2f + 0.6f * u, -8.4f + 0.8f * u + 0.15f * x * x};
        v.normal = {0.12f * x, 0.8f, -0.6f};
      });
    }
    s.glass.extent_s = 2.5f;
    s.glass.extent_t = 1.0f;
    s.glass.s_max = 2.5f / 2.4f;
    s.glass.t_max = 1.0f / 2.4f;
    // Carpet: 1.6 m by 7 m of the aisle and the floor between the seats.
    add_floor(s.carpet, 40, 170, -0.8f, 0.8f, 4.3f, 11.3f, 0.0f);
    // A dozen seat cushions in two columns, 0.55 m square.
    for (int k = 0; k < 12; ++k) {
      const float x = k % 2 == 0 ? -0.95f : 0.4f, z = 4.6f + 1.1f * static_cast<float>(k / 2);
      add_floor(s.seats, 22, 22, x, x + 0.55f, z, z + 0.55f, 0.45f);
    }
    // Four tables, 0.6 by 0.9 m.
    for (int k = 0; k < 4; ++k) {
      const float x = k % 2 == 0 ? -0.9f : 0.3f, z = 5.5f + 3.0f * static_cast<float>(k / 2);
      add_floor(s.tables, 24, 36, x, x + 0.6f, z, z + 0.9f, 0.72f);
    }
    finish(s.carpet);
    finish(s.seats);
    finish(s.tables);
    // Forty cockpit controls, all of them grimed.
    std::string text = "[";
    for (int k = 0; k < 40; ++k) {
      Control c;
      c.name = "CL650/overhead/control_" + std::to_string(k);
      c.kind = static_cast<ControlKind>(k % 4);
      c.centre = {-0.5f + 0.025f * static_cast<float>(k), 1.6f, 1.2f + 0.01f * static_cast<float>(k % 7)};
      c.size = 0.02f;
      c.normal = {0.0f, -0.3f, -0.95f};
      c.reach_hi = 0.01f;
      c.width = 0.015f;
      s.controls.push_back(c);
      text += (k > 0 ? ",[\"" : "[\"") + c.name + "\",0.5]";
    }
    s.named = parse_cockpit_controls(text + "]");
    s.triangles = (s.glass.indices.size() + s.carpet.indices.size() + s.seats.indices.size() +
                   s.tables.indices.size()) / 3;
    return s;
  }();
  return kSurfaces;
}

const uint32_t kSeed = seed_of("5a1c0e3f-9d2b-4c6e-8f71-2b3c4d5e6f70");
const qmw::dirt::Vec3 kCg{0.0f, 0.6096f, 9.6058f};

enum Layer { kWindshield, kCabin, kTables, kSeats, kCockpit, kAll };

size_t place(Layer layer, TriangleSearch search, std::vector<Marks>* all = nullptr) {
  const Surfaces& s = surfaces();
  size_t n = 0;
  auto count = [&](const Marks& m) {
    n += m.quads.size() + m.fine.size();
    if (all != nullptr) all->push_back(m);
  };
  if (layer == kWindshield || layer == kAll) count(place_marks(s.glass, kSeed, search));
  if (layer == kCabin || layer == kAll) {
    count(place_cabin_marks(s.carpet, kFloorScale, kHalfWidth, kZMin, kSeed ^ kCabinSeedMix, kCabinHotX, kCabinHotZ,
                            search));
  }
  if (layer == kTables || layer == kAll) {
    count(place_table_marks(s.tables, kFloorScale, kHalfWidth, kZMin, kSeed ^ kTableSeedMix, search));
  }
  if (layer == kSeats || layer == kAll) {
    count(place_seat_marks(s.seats, kFloorScale, kHalfWidth, kZMin, kSeed ^ kSeatSeedMix, search));
  }
  if (layer == kCockpit || layer == kAll) count(place_cockpit_marks(s.controls, s.named, kSeed, kCg));
  return n;
}

double g_grid_seconds[kAll + 1] = {};

// The time of one placement from the previous run (grid) and the walk's time over it.
void report(benchmark::State& state, double seconds) {
  const Layer layer = static_cast<Layer>(state.range(0));
  const TriangleSearch search = static_cast<TriangleSearch>(state.range(1));
  if (search == TriangleSearch::Grid) {
    g_grid_seconds[layer] = seconds;
  } else if (g_grid_seconds[layer] > 0.0) {
    state.counters["walk_per_grid"] = seconds / g_grid_seconds[layer];
  }
  state.counters["ms"] = seconds * 1e3;
  state.counters["frame_share"] = seconds / (1.0 / 60.0);
}

void BM_Place(benchmark::State& state) {
  const Layer layer = static_cast<Layer>(state.range(0));
  const TriangleSearch search = static_cast<TriangleSearch>(state.range(1));
  surfaces();
  if (search == TriangleSearch::Walk) {
    // Not timed: the walk and the grid must give the very same marks.
    std::vector<Marks> walked, gridded;
    place(layer, TriangleSearch::Walk, &walked);
    place(layer, TriangleSearch::Grid, &gridded);
    if (walked != gridded) state.SkipWithError("the grid and the walk differ");
  }
  size_t marks = 0;
  double total = 0.0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    marks = place(layer, search);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    benchmark::DoNotOptimize(marks);
  }
  state.counters["marks"] = static_cast<double>(marks);
  state.counters["triangles"] = static_cast<double>(surfaces().triangles);
  report(state, total / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations())));
}

// The first placement of the process, as the plugin meets it: nothing of it is warm yet.
void BM_FirstPlacement(benchmark::State& state) {
  surfaces();
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    size_t marks = 0;
    const char* names[] = {"windshield_ms", "cabin_ms", "tables_ms", "seats_ms", "cockpit_ms"};
    for (int layer = kWindshield; layer < kAll; ++layer) {
      const auto begun = std::chrono::steady_clock::now();
      marks += place(static_cast<Layer>(layer), TriangleSearch::Grid);
      state.counters[names[layer]] = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count() * 1e3;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    benchmark::DoNotOptimize(marks);
    state.counters["ms"] = seconds * 1e3;
    state.counters["frame_share"] = seconds / (1.0 / 60.0);
  }
}
BENCHMARK(BM_FirstPlacement)->Iterations(1)->Unit(benchmark::kMillisecond);

void layers(benchmark::internal::Benchmark* b) {
  b->ArgNames({"layer", "walk"});
  for (int layer = kWindshield; layer <= kAll; ++layer) {
    for (int search : {0, 1}) b->Args({layer, search});
  }
}

BENCHMARK(BM_Place)->Apply(layers)->Unit(benchmark::kMillisecond);

}  // namespace
