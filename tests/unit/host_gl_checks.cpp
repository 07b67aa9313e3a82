// What the host holds a draw callback and a window draw function to: every watched item of
// the GL state comes back as it was given, named when it does not; no stack is popped below
// its level or left deeper; no GL error is left; the phases it calls; duplicate and mid-pass
// registrations.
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

using HostGlChecks = qmw_test::HostTest;

// Looks an OpenGL entry point up by name through OSMesa and casts it to the function type F, so
// the tests can call functions of later GL versions by name.
template <class F>
F proc(const char* name) {
  return reinterpret_cast<F>(OSMesaGetProcAddress(name));
}

// What the next call of run_body does; the tests swap it per case, and an empty function makes the
// callback draw nothing.
std::function<void()> g_body;
// Counts the calls of run_body; the tests that check how often the host calls it reset it first.
int g_calls = 0;

// The draw callback most tests register: counts the call, runs g_body if it is set and returns 1.
int run_body(XPLMDrawingPhase, int, void*) {
  ++g_calls;
  if (g_body) g_body();
  return 1;
}

// A fresh buffer name, never given data; a name other than 0 is enough for a binding to differ
// from the one handed over.
GLuint a_buffer() {
  GLuint id = 0;
  proc<void (*)(GLsizei, GLuint*)>("glGenBuffers")(1, &id);
  return id;
}

void bind(GLenum target, GLuint id) { proc<void (*)(GLenum, GLuint)>("glBindBuffer")(target, id); }

// A fresh framebuffer name; like a_buffer, it is only bound, never completed.
GLuint a_framebuffer() {
  GLuint id = 0;
  proc<void (*)(GLsizei, GLuint*)>("glGenFramebuffers")(1, &id);
  return id;
}

void bind_framebuffer(GLenum target, GLuint id) { proc<void (*)(GLenum, GLuint)>("glBindFramebuffer")(target, id); }

// A linked program that draws white.
GLuint a_program() {
  const auto create_shader = proc<GLuint (*)(GLenum)>("glCreateShader");
  const auto source = proc<void (*)(GLuint, GLsizei, const char* const*, const GLint*)>("glShaderSource");
  const auto compile = proc<void (*)(GLuint)>("glCompileShader");
  const auto create_program = proc<GLuint (*)()>("glCreateProgram");
  const auto attach = proc<void (*)(GLuint, GLuint)>("glAttachShader");
  const auto link = proc<void (*)(GLuint)>("glLinkProgram");
  // The shaders use the compatibility built-ins ftransform and gl_FragColor; compile and link
  // status are not read, since only a program name to bind is needed.
  const char* vertex = "void main() { gl_Position = ftransform(); }";
  const char* fragment = "void main() { gl_FragColor = vec4(1.0); }";
  const GLuint program = create_program();
  // Each pair is a shader type and its source; every shader is attached to the one program before
  // it is linked.
  for (auto [type, text] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
    const GLuint shader = create_shader(type);
    source(shader, 1, &text, nullptr);
    compile(shader);
    attach(program, shader);
  }
  link(program);
  return program;
}

// Inverts whether a client-side array is enabled, so the call is a change whatever state the host
// handed over.
void toggle(GLenum array) {
  if (glIsEnabled(array))
    glDisableClientState(array);
  else
    glEnableClientState(array);
}

// The same inversion for a server-side capability.
void flip(GLenum cap) {
  if (glIsEnabled(cap))
    glDisable(cap);
  else
    glEnable(cap);
}

// Reads the first value of an integer state; v has room for four because some queries, such as the
// viewport, write four values.
GLint get(GLenum pname) {
  GLint v[4] = {};
  glGetIntegerv(pname, v);
  return v[0];
}

// Runs body with texture unit `unit` active on the server (and client), then makes the unit
// that was active before active again: only what body did to that unit stays changed.
void on_unit(GLenum unit, const std::function<void()>& body) {
  const GLint server = get(GL_ACTIVE_TEXTURE), client = get(GL_CLIENT_ACTIVE_TEXTURE);
  glActiveTexture(unit);
  glClientActiveTexture(unit);
  body();
  // Restoring both active units keeps a row to the one change body made on that unit; without it
  // every row would also report a changed active unit.
  glActiveTexture(static_cast<GLenum>(server));
  glClientActiveTexture(static_cast<GLenum>(client));
}

// Runs body in the given matrix mode and then makes the earlier mode current again, so only the
// matrix body touched stays changed.
void in_matrix_mode(GLenum mode, const std::function<void()>& body) {
  const GLint was = get(GL_MATRIX_MODE);
  glMatrixMode(mode);
  body();
  glMatrixMode(static_cast<GLenum>(was));
}

// A fresh vertex array object name, bound by one row so the binding differs from the one handed
// over.
GLuint a_vertex_array() {
  GLuint id = 0;
  proc<void (*)(GLsizei, GLuint*)>("glGenVertexArrays")(1, &id);
  return id;
}

