// The pushed drawing state on its own, in the stand-in simulator's offscreen context: inside it
// every piece of state the drawing relies on is the same whatever was handed over, even what
// this driver ignores when it draws (coverage without a multisample buffer, edge flags in
// filled polygons); afterwards all of it is as found. And the buffer functions hidden by the
// test hook are hidden from every user of the table of GL functions.
#include "common/gl_drawing.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "XPLMGraphics.h"
#include "common/gl_functions.h"
#include "dirt/gl_buffers.h"
#include "host/display.h"
#include "host/host.h"
#include "tests/unit/gl_hostile.h"

namespace qmw {
namespace {

constexpr gl::GraphicsState kState{0, 1, 0, 0, 1, 0, 0};

// What a drawing inside begin_drawing relies on, each value named.
test::GlSnapshot drawing_state() {
  test::GlSnapshot s;
  auto integers = [&](const std::string& name, GLenum e, int n = 1) {
    GLint v[4] = {};
    glGetIntegerv(e, v);
    for (int i = 0; i < n; ++i) s.add(name, v[i]);
  };
  auto floats = [&](const std::string& name, GLenum e, int n) {
    GLfloat v[16] = {};
    glGetFloatv(e, v);
    for (int i = 0; i < n; ++i) s.add(name, v[i]);
  };
  auto enabled = [&](const std::string& name, GLenum e) { s.add(name, glIsEnabled(e)); };

  integers("active texture", GL_ACTIVE_TEXTURE);
  integers("client active texture", GL_CLIENT_ACTIVE_TEXTURE);
  GLint units = 0, coords = 0, planes = 0, attribs = 0;
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
  glGetIntegerv(GL_MAX_TEXTURE_COORDS, &coords);
  glGetIntegerv(GL_MAX_CLIP_PLANES, &planes);
  glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attribs);
  for (GLint unit = 0; unit < coords; ++unit) {
    const std::string u = " (unit " + std::to_string(unit) + ")";
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glClientActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    if (unit < units)
      for (auto [name, target] : std::initializer_list<std::pair<const char*, GLenum>>{
               {"texture 1d", GL_TEXTURE_1D}, {"texture 2d", GL_TEXTURE_2D}, {"texture 3d", GL_TEXTURE_3D},
               {"texture cube map", GL_TEXTURE_CUBE_MAP}, {"texture rectangle", GL_TEXTURE_RECTANGLE}})
        enabled(name + u, target);
    for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
      enabled("texture gen" + u, gen);
    enabled("texcoord array" + u, GL_TEXTURE_COORD_ARRAY);
  }
  glActiveTexture(GL_TEXTURE0);
  glClientActiveTexture(GL_TEXTURE0);
  floats("texture matrix (unit 0)", GL_TEXTURE_MATRIX, 16);
  GLfloat bias = 0.0f;
  glGetTexEnvfv(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, &bias);
  s.add("texture LOD bias (unit 0)", bias);
  for (GLint plane = 0; plane < planes; ++plane)
    enabled("clip plane " + std::to_string(plane), static_cast<GLenum>(GL_CLIP_PLANE0 + plane));
  for (auto [name, e] : std::initializer_list<std::pair<const char*, GLenum>>{
           {"fog", GL_FOG}, {"lighting", GL_LIGHTING}, {"alpha test", GL_ALPHA_TEST}, {"blend", GL_BLEND},
           {"depth test", GL_DEPTH_TEST}, {"scissor", GL_SCISSOR_TEST}, {"stencil test", GL_STENCIL_TEST},
           {"colour sum", GL_COLOR_SUM}, {"colour logic op", GL_COLOR_LOGIC_OP}, {"index logic op", GL_INDEX_LOGIC_OP},
           {"polygon stipple", GL_POLYGON_STIPPLE}, {"polygon smooth", GL_POLYGON_SMOOTH},
           {"line smooth", GL_LINE_SMOOTH}, {"point smooth", GL_POINT_SMOOTH},
           {"polygon offset fill", GL_POLYGON_OFFSET_FILL}, {"polygon offset line", GL_POLYGON_OFFSET_LINE},
           {"polygon offset point", GL_POLYGON_OFFSET_POINT}, {"sample alpha to coverage", GL_SAMPLE_ALPHA_TO_COVERAGE},
           {"sample alpha to one", GL_SAMPLE_ALPHA_TO_ONE}, {"sample coverage", GL_SAMPLE_COVERAGE},
           {"vertex program", GL_VERTEX_PROGRAM_ARB}, {"fragment program", GL_FRAGMENT_PROGRAM_ARB},
           {"primitive restart", GL_PRIMITIVE_RESTART}, {"rasterizer discard", GL_RASTERIZER_DISCARD},
           {"vertex array", GL_VERTEX_ARRAY}, {"normal array", GL_NORMAL_ARRAY}, {"colour array", GL_COLOR_ARRAY},
           {"index array", GL_INDEX_ARRAY}, {"edge flag array", GL_EDGE_FLAG_ARRAY},
           {"secondary colour array", GL_SECONDARY_COLOR_ARRAY}, {"fog coordinate array", GL_FOG_COORD_ARRAY}})
    enabled(name, e);
  for (GLint index = 0; index < attribs; ++index) {
    GLint on = 0;
    test::gl_extra().get_attribiv(static_cast<GLuint>(index), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
    s.add("generic array " + std::to_string(index), on);
  }
  const int version = test::gl_version();
  if (version >= 33) integers("sampler binding (unit 0)", GL_SAMPLER_BINDING);
  if (version >= 30) integers("vertex colour clamping", GL_CLAMP_VERTEX_COLOR);
  if (version >= 32) {
    enabled("depth clamp", GL_DEPTH_CLAMP);
    enabled("sample mask", GL_SAMPLE_MASK);
  }
  if (version >= 41) integers("program pipeline", GL_PROGRAM_PIPELINE_BINDING);
  if (version >= 43) enabled("fixed-index primitive restart", GL_PRIMITIVE_RESTART_FIXED_INDEX);
  floats("depth range", GL_DEPTH_RANGE, 2);
  integers("depth mask", GL_DEPTH_WRITEMASK);
  integers("colour mask", GL_COLOR_WRITEMASK, 4);
  integers("blend equation rgb", GL_BLEND_EQUATION_RGB);
  integers("blend equation alpha", GL_BLEND_EQUATION_ALPHA);
  integers("shade model", GL_SHADE_MODEL);
  integers("polygon mode", GL_POLYGON_MODE, 2);
  integers("matrix mode", GL_MATRIX_MODE);
  integers("program", GL_CURRENT_PROGRAM);
  integers("vertex array object", GL_VERTEX_ARRAY_BINDING);
  integers("array buffer", GL_ARRAY_BUFFER_BINDING);
  integers("element buffer", GL_ELEMENT_ARRAY_BUFFER_BINDING);
  integers("pixel unpack buffer", GL_PIXEL_UNPACK_BUFFER_BINDING);
  for (auto [name, e] : std::initializer_list<std::pair<const char*, GLenum>>{
           {"unpack alignment", GL_UNPACK_ALIGNMENT}, {"unpack row length", GL_UNPACK_ROW_LENGTH},
           {"unpack skip rows", GL_UNPACK_SKIP_ROWS}, {"unpack skip pixels", GL_UNPACK_SKIP_PIXELS},
           {"unpack swap bytes", GL_UNPACK_SWAP_BYTES}, {"unpack lsb first", GL_UNPACK_LSB_FIRST},
           {"map colour", GL_MAP_COLOR}})
    integers(name, e);
  for (auto [name, e] : std::initializer_list<std::pair<const char*, GLenum>>{
           {"red scale", GL_RED_SCALE}, {"green scale", GL_GREEN_SCALE}, {"blue scale", GL_BLUE_SCALE},
           {"alpha scale", GL_ALPHA_SCALE}, {"red bias", GL_RED_BIAS}, {"green bias", GL_GREEN_BIAS},
           {"blue bias", GL_BLUE_BIAS}, {"alpha bias", GL_ALPHA_BIAS}})
    floats(name, e, 1);
  return s;
}

class GlDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    host::reset();
    host::set_screen(64, 48, 1.0f, 0, 0);
    gl::hide_buffer_functions(false);
    XPLMBindTexture2d(0, 0);  // makes the simulator's context current outside a frame
  }
  void TearDown() override {
    gl::hide_buffer_functions(false);
    EXPECT_TRUE(host::mistakes().empty()) << host::mistakes().front();
  }
};

