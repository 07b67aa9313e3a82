// The stand-in simulator's offscreen frames: pixels, view datarefs, matrices and GL state.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "XPLMDisplay.h"
#include "XPLMGraphics.h"
#include "host/display.h"
#include "host/host.h"
#include "host_window.h"

namespace {

using Pixel = std::array<int, 4>;

// Rows count from the top and each pixel takes 4 bytes in RGBA order. With a width of 200, pixel
// (2, row 1) starts at byte (1*200+2)*4 = 808.
Pixel pixel_at(const std::vector<unsigned char>& rgba, int width, int x, int row) {
  const std::size_t i = (static_cast<std::size_t>(row) * width + x) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

// Black is the cleared background, with full alpha.
const Pixel kBlack = {0, 0, 0, 255};
const Pixel kRed = {255, 0, 0, 255};
const Pixel kGreen = {0, 255, 0, 255};

// glGetFloatv returns the matrix in OpenGL's column-major order.
std::vector<float> gl_matrix(GLenum which) {
  std::vector<float> m(16);
  glGetFloatv(which, m.data());
  return m;
}

// Filled by the callbacks during a frame and reset in SetUp. blend, depth and texture start true,
// so reading false proves the host turned them off for the window.
struct Frame {
  std::vector<float> projection_3d, modelview_3d;  // as the 3D callback saw them
  std::vector<float> projection_2d, modelview_2d;  // as the window saw them
  std::vector<float> window_dataref_projection;    // the dataref during the window's draw
  int window_draws = 0;
  int quad_draws = 0;
  bool blend = true, depth = true, texture = true;  // state handed to the window
};
Frame g_frame;

// On a screen with origin (1000, 500) at 2 px per boxel, x 1010 to 1030 covers pixel columns 20 to
// 59. y 510 to 520 covers pixels 20 to 40 from the bottom, which is rows 80 to 99 from the top.
int red_quad(XPLMDrawingPhase, int, void*) {
  g_frame.quad_draws++;
  glColor4f(1, 0, 0, 1);
  glRectf(1010, 510, 1030, 520);  // global boxels
  return 1;
}

int look_3d(XPLMDrawingPhase, int, void*) {
  g_frame.projection_3d = gl_matrix(GL_PROJECTION_MATRIX);
  g_frame.modelview_3d = gl_matrix(GL_MODELVIEW_MATRIX);
  return 1;
}

// A popped-out window fills its OS geometry instead of its boxel geometry, so the same callback
// also serves PoppedOutWindowDrawsAtItsOsPixels.
void green_window(XPLMWindowID id, void*) {
  g_frame.window_draws++;
  g_frame.projection_2d = gl_matrix(GL_PROJECTION_MATRIX);
  g_frame.modelview_2d = gl_matrix(GL_MODELVIEW_MATRIX);
  g_frame.window_dataref_projection = host::get_floats("sim/graphics/view/projection_matrix");
  g_frame.blend = glIsEnabled(GL_BLEND);
  g_frame.depth = glIsEnabled(GL_DEPTH_TEST);
  g_frame.texture = glIsEnabled(GL_TEXTURE_2D);
  int l, t, r, b;
  if (XPLMWindowIsPoppedOut(id))
    XPLMGetWindowGeometryOS(id, &l, &t, &r, &b);
  else
    XPLMGetWindowGeometry(id, &l, &t, &r, &b);
  glColor4f(0, 1, 0, 1);
  glRecti(l, b, r, t);
}
// The title "green" is what close_window_titled and pop_out_window_titled find it by.
XPLMWindowID green(int l, int t, int r, int b) {
  return qmw_test::drawing_window(l, t, r, b, green_window, "green", xplm_WindowLayerFloatingWindows);
}

// Screen 200x120 px at 2 px per boxel, desktop from (1000, 500) to (1100, 560).
class HostRender : public ::testing::Test {
 protected:
  void SetUp() override {
    host::reset();
    // g_frame is global, so it is cleared here for each test.
    g_frame = Frame{};
    host::set_screen(200, 120, 2.0f, 1000, 500);
  }
  void TearDown() override { host::reset(); }
};

TEST_F(HostRender, CallbackQuadAndWindowLandOnTheirPixels) {
  ASSERT_EQ(XPLMRegisterDrawCallback(red_quad, xplm_Phase_Window, 0, nullptr), 1);
  green(1050, 550, 1090, 530);
  // Boxels 1025 to 1035 by 515 to 520 cover columns 50 to 69 and rows 80 to 89. Pixels (55,85) and
  // (65,85) are therefore green, (45,85) and (55,95) keep the quad's red, and (71,85) lies beyond
  // both.
  green(1025, 520, 1035, 515);  // over the quad's right end: windows are drawn last
  host::render_frame();
  const auto px = host::read_pixels();
  ASSERT_EQ(px.size(), 200u * 120u * 4u);

  struct Case {
    int x, row;  // pixel column, row from the top
    Pixel colour;
  };
  // The first window (1050, 550, 1090, 530) covers columns 100 to 179 and rows 20 to 59. The cases
  // probe just inside and just outside each edge.
  const Case cases[] = {
      {20, 99, kRed},   {39, 80, kRed},   {19, 90, kBlack}, {40, 79, kBlack},  // quad corners
      {55, 85, kGreen}, {65, 85, kGreen}, {45, 85, kRed}, {55, 95, kRed}, {71, 85, kBlack},
      {100, 59, kGreen}, {179, 20, kGreen}, {99, 40, kBlack}, {180, 40, kBlack},
      {100, 19, kBlack}, {0, 0, kBlack},  {199, 119, kBlack},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pixel_at(px, 200, c.x, c.row), c.colour) << c.x << "," << c.row;

  const std::string path = testing::TempDir() + "host_render_frame.png";
  ASSERT_TRUE(host::save_png(path));
  int w = 0, h = 0, n = 0;
  // Asking for 4 channels makes the decoded buffer byte-for-byte comparable to read_pixels,
  // including the top-down row order.
  unsigned char* png = stbi_load(path.c_str(), &w, &h, &n, 4);
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 120);
  EXPECT_TRUE(std::equal(px.begin(), px.end(), png));
  stbi_image_free(png);
  std::remove(path.c_str());
  // A folder that does not exist makes saving fail with false rather than throw.
  EXPECT_FALSE(host::save_png("/nonexistent-folder/frame.png"));
}

TEST_F(HostRender, PoppedOutWindowDrawsAtItsOsPixels) {
  // Popped out, its OS geometry is (100, 100, 180, 60), and it lands on the same columns 100 to
  // 179 and rows 20 to 59 as in the desktop frame.
  XPLMWindowID id = green(1050, 550, 1090, 530);
  host::pop_out_window_titled("green", true);
  ASSERT_EQ(XPLMWindowIsPoppedOut(id), 1);
  host::render_frame();
  const auto px = host::read_pixels();
  EXPECT_EQ(pixel_at(px, 200, 100, 59), kGreen);
  EXPECT_EQ(pixel_at(px, 200, 179, 20), kGreen);
  EXPECT_EQ(pixel_at(px, 200, 99, 40), kBlack);
}

// The window-drawing matrices and viewport turn boxels into pixels as a renderer computes it.
std::array<float, 2> to_pixels(const std::vector<float>& mv, const std::vector<float>& pr,
                               const std::vector<int>& vp, float x, float y) {
  float eye[4], clip[4];
  const float in[4] = {x, y, 0, 1};
  for (int r = 0; r < 4; ++r) {
    eye[r] = 0;
    // m[k*4+r] reads row r, column k of a column-major matrix.
    for (int k = 0; k < 4; ++k) eye[r] += mv[k * 4 + r] * in[k];
  }
  for (int r = 0; r < 4; ++r) {
    clip[r] = 0;
    for (int k = 0; k < 4; ++k) clip[r] += pr[k * 4 + r] * eye[k];
  }
  // This guards against division by zero. An orthographic projection has w = 1, so dividing by it
  // changes nothing.
  const float w = clip[3] == 0 ? 1 : clip[3];
  // Maps normalised coordinates from -1 to 1 onto the viewport span. Unlike pixel_at, y counts
  // from the bottom here.
  return {(clip[0] / w + 1) * 0.5f * (vp[2] - vp[0]) + vp[0],
          (clip[1] / w + 1) * 0.5f * (vp[3] - vp[1]) + vp[1]};
}

TEST_F(HostRender, WindowMatricesMapGlobalBoxelsToPixels) {
  green(1050, 550, 1090, 530);
  host::render_frame();
  const auto mv = host::get_floats("sim/graphics/view/modelview_matrix");
  const auto pr = host::get_floats("sim/graphics/view/projection_matrix");
  const auto vp = host::get_ints("sim/graphics/view/viewport");
  ASSERT_EQ(mv.size(), 16u);
  ASSERT_EQ(pr.size(), 16u);
  ASSERT_EQ(vp, std::vector<int>({0, 0, 200, 120}));
  struct Case {
    float x, y, px, py;
  };
  // Expected pixels are (boxel - origin) * 2: (1050.5, 530.25) gives (50.5*2, 30.25*2) = (101,
  // 60.5).
  for (const Case& c : {Case{1000, 500, 0, 0}, Case{1100, 560, 200, 120}, Case{1010, 510, 20, 20},
                        Case{1050.5f, 530.25f, 101, 60.5f}}) {
    const auto p = to_pixels(mv, pr, vp, c.x, c.y);
    EXPECT_NEAR(p[0], c.px, 1e-3) << c.x;
    EXPECT_NEAR(p[1], c.py, 1e-3) << c.y;
  }
  // The GL matrices handed to the window are the published ones.
  EXPECT_EQ(g_frame.projection_2d, pr);
  EXPECT_EQ(g_frame.window_dataref_projection, pr);
  EXPECT_EQ(g_frame.modelview_2d, mv);
  EXPECT_FALSE(g_frame.blend);
  EXPECT_FALSE(g_frame.depth);
  EXPECT_FALSE(g_frame.texture);
}

// Multiplies the column-major matrix by (x, y, z, 1) in double precision, so the near-zero checks
// are not lost to float rounding.
std::array<double, 4> apply(const std::vector<float>& m, double x, double y, double z) {
  std::array<double, 4> out{};
  const double in[4] = {x, y, z, 1};
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) out[r] += m[k * 4 + r] * in[k];
  return out;
}