// Reads whether generic attribute array index is enabled and calls the opposite of enable or
// disable, so the call always changes it.
void toggle_attrib_array(GLuint index) {
  GLint on = 0;
  proc<void (*)(GLuint, GLenum, GLint*)>("glGetVertexAttribiv")(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
  proc<void (*)(GLuint)>(on ? "glDisableVertexAttribArray" : "glEnableVertexAttribArray")(index);
}

// One row: what names it in the test trace, body makes the single change, and reported must be
// found in the single report that change causes.
struct Leak {
  const char* what;
  std::function<void()> body;
  std::string reported;
};

// What spoils fixed-function drawing when a callback leaves it: every texture target and
// texture generation on every unit, the LOD bias, stipple, clip planes, logic op, colour
// sum, sample coverage, generic attribute arrays, the vertex array object, the current
// colours. Where a name is part of another's, the whole report is matched.
std::vector<Leak> drawing_leaks(GLuint vertex_array) {
  // Each row flips or sets one item and names the text its report must contain; the texture rows
  // go through on_unit so the active unit comes back, and the 2D rows use units 4 and 7 only.
  return {
      {"1D texturing 0", [] { on_unit(GL_TEXTURE0, [] { flip(GL_TEXTURE_1D); }); }, "1D texturing of unit 0"},
      {"1D texturing 7", [] { on_unit(GL_TEXTURE7, [] { flip(GL_TEXTURE_1D); }); }, "1D texturing of unit 7"},
      {"3D texturing 0", [] { on_unit(GL_TEXTURE0, [] { flip(GL_TEXTURE_3D); }); }, "3D texturing of unit 0"},
      {"3D texturing 2", [] { on_unit(GL_TEXTURE2, [] { flip(GL_TEXTURE_3D); }); }, "3D texturing of unit 2"},
      {"cube map 0", [] { on_unit(GL_TEXTURE0, [] { flip(GL_TEXTURE_CUBE_MAP); }); }, "cube-map texturing of unit 0"},
      {"cube map 3", [] { on_unit(GL_TEXTURE3, [] { flip(GL_TEXTURE_CUBE_MAP); }); }, "cube-map texturing of unit 3"},
      {"rectangle 0", [] { on_unit(GL_TEXTURE0, [] { flip(GL_TEXTURE_RECTANGLE); }); },
       "rectangle texturing of unit 0"},
      {"rectangle 5", [] { on_unit(GL_TEXTURE5, [] { flip(GL_TEXTURE_RECTANGLE); }); },
       "rectangle texturing of unit 5"},
      // Units 0 to 3 are the simulator's cache's (graphics.cpp); the others are the callback's.
      {"2D texturing 4", [] { on_unit(GL_TEXTURE4, [] { flip(GL_TEXTURE_2D); }); }, "2D texturing of unit 4"},
      {"2D texturing 7", [] { on_unit(GL_TEXTURE7, [] { flip(GL_TEXTURE_2D); }); }, "2D texturing of unit 7"},
      {"texture generation S 0", [] { on_unit(GL_TEXTURE0, [] { flip(GL_TEXTURE_GEN_S); }); },
       "texture generation of unit 0"},
      {"texture generation Q 6", [] { on_unit(GL_TEXTURE6, [] { flip(GL_TEXTURE_GEN_Q); }); },
       "texture generation of unit 6"},
      {"LOD bias 0", [] { on_unit(GL_TEXTURE0, [] { glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, 1.5f); }); },
       "LOD bias of unit 0"},
      {"LOD bias 4", [] { on_unit(GL_TEXTURE4, [] { glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, -2.0f); }); },
       "LOD bias of unit 4"},
      {"polygon stipple", [] { flip(GL_POLYGON_STIPPLE); }, "OpenGL polygon stipple changed"},
      {"polygon stipple pattern",
       [] {
         GLubyte pattern[256];  // room for rows padded to any unpack alignment
         // Every byte 0x0f gives a pattern unlike the default, which has every bit set.
         for (GLubyte& b : pattern) b = 0x0f;
         glPolygonStipple(pattern);
       },
       "OpenGL polygon stipple pattern changed"},
      {"polygon smoothing", [] { flip(GL_POLYGON_SMOOTH); }, "polygon smoothing"},
      {"clip plane 0", [] { flip(GL_CLIP_PLANE0); }, "OpenGL clip plane 0 changed"},
      {"clip plane 7", [] { flip(GL_CLIP_PLANE0 + 7); }, "OpenGL clip plane 7 changed"},
      {"clip plane 3 equation",
       [] {
         // The plane equation (1, 2, 3, 4), unlike the default of all zeros.
         const GLdouble e[4] = {1, 2, 3, 4};
         glClipPlane(GL_CLIP_PLANE3, e);
       },
       "OpenGL clip plane 3 equation changed"},
      {"colour logic op", [] { flip(GL_COLOR_LOGIC_OP); }, "OpenGL colour logic op changed"},
      {"logic op", [] { glLogicOp(GL_NAND); }, "OpenGL logic op changed"},
      {"colour sum", [] { flip(GL_COLOR_SUM); }, "OpenGL colour sum changed"},
      {"secondary colour", [] { proc<void (*)(float, float, float)>("glSecondaryColor3f")(0.0f, 0.5f, 0.25f); },
       "OpenGL current secondary colour changed"},
      {"current colour", [] { glColor4f(0.1f, 0.2f, 0.3f, 0.4f); }, "OpenGL current colour changed"},
      {"sample coverage", [] { flip(GL_SAMPLE_COVERAGE); }, "OpenGL sample coverage changed"},
      {"alpha to coverage", [] { flip(GL_SAMPLE_ALPHA_TO_COVERAGE); }, "OpenGL sample alpha-to-coverage changed"},
      {"sample coverage value", [] { proc<void (*)(float, GLboolean)>("glSampleCoverage")(0.25f, GL_TRUE); },
       "OpenGL sample coverage value changed"},
      {"generic attribute array 0", [] { toggle_attrib_array(0); }, "OpenGL generic vertex attribute array 0 changed"},
      {"generic attribute array 1", [] { toggle_attrib_array(1); }, "OpenGL generic vertex attribute array 1 changed"},
      {"generic attribute array 15", [] { toggle_attrib_array(15); },
       "OpenGL generic vertex attribute array 15 changed"},
      {"vertex array object", [vertex_array] { proc<void (*)(GLuint)>("glBindVertexArray")(vertex_array); },
       "vertex array object binding"},
      {"edge flag array", [] { toggle(GL_EDGE_FLAG_ARRAY); }, "edge flag array"},
      {"colour index array", [] { toggle(GL_INDEX_ARRAY); }, "colour index array"},
      {"fog coordinate array", [] { toggle(GL_FOG_COORD_ARRAY); }, "fog coordinate array"},
  };
}

// Turns the colour clamping of target to the other of GL_TRUE and GL_FALSE.
void toggle_clamp(GLenum target) {
  proc<void (*)(GLenum, GLenum)>("glClampColor")(target, get(target) == GL_FALSE ? GL_TRUE : GL_FALSE);
}

// Binds a sampler object to a texture image unit; binding 0 gives the unit back the parameters of
// its own texture.
void bind_sampler(GLuint unit, GLuint sampler) { proc<void (*)(GLuint, GLuint)>("glBindSampler")(unit, sampler); }

