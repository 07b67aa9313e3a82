// The user's aircraft in the host's picture: its objects drawn lit in plain colours relative
// to the centre of gravity under the aircraft matrix, so that geometry a plugin draws with
// the published matrices lands on the same pixels, in normal and in reverse z.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "XPLMDataAccess.h"
#include "XPLMDisplay.h"
#include "host/display.h"
#include "host/host.h"
#include "host_fixture.h"

namespace {

using HostAircraft = qmw_test::HostTest;
using Pixel = std::array<int, 4>;

constexpr int kWidth = 200;
constexpr int kHeight = 120;
// Fixture.acf: the centre of gravity 2 ft up and 31.5 ft aft of the objects' origin.
constexpr float kCgY = 2.0f * 0.3048f;
constexpr float kCgZ = 31.5f * 0.3048f;
// Cockpit.obj's panel: x -0.5..0.5, y 1..1.2 at z 2 in the objects' frame.
constexpr float kPanel[4][3] = {{-0.5f, 1.0f, 2.0f}, {0.5f, 1.0f, 2.0f}, {0.5f, 1.2f, 2.0f}, {-0.5f, 1.2f, 2.0f}};

Pixel pixel(const std::vector<unsigned char>& rgba, int x, int row) {
  const std::size_t i = (static_cast<std::size_t>(row) * kWidth + static_cast<std::size_t>(x)) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

bool near(const Pixel& p, int r, int g, int b, int tolerance = 3) {
  return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
}

void load_fixture() {
  host::set_screen(kWidth, kHeight, 1.0f, 0, 0);
  host::set_user_aircraft("Fixture.acf", std::string(QMW_FIXTURES) + "/aircraft/Fixture.acf");
  // One metre in front of the panel's middle, looking ahead.
  host::set_camera({0.0, 1.1 - kCgY, 3.0 - kCgZ, 0, 0, 60, false});
}

std::vector<float> dataref_matrix(const char* name) {
  std::vector<float> m(16);
  XPLMGetDatavf(XPLMFindDataRef(name), m.data(), 0, 16);
  return m;
}

// Draws the panel in red as a plugin draws its marks: relative to the centre of gravity,
// with the acf matrix and the 3D projection, tested against the depth the scene left.
int red_panel(XPLMDrawingPhase, int, void*) {
  const bool reverse = XPLMGetDatai(XPLMFindDataRef("sim/graphics/view/is_reverse_float_z")) != 0;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadMatrixf(dataref_matrix("sim/graphics/view/projection_matrix_3d").data());
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadMatrixf(dataref_matrix("sim/graphics/view/acf_matrix").data());
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(reverse ? GL_GEQUAL : GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glColor4f(1, 0, 0, 1);
  glBegin(GL_TRIANGLES);
  for (int k : {0, 1, 2, 0, 2, 3}) glVertex3f(kPanel[k][0], kPanel[k][1] - kCgY, kPanel[k][2] - kCgZ);
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
  return 1;
}

// The panel's lit colour: Cockpit.obj is the second object read, (0.78, 0.72, 0.60); its
// normal faces aft, the sun stands 45 degrees up in the south behind the aircraft heading
// north: 0.3 + 0.7 cos 45 of it.
constexpr int kPanelRgb[3] = {158, 146, 121};

struct Counts {
  int panel = 0, red = 0;
};

// In the panel's pixels: 1 m ahead, 60 degrees wide, it spans columns 14..186, rows 43..77.
Counts count_panel_box(const std::vector<unsigned char>& px) {
  Counts c;
  for (int row = 46; row <= 74; ++row)
    for (int x = 17; x <= 183; ++x) {
      const Pixel p = pixel(px, x, row);
      c.panel += near(p, kPanelRgb[0], kPanelRgb[1], kPanelRgb[2]) ? 1 : 0;
      c.red += near(p, 255, 0, 0) ? 1 : 0;
    }
  return c;
}

TEST_F(HostAircraft, ObjectsAreDrawnLitAtTheirPlaceAndGlassIsTranslucentBlue) {
  load_fixture();
  host::render_view_frame();
  const auto px = host::read_pixels();
  ASSERT_EQ(px.size(), static_cast<std::size_t>(kWidth * kHeight * 4));
  const Counts c = count_panel_box(px);
  EXPECT_EQ(c.panel, 167 * 29);
  EXPECT_TRUE(near(pixel(px, 100, 60), kPanelRgb[0], kPanelRgb[1], kPanelRgb[2]));
  EXPECT_FALSE(near(pixel(px, 8, 60), kPanelRgb[0], kPanelRgb[1], kPanelRgb[2]));  // beside it
  // Above the panel the windshield over the plain sky (117, 153, 199): bluish, and not bare.
  const Pixel glass = pixel(px, 100, 25);
  EXPECT_GT(glass[2], glass[0] + 10) << glass[0] << " " << glass[1] << " " << glass[2];
  EXPECT_FALSE(near(glass, 117, 153, 199, 6));
  // Below the horizon, the grey ground.
  const Pixel ground = pixel(px, 3, 118);
  EXPECT_TRUE(near(ground, 107, 112, 107)) << ground[0] << " " << ground[1] << " " << ground[2];
  EXPECT_TRUE(host::mistakes().empty());
}

TEST_F(HostAircraft, APluginsGeometryLinesUpWithTheAircraftInNormalAndReverseZ) {
  load_fixture();
  ASSERT_EQ(XPLMRegisterDrawCallback(red_panel, xplm_Phase_Window, 0, nullptr), 1);
  for (bool reverse : {false, true}) {
    host::set_reverse_z(reverse);
    host::render_view_frame();
    const Counts c = count_panel_box(host::read_pixels());
    EXPECT_EQ(c.panel, 0) << reverse;  // covered to the last pixel
    EXPECT_EQ(c.red, 167 * 29) << reverse;
  }
  EXPECT_TRUE(host::mistakes().empty());
  XPLMUnregisterDrawCallback(red_panel, xplm_Phase_Window, 0, nullptr);
}

TEST_F(HostAircraft, AnAircraftWithoutObjectsLeavesTheSceneEmpty) {
  host::set_screen(kWidth, kHeight, 1.0f, 0, 0);
  const std::string acf = ::testing::TempDir() + "host_aircraft_bare.acf";
  std::FILE* f = std::fopen(acf.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("I\n1100 version\nACF\n", f);
  ASSERT_EQ(std::fclose(f), 0);
  host::set_user_aircraft("CL650.acf", acf);
  host::render_view_frame();
  const auto px = host::read_pixels();
  for (int row : {0, 60, 119}) EXPECT_TRUE(near(pixel(px, 100, row), 0, 0, 0)) << row;
}

}  // namespace
