// The dirt effect's frame on the large synthetic aircraft with every mark shown: the plugin's
// own CPU work per drawn frame (colours of the shown marks, posing, the culled index list),
// and a whole software-rendered (OSMesa) frame with the dirt against the same frame without.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "XPLMGraphics.h"
#include "bench_support.h"
#include "dirt/dirt.h"
#include "host/display.h"
#include "host/host.h"
#include "interior/dirt_interior.h"

namespace {

using namespace qmw;

qmw::bench::AircraftCleanup g_cleanup;

constexpr int kWidth = 1280;
constexpr int kHeight = 800;

// Plain assets of the right sizes, under the build folder.
std::string plugin_folder() {
  const std::string dir = std::string(QMW_BINARY_DIR) + "/bench_output/dirt_plugin/";
  std::filesystem::create_directories(dir + "assets");
  stbi_write_png_compression_level = 1;
  auto write = [&](const char* name, int size, unsigned char r, unsigned char g, unsigned char b, bool ramp) {
    const std::string path = dir + "assets/" + name;
    if (std::filesystem::exists(path)) return;
    std::vector<unsigned char> px(static_cast<std::size_t>(size) * size * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
      px[i] = r, px[i + 1] = g, px[i + 2] = b;
      px[i + 3] = ramp ? static_cast<unsigned char>((i / 4) * 2654435761u >> 24) : 200;
    }
    stbi_write_png(path.c_str(), size, size, 4, px.data(), size * 4);
  };
  write("dirt_atlas.png", 2048, 230, 140, 40, false);
  write("cabin_atlas.png", 2048, 90, 90, 90, false);
  write("cockpit_atlas.png", 2048, 40, 40, 40, false);
  write("stains_dust.png", 1024, 200, 190, 160, true);
  write("stains_spots.png", 1024, 120, 160, 220, true);
  write("stains_streaks.png", 1024, 160, 160, 160, true);
  return dir;
}

struct Scene {
  Dirt dirt;
  std::size_t marks = 0;
  std::size_t parts = 0;
};

// The effect enabled, the synthetic aircraft's cut installed, marks placed, the cockpit grimed
// on as many controls as the companion may name, and every mark and stain shown.
Scene& scene() {
  static Scene* s = [] {
    host::reset();
    host::set_screen(kWidth, kHeight, 1.0f, 0, 0);
    XPLMBindTexture2d(0, 0);
    host::render_frame();  // publishes the view datarefs the effect finds
    const auto& plane = qmw::bench::aircraft();
    auto* sc = new Scene;
    Dirt& d = sc->dirt;
    d.enable(std::string(QMW_BINARY_DIR) + "/bench_output/", plugin_folder());
    d.active = true;
    d.airframe_uuid = "0b6c1f1e-bench-airframe";
    const dirt::AcfObjects objects = dirt::acf_objects(plane.acf, dirt::objects_dir_of(plane.acf));
    d.install(dirt::cut_interior(plane.acf, objects));
    std::string text = "[";
    for (std::size_t i = 0; i < d.controls.size() && i < dirt::kMaxNamedControls; ++i)
      text += std::string(i ? "," : "") + "[\"" + d.controls[i].name + "\",1.0]";
    d.set_cockpit_controls(text + "]");
    for (dirt::Layer* l : {&d.windshield, &d.cabin, &d.seats, &d.tables, &d.cockpit}) {
      l->quad_fades.update(l->marks.quads.size(), -100.0f);
      l->fine_fades.update(l->marks.fine.size(), -100.0f);
      sc->marks += l->marks.quads.size() + l->marks.fine.size();
    }
    for (dirt::StainSheet* sheet : {&d.dust, &d.spots, &d.streaks}) sheet->shown = sheet->target = 1.0f;
    sc->parts = d.interior.parts.size();
    return sc;
  }();
  return *s;
}

// Everything the frame computes on the CPU, for all layers at once (more than any one frame
// does: the windshield culled as from outside, the cockpit grime as from inside).
void BM_DirtCpuWorkPerFrame(benchmark::State& state) {
  Scene& sc = scene();
  Dirt& d = sc.dirt;
  const float outside[3] = {3.0f, 1.0f, -12.0f};
  const float inside[3] = {-0.45f, 0.95f, -7.0f};
  std::size_t drawn = 0, culled = 0;
  for (auto _ : state) {
    const dirt::LayerFrame w =
        d.prepare_layer(d.windshield, 1.2f, 0.0f, true, outside, dirt::Blend::Over, nullptr);
    culled = w.culled ? w.culled->size() / 6 : 0;
    drawn = w.quads + w.fine;
    for (dirt::Layer* l : {&d.cabin, &d.seats, &d.tables}) {
      const dirt::LayerFrame f = d.prepare_layer(*l, 1.0f, 0.0f, false, inside, dirt::Blend::Multiply, nullptr);
      drawn += f.quads + f.fine;
    }
    d.pose_cockpit();
    const dirt::LayerFrame c =
        d.prepare_layer(d.cockpit, 1.0f, 0.0f, false, inside, dirt::Blend::Multiply, &d.grime_blends);
    drawn += c.quads + c.fine;
    d.pose_parts(d.interior);
    benchmark::DoNotOptimize(d.cockpit.colours.data());
  }
  state.counters["marks_coloured"] = static_cast<double>(drawn);
  state.counters["windshield_facing"] = static_cast<double>(culled);
  state.counters["grime_parts"] = static_cast<double>(d.grime_parts.size());
  state.counters["moving_parts"] = static_cast<double>(sc.parts);
}
BENCHMARK(BM_DirtCpuWorkPerFrame)->Unit(benchmark::kMicrosecond);

// The pieces of the above: 0 colours and culled list of every layer, 1 the grime's poses,
// 2 the moving occluders' poses.
void BM_DirtCpuWorkPiece(benchmark::State& state) {
  Dirt& d = scene().dirt;
  const float outside[3] = {3.0f, 1.0f, -12.0f};
  const float inside[3] = {-0.45f, 0.95f, -7.0f};
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0:
        d.prepare_layer(d.windshield, 1.2f, 0.0f, true, outside, dirt::Blend::Over, nullptr);
        for (dirt::Layer* l : {&d.cabin, &d.seats, &d.tables})
          d.prepare_layer(*l, 1.0f, 0.0f, false, inside, dirt::Blend::Multiply, nullptr);
        d.prepare_layer(d.cockpit, 1.0f, 0.0f, false, inside, dirt::Blend::Multiply, &d.grime_blends);
        break;
      case 1:
        d.pose_cockpit();
        break;
      default:
        d.pose_parts(d.interior);
    }
    benchmark::DoNotOptimize(d.cockpit.colours.data());
  }
}
BENCHMARK(BM_DirtCpuWorkPiece)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