// What later versions added: what blanks or bends fixed-function drawing, a sampler object
// on any image unit (the first, one in between, the last), a program pipeline, and the
// framebuffer's conversions.
std::vector<Leak> later_leaks() {
  // The sampler and pipeline are generated once per call of later_leaks and captured by value;
  // they only need to be names other than 0.
  GLuint sampler = 0, pipeline = 0;
  proc<void (*)(GLsizei, GLuint*)>("glGenSamplers")(1, &sampler);
  proc<void (*)(GLsizei, GLuint*)>("glGenProgramPipelines")(1, &pipeline);
  // The highest combined image unit; with 96 units it is 95, and the row's report text is built
  // from the same number, so the row fits whatever the implementation offers.
  const GLuint last = static_cast<GLuint>(get(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS) - 1);
  // The sampler rows bind on unit 0, unit 9 and the last unit, covering the first, one in between
  // and the last; the colour clamping rows use toggle_clamp so the call is always a change.
  return {
      {"rasterizer discard", [] { flip(GL_RASTERIZER_DISCARD); }, "OpenGL rasterizer discard changed"},
      {"primitive restart", [] { flip(GL_PRIMITIVE_RESTART); }, "OpenGL primitive restart changed"},
      {"primitive restart index",
       [] {
         // Sets the restart index to seven more than its current value, so the call always changes
         // it.
         proc<void (*)(GLuint)>("glPrimitiveRestartIndex")(static_cast<GLuint>(get(GL_PRIMITIVE_RESTART_INDEX)) + 7u);
       },
       "OpenGL primitive restart index changed"},
      {"fixed-index primitive restart", [] { flip(GL_PRIMITIVE_RESTART_FIXED_INDEX); },
       "OpenGL fixed-index primitive restart changed"},
      {"sampler 0", [sampler] { bind_sampler(0, sampler); }, "OpenGL sampler binding of unit 0 changed"},
      {"sampler 9", [sampler] { bind_sampler(9, sampler); }, "OpenGL sampler binding of unit 9 changed"},
      {"sampler last", [sampler, last] { bind_sampler(last, sampler); },
       "OpenGL sampler binding of unit " + std::to_string(last) + " changed"},
      {"depth clamp", [] { flip(GL_DEPTH_CLAMP); }, "OpenGL depth clamp changed"},
      {"vertex colour clamping", [] { toggle_clamp(GL_CLAMP_VERTEX_COLOR); }, "OpenGL vertex colour clamping changed"},
      {"fragment colour clamping", [] { toggle_clamp(GL_CLAMP_FRAGMENT_COLOR); },
       "OpenGL fragment colour clamping changed"},
      {"sRGB conversion", [] { flip(GL_FRAMEBUFFER_SRGB); }, "OpenGL sRGB framebuffer conversion changed"},
      {"sample mask", [] { flip(GL_SAMPLE_MASK); }, "OpenGL sample mask changed"},
      {"sample mask value", [] { proc<void (*)(GLuint, GLbitfield)>("glSampleMaski")(0, 0x5u); },
       "OpenGL sample mask value changed"},
      {"program pipeline", [pipeline] { proc<void (*)(GLuint)>("glBindProgramPipeline")(pipeline); },
       "OpenGL program pipeline binding changed"},
  };
}