TEST_F(HostRender, CockpitViewDatarefsAgreeWithEachOtherAndWithTheAircraft) {
  host::set_double("sim/flightmodel/position/local_x", 1200.0);
  host::set_double("sim/flightmodel/position/local_y", 35.0);
  host::set_double("sim/flightmodel/position/local_z", -800.0);
  host::set_float("sim/flightmodel/position/psi", 90.0f);
  host::set_float("sim/flightmodel/position/theta", 10.0f);
  host::set_float("sim/flightmodel/position/phi", 5.0f);
  ASSERT_EQ(XPLMRegisterDrawCallback(look_3d, xplm_Phase_Modern3D, 0, nullptr), 1);
  host::render_frame();

  const auto world = host::get_floats("sim/graphics/view/world_matrix");
  const auto acf = host::get_floats("sim/graphics/view/acf_matrix");
  const auto proj = host::get_floats("sim/graphics/view/projection_matrix_3d");
  ASSERT_EQ(world.size(), 16u);
  ASSERT_EQ(acf.size(), 16u);
  ASSERT_EQ(proj.size(), 16u);
  const double vx = host::get_float("sim/graphics/view/view_x").value_or(0);
  const double vy = host::get_float("sim/graphics/view/view_y").value_or(0);
  const double vz = host::get_float("sim/graphics/view/view_z").value_or(0);
  EXPECT_FLOAT_EQ(host::get_float("sim/graphics/view/view_heading").value_or(0), 90.0f);
  EXPECT_FLOAT_EQ(host::get_float("sim/graphics/view/view_pitch").value_or(0), 10.0f);
  EXPECT_FLOAT_EQ(host::get_float("sim/graphics/view/view_roll").value_or(0), 5.0f);
  EXPECT_EQ(host::get_int("sim/graphics/view/view_is_external"), 0);
  EXPECT_EQ(host::get_int("sim/graphics/view/is_reverse_float_z"), 0);

  // The eye sits near the aircraft and the world matrix puts it at the origin.
  EXPECT_LT(std::hypot(vx - 1200.0, vy - 35.0, vz + 800.0), 15.0);
  const auto origin = apply(world, vx, vy, vz);
  EXPECT_NEAR(origin[0], 0, 1e-2);
  EXPECT_NEAR(origin[1], 0, 1e-2);
  EXPECT_NEAR(origin[2], 0, 1e-2);
  // Ten metres along the heading and pitch lie straight ahead.
  const double kRad = 0.017453292519943295;
  const double h = 90 * kRad, p = 10 * kRad;
  const auto ahead = apply(world, vx + 10 * std::sin(h) * std::cos(p), vy + 10 * std::sin(p),
                           vz - 10 * std::cos(h) * std::cos(p));
  EXPECT_NEAR(ahead[0], 0, 1e-2);
  EXPECT_NEAR(ahead[1], 0, 1e-2);
  EXPECT_NEAR(ahead[2], -10, 1e-2);

  // Seen from the seat, the aircraft frame is only shifted: the eye is ahead of the centre
  // of gravity (negative z) and above it.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(acf[c * 4 + r], c == r ? 1 : 0, 1e-5);
  EXPECT_GT(acf[14], 5.0f);
  EXPECT_LT(acf[13], 0.0f);

  // A point ahead projects to the centre, in front of the near plane.
  const auto clip = apply(proj, 0, 0, -10);
  EXPECT_NEAR(clip[0] / clip[3], 0, 1e-6);
  EXPECT_GT(clip[3], 0);
  // A normalised depth inside (-1, 1) puts the point between the planes, in agreement with
  // is_reverse_float_z being 0.
  EXPECT_GT(clip[2] / clip[3], -1);
  EXPECT_LT(clip[2] / clip[3], 1);

  // The 3D callback drew with exactly these matrices.
  EXPECT_EQ(g_frame.projection_3d, proj);
  EXPECT_EQ(g_frame.modelview_3d, world);
}

