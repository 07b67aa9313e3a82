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

template <class F>
F proc(const char* name) {
  return reinterpret_cast<F>(OSMesaGetProcAddress(name));
}

// What a callback finds handed to it, as numbers: the odd items, then the random ones, then
// whether each kind of host::unhelpful_kinds() is there.
struct Seen {
  std::vector<int> odd;
  std::vector<int> combination;
  std::vector<int> kinds;
};

bool enabled_on(GLenum unit, GLenum cap) {
  const GLint active = get(GL_ACTIVE_TEXTURE);
  glActiveTexture(unit);
  const bool on = glIsEnabled(cap);
  glActiveTexture(static_cast<GLenum>(active));
  return on;
}

// A red texture enabled on unit 0's target (bound there, its one texel red).
bool red_target(GLenum cap, GLenum binding, GLenum image) {
  const GLint active = get(GL_ACTIVE_TEXTURE);
  glActiveTexture(GL_TEXTURE0);
  GLubyte texel[4] = {0, 0, 0, 0};
  const bool on = glIsEnabled(cap) && get(binding) != 0;
  if (on) glGetTexImage(image, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  glActiveTexture(static_cast<GLenum>(active));
  return on && texel[0] == 255 && texel[1] == 0 && texel[2] == 0;
}

// Whether each kind of later versions' state is there: a depth range other than 0..1, a
// sampler object on unit 0 that filters nearest and clamps to the edge, depth clamping,
// vertex colour clamping off, unit 0's texture-matrix stack full.
std::vector<int> later_kinds_seen() {
  GLdouble range[2] = {0.0, 1.0};
  glGetDoublev(GL_DEPTH_RANGE, range);
  const GLint active = get(GL_ACTIVE_TEXTURE);
  glActiveTexture(GL_TEXTURE0);
  const GLint sampler = get(GL_SAMPLER_BINDING), depth = get(GL_TEXTURE_STACK_DEPTH);
  glActiveTexture(static_cast<GLenum>(active));
  GLint filter = 0, wrap = 0;
  if (sampler != 0) {
    const auto parameter = proc<void (*)(GLuint, GLenum, GLint*)>("glGetSamplerParameteriv");
    parameter(static_cast<GLuint>(sampler), GL_TEXTURE_MIN_FILTER, &filter);
    parameter(static_cast<GLuint>(sampler), GL_TEXTURE_WRAP_S, &wrap);
  }
  return {
      !(range[0] == 0.0 && range[1] == 1.0),
      sampler != 0 && filter == GL_NEAREST && wrap == GL_CLAMP_TO_EDGE,
      glIsEnabled(GL_DEPTH_CLAMP),
      get(GL_CLAMP_VERTEX_COLOR) == GL_FALSE,
      depth == get(GL_MAX_TEXTURE_STACK_DEPTH),
  };
}

// Whether each kind is there, in the order of host::unhelpful_kinds(). Fog, alpha test and
// lighting behind the simulator's cache survive XPLMSetGraphicsState turning them off
// (called last: it changes the cached state); unit 1 has a texture bound and enabled, which
// the plain state never has.
std::vector<int> kinds_seen() {
  GLfloat secondary[4], colour[4], bias = 0.0f;
  glGetFloatv(GL_CURRENT_SECONDARY_COLOR, secondary);
  glGetFloatv(GL_CURRENT_COLOR, colour);
  const GLint active = get(GL_ACTIVE_TEXTURE);
  glActiveTexture(GL_TEXTURE0);
  glGetTexEnvfv(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, &bias);
  glActiveTexture(static_cast<GLenum>(active));
  bool clipped = false;
  for (int plane = 0; plane < get(GL_MAX_CLIP_PLANES); ++plane) {
    GLdouble e[4];
    glGetClipPlane(static_cast<GLenum>(GL_CLIP_PLANE0 + plane), e);
    clipped = clipped || (glIsEnabled(static_cast<GLenum>(GL_CLIP_PLANE0 + plane)) && e[3] < 0 && e[0] == 0);
  }
  GLubyte pattern[128];
  const GLint alignment = get(GL_PACK_ALIGNMENT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGetPolygonStipple(pattern);
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  int bits = 0;
  for (GLubyte b : pattern)
    for (int k = 0; k < 8; ++k) bits += (b >> k) & 1;
  bool attrib = false;
  for (GLuint index = 0; index < static_cast<GLuint>(get(GL_MAX_VERTEX_ATTRIBS)) && index < 16; ++index) {
    GLint on = 0;
    proc<void (*)(GLuint, GLenum, GLint*)>("glGetVertexAttribiv")(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
    attrib = attrib || on != 0;
  }
  std::vector<int> k = {
      red_target(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BINDING_CUBE_MAP, GL_TEXTURE_CUBE_MAP_POSITIVE_X),
      red_target(GL_TEXTURE_3D, GL_TEXTURE_BINDING_3D, GL_TEXTURE_3D),
      red_target(GL_TEXTURE_1D, GL_TEXTURE_BINDING_1D, GL_TEXTURE_1D),
      red_target(GL_TEXTURE_RECTANGLE, GL_TEXTURE_BINDING_RECTANGLE, GL_TEXTURE_RECTANGLE),
      glIsEnabled(GL_COLOR_SUM) && secondary[0] == 1.0f && secondary[1] == 0.0f && secondary[2] == 0.0f,
      get(GL_BLEND_EQUATION_RGB) == GL_FUNC_REVERSE_SUBTRACT || get(GL_BLEND_EQUATION_ALPHA) == GL_FUNC_REVERSE_SUBTRACT,
      glIsEnabled(GL_COLOR_LOGIC_OP) && get(GL_LOGIC_OP_MODE) != GL_COPY,
      clipped,
      glIsEnabled(GL_POLYGON_STIPPLE) && bits == 512,
      get(GL_SHADE_MODEL) == GL_FLAT,
      bias > 0.0f,
      enabled_on(GL_TEXTURE0, GL_TEXTURE_GEN_S) || enabled_on(GL_TEXTURE1, GL_TEXTURE_GEN_S),
      glIsEnabled(GL_SAMPLE_COVERAGE) || glIsEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE),
      !(colour[0] == 1.0f && colour[1] == 1.0f && colour[2] == 1.0f && colour[3] == 1.0f),
      glIsEnabled(GL_EDGE_FLAG_ARRAY),
      attrib,
      get(GL_VERTEX_ARRAY_BINDING) != 0,
  };
  GLfloat alpha_ref = 0.0f;
  glGetFloatv(GL_ALPHA_TEST_REF, &alpha_ref);
  const bool drops_faint = get(GL_ALPHA_TEST_FUNC) == GL_GREATER && alpha_ref >= 0.5f;
  GLint unit1_texture = 0;
  glActiveTexture(GL_TEXTURE1);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit1_texture);
  glActiveTexture(static_cast<GLenum>(active));
  const bool unit1_red = enabled_on(GL_TEXTURE1, GL_TEXTURE_2D) && unit1_texture != 0;
  const std::vector<int> later = later_kinds_seen();
  XPLMSetGraphicsState(0, 0, 0, 0, 0, 0, 0);
  k.push_back(glIsEnabled(GL_FOG));
  k.push_back(glIsEnabled(GL_ALPHA_TEST) && drops_faint);
  k.push_back(glIsEnabled(GL_LIGHTING));
  k.push_back(unit1_red);
  k.insert(k.end(), later.begin(), later.end());
  return k;
}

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
  s.kinds = kinds_seen();
  s.combination.insert(s.combination.end(), s.kinds.begin(), s.kinds.end());
  return s;
}