// Builds every row: the fixed rows below, one row per pixel-store parameter, then the rows of
// drawing_leaks and later_leaks; buffer, framebuffer and program are names the test created once
// the context existed.
std::vector<Leak> leaks(GLuint buffer, GLuint framebuffer, GLuint program) {
  // The error row passes an invalid enum and leaves GL_INVALID_ENUM, reported by its code 0x0500;
  // the three pops take a level the callback never pushed and report a stack popped below its
  // level; the last two push without a pop and report the stack left unbalanced.
  std::vector<Leak> out = {
      {"matrix mode", [] { glMatrixMode(GL_PROJECTION); }, "matrix mode"},
      {"modelview contents", [] { glTranslatef(1, 0, 0); }, "modelview matrix"},
      {"projection contents", [] { in_matrix_mode(GL_PROJECTION, [] { glScalef(2, 2, 2); }); }, "projection matrix"},
      {"texture matrix 0",
       [] { on_unit(GL_TEXTURE0, [] { in_matrix_mode(GL_TEXTURE, [] { glRotatef(3, 0, 0, 1); }); }); },
       "texture matrix of unit 0"},
      {"texture matrix 2", [] { on_unit(GL_TEXTURE2, [] { in_matrix_mode(GL_TEXTURE, [] { glScalef(2, 1, 1); }); }); },
       "texture matrix of unit 2"},
      {"texture environment",
       [] { on_unit(GL_TEXTURE3, [] { glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL); }); },
       "texture environment mode of unit 3"},
      {"normal array", [] { toggle(GL_NORMAL_ARRAY); }, "normal array"},
      {"vertex array", [] { toggle(GL_VERTEX_ARRAY); }, "vertex array"},
      {"colour array", [] { toggle(GL_COLOR_ARRAY); }, "colour array"},
      {"secondary colour array", [] { toggle(GL_SECONDARY_COLOR_ARRAY); }, "secondary colour array"},
      {"texture coordinates 0", [] { on_unit(GL_TEXTURE0, [] { toggle(GL_TEXTURE_COORD_ARRAY); }); },
       "texture-coordinate array of unit 0"},
      {"texture coordinates 2", [] { on_unit(GL_TEXTURE2, [] { toggle(GL_TEXTURE_COORD_ARRAY); }); },
       "texture-coordinate array of unit 2"},
      {"array buffer", [buffer] { bind(GL_ARRAY_BUFFER, buffer); }, "GL_ARRAY_BUFFER binding"},
      {"element buffer", [buffer] { bind(GL_ELEMENT_ARRAY_BUFFER, buffer); }, "GL_ELEMENT_ARRAY_BUFFER binding"},
      {"pack buffer", [buffer] { bind(GL_PIXEL_PACK_BUFFER, buffer); }, "GL_PIXEL_PACK_BUFFER binding"},
      {"unpack buffer", [buffer] { bind(GL_PIXEL_UNPACK_BUFFER, buffer); }, "GL_PIXEL_UNPACK_BUFFER binding"},
      {"texture unit", [] { glActiveTexture(GL_TEXTURE2); }, "active texture unit"},
      {"client texture unit", [] { glClientActiveTexture(GL_TEXTURE2); }, "client active texture unit"},
      {"blend", [] { glBlendFunc(GL_SRC_ALPHA_SATURATE, GL_ONE); }, "blend function"},
      {"blend equation", [] { proc<void (*)(GLenum)>("glBlendEquation")(GL_FUNC_SUBTRACT); }, "blend equation"},
      {"blend colour", [] { proc<void (*)(float, float, float, float)>("glBlendColor")(0.5f, 0, 0, 1); },
       "blend colour"},
      {"alpha function", [] { glAlphaFunc(GL_GREATER, 0.5f); }, "alpha function"},
      {"depth", [] { glDepthFunc(GL_NEVER); }, "depth function"},
      {"depth range", [] { glDepthRange(0.1, 0.9); }, "depth range"},
      {"colour mask",
       [] {
         // Inverts only the red write flag, so the mask differs whatever was handed over.
         GLboolean m[4];
         glGetBooleanv(GL_COLOR_WRITEMASK, m);
         glColorMask(!m[0], m[1], m[2], m[3]);
       },
       "colour mask"},
      {"viewport", [] { glViewport(0, 0, 10, 10); }, "viewport"},
      {"scissor test", [] { flip(GL_SCISSOR_TEST); }, "scissor test"},
      {"scissor box", [] { glScissor(1, 2, 3, 4); }, "scissor box"},
      {"stencil test", [] { flip(GL_STENCIL_TEST); }, "stencil test"},
      {"stencil function", [] { glStencilFunc(GL_EQUAL, 3, 0x0f); }, "stencil function"},
      {"stencil operations", [] { glStencilOp(GL_DECR, GL_DECR, GL_DECR); }, "stencil operations"},
      {"stencil write mask", [] { glStencilMask(static_cast<GLuint>(get(GL_STENCIL_WRITEMASK)) ^ 1u); },
       "stencil write mask"},
      {"face culling", [] { flip(GL_CULL_FACE); }, "face culling"},
      {"cull face", [] { glCullFace(GL_FRONT_AND_BACK); }, "cull face"},
      {"front face", [] { glFrontFace(get(GL_FRONT_FACE) == GL_CW ? GL_CCW : GL_CW); }, "front face"},
      {"polygon mode", [] { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); }, "polygon mode"},
      {"polygon offset", [] { glPolygonOffset(2, 16); }, "polygon offset"},
      {"polygon offset fill", [] { flip(GL_POLYGON_OFFSET_FILL); }, "polygon offset fill"},
      {"polygon offset line", [] { flip(GL_POLYGON_OFFSET_LINE); }, "polygon offset line"},
      {"polygon offset point", [] { flip(GL_POLYGON_OFFSET_POINT); }, "polygon offset point"},
      {"shade model", [] { glShadeModel(get(GL_SHADE_MODEL) == GL_FLAT ? GL_SMOOTH : GL_FLAT); }, "shade model"},
      {"line width", [] { glLineWidth(3); }, "line width"},
      {"point size", [] { glPointSize(4); }, "point size"},
      {"program", [program] { proc<void (*)(GLuint)>("glUseProgram")(program); }, "shader program"},
      {"draw framebuffer", [framebuffer] { bind_framebuffer(GL_DRAW_FRAMEBUFFER, framebuffer); },
       "draw framebuffer binding"},
      {"read framebuffer", [framebuffer] { bind_framebuffer(GL_READ_FRAMEBUFFER, framebuffer); },
       "read framebuffer binding"},
      {"error", [] { glEnable(0x1234); }, "OpenGL error 0x0500"},
      {"popped below", [] { glPopAttrib(); }, "popped an OpenGL stack below"},
      {"client popped below", [] { glPopClientAttrib(); }, "popped an OpenGL stack below"},
      {"matrix popped below", [] { glPopMatrix(); }, "popped an OpenGL stack below"},
      {"pushed", [] { glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS); }, "unbalanced"},
      {"texture matrix pushed", [] { in_matrix_mode(GL_TEXTURE, [] { glPushMatrix(); }); }, "unbalanced"},
  };
  // Every pixel-store parameter, packing and unpacking, to a value neither mode hands over.
  static constexpr std::pair<GLenum, const char*> kStore[] = {
      {GL_PACK_ALIGNMENT, "GL_PACK_ALIGNMENT"},         {GL_PACK_ROW_LENGTH, "GL_PACK_ROW_LENGTH"},
      {GL_PACK_SKIP_ROWS, "GL_PACK_SKIP_ROWS"},         {GL_PACK_SKIP_PIXELS, "GL_PACK_SKIP_PIXELS"},
      {GL_PACK_SWAP_BYTES, "GL_PACK_SWAP_BYTES"},       {GL_PACK_LSB_FIRST, "GL_PACK_LSB_FIRST"},
      {GL_PACK_IMAGE_HEIGHT, "GL_PACK_IMAGE_HEIGHT"},   {GL_PACK_SKIP_IMAGES, "GL_PACK_SKIP_IMAGES"},
      {GL_UNPACK_ALIGNMENT, "GL_UNPACK_ALIGNMENT"},     {GL_UNPACK_ROW_LENGTH, "GL_UNPACK_ROW_LENGTH"},
      {GL_UNPACK_SKIP_ROWS, "GL_UNPACK_SKIP_ROWS"},     {GL_UNPACK_SKIP_PIXELS, "GL_UNPACK_SKIP_PIXELS"},
      {GL_UNPACK_SWAP_BYTES, "GL_UNPACK_SWAP_BYTES"},   {GL_UNPACK_LSB_FIRST, "GL_UNPACK_LSB_FIRST"},
      {GL_UNPACK_IMAGE_HEIGHT, "GL_UNPACK_IMAGE_HEIGHT"}, {GL_UNPACK_SKIP_IMAGES, "GL_UNPACK_SKIP_IMAGES"},
  };
  // Each pixel-store parameter becomes a row whose name is also the text its report must contain.
  for (const auto& [pname, name] : kStore) {
    const bool alignment = pname == GL_PACK_ALIGNMENT || pname == GL_UNPACK_ALIGNMENT;
    const bool flag = pname == GL_PACK_SWAP_BYTES || pname == GL_PACK_LSB_FIRST || pname == GL_UNPACK_SWAP_BYTES ||
                      pname == GL_UNPACK_LSB_FIRST;
    // Alignment and the two flags get 1, every length and skip gets 3; for example
    // GL_PACK_ALIGNMENT gets 1, GL_UNPACK_SWAP_BYTES gets 1 and GL_PACK_ROW_LENGTH gets 3.
    const GLint value = alignment ? 1 : flag ? 1 : 3;
    // The init-capture copies the structured binding into the lambda, which then sets that one
    // parameter.
    out.push_back({name, [pname = pname, value] { glPixelStorei(pname, value); }, name});
  }
  // The vertex array object is generated here, so leaks must be called after the first frame has
  // made the context.
  for (Leak& leak : drawing_leaks(a_vertex_array())) out.push_back(std::move(leak));
  for (Leak& leak : later_leaks()) out.push_back(std::move(leak));
  return out;
}