TEST_F(HostRender, FramesRenderOnlyWhileRenderingIsOn) {
  green(1050, 550, 1090, 530);
  XPLMRegisterDrawCallback(red_quad, xplm_Phase_Window, 0, nullptr);
  // Rendering is off by default: frames run, but nothing is drawn and there are no pixels to read.
  host::run_frames(3);
  EXPECT_EQ(g_frame.window_draws, 0);
  EXPECT_TRUE(host::read_pixels().empty());
  host::set_rendering(true);
  host::run_frames(3);
  EXPECT_EQ(g_frame.window_draws, 3);
  EXPECT_EQ(g_frame.quad_draws, 3);
  // Once the window is hidden, only the phase callback keeps drawing.
  EXPECT_TRUE(host::close_window_titled("green"));
  host::run_frames(1);
  EXPECT_EQ(g_frame.window_draws, 3);  // hidden windows are not drawn
  EXPECT_EQ(g_frame.quad_draws, 4);
}

TEST_F(HostRender, FramesRenderEveryNthFrameFromTheNextOne) {
  green(1050, 550, 1090, 530);
  XPLMRegisterDrawCallback(red_quad, xplm_Phase_Window, 0, nullptr);
  struct Case {
    int every, frames, drawn;
  };
  // Drawn at the first frame, then every n-th one: frames 1, 4 and 7 of 7 for every 3.
  for (const Case& c : {Case{3, 7, 3}, Case{3, 6, 2}, Case{1, 5, 5}, Case{10, 9, 1}, Case{0, 5, 0}}) {
    g_frame = Frame{};
    host::set_rendering_every(c.every);
    host::run_frames(c.frames);
    EXPECT_EQ(g_frame.quad_draws, c.drawn) << c.every << " " << c.frames;
    EXPECT_EQ(g_frame.window_draws, c.drawn) << c.every << " " << c.frames;
  }
  // Between drawn frames the view datarefs still follow the aircraft.
  host::set_rendering_every(100);
  host::run_frames(1);
  host::set_double("sim/flightmodel/position/local_x", 500.0);
  // This second frame of every 100 is not drawn, yet view_x follows the new local_x, with the eye
  // 0.5 m from it.
  host::run_frames(1);
  EXPECT_NEAR(host::get_float("sim/graphics/view/view_x").value_or(0), 499.5f, 1e-3);
}