// A draw callback and a window that record what each of their calls is handed, for as
// long as it lives.
struct Looking {
  std::vector<Seen> seen, seen_by_window;
  XPLMWindowID window = nullptr;
  Looking() {
    host::set_screen(kWidth, kHeight, 1.0f, 0, 0);
    g_body = [this] { seen.push_back(look()); };
    g_window_body = [this] { seen_by_window.push_back(look()); };
    XPLMRegisterDrawCallback(run_body, xplm_Phase_Window, 1, nullptr);
    window = qmw_test::drawing_window(10, 90, 60, 40, window_body);
  }
  ~Looking() {
    XPLMUnregisterDrawCallback(run_body, xplm_Phase_Window, 1, nullptr);
    XPLMDestroyWindow(window);
    g_body = nullptr;
    g_window_body = nullptr;
  }
  Looking(const Looking&) = delete;
  Looking& operator=(const Looking&) = delete;
};

const std::vector<int> kAllOdd(14, 1);

TEST_F(HostGlUnhelpful, EveryOddityIsHandedToCallbacksAndWindowsVaryingWithTheSeed) {
  Looking looking;
  std::vector<Seen>& seen = looking.seen;
  std::vector<Seen>& seen_by_window = looking.seen_by_window;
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
  // Each kind on in some calls and off in others, for callbacks and windows alike; the
  // current colour is arbitrary in every one.
  const std::vector<std::string> kinds = host::unhelpful_kinds();
  for (const std::vector<Seen>* by : {&seen, &seen_by_window}) {
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      int on = 0;
      for (const Seen& one : *by) on += one.kinds.at(k);
      if (kinds[k] == "current_colour")
        EXPECT_EQ(on, static_cast<int>(by->size())) << kinds[k];
      else
        EXPECT_TRUE(on > 0 && on < static_cast<int>(by->size())) << kinds[k] << " on " << on << " times";
    }
  }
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
  EXPECT_EQ(seen[0].kinds, std::vector<int>(kinds.size(), 0));
  EXPECT_EQ(seen_by_window[0].kinds, std::vector<int>(kinds.size(), 0));
  EXPECT_TRUE(host::mistakes().empty()) << host::mistakes().front();
}