// For each row, in plain and unhelpful mode, a frame with the row's body must give exactly one
// report naming the change and the phase, and the frame after it, with no body, must be clean,
// showing that the host put the state back.
TEST_F(HostGlChecks, EachLeftChangeIsReportedByNameAndPutBack) {
  host::set_screen(64, 32, 1.0f, 0, 0);
  host::render_frame();  // the context exists from here
  const GLuint buffer = a_buffer();
  const GLuint framebuffer = a_framebuffer();
  const GLuint program = a_program();
  // The set-up calls must leave no GL error, or the first row's frame would also report that
  // error.
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  XPLMRegisterDrawCallback(run_body, xplm_Phase_Window, 1, nullptr);
  for (const Leak& leak : leaks(buffer, framebuffer, program)) {
    for (bool unhelpful : {false, true}) {
      SCOPED_TRACE(std::string(leak.what) + (unhelpful ? ", unhelpful" : ", plain"));
      // Every row runs once with the host in each of its two modes.
      host::set_unhelpful_gl(unhelpful, 7);
      host::clear_mistakes();
      g_body = leak.body;
      host::render_frame();
      const auto seen = host::mistakes();
      // On a mismatch the message prints the first two reports, showing what was seen instead.
      EXPECT_EQ(seen.size(), 1u) << (seen.empty() ? "" : seen[0]) << (seen.size() > 1 ? "\n" + seen[1] : "");
      if (seen.empty()) continue;  // the other rows still run
      EXPECT_NE(seen[0].find(leak.reported), std::string::npos) << seen[0];
      // The report also names the phase of the callback, the window phase it was registered in.
      EXPECT_NE(seen[0].find("phase 50"), std::string::npos) << seen[0];
      // Put back: the next frame of a tidy callback is clean.
      host::clear_mistakes();
      g_body = nullptr;
      host::render_frame();
      // The streamed message is only built when the expectation fails, so front() is only called
      // on a non-empty list.
      EXPECT_TRUE(host::mistakes().empty()) << host::mistakes().front();
    }
  }
  XPLMUnregisterDrawCallback(run_body, xplm_Phase_Window, 1, nullptr);
}

// The tidy way: push what the stacks hold, set back by hand what they do not.
void tidy_drawing(GLuint buffer, GLuint framebuffer, GLuint program) {
  // The server and client attribute pushes come first, so everything they hold that is changed
  // below is undone by the two pops at the end.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  // Projection and modelview each get a level of their own and are reset to identity; they are
  // popped in the reverse order at the end.
  for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
    glMatrixMode(mode);
    glPushMatrix();
    glLoadIdentity();
  }
  // Unit 0's texture matrix pushed where its stack has room, saved and loaded back where
  // it is full.
  const bool room = [] {
    // True when unit 0's texture-matrix stack has a free level; it can be handed over full, and a
    // push on a full stack would overflow.
    bool r = false;
    on_unit(GL_TEXTURE0, [&r] {
      in_matrix_mode(GL_TEXTURE, [&r] { r = get(GL_TEXTURE_STACK_DEPTH) < get(GL_MAX_TEXTURE_STACK_DEPTH); });
    });
    return r;
  }();
  // Holds unit 0's texture matrix when the stack had no room and the matrix is saved instead of
  // pushed.
  GLfloat texture[16];
  on_unit(GL_TEXTURE0, [room, &texture] {
    in_matrix_mode(GL_TEXTURE, [room, &texture] {
      if (room)
        glPushMatrix();
      else
        glGetFloatv(GL_TEXTURE_MATRIX, texture);
      glLoadIdentity();
    });
    // Both of these changes on unit 0 are undone by the attribute pops.
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  });
  // Buffer bindings and pixel store are set back by the client attribute pop; the state from the
  // active texture unit to the polygon mode is set back by the server attribute pop.
  bind(GL_ARRAY_BUFFER, buffer);
  bind(GL_ELEMENT_ARRAY_BUFFER, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 9);
  glEnableClientState(GL_COLOR_ARRAY);
  glActiveTexture(GL_TEXTURE1);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthFunc(GL_GEQUAL);
  glDepthRange(0.2, 0.4);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glViewport(1, 1, 5, 5);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 3, 3);
  glDisable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 1, 0xff);
  glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
  glStencilMask(0x0f);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_FRONT);
  glFrontFace(GL_CW);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-2, -16);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  // Not held by any stack: set and set back.
  const GLint was_program = get(GL_CURRENT_PROGRAM), was_framebuffer = get(GL_DRAW_FRAMEBUFFER_BINDING);
  proc<void (*)(GLuint)>("glUseProgram")(program);
  bind_framebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  // The framebuffer and program are bound and then set straight back to what was current, so
  // nothing is left though no stack holds them.
  bind_framebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(was_framebuffer));
  proc<void (*)(GLuint)>("glUseProgram")(static_cast<GLuint>(was_program));
  // Undoes unit 0's texture matrix the same way it was saved: a pop after a push, or a load of the
  // saved matrix.
  on_unit(GL_TEXTURE0, [room, &texture] {
    in_matrix_mode(GL_TEXTURE, [room, &texture] {
      if (room)
        glPopMatrix();
      else
        glLoadMatrixf(texture);
    });
  });
  // Modelview first, then projection, the reverse of the pushes, and the matrix mode is left at
  // projection; glPopAttrib below sets the matrix mode back.
  for (GLenum mode : {GL_MODELVIEW, GL_PROJECTION}) {
    glMatrixMode(mode);
    glPopMatrix();
  }
  // Client level before server level, reversing the order of the pushes.
  glPopClientAttrib();
  glPopAttrib();
}