TEST_F(HostRender, GraphicsStateTogglesTheContext) {
  // One frame first, so a GL context exists before the state is queried.
  host::render_frame();
  struct Case {
    int fog, units, lighting, alpha_test, blend, depth_test, depth_write;
  };
  for (const Case& c : {Case{1, 2, 1, 1, 1, 1, 1}, Case{0, 0, 0, 0, 0, 0, 0}, Case{0, 1, 0, 1, 1, 0, 1},
                        Case{1, 4, 0, 0, 0, 1, 0}}) {
    XPLMSetGraphicsState(c.fog, c.units, c.lighting, c.alpha_test, c.blend, c.depth_test,
                         c.depth_write);
    EXPECT_EQ(glIsEnabled(GL_FOG), c.fog);
    EXPECT_EQ(glIsEnabled(GL_LIGHTING), c.lighting);
    EXPECT_EQ(glIsEnabled(GL_ALPHA_TEST), c.alpha_test);
    EXPECT_EQ(glIsEnabled(GL_BLEND), c.blend);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), c.depth_test);
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, c.depth_write);
    // The units argument enables GL_TEXTURE_2D on units 0 to units-1 and disables it on the rest.
    for (int unit = 0; unit < 4; ++unit) {
      glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
      EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), unit < c.units ? 1 : 0) << unit;
    }
    // The active unit is restored so that later GL calls act on unit 0 again.
    glActiveTexture(GL_TEXTURE0);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The simulator's cache: a bind or a state it believes already made is skipped, so whoever
