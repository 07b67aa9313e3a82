// The pure pieces of the dirt drawing: where the camera is, the light ramps, the fuselage
// shell, the stain sheet layouts and the texture preparation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dirt/dirt.h"

namespace qmw::dirt {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(DirtView, CameraPlace) {
  struct Case {
    float x, y, z;
    int place;
  } const kCases[] = {
      {1.2f, 1.4f, -4.9f, kPlaceCockpit},  // inclusive bounds
      {-1.2f, -0.6f, -8.3f, kPlaceCockpit},
      {1.21f, 0.0f, -6.0f, kPlaceCabin},   // beside the cockpit box, inside the cabin's
      {0.0f, 0.0f, 12.0f, kPlaceCabin},
      {0.0f, 0.0f, 12.0001f, kPlaceOutside},
      {-1.5f, 1.9f, -8.6f, kPlaceCabin},
      {0.0f, 0.0f, -8.61f, kPlaceOutside},
      {1.51f, 0.0f, 0.0f, kPlaceOutside},
      {kNaN, 0.0f, -6.0f, kPlaceOutside},
      {0.0f, kNaN, 0.0f, kPlaceOutside},
  };
  for (const Case& c : kCases) EXPECT_EQ(camera_place(c.x, c.y, c.z), c.place) << c.x << " " << c.y << " " << c.z;
}

TEST(DirtView, NearFuselageAndDoorOpening) {
  struct Case {
    float x, y, z;
    bool near, door;
  } const kCases[] = {
      {4.5f, 2.5f, 13.0f, true, false},
      {-4.5f, -2.5f, -9.6f, true, false},
      {4.51f, 0.0f, 0.0f, false, false},
      {0.0f, 2.51f, 0.0f, false, false},
      {0.0f, 0.0f, -9.61f, false, false},
      {0.0f, -0.7496f, -5.1858f, true, true},  // the opening's corners, inclusive
      {-1.4f, 1.1004f, -4.1858f, true, true},
      {0.0001f, 0.0f, -4.6f, true, false},      // the right side has no door
      {-1.4f, 1.11f, -4.6f, true, false},
      {-1.4f, 0.0f, -4.18f, true, false},
      {kNaN, 0.0f, -4.6f, false, false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(near_fuselage(c.x, c.y, c.z), c.near) << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(in_door_opening(c.x, c.y, c.z), c.door) << c.x << " " << c.y << " " << c.z;
  }
}

TEST(DirtView, BrightnessAndBacklight) {
  struct Ramp {
    float in, out;
  };
  for (const Ramp& r : {Ramp{10.0f, 1.0f}, Ramp{45.0f, 1.0f}, Ramp{-6.0f, 0.35f}, Ramp{-30.0f, 0.35f},
                        Ramp{2.0f, 0.675f}, Ramp{9.99f, 0.99959375f}})
    EXPECT_NEAR(brightness(r.in), r.out, 1e-6f) << r.in;
  for (const Ramp& r : {Ramp{0.0f, 1.6f}, Ramp{30.0f, 1.6f}, Ramp{45.0f, 1.3f}, Ramp{60.0f, 1.0f},
                        Ramp{180.0f, 1.0f}})
    EXPECT_NEAR(backlight(r.in), r.out, 1e-6f) << r.in;
}

TEST(DirtView, FuselageShell) {
  const Mesh closed = fuselage_shell(false);
  EXPECT_EQ(closed.vertices.size(), 830u);
  EXPECT_EQ(closed.indices.size(), 1656u * 3);
  // Ring 0 starts on the right side at the front; the caps' centres close both ends.
  EXPECT_FLOAT_EQ(closed.vertices[0].pos[0], 1.42f);
  EXPECT_FLOAT_EQ(closed.vertices[0].pos[1], 0.3f);
  EXPECT_FLOAT_EQ(closed.vertices[0].pos[2], -6.0f);
  EXPECT_FLOAT_EQ(closed.vertices[828].pos[2], -6.0f);
  EXPECT_FLOAT_EQ(closed.vertices[829].pos[2], 22 * 0.3909091f - 6.0f);
  for (uint32_t i : closed.indices) ASSERT_LT(i, closed.vertices.size());

  const Mesh open = fuselage_shell(true);
  EXPECT_EQ(open.vertices.size(), 830u);
  ASSERT_LT(open.indices.size(), closed.indices.size());
  EXPECT_EQ((closed.indices.size() - open.indices.size()) % 6, 0u);  // whole quads left out
  // Every quad left out lies in the door opening on the left side.
  for (std::size_t k = 0; k < open.indices.size(); k += 3) {
    const Vec3& a = open.vertices[open.indices[k]].pos;
    const Vec3& b = open.vertices[open.indices[k + 1]].pos;
    const Vec3& c = open.vertices[open.indices[k + 2]].pos;
    const float mx = (a[0] + b[0] + c[0]) / 3, my = (a[1] + b[1] + c[1]) / 3, mz = (a[2] + b[2] + c[2]) / 3;
    EXPECT_FALSE(mx < -1.0f && mz > -5.1f && mz < -4.3f && my > -0.5f && my < 0.9f) << mx << " " << my << " " << mz;
  }
}

// A 2 x 2 metre pane whose t runs from the bottom (0.2) to the top (0.7) of the glass.
Panes glass() {
  Panes p;
  auto v = [](float x, float y, float s, float t) {
    MeshVertex m;
    m.pos = {x, y, -7.0f};
    m.normal = {0, 0, 1};
    m.s = s;
    m.t = t;
    return m;
  };
  p.vertices = {v(-1, 0, 0.1f, 0.2f), v(1, 0, 0.5f, 0.2f), v(1, 2, 0.5f, 0.7f), v(-1, 2, 0.1f, 0.7f)};
  p.indices = {0, 1, 2, 0, 2, 3};
  p.s_min = 0.1f;
  p.s_max = 0.5f;
  p.t_min = 0.2f;
  p.t_max = 0.7f;
  p.extent_s = 2.0f;
  p.extent_t = 2.0f;
  return p;
}

TEST(DirtView, SheetLayouts) {
  StainSheet streaks;
  streaks.tile_m = 1.0f;
  streaks.clamp_t = true;
  streaks.tried = true;
  streaks.texture = 9;
  build_sheet(streaks, glass(), 0.009f);
  ASSERT_EQ(streaks.vertices.size(), 20u);
  EXPECT_FALSE(streaks.tried);
  EXPECT_EQ(streaks.texture, 0u);
  EXPECT_FLOAT_EQ(streaks.vertices[2], -7.0f + 0.009f);  // lifted along the normal
  EXPECT_FLOAT_EQ(streaks.vertices[4], 1.0f);            // bottom of the glass: t' 1
  EXPECT_FLOAT_EQ(streaks.vertices[14], 0.0f);           // top: t' 0
  EXPECT_FLOAT_EQ(streaks.vertices[8], 2.0f);            // 0.4 texture units of 5 m each: 2 m, one repeat per m
  EXPECT_FLOAT_EQ(streaks.colours[3], 1.0f);
  EXPECT_FLOAT_EQ(streaks.colours[11], 1.0f);
  EXPECT_EQ(streaks.indices, glass().indices);
  EXPECT_EQ(streaks.normals.size(), 12u);

  StainSheet dust;
  build_sheet(dust, glass(), 0.009f);
  EXPECT_FLOAT_EQ(dust.colours[3], 0.4f);   // bottom
  EXPECT_FLOAT_EQ(dust.colours[11], 1.0f);  // top
  EXPECT_NEAR(dust.vertices[14], 2.5f / 0.35f, 1e-4f);  // 0.5 t units of 5 m each over 0.35 m tiles
  EXPECT_FLOAT_EQ(dust.vertices[4], 0.0f);

  // Degenerate panes leave the sheet empty.
  for (int k = 0; k < 3; ++k) {
    Panes p = glass();
    if (k == 0) p.indices.resize(2);
    if (k == 1) p.s_max = p.s_min;
    if (k == 2) p.t_max = p.t_min - 1;
    StainSheet s;
    build_sheet(s, p, 0.009f);
    EXPECT_TRUE(s.vertices.empty() && s.indices.empty() && s.colours.empty()) << k;
  }
}

TEST(DirtTextures, HalfAndPremultiply) {
  // Red 1, 2, 3, 4 average to 3 ((10 + 2) >> 2), every channel alike, alpha too.
  const std::vector<uint8_t> two = {1, 0, 255, 10, 2, 0, 255, 11, 3, 1, 254, 12, 4, 1, 254, 13};
  EXPECT_EQ(half(two, 2), (std::vector<uint8_t>{3, 1, 255, 12}));
  EXPECT_TRUE(half({9, 9, 9, 9}, 1).empty());  // a 1 x 1 image ends the chain
  // A 4 x 4 image: each output pixel takes its own 2 x 2 block.
  std::vector<uint8_t> four(64, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) four[(y * 4 + x) * 4] = static_cast<uint8_t>(y * 40 + x * 10);
  const std::vector<uint8_t> q = half(four, 4);
  ASSERT_EQ(q.size(), 16u);
  EXPECT_EQ(q[0], (0 + 10 + 40 + 50 + 2) >> 2);
  EXPECT_EQ(q[4], (20 + 30 + 60 + 70 + 2) >> 2);
  EXPECT_EQ(q[8], (80 + 90 + 120 + 130 + 2) >> 2);

  struct Case {
    std::vector<uint8_t> in, out;
  } const kCases[] = {
      {{255, 128, 0, 128}, {128, 64, 0, 128}},
      {{200, 100, 50, 0}, {0, 0, 0, 0}},  // fully transparent becomes black
      {{7, 8, 9, 255}, {7, 8, 9, 255}},
      {{255, 255, 255, 1}, {1, 1, 1, 1}},
      {{1, 2, 3, 127}, {0, 1, 1, 127}},  // (1*127+127)/255 = 0, (2*127+127)/255 = 1
  };
  for (const Case& c : kCases) {
    std::vector<uint8_t> px = c.in;
    premultiply(px);
    EXPECT_EQ(px, c.out);
  }
}

}  // namespace
}  // namespace qmw::dirt