// One kind at a time: exactly that kind is there, in callbacks and windows, over the plain
// state, whatever the unhelpful mode says; "" goes back to the mode.
TEST_F(HostGlUnhelpful, OneKindAtATimeIsHandedOverAloneOnThePlainState) {
  Looking looking;
  std::vector<Seen>& seen = looking.seen;
  std::vector<Seen>& seen_by_window = looking.seen_by_window;
  const std::vector<std::string> kinds = host::unhelpful_kinds();
  ASSERT_EQ(kinds.size(), 26u);
  host::set_unhelpful_gl(true, 11);
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    SCOPED_TRACE(kinds[k]);
    ASSERT_TRUE(host::set_unhelpful_only(kinds[k], 5));
    seen.clear();
    seen_by_window.clear();
    host::render_frame();
    std::vector<int> alone(kinds.size(), 0);
    alone[k] = 1;
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_EQ(seen_by_window.size(), 1u);
    EXPECT_EQ(seen[0].kinds, alone);
    EXPECT_EQ(seen_by_window[0].kinds, alone);
    EXPECT_EQ(seen[0].odd, std::vector<int>(14, 0));
  }
  EXPECT_FALSE(host::set_unhelpful_only("cubemap"));
  ASSERT_TRUE(host::set_unhelpful_only(""));
  seen.clear();
  host::render_frame();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].odd, kAllOdd);
  EXPECT_TRUE(host::mistakes().empty()) << host::mistakes().front();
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
  // Also after a callback was handed each kind: the scene of the next frame sets its own
  // state.
  g_body = [] {};
  XPLMRegisterDrawCallback(run_body, xplm_Phase_Modern3D, 0, nullptr);
  for (const std::string& kind : host::unhelpful_kinds()) {
    ASSERT_TRUE(host::set_unhelpful_only(kind));
    host::render_view_frame();
    host::render_view_frame();
    EXPECT_EQ(differing(host::read_pixels(), scene), 0u) << kind;
  }
  host::set_unhelpful_only("");
  XPLMUnregisterDrawCallback(run_body, xplm_Phase_Modern3D, 0, nullptr);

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
