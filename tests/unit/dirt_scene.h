#pragma once
// A small hand-made dirt scene for the drawing tests: the view datarefs of one camera, a few
// marks on each layer, a stain sheet, occluders and small PNG assets written by the test.
#include <GL/gl.h>
#include <stb_image_write.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "XPLMDataAccess.h"
#include "XPLMGraphics.h"
#include "dirt/dirt.h"
#include "host/display.h"
#include "host/host.h"

namespace qmw::test {

inline constexpr int kWidth = 200;
inline constexpr int kHeight = 150;

// Everything the tests write lands in the build folder.
inline std::string output_dir(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(QMW_BINARY_DIR) / "test_output" / name;
  std::filesystem::create_directories(dir);
  return dir.string() + "/";
}

inline void write_png(const std::string& path, int size, const std::vector<uint8_t>& rgba) {
  stbi_write_png(path.c_str(), size, size, 4, rgba.data(), size * 4);
}

// Test programs run in parallel: an asset is written once, under a temporary name, and
// appears whole.
inline void write_asset(const std::string& path, int size, const std::vector<uint8_t>& rgba) {
  if (std::filesystem::exists(path)) return;
  const std::string part = path + "." + std::to_string(::getpid()) + ".part";
  stbi_write_png_compression_level = 1;
  write_png(part, size, rgba);
  std::filesystem::rename(part, path);
}

// A square image of one colour, or with an alpha that grows across it (a stain sheet's
// growth threshold).
inline std::vector<uint8_t> image(int size, uint8_t r, uint8_t g, uint8_t b, uint8_t a, bool ramp = false) {
  std::vector<uint8_t> px(static_cast<std::size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      uint8_t* p = &px[(static_cast<std::size_t>(y) * size + x) * 4];
      p[0] = r;
      p[1] = g;
      p[2] = b;
      p[3] = ramp ? static_cast<uint8_t>(((x / 32) * 37 + (y / 32) * 91) % 256) : a;
    }
  }
  return px;
}

// The plugin folder with the six assets (small in content, full in size).
inline std::string plugin_folder() {
  static const std::string kDir = [] {
    const std::string dir = output_dir("dirt_plugin");
    std::filesystem::create_directories(dir + "assets");
    write_asset(dir + "assets/dirt_atlas.png", 2048, image(2048, 230, 140, 40, 255));
    write_asset(dir + "assets/cabin_atlas.png", 2048, image(2048, 90, 90, 90, 255));
    write_asset(dir + "assets/cockpit_atlas.png", 2048, image(2048, 40, 40, 40, 255));
    write_asset(dir + "assets/stains_dust.png", 1024, image(1024, 200, 190, 160, 0, true));
    write_asset(dir + "assets/stains_spots.png", 1024, image(1024, 120, 160, 220, 0, true));
    write_asset(dir + "assets/stains_streaks.png", 1024, image(1024, 160, 160, 160, 0, true));
    return dir;
  }();
  return kDir;
}

inline dirt::MeshVertex vertex(float x, float y, float z, float s, float t, dirt::Vec3 n = {0, 0, 1}) {
  dirt::MeshVertex v;
  v.pos = {x, y, z};
  v.normal = n;
  v.s = s;
  v.t = t;
  return v;
}

// A mark facing +z (or along n) spanning x0..x1, y0..y1 at depth z.
inline dirt::Quad quad(float x0, float y0, float x1, float y1, float z, float strength = 1.0f,
                       dirt::Vec3 n = {0, 0, 1}) {
  dirt::Quad q;
  q.corners = {vertex(x0, y0, z, 0, 0, n), vertex(x1, y0, z, 1, 0, n), vertex(x1, y1, z, 1, 1, n),
               vertex(x0, y1, z, 0, 1, n)};
  q.strength = strength;
  return q;
}

// Marks on a layer with their arrays built, every mark shown long ago.
inline void fill_layer(Dirt& d, dirt::Layer& layer, std::vector<dirt::Quad> quads, std::vector<dirt::Quad> fine = {}) {
  layer.marks.quads = std::move(quads);
  layer.marks.fine = std::move(fine);
  d.build_arrays(layer, false);
  layer.quad_fades.update(layer.marks.quads.size(), -100.0f);
  layer.fine_fades.update(layer.marks.fine.size(), -100.0f);
  layer.built = true;
}

inline dirt::Mesh rectangle(float x0, float y0, float x1, float y1, float z) {
  dirt::Mesh m;
  m.vertices = {vertex(x0, y0, z, 0, 0), vertex(x1, y0, z, 1, 0), vertex(x1, y1, z, 1, 1), vertex(x0, y1, z, 0, 1)};
  m.indices = {0, 1, 2, 0, 2, 3};
  return m;
}

struct Camera {
  float x = 0.0f, y = 0.3f, z = -6.0f;  // in the cockpit
  float heading = 0.0f;                 // the aircraft's, degrees
  bool reverse_z = false;
};