TEST_F(HostGlChecks, ATidyCallbackThatSavesAndRestoresIsClean) {
  host::set_screen(64, 32, 1.0f, 0, 0);
  host::render_frame();
  const GLuint buffer = a_buffer();
  const GLuint framebuffer = a_framebuffer();
  const GLuint program = a_program();
  // The body captures the three names by value, so it stays valid for every frame of the test.
  g_body = [=] { tidy_drawing(buffer, framebuffer, program); };
  XPLMRegisterDrawCallback(run_body, xplm_Phase_Window, 0, nullptr);
  XPLMRegisterDrawCallback(run_body, xplm_Phase_Modern3D, 0, nullptr);
  for (bool unhelpful : {false, true}) {
    host::set_unhelpful_gl(unhelpful, 3);
    g_calls = 0;
    host::render_frame();
    host::render_frame();
    // Two frames with the callback registered in two phases give four calls in each mode.
    EXPECT_EQ(g_calls, 4);
    // The message, and so front(), is only evaluated when the list is not empty.
    EXPECT_TRUE(host::mistakes().empty()) << unhelpful << ": " << host::mistakes().front();
  }
  XPLMUnregisterDrawCallback(run_body, xplm_Phase_Window, 0, nullptr);
  XPLMUnregisterDrawCallback(run_body, xplm_Phase_Modern3D, 0, nullptr);
  g_body = nullptr;
}

// XPLMBindTexture2d makes its unit active, as the simulator's does: that is the simulator's
// doing, not the callback's; a unit made active by hand is the callback's.
TEST_F(HostGlChecks, TheUnitABindLeavesActiveIsNotTheCallbacksLeak) {
  host::set_screen(64, 32, 1.0f, 0, 0);
  // Two texture numbers from the host: the second case binds the second one on unit 2, so the
  // third case's bind of the same texture on unit 2 is skipped.
  int textures[2] = {0, 0};
  XPLMGenerateTextureNumbers(textures, 2);
  XPLMRegisterDrawCallback(run_body, xplm_Phase_Window, 0, nullptr);
  // reported tells whether the case must give exactly one report about the active texture unit or
  // none.
  struct Case {
    const char* what;
    std::function<void()> body;
    bool reported;
  };
  const Case cases[] = {
      {"a bind on unit 2", [&] { XPLMBindTexture2d(textures[0], 2); }, false},
      {"a bind, then another unit by hand",
       [&] {
         XPLMBindTexture2d(textures[1], 2);
         glActiveTexture(GL_TEXTURE3);
       },
       true},
      // The texture is bound on unit 2 already: the bind is skipped, the unit is the callback's.
      {"a skipped bind, then its unit by hand",
       [&] {
         XPLMBindTexture2d(textures[1], 2);
         glActiveTexture(GL_TEXTURE2);
       },
       true},
  };
  // The cases run in their listed order within each mode, which the third case relies on to find
  // its texture already bound.
  for (bool unhelpful : {false, true}) {
    host::set_unhelpful_gl(unhelpful, 4);
    for (const Case& c : cases) {
      host::clear_mistakes();
      g_body = c.body;
      host::render_frame();
      const auto seen = host::mistakes();
      EXPECT_EQ(seen.size(), c.reported ? 1u : 0u) << c.what << (seen.empty() ? "" : ": " + seen[0]);
      if (c.reported && !seen.empty()) {
        EXPECT_NE(seen[0].find("active texture unit"), std::string::npos) << seen[0];
      }
    }
  }
  g_body = nullptr;
  XPLMUnregisterDrawCallback(run_body, xplm_Phase_Window, 0, nullptr);
  host::clear_mistakes();
}

// A window draw function that enables polygon offset for lines and leaves it on.
void leaky_window(XPLMWindowID, void*) { glEnable(GL_POLYGON_OFFSET_LINE); }

TEST_F(HostGlChecks, WindowDrawFunctionsAreCheckedTheSameWay) {
  host::set_screen(64, 32, 1.0f, 0, 0);
  // A window titled "leaky" that draws with leaky_window.
  const XPLMWindowID id = qmw_test::drawing_window(5, 30, 40, 5, leaky_window, "leaky");
  for (bool unhelpful : {false, true}) {
    host::set_unhelpful_gl(unhelpful, 9);
    host::clear_mistakes();
    host::render_frame();
    ASSERT_EQ(host::mistakes().size(), 1u) << unhelpful;
    // The report names the window by its title and the item it left changed, with nothing else in
    // the text.
    EXPECT_EQ(host::mistakes()[0], "the draw function of window \"leaky\" left the OpenGL polygon offset line changed");
  }
  XPLMDestroyWindow(id);
  host::clear_mistakes();
}