double ms_per_frame(int frames, void (*frame)()) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) frame();
  glFinish();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
}

// The stand-in simulator's whole frame (its own camera, in the cabin) in the software
// renderer, with every mark shown against the same frame with the dirt switched off.
void BM_SoftwareFrameRatio(benchmark::State& state) {
  Scene& sc = scene();
  Dirt& d = sc.dirt;
  host::render_frame();  // textures and buffers are loaded outside the timing
  double off = 0.0, on = 0.0;
  for (auto _ : state) {
    d.settings.windshield_dirt = false;
    off = ms_per_frame(5, [] { host::render_frame(); });
    d.settings.windshield_dirt = true;
    on = ms_per_frame(5, [] { host::render_frame(); });
  }
  state.counters["off_ms"] = off;
  state.counters["on_ms"] = on;
  state.counters["ratio"] = on / off;
  state.counters["on_gpu"] = d.on_gpu ? 1 : 0;
  std::printf("software frame: dirt off %.2f ms, on %.2f ms, ratio %.2f\n", off, on, on / off);
}
BENCHMARK(BM_SoftwareFrameRatio)->Unit(benchmark::kMillisecond)->Iterations(2);

// Publishes a camera in the cockpit looking ahead, so the windshield and its sheets are drawn.
void cockpit_camera() {
  const float n = 0.1f, f = 1000.0f, top = n * 0.5773503f, right = top * kWidth / kHeight;
  std::vector<float> proj(16, 0.0f);
  proj[0] = n / right;
  proj[5] = n / top;
  proj[10] = -(f + n) / (f - n);
  proj[11] = -1.0f;
  proj[14] = -2 * f * n / (f - n);
  const float eye[3] = {-0.4f, 0.6f, -6.5f};
  host::set_floats("sim/graphics/view/projection_matrix_3d", proj);
  host::set_floats("sim/graphics/view/acf_matrix", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -eye[0], -eye[1], -eye[2], 1});
  host::set_float("sim/graphics/view/view_x", eye[0]);
  host::set_float("sim/graphics/view/view_y", eye[1]);
  host::set_float("sim/graphics/view/view_z", eye[2]);
  for (const char* name : {"sim/flightmodel/position/local_x", "sim/flightmodel/position/local_y",
                           "sim/flightmodel/position/local_z"})
    host::set_double(name, 0.0);
  for (const char* name : {"sim/flightmodel/position/psi", "sim/flightmodel/position/theta",
                           "sim/flightmodel/position/phi"})
    host::set_float(name, 0.0f);
}

void clear() {
  glViewport(0, 0, kWidth, kHeight);
  glClearColor(0.3f, 0.4f, 0.5f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// The effect's own frame from the cockpit (windshield, sheets, cabin, grime, occluders) in the
// software renderer, against a bare clear of the same screen.
void BM_SoftwareCockpitFrame(benchmark::State& state) {
  Scene& sc = scene();
  Dirt& d = sc.dirt;
  cockpit_camera();
  XPLMBindTexture2d(0, 0);
  clear();
  d.draw();
  std::vector<unsigned char> px(static_cast<std::size_t>(kWidth) * kHeight * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  stbi_flip_vertically_on_write(1);
  stbi_write_png((std::string(QMW_BINARY_DIR) + "/bench_output/dirt_cockpit_frame.png").c_str(), kWidth, kHeight, 4,
                 px.data(), kWidth * 4);
  double bare = 0.0, with = 0.0;
  for (auto _ : state) {
    bare = ms_per_frame(5, clear);
    with = ms_per_frame(5, [] {
      clear();
      scene().dirt.draw();
    });
  }
  state.counters["clear_ms"] = bare;
  state.counters["dirt_ms"] = with - bare;
  state.counters["on_gpu"] = d.on_gpu ? 1 : 0;
  std::printf("cockpit frame: clear %.2f ms, clear and dirt %.2f ms\n", bare, with);
  host::render_frame();
}
BENCHMARK(BM_SoftwareCockpitFrame)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