// Publishes the view of a camera at the given place in the aircraft frame, looking ahead (-z),
// with the aircraft at the local origin.
inline void publish_camera(const Camera& c) {
  const float n = 0.1f, f = 100.0f, top = n * std::tan(0.5236f), right = top * kWidth / kHeight;
  std::vector<float> proj(16, 0.0f);
  proj[0] = n / right;
  proj[5] = n / top;
  if (c.reverse_z) {  // depth 1 at the near plane, 0 at the far one
    proj[10] = (f + n) / (f - n);
    proj[14] = 2 * f * n / (f - n);
  } else {
    proj[10] = -(f + n) / (f - n);
    proj[14] = -2 * f * n / (f - n);
  }
  proj[11] = -1.0f;
  std::vector<float> acf = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -c.x, -c.y, -c.z, 1};
  host::set_floats("sim/graphics/view/projection_matrix_3d", proj);
  host::set_floats("sim/graphics/view/acf_matrix", acf);
  host::set_int("sim/graphics/view/is_reverse_float_z", c.reverse_z ? 1 : 0);
  host::set_float("sim/graphics/view/view_x", c.x);
  host::set_float("sim/graphics/view/view_y", c.y);
  host::set_float("sim/graphics/view/view_z", c.z);
  host::set_float("sim/flightmodel/position/psi", c.heading);
  for (const char* name : {"sim/flightmodel/position/local_x", "sim/flightmodel/position/local_y",
                           "sim/flightmodel/position/local_z"})
    host::set_double(name, 0.0);
}

// The effect enabled with the test's assets (the view datarefs published before) and active
// as for a loaded aircraft whose cut is not installed.
inline void set_up(Dirt& d) {
  d.enable(output_dir("dirt_prefs"), plugin_folder());
  d.active = true;
}

// Windshield, cabin and cockpit marks ahead of the cockpit camera, a dust sheet over the
// upper glass, a static occluder over the right of the windshield mark, a moving one (driven
// by "test/part", 1 moves it 1 m right) over the left of the cabin mark and a knob cap over
// the middle of the cockpit mark.
inline void fill_scene(Dirt& d) {
  fill_layer(d, d.windshield, {quad(-0.45f, 0.45f, 0.45f, 0.95f, -7.5f)}, {quad(-0.9f, 0.9f, -0.6f, 1.1f, -7.5f)});
  fill_layer(d, d.cabin, {quad(-0.9f, -0.6f, 0.1f, 0.0f, -8.0f, 0.8f)}, {quad(-0.3f, -0.75f, 0.3f, -0.65f, -8.0f)});
  fill_layer(d, d.cockpit, {quad(0.3f, -0.5f, 0.95f, -0.05f, -7.8f)});
  dirt::GrimePart knob;
  knob.kind = dirt::ControlKind::Knob;
  knob.cap.tip = {0.6f, -0.3f, -7.3f};
  knob.cap.base = {0.6f, -0.3f, -7.7f};
  knob.cap.axis = {0, 0, 1};
  knob.cap.radius = 0.1f;
  d.grime_parts = {knob};
  d.grime_blends = {dirt::Blend::Multiply};

  dirt::Panes glass;
  glass.vertices = {vertex(-1.2f, 0.3f, -7.6f, 0, 0), vertex(1.2f, 0.3f, -7.6f, 1, 0), vertex(1.2f, 1.2f, -7.6f, 1, 1),
                    vertex(-1.2f, 1.2f, -7.6f, 0, 1)};
  glass.indices = {0, 1, 2, 0, 2, 3};
  glass.s_min = 0;
  glass.s_max = 1;
  glass.t_min = 0;
  glass.t_max = 1;
  glass.extent_s = 2.4f;
  glass.extent_t = 0.9f;
  dirt::build_sheet(d.dust, glass, 0.009f);
  d.dust.shown = d.dust.target = 0.5f;

  d.interior.mesh = rectangle(0.05f, 0.35f, 0.6f, 0.85f, -7.0f);
  dirt::MovingPart part;
  part.mesh = rectangle(-1.2f, -0.9f, -0.4f, 0.2f, -7.2f);
  dirt::AnimOp op;
  op.kind = dirt::AnimKind::Translate;
  op.dataref = "test/part";
  op.trans_keys = {{0.0f, {0, 0, 0}}, {1.0f, {1.0f, 0, 0}}};
  part.chain = {op};
  d.interior.parts = {part};
  dirt::fill_xyz(d.interior);
  d.interior.present = true;
  d.interior.dirty = true;
  host::set_float("test/part", 0.0f);
}

// Where a point of the aircraft frame lands on the screen for a camera looking ahead.
struct Pixel {
  int x = 0, y = 0;  // GL window coordinates, y up
};
inline Pixel project(const Camera& c, float x, float y, float z) {
  const float n = 0.1f, top = n * std::tan(0.5236f), right = top * kWidth / kHeight;
  const float depth = c.z - z;
  const float nx = (n / right) * (x - c.x) / depth, ny = (n / top) * (y - c.y) / depth;
  return {static_cast<int>((nx + 1) * 0.5f * kWidth), static_cast<int>((ny + 1) * 0.5f * kHeight)};
}

// Makes the simulator's context current with the test's viewport and a grey background.
inline void begin_frame() {
  XPLMBindTexture2d(0, 0);
  glViewport(0, 0, kWidth, kHeight);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
  glClearDepth(1.0);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Rows bottom to top, as GL reads them.
inline std::vector<uint8_t> read_frame() {
  std::vector<uint8_t> px(static_cast<std::size_t>(kWidth) * kHeight * 4);
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  return px;
}

inline void save_frame(const std::vector<uint8_t>& px, const std::string& path) {
  stbi_flip_vertically_on_write(1);
  stbi_write_png(path.c_str(), kWidth, kHeight, 4, px.data(), kWidth * 4);
  stbi_flip_vertically_on_write(0);
}

inline const uint8_t* pixel(const std::vector<uint8_t>& px, int x, int y) {
  return &px[(static_cast<std::size_t>(y) * kWidth + x) * 4];
}

}  // namespace qmw::test
