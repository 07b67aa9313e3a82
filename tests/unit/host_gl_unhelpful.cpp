// The unhelpful GL state the host can hand to draw callbacks and window draw functions: every
// oddity it promises is there, it varies with the seed and repeats with it, and the scene
// below stays the plain one, so that a callback that sets what it relies on draws the same
// picture in both modes and one that does not is caught by the difference.
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "XPLMDisplay.h"
#include "XPLMGraphics.h"
#include "host/display.h"
#include "host/host.h"
#include "host_fixture.h"
#include "host_window.h"

namespace {

using HostGlUnhelpful = qmw_test::HostTest;

constexpr int kWidth = 160;
constexpr int kHeight = 100;

std::function<void()> g_body;
int run_body(XPLMDrawingPhase, int, void*) {
  if (g_body) g_body();
  return 1;
}

std::function<void()> g_window_body;
void window_body(XPLMWindowID, void*) {
  if (g_window_body) g_window_body();
}

GLint get(GLenum pname) {
  GLint v[4] = {};
  glGetIntegerv(pname, v);
  return v[0];
}

bool identity(const float* m) {
  for (int k = 0; k < 16; ++k)
    if (m[k] != (k % 5 == 0 ? 1.0f : 0.0f)) return false;
  return true;
}

// What a callback finds handed to it, as numbers: the odd items, then the random ones.
struct Seen {
  std::vector<int> odd;
  std::vector<int> combination;
};

Seen look() {
  Seen s;
  const GLint active = get(GL_ACTIVE_TEXTURE);
  GLint box[4];
  glGetIntegerv(GL_SCISSOR_BOX, box);
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  float texture[2][16];
  for (int unit = 0; unit < 2; ++unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glGetFloatv(GL_TEXTURE_MATRIX, texture[unit]);
  }
  glActiveTexture(static_cast<GLenum>(active));
  const GLint client = get(GL_CLIENT_ACTIVE_TEXTURE);
  glClientActiveTexture(GL_TEXTURE1);
  const bool unit1_coords = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
  glClientActiveTexture(static_cast<GLenum>(client));
  const auto buffer_size = reinterpret_cast<void (*)(GLenum, GLenum, GLint*)>(
      OSMesaGetProcAddress("glGetBufferParameteriv"));
  GLint array_size = 0, element_size = 0;
  if (get(GL_ARRAY_BUFFER_BINDING) != 0) buffer_size(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &array_size);
  if (get(GL_ELEMENT_ARRAY_BUFFER_BINDING) != 0) buffer_size(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &element_size);
  const bool box_cuts = box[0] > 0 || box[1] > 0 || box[0] + box[2] < kWidth || box[1] + box[3] < kHeight;
  const bool box_inside = box[0] >= 0 && box[1] >= 0 && box[0] + box[2] <= kWidth && box[1] + box[3] <= kHeight &&
                          box[2] > 0 && box[3] > 0;
  s.odd = {glIsEnabled(GL_VERTEX_ARRAY),
           glIsEnabled(GL_SCISSOR_TEST),
           box_cuts && box_inside,
           glIsEnabled(GL_STENCIL_TEST),
           get(GL_STENCIL_FUNC) == GL_NEVER,
           !(mask[0] && mask[1] && mask[2] && mask[3]),
           get(GL_UNPACK_ALIGNMENT) == 2 || get(GL_UNPACK_ALIGNMENT) == 8,
           active == GL_TEXTURE1,
           client == GL_TEXTURE1,
           unit1_coords,
           !identity(texture[0]),
           !identity(texture[1]),
           get(GL_ARRAY_BUFFER_BINDING) != 0 && get(GL_ELEMENT_ARRAY_BUFFER_BINDING) != 0 &&
               get(GL_ARRAY_BUFFER_BINDING) != get(GL_ELEMENT_ARRAY_BUFFER_BINDING),
           array_size >= 1024 && element_size >= 1024};
  for (GLenum cap : {GL_FOG, GL_LIGHTING, GL_ALPHA_TEST, GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE, GL_NORMAL_ARRAY,
                     GL_COLOR_ARRAY})
    s.combination.push_back(glIsEnabled(cap));
  for (GLenum pname : {GL_BLEND_DST_RGB, GL_DEPTH_FUNC, GL_STENCIL_REF, GL_UNPACK_ALIGNMENT})
    s.combination.push_back(get(pname));
  s.combination.insert(s.combination.end(), box, box + 4);
  s.combination.insert(s.combination.end(), mask, mask + 4);
  s.combination.push_back(static_cast<int>(texture[0][0] * 4));
  return s;
}

const std::vector<int> kAllOdd(14, 1);

TEST_F(HostGlUnhelpful, EveryOddityIsHandedToCallbacksAndWindowsVaryingWithTheSeed) {
  host::set_screen(kWidth, kHeight, 1.0f, 0, 0);
  std::vector<Seen> seen, seen_by_window;
  g_body = [&seen] { seen.push_back(look()); };
  g_window_body = [&seen_by_window] { seen_by_window.push_back(look()); };
  XPLMRegisterDrawCallback(run_body, xplm_Phase_Window, 1, nullptr);
  XPLMWindowID window = qmw_test::drawing_window(10, 90, 60, 40, window_body);
  host::set_unhelpful_gl(true, 11);
  for (int k = 0; k < 12; ++k) host::render_frame();
  ASSERT_EQ(seen.size(), 12u);
  ASSERT_EQ(seen_by_window.size(), 12u);
  int different = 0;
  for (std::size_t k = 0; k < seen.size(); ++k) {
    EXPECT_EQ(seen[k].odd, kAllOdd) << k;
    EXPECT_EQ(seen_by_window[k].odd, kAllOdd) << k;
    different += seen[k].combination != seen[0].combination ? 1 : 0;
  }
  EXPECT_GT(different, 8);
  // The same seed, the same combinations.
  const std::vector<Seen> first = seen;
  seen.clear();
  host::set_unhelpful_gl(true, 11);
  for (int k = 0; k < 12; ++k) host::render_frame();
  for (std::size_t k = 0; k < seen.size(); ++k) EXPECT_EQ(seen[k].combination, first[k].combination) << k;
  // Off: none of it.
  host::set_unhelpful_gl(false);
  seen.clear();
  seen_by_window.clear();
  host::render_frame();
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_EQ(seen_by_window.size(), 1u);
  EXPECT_EQ(seen[0].odd, std::vector<int>(14, 0));
  EXPECT_EQ(seen_by_window[0].odd, std::vector<int>(14, 0));
  EXPECT_TRUE(host::mistakes().empty()) << host::mistakes().front();
  XPLMUnregisterDrawCallback(run_body, xplm_Phase_Window, 1, nullptr);
  XPLMDestroyWindow(window);
  g_body = nullptr;
  g_window_body = nullptr;
}

// A red box in global boxels, drawn the tidy way: everything it relies on set inside its
// own pushed state (the graphics state through the simulator, before the push, and what the
// simulator's cache may be wrong about directly inside it).
void tidy_box(float left, float bottom, float right, float top) {
  XPLMSetGraphicsState(0, 0, 0, 0, 0, 0, 0);
  // Mesa's glPopAttrib leaves GL_COLOR_SUM as it is: put back by hand.
  const bool colour_sum = glIsEnabled(GL_COLOR_SUM);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  for (GLenum cap : {GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_CULL_FACE, GL_FOG, GL_LIGHTING, GL_ALPHA_TEST,
                     GL_COLOR_LOGIC_OP, GL_COLOR_SUM, GL_POLYGON_STIPPLE})
    glDisable(cap);
  GLint planes = 0, units = 0;
  glGetIntegerv(GL_MAX_CLIP_PLANES, &planes);
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
  for (GLint plane = 0; plane < planes; ++plane) glDisable(static_cast<GLenum>(GL_CLIP_PLANE0 + plane));
  for (GLint unit = 0; unit < units; ++unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    for (GLenum cap : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_RECTANGLE})
      glDisable(cap);
  }
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
  glRectf(left, bottom, right, top);
  glPopAttrib();
  if (colour_sum) glEnable(GL_COLOR_SUM);
}