// Inside the push, the drawing finds one state whatever state each hostile row hands over, and
// afterwards the state handed over is back, with no error left.
TEST_F(GlDrawing, InsideThePushTheStateIsTheSameWhateverWasHandedOver) {
  const test::HostileKit kit;
  XPLMSetGraphicsState(0, 1, 0, 0, 1, 0, 0);
  gl::Drawing drawing = gl::begin_drawing(0, kState);
  const test::GlSnapshot clean = drawing_state();
  gl::end_drawing(drawing);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  for (const test::Hostile& hostile : test::hostile_states()) {
    SCOPED_TRACE(hostile.what);
    if (!test::supported(hostile)) continue;
    XPLMSetGraphicsState(0, 1, 0, 0, 1, 0, 0);  // the simulator's to know
    hostile.inject(kit);
    const test::GlSnapshot before = test::GlSnapshot::read();
    drawing = gl::begin_drawing(0, kState);
    const test::GlSnapshot inside = drawing_state();
    gl::end_drawing(drawing);
    const test::GlSnapshot after = test::GlSnapshot::read();
    const GLenum error = glGetError();
    test::clean_state();
    EXPECT_EQ(test::differences(clean, inside), "");
    EXPECT_EQ(test::differences(before, after), "");
    EXPECT_EQ(error, static_cast<GLenum>(GL_NO_ERROR));
  }
}