// What the simulator hands over behind its own cache's back (enabled directly, so that the
// cache believes it off) is not the callback's doing; what the callback changes behind the
// cache is, unit by unit for GL_TEXTURE_2D, even where the units enabled fit no count.
TEST_F(HostGlChecks, WhatIsHandedBehindTheCacheIsNotTheCallbacksWhatItAddsIs) {
  host::set_screen(64, 32, 1.0f, 0, 0);
  XPLMRegisterDrawCallback(run_body, xplm_Phase_Window, 0, nullptr);
  // Makes a body that enables GL_TEXTURE_2D on the given unit and then makes the earlier unit
  // active again.
  const auto on_unit_2d = [](GLenum unit) { return [unit] { on_unit(unit, [] { glEnable(GL_TEXTURE_2D); }); }; };
  struct Case {
    const char* kind;  // handed over alone; "" the plain state
    std::function<void()> body;
    const char* reported;  // "" nothing
  };
  const Case cases[] = {
      {"fog", [] {}, ""},
      {"fog", [] { glDisable(GL_FOG); }, ""},  // now as the cache believes
      {"fog", [] { XPLMSetGraphicsState(1, 0, 0, 0, 0, 0, 0); }, ""},
      {"alpha_test", [] {}, ""},
      {"lighting", [] {}, ""},
      {"lighting", [] { glEnable(GL_FOG); }, "fog 1 where the simulator believes 0"},
      {"unit1_texture", [] {}, ""},
      {"unit1_texture", on_unit_2d(GL_TEXTURE2), "texturing 1 on unit 2 where the simulator believes 0"},
      // Handed with the cache believing one unit: unit 0's texturing is the cache's.
      {"unit1_texture", [] { on_unit(GL_TEXTURE0, [] { glDisable(GL_TEXTURE_2D); }); },
       "texturing 0 on unit 0 where the simulator believes 1"},
      {"unit1_texture", [] { XPLMSetGraphicsState(0, 1, 0, 0, 0, 0, 0); }, ""},  // skipped: unit 1 stays
      {"", on_unit_2d(GL_TEXTURE1), "texturing 1 on unit 1 where the simulator believes 0"},
      {"", [] { XPLMSetGraphicsState(0, 2, 0, 0, 0, 0, 0); }, ""},
  };
  // Each case has the host hand over one kind of state behind its cache, or the plain state for
  // the empty kind; the body then either matches what the cache believes, which is clean, or adds
  // a change of its own, which is reported.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " / " + c.reported);
    // set_unhelpful_only returns false for a kind it does not know, as the last check below shows,
    // so a misspelt kind stops the test here.
    ASSERT_TRUE(host::set_unhelpful_only(c.kind));
    host::clear_mistakes();
    g_body = c.body;
    host::render_frame();
    const auto seen = host::mistakes();
    // An empty reported text means the frame must be clean; the message, and so front(), is only
    // built when the list is not empty.
    if (*c.reported == '\0') {
      EXPECT_TRUE(seen.empty()) << seen.front();
    } else {
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_NE(seen[0].find(c.reported), std::string::npos) << seen[0];
    }
  }
  // An unknown kind is refused.
  EXPECT_FALSE(host::set_unhelpful_only("no_such_kind"));
  g_body = nullptr;
  XPLMUnregisterDrawCallback(run_body, xplm_Phase_Window, 0, nullptr);
  host::clear_mistakes();
}

// Reads the texture matrix of the active unit; callers make unit 0 and the texture mode current
// first.
std::vector<float> texture_matrix() {
  std::vector<float> m(16);
  glGetFloatv(GL_TEXTURE_MATRIX, m.data());
  return m;
}