// The same box drawn as if the state were always the plain one (its colour kept).
void sloppy_box(float left, float bottom, float right, float top) {
  glPushAttrib(GL_CURRENT_BIT);
  glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
  glRectf(left, bottom, right, top);
  glPopAttrib();
}

std::size_t differing(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  std::size_t n = a.size() == b.size() ? 0 : a.size() + b.size();
  for (std::size_t k = 0; k + 3 < a.size() && k + 3 < b.size(); k += 4)
    n += a[k] != b[k] || a[k + 1] != b[k + 1] || a[k + 2] != b[k + 2] || a[k + 3] != b[k + 3];
  return n;
}

TEST_F(HostGlUnhelpful, TidyDrawingGivesThePlainPictureAndSloppyDrawingDoesNot) {
  host::set_screen(kWidth, kHeight, 1.0f, 0, 0);
  host::set_user_aircraft("Shape.acf", std::string(QMW_FIXTURES) + "/shape_aircraft/Shape.acf");
  host::set_camera({-14, 4, -20, 145, -10, 60, true});
  // The scene alone is the same in both modes.
  host::render_view_frame();
  const std::vector<unsigned char> scene = host::read_pixels();
  for (unsigned seed : {1u, 2u, 3u}) {
    host::set_unhelpful_gl(true, seed);
    host::render_view_frame();
    EXPECT_EQ(differing(host::read_pixels(), scene), 0u) << seed;
  }

  std::function<void(float, float, float, float)> box = tidy_box;
  g_body = [&box] { box(20, 20, 70, 60); };
  g_window_body = [&box] { box(90, 30, 150, 90); };
  XPLMRegisterDrawCallback(run_body, xplm_Phase_Window, 0, nullptr);
  XPLMWindowID window = qmw_test::drawing_window(80, 95, 155, 25, window_body);
  host::set_unhelpful_gl(false);
  host::render_frame();
  const std::vector<unsigned char> plain = host::read_pixels();
  EXPECT_GT(differing(plain, scene), 2000u) << "the boxes are drawn";
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    host::set_unhelpful_gl(true, seed);
    host::render_frame();
    EXPECT_EQ(differing(host::read_pixels(), plain), 0u) << seed;
  }
  // Drawn as if the state were plain: the pictures differ (the stencil test alone hides it).
  box = sloppy_box;
  host::set_unhelpful_gl(false);
  host::render_frame();
  EXPECT_EQ(differing(host::read_pixels(), plain), 0u);
  for (unsigned seed : {1u, 2u, 3u}) {
    host::set_unhelpful_gl(true, seed);
    host::render_frame();
    EXPECT_GT(differing(host::read_pixels(), plain), 2000u) << seed;
  }
  EXPECT_TRUE(host::mistakes().empty()) << host::mistakes().front();
  XPLMUnregisterDrawCallback(run_body, xplm_Phase_Window, 0, nullptr);
  XPLMDestroyWindow(window);
  g_body = nullptr;
  g_window_body = nullptr;
}

}  // namespace