// The vertex array object found bound keeps its arrays: the push and the drawing act on
// object 0's.
TEST_F(GlDrawing, AVertexArrayObjectFoundBoundKeepsItsArrays) {
  if (test::gl_version() < 31) GTEST_SKIP() << "the kit makes its vertex array object from GL 3.1 on";
  const test::HostileKit kit;
  const test::GlExtra& x = test::gl_extra();
  x.bind_vertex_array(kit.vertex_array);
  glEnableClientState(GL_NORMAL_ARRAY);
  x.bind_buffer(GL_ARRAY_BUFFER, kit.garbage);  // an object's arrays live in buffers
  glNormalPointer(GL_FLOAT, 0, reinterpret_cast<const void*>(16));
  x.bind_buffer(GL_ARRAY_BUFFER, 0);
  x.bind_vertex_array(0);
  glEnableClientState(GL_COLOR_ARRAY);
  x.bind_vertex_array(kit.vertex_array);

  const gl::Drawing drawing = gl::begin_drawing(0, kState);
  GLint bound = -1;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
  EXPECT_EQ(bound, 0);
  glEnableClientState(GL_VERTEX_ARRAY);  // as a drawing does, on object 0
  gl::end_drawing(drawing);

  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
  EXPECT_EQ(bound, static_cast<GLint>(kit.vertex_array));
  EXPECT_TRUE(glIsEnabled(GL_NORMAL_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
  void* pointer = nullptr;
  glGetPointerv(GL_NORMAL_ARRAY_POINTER, &pointer);
  EXPECT_EQ(pointer, reinterpret_cast<void*>(16));
  x.bind_vertex_array(0);
  EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));  // object 0's own, given back by the pop
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
  x.bind_vertex_array(kit.vertex_array);
  glDisableClientState(GL_NORMAL_ARRAY);
  x.bind_vertex_array(0);
  glDisableClientState(GL_COLOR_ARRAY);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// With the buffer functions hidden, no user of them finds any: the buffers cannot be made, and
// the drawing binds none either (a driver without them has none bound). Shown, both do.
TEST_F(GlDrawing, HiddenBufferFunctionsAreHiddenFromEveryUser) {
  const test::HostileKit kit;
  for (const bool hidden : {true, false}) {
    SCOPED_TRACE(hidden ? "hidden" : "shown");
    gl::hide_buffer_functions(hidden);
    EXPECT_EQ(gl::functions().bind_buffer == nullptr, hidden);
    EXPECT_EQ(gl::load_buffer_functions(), !hidden);
    gl::Buffer buffer;
    const float data[3] = {1, 2, 3};
    EXPECT_EQ(buffer.upload(GL_ARRAY_BUFFER, data, sizeof data), !hidden);
    buffer.release();

    test::gl_extra().bind_buffer(GL_ARRAY_BUFFER, kit.garbage);
    const gl::Drawing drawing = gl::begin_drawing(0, kState);
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, hidden ? static_cast<GLint>(kit.garbage) : 0);
    gl::end_drawing(drawing);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(kit.garbage));
    test::gl_extra().bind_buffer(GL_ARRAY_BUFFER, 0);
  }
}

}  // namespace
}  // namespace qmw