// changes either behind its back must say so, or the host reports it after the callback.
int g_texture = 0;
// Picks which state_callback case to run; 0 changes nothing.
int g_misdeed = 0;
int state_callback(XPLMDrawingPhase, int, void*) {
  switch (g_misdeed) {
    case 1:  // a bind behind the cache's back
      XPLMBindTexture2d(g_texture, 0);
      glBindTexture(GL_TEXTURE_2D, 0);
      break;
    case 2:  // a state behind the cache's back
      XPLMSetGraphicsState(0, 0, 0, 0, 1, 0, 0);
      glDisable(GL_BLEND);
      break;
    case 3:  // a bind undone by a pop
      // Popping restores the earlier GL binding, 0 here, while the cache still believes g_texture
      // is bound.
      glPushAttrib(GL_TEXTURE_BIT);
      XPLMBindTexture2d(g_texture, 0);
      glPopAttrib();
      break;
    case 4:  // the same, then told what is bound: nothing to report
      glPushAttrib(GL_TEXTURE_BIT);
      XPLMBindTexture2d(g_texture, 0);
      glPopAttrib();
      // Binding 0 through the SDK brings the cache into agreement with GL.
      XPLMBindTexture2d(0, 0);
      break;
  }
  return 1;
}

TEST_F(HostRender, GraphicsCacheSkipsWhatItBelievesMadeAndReportsWhatDiffers) {
  XPLMGenerateTextureNumbers(&g_texture, 1);
  XPLMBindTexture2d(g_texture, 0);
  // The cache is told nothing of this bind, so the next XPLMBindTexture2d is skipped and GL stays
  // at 0.
  glBindTexture(GL_TEXTURE_2D, 0);
  XPLMBindTexture2d(g_texture, 0);  // believed made: skipped
  GLint bound = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
  XPLMSetGraphicsState(0, 0, 0, 0, 1, 0, 0);
  glDisable(GL_BLEND);
  XPLMSetGraphicsState(0, 0, 0, 0, 1, 0, 0);  // believed made: skipped
  EXPECT_FALSE(glIsEnabled(GL_BLEND));

  host::set_rendering(true);
  ASSERT_EQ(XPLMRegisterDrawCallback(state_callback, xplm_Phase_Window, 0, nullptr), 1);
  struct Case {
    int misdeed;
    const char* reported;  // empty: nothing
  };
  // After each callback the host compares the cache with GL. A report names the plugin, the phase
  // and what GL really holds: texture 0, or blending 0 where the cache believes 1.
  for (const Case& c : {Case{0, ""}, Case{1, "texture 0 bound on unit 0"}, Case{2, "blending 0"},
                      Case{3, "texture 0 bound on unit 0"}, Case{4, ""}}) {
    g_misdeed = c.misdeed;
    host::clear_mistakes();
    host::render_frame();
    const auto mistakes = host::mistakes();
    if (*c.reported == '\0') {
      EXPECT_TRUE(mistakes.empty()) << c.misdeed << ": " << mistakes.front();
    } else {
      ASSERT_EQ(mistakes.size(), 1u) << c.misdeed;
      EXPECT_NE(mistakes[0].find("a draw callback of plugin -1 (phase " + std::to_string(xplm_Phase_Window) + ")"),
                std::string::npos)
          << mistakes[0];
      EXPECT_NE(mistakes[0].find(c.reported), std::string::npos) << mistakes[0];
    }
  }
  g_misdeed = 0;
  XPLMUnregisterDrawCallback(state_callback, xplm_Phase_Window, 0, nullptr);
  host::clear_mistakes();
}

TEST_F(HostRender, TextureNumbersAreFreshAndBindOnTheirUnit) {
  int ids[3] = {0, 0, 0};
  // Nonzero, distinct ids come back even before any frame has run.
  XPLMGenerateTextureNumbers(ids, 3);  // before any frame: the context appears on demand
  EXPECT_NE(ids[0], 0);
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(ids[1], ids[2]);
  // Binding on unit 1 leaves unit 0 unchanged, as the reads on both units show.
  XPLMBindTexture2d(ids[1], 1);
  GLint bound = 0;
  glActiveTexture(GL_TEXTURE1);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, ids[1]);
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
  XPLMBindTexture2d(ids[2], 0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, ids[2]);
  EXPECT_TRUE(host::mistakes().empty());
  // Asking for unit 9 is recorded as one mistake.
  XPLMBindTexture2d(ids[0], 9);
  EXPECT_EQ(host::mistakes().size(), 1u);
}

}  // namespace