// Unit 0's texture-matrix stack handed over full (a different matrix on each level): a
// callback's push overflows and is reported by its error, a pop below the level handed
// over (the caller's matrix taken) is reported as such; the host itself neither overflows
// nor leaves an error, and hands every call the same full stack.
TEST_F(HostGlChecks, ATextureStackHandedOverFullIsHeldToItsLevel) {
  host::set_screen(64, 32, 1.0f, 0, 0);
  host::render_frame();  // the context exists from here
  // The most levels the texture-matrix stack can hold; the host hands unit 0's stack over with
  // this many levels.
  const GLint most = get(GL_MAX_TEXTURE_STACK_DEPTH);
  // The cases need a stack of at least three levels, so that each pop in the last case uncovers a
  // distinct matrix.
  ASSERT_GT(most, 2);
  // Only the full texture stack is handed over; the empty kind at the end turns this off again.
  ASSERT_TRUE(host::set_unhelpful_only("texture_stack_full"));
  XPLMRegisterDrawCallback(run_body, xplm_Phase_Window, 0, nullptr);
  // What each call finds on unit 0: the depth and the top matrix.
  std::vector<std::pair<GLint, std::vector<float>>> handed;
  // Wraps body so it runs on unit 0 in texture matrix mode, with the unit and mode put back
  // afterwards.
  const auto unit0 = [](std::function<void()> body) {
    return [body] { on_unit(GL_TEXTURE0, [&body] { in_matrix_mode(GL_TEXTURE, body); }); };
  };
  // Filled by the last case: the top matrix and each matrix its pops uncover, most matrices in
  // all.
  std::vector<std::vector<float>> levels;
  struct Case {
    const char* what;
    std::function<void()> body;
    std::vector<std::string> reported;  // in the order of the report
  };
  const Case cases[] = {
      {"nothing", [] {}, {}},
      {"a save and load instead of a push",
       unit0([] {
         const std::vector<float> m = texture_matrix();
         glLoadIdentity();
         // A save, identity and load back leave the same matrix at the same depth, so nothing is
         // reported.
         glLoadMatrixf(m.data());
       }),
       {}},
      {"a push", unit0([] { glPushMatrix(); }), {"left the OpenGL error 0x0503 (GL_STACK_OVERFLOW)"}},
      {"a push, the identity, a pop", unit0([] {
         // The push overflows and pushes nothing, the identity replaces the handed top, and the
         // pop then takes a handed level: three reports, in the order the case lists.
         glPushMatrix();
         glLoadIdentity();
         glPopMatrix();
       }),
       {"popped an OpenGL stack below", "left the OpenGL texture matrix of unit 0 changed", "GL_STACK_OVERFLOW"}},
      {"a pop", unit0([] { glPopMatrix(); }),
       {"popped an OpenGL stack below", "left the OpenGL texture matrix of unit 0 changed"}},
      {"every level popped", unit0([&levels, most] {
         // Pops most - 1 times, down to a depth of 1, recording the top first and then every
         // matrix uncovered.
         levels = {texture_matrix()};
         for (GLint k = 1; k < most; ++k) {
           glPopMatrix();
           levels.push_back(texture_matrix());
         }
       }),
       {"popped an OpenGL stack below", "left the OpenGL texture matrix of unit 0 changed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case's body is followed by a frame with no body, which must be clean and must find the
    // same full stack, showing the host restored it whatever the body did.
    for (const std::function<void()>& body : {c.body, std::function<void()>()}) {
      host::clear_mistakes();
      // Records the depth and top matrix the call finds before running body; body is captured by
      // reference and is valid for this iteration's frame.
      g_body = [&handed, &body] {
        on_unit(GL_TEXTURE0, [&handed] {
          in_matrix_mode(GL_TEXTURE, [&handed] { handed.emplace_back(get(GL_TEXTURE_STACK_DEPTH), texture_matrix()); });
        });
        if (body) body();
      };
      host::render_frame();
      const auto seen = host::mistakes();
      // The call after: clean, whatever the one before did.
      const std::vector<std::string> reported = body ? c.reported : std::vector<std::string>();
      // The report count must match the expected list, which is empty for the frame without body.
      ASSERT_EQ(seen.size(), reported.size()) << (seen.empty() ? "" : seen[0]);
      for (std::size_t k = 0; k < seen.size(); ++k) EXPECT_NE(seen[k].find(reported[k]), std::string::npos) << seen[k];
    }
  }
  // Two calls per case, one with its body and one without.
  ASSERT_EQ(handed.size(), 2 * std::size(cases));
  for (const auto& [depth, top] : handed) {
    // Every call found the full depth and the same top matrix as the first call.
    EXPECT_EQ(depth, most);
    EXPECT_EQ(top, handed[0].second);
  }
  // The pops reached every level, and each level held a different matrix.
  ASSERT_EQ(levels.size(), static_cast<std::size_t>(most));
  for (std::size_t a = 0; a < levels.size(); ++a)
    for (std::size_t b = a + 1; b < levels.size(); ++b) EXPECT_NE(levels[a], levels[b]) << a << " " << b;
  // The empty kind goes back to the plain state.
  host::set_unhelpful_only("");
  g_body = nullptr;
  XPLMUnregisterDrawCallback(run_body, xplm_Phase_Window, 0, nullptr);
  host::clear_mistakes();
}

// The phase of each note_phase call in call order; second records -2 instead.
std::vector<int> g_phases;
int note_phase(XPLMDrawingPhase phase, int, void*) {
  g_phases.push_back(phase);
  return 1;
}
int second(XPLMDrawingPhase, int, void*) {
  g_phases.push_back(-2);
  return 1;
}
// Unregisters second during the pass, so the test can check that second is then skipped in that
// same pass.
int unregister_second(XPLMDrawingPhase, int, void*) {
  XPLMUnregisterDrawCallback(second, xplm_Phase_Window, 0, nullptr);
  return 1;
}

TEST_F(HostGlChecks, LegacyPhasesAreNeverCalledAndRegistrationsAreChecked) {
  host::set_screen(64, 32, 1.0f, 0, 0);
  g_phases.clear();
  // The legacy 3D phases by number: first scene, terrain, airports, vectors, objects,
  // airplanes, last scene.
  for (XPLMDrawingPhase phase : std::vector<int>{0, 5, 10, 15, 20, 25, 30, xplm_Phase_Modern3D, xplm_Phase_Window})
    EXPECT_EQ(XPLMRegisterDrawCallback(note_phase, phase, 0, nullptr), 1);
  host::render_frame();
  // Only the Modern3D and window phases are called, in that order.
  EXPECT_EQ(g_phases, (std::vector<int>{xplm_Phase_Modern3D, xplm_Phase_Window}));
  EXPECT_TRUE(host::mistakes().empty());

  // The same registration twice is a mistake and stays one registration.
  const int count = host::draw_callback_count();
  EXPECT_EQ(XPLMRegisterDrawCallback(note_phase, xplm_Phase_Window, 0, nullptr), 0);
  EXPECT_EQ(host::draw_callback_count(), count);
  ASSERT_EQ(host::mistakes().size(), 1u);
  EXPECT_NE(host::mistakes()[0].find("already registered"), std::string::npos);
  host::clear_mistakes();
  // Differing only in the flag, this is a separate registration and returns 1.
  EXPECT_EQ(XPLMRegisterDrawCallback(note_phase, xplm_Phase_Window, 1, nullptr), 1);  // before: another one

  // Unregistered by an earlier callback of the same pass: not called in that pass.
  XPLMRegisterDrawCallback(unregister_second, xplm_Phase_Window, 0, nullptr);
  XPLMRegisterDrawCallback(second, xplm_Phase_Window, 0, nullptr);
  g_phases.clear();
  host::render_frame();
  // Modern3D once and the window phase twice, from note_phase's two window registrations; second's
  // -2 never appears.
  EXPECT_EQ(g_phases, (std::vector<int>{xplm_Phase_Modern3D, xplm_Phase_Window, xplm_Phase_Window}));
  EXPECT_TRUE(host::mistakes().empty());
  // Clears every registration of the test.
  host::reset();
}

TEST_F(HostGlChecks, ARefusedDrawCallbackIsNotRegisteredAndNotAMistake) {
  // While draw callbacks are refused, registration returns 0, nothing is registered and no report
  // is made.
  host::refuse({.draw_callbacks = true});
  EXPECT_EQ(XPLMRegisterDrawCallback(note_phase, xplm_Phase_Window, 0, nullptr), 0);
  EXPECT_EQ(host::draw_callback_count(), 0);
  EXPECT_TRUE(host::mistakes().empty());
  // With nothing refused, the same registration succeeds and counts once.
  host::refuse({});
  EXPECT_EQ(XPLMRegisterDrawCallback(note_phase, xplm_Phase_Window, 0, nullptr), 1);
  EXPECT_EQ(host::draw_callback_count(), 1);
  XPLMUnregisterDrawCallback(note_phase, xplm_Phase_Window, 0, nullptr);
}

}  // namespace
