#include "common/gl_drawing.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "XPLMGraphics.h"
#include "common/gl_functions.h"

namespace qmw::gl {
namespace {

// Loops over texture units, clip planes and generic attributes stop here whatever a driver
// reports.
constexpr GLint kMaxIndices = 32;

// What the context offers, read once: a driver without a kind of state has nothing of it to
// undo, and naming it would only leave an error behind.
struct Context {
  int version = 0;           // major * 10 + minor
  GLint units = 1;           // fixed-function texture units
  GLint coords = 1;          // texture coordinate sets
  GLint clip_planes = 0;
  GLint attribs = 0;         // generic vertex attributes
  bool rectangle = false;    // rectangle textures
  bool vertex_program = false;    // ARB assembly programs
  bool fragment_program = false;
  bool colour_sum = false;        // GL 1.4
  bool discard = false;           // rasterizer discard, GL 3.0
  bool restart = false;           // primitive restart, GL 3.1
  bool colour_clamp = false;      // colour clamping (float colour buffers)
  bool depth_clamp = false;
  bool sample_mask = false;
  bool vertex_arrays = false;     // vertex array objects
  bool programs = false;          // shader programs
  bool samplers = false;          // sampler objects
  bool pipelines = false;         // program pipelines (separate shader objects)
  bool fixed_restart = false;     // fixed-index primitive restart
  // The deepest level of each matrix stack.
  GLint modelview_depth = 32;
  GLint projection_depth = 2;
  GLint texture_depth = 2;

  bool at_least(int major, int minor) const { return version >= major * 10 + minor; }
};

bool g_read = false;
Context g_context;

bool has_extension(const char* list, const char* name) {
  if (!list) return false;
  const std::size_t n = std::strlen(name);
  for (const char* at = std::strstr(list, name); at; at = std::strstr(at + n, name))
    if ((at == list || at[-1] == ' ') && (at[n] == ' ' || at[n] == '\0')) return true;
  return false;
}

void read_context() {
  if (g_read) return;
  g_read = true;
  Context& c = g_context;
  // "major.minor", whatever the process locale.
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (version && version[0] >= '0' && version[0] <= '9' && version[1] == '.' && version[2] >= '0' &&
      version[2] <= '9')
    c.version = (version[0] - '0') * 10 + (version[2] - '0');
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &c.units);
  // Texture coordinate sets may outnumber the fixed-function units; before GL 2.0 they do not.
  c.coords = c.units;
  if (c.at_least(2, 0)) glGetIntegerv(GL_MAX_TEXTURE_COORDS, &c.coords);
  glGetIntegerv(GL_MAX_CLIP_PLANES, &c.clip_planes);
  if (functions().disable_vertex_attrib_array) glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &c.attribs);
  c.units = std::clamp(c.units, 1, kMaxIndices);
  c.coords = std::clamp(c.coords, 1, kMaxIndices);
  c.clip_planes = std::clamp(c.clip_planes, 0, kMaxIndices);
  c.attribs = std::clamp(c.attribs, 0, kMaxIndices);
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  c.rectangle = c.at_least(3, 1) || has_extension(extensions, "GL_ARB_texture_rectangle") ||
                has_extension(extensions, "GL_EXT_texture_rectangle") ||
                has_extension(extensions, "GL_NV_texture_rectangle");
  c.vertex_program = has_extension(extensions, "GL_ARB_vertex_program");
  c.fragment_program = has_extension(extensions, "GL_ARB_fragment_program");
  const Functions& f = functions();
  c.vertex_arrays = f.bind_vertex_array != nullptr;
  c.programs = f.use_program != nullptr;
  c.colour_sum = c.at_least(1, 4);
  c.discard = c.at_least(3, 0);
  c.restart = c.at_least(3, 1);
  c.colour_clamp = f.clamp_color && (c.at_least(3, 0) || has_extension(extensions, "GL_ARB_color_buffer_float"));
  c.depth_clamp = c.at_least(3, 2) || has_extension(extensions, "GL_ARB_depth_clamp") ||
                  has_extension(extensions, "GL_NV_depth_clamp");
  c.sample_mask = c.at_least(3, 2) || has_extension(extensions, "GL_ARB_texture_multisample");
  c.samplers = f.bind_sampler && (c.at_least(3, 3) || has_extension(extensions, "GL_ARB_sampler_objects"));
  c.pipelines = f.bind_program_pipeline &&
                (c.at_least(4, 1) || has_extension(extensions, "GL_ARB_separate_shader_objects"));
  c.fixed_restart = c.at_least(4, 3) || has_extension(extensions, "GL_ARB_ES3_compatibility");
  glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &c.modelview_depth);
  glGetIntegerv(GL_MAX_PROJECTION_STACK_DEPTH, &c.projection_depth);
  glGetIntegerv(GL_MAX_TEXTURE_STACK_DEPTH, &c.texture_depth);
}

void set_enabled(GLenum cap, bool on) {
  if (on)
    glEnable(cap);
  else
    glDisable(cap);
}

// One piece of state as drawing triangles from client arrays needs it. `kept_by` names the
// attribute group whose push keeps it (of the client groups when `client` is set); with none,
// `put` saves what it finds into the Drawing and `give_back` puts that back after the pops.
// `before_push` pieces are put before the pushes.
struct Setting {
  const char* what;
  GLbitfield kept_by;
  bool client;
  bool before_push;
  void (*put)(const Context& c, const Functions& f, Drawing& d);
  void (*give_back)(const Context& c, const Functions& f, const Drawing& d);
};

constexpr GLbitfield kSaved = 0;

// A capability that no attribute group keeps (or that some drivers' pops do not give back):
// switched off where the context has it, and on again after the pops where it was on.
template <GLenum kCap, bool Context::*kHas, bool Drawing::*kWas>
void switch_off(const Context& c, const Functions&, Drawing& d) {
  if (!(c.*kHas)) return;
  d.*kWas = glIsEnabled(kCap) != GL_FALSE;
  glDisable(kCap);
}
template <GLenum kCap, bool Drawing::*kWas>
void switch_back(const Context&, const Functions&, const Drawing& d) {
  if (d.*kWas) glEnable(kCap);
}

// An object binding that no attribute group keeps: read, unbound where something is bound,
// and bound again after the pops.
template <GLenum kBinding>
uint32_t bound() {
  GLint name = 0;
  glGetIntegerv(kBinding, &name);
  return static_cast<uint32_t>(name);
}
uint32_t sampler_of_unit0() {
  glActiveTexture(GL_TEXTURE0);
  return bound<GL_SAMPLER_BINDING>();
}
void bind_vertex_array(const Functions& f, uint32_t name) { f.bind_vertex_array(name); }
void use_program(const Functions& f, uint32_t name) { f.use_program(name); }
void bind_pipeline(const Functions& f, uint32_t name) { f.bind_program_pipeline(name); }
void bind_sampler_of_unit0(const Functions& f, uint32_t name) { f.bind_sampler(0, name); }

template <uint32_t (*kBound)(), void (*kBind)(const Functions&, uint32_t), bool Context::*kHas,
          uint32_t Drawing::*kWas>
void unbind(const Context& c, const Functions& f, Drawing& d) {
  if (!(c.*kHas)) return;
  d.*kWas = kBound();
  if (d.*kWas != 0) kBind(f, 0);
}
template <void (*kBind)(const Functions&, uint32_t), bool Context::*kHas, uint32_t Drawing::*kWas>
void bind_back(const Context& c, const Functions& f, const Drawing& d) {
  if (c.*kHas && d.*kWas != 0) kBind(f, d.*kWas);
}

// Everything of GL 2.1's fixed-function state (and of later compatibility contexts) that can
// change how triangles drawn from client arrays come out, in the order in which it is put.
constexpr Setting kSettings[] = {
    // The bound object's arrays are its owner's: object 0 goes in before the client push, so
    // the push and the pop act on its arrays alone. Arrays in client memory need it too.
    {"vertex array object 0", kSaved, false, true,
     unbind<bound<GL_VERTEX_ARRAY_BINDING>, bind_vertex_array, &Context::vertex_arrays, &Drawing::vertex_array>,
     bind_back<bind_vertex_array, &Context::vertex_arrays, &Drawing::vertex_array>},
    {"no shader program", kSaved, false, false,
     unbind<bound<GL_CURRENT_PROGRAM>, use_program, &Context::programs, &Drawing::program>,
     bind_back<use_program, &Context::programs, &Drawing::program>},
    // With no program in use, a bound pipeline's stages take the fixed function's place.
    {"no program pipeline", kSaved, false, false,
     unbind<bound<GL_PROGRAM_PIPELINE_BINDING>, bind_pipeline, &Context::pipelines, &Drawing::pipeline>,
     bind_back<bind_pipeline, &Context::pipelines, &Drawing::pipeline>},
    // A sampler object bound on unit 0 filters and wraps in place of the texture's own settings.
    {"no sampler object on unit 0", kSaved, false, false,
     unbind<sampler_of_unit0, bind_sampler_of_unit0, &Context::samplers, &Drawing::sampler>,
     bind_back<bind_sampler_of_unit0, &Context::samplers, &Drawing::sampler>},
    // No attribute group keeps these, or the pops of some drivers (Mesa's among them) do not give
    // them back.
    {"rasterizer discard off", kSaved, false, false,
     switch_off<GL_RASTERIZER_DISCARD, &Context::discard, &Drawing::discard>,
     switch_back<GL_RASTERIZER_DISCARD, &Drawing::discard>},
    {"primitive restart off", kSaved, false, false,
     switch_off<GL_PRIMITIVE_RESTART, &Context::restart, &Drawing::restart>,
     switch_back<GL_PRIMITIVE_RESTART, &Drawing::restart>},
    {"fixed-index primitive restart off", kSaved, false, false,
     switch_off<GL_PRIMITIVE_RESTART_FIXED_INDEX, &Context::fixed_restart, &Drawing::fixed_restart>,
     switch_back<GL_PRIMITIVE_RESTART_FIXED_INDEX, &Drawing::fixed_restart>},
    {"sample mask off", kSaved, false, false,
     switch_off<GL_SAMPLE_MASK, &Context::sample_mask, &Drawing::sample_mask>,
     switch_back<GL_SAMPLE_MASK, &Drawing::sample_mask>},
    {"colour sum off", kSaved, false, false,
     switch_off<GL_COLOR_SUM, &Context::colour_sum, &Drawing::colour_sum>,
     switch_back<GL_COLOR_SUM, &Drawing::colour_sum>},
    {"texture unit 0's LOD bias 0", kSaved, false, false,
     [](const Context& c, const Functions&, Drawing& d) {
       if (!c.at_least(1, 4)) return;
       glActiveTexture(GL_TEXTURE0);
       glGetTexEnvfv(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, &d.lod_bias);
       glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, 0.0f);
     },
     [](const Context&, const Functions&, const Drawing& d) {
       if (d.lod_bias == 0.0f) return;
       GLint active = GL_TEXTURE0;
       glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
       glActiveTexture(GL_TEXTURE0);
       glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, d.lod_bias);
       glActiveTexture(static_cast<GLenum>(active));
     }},
    // A cube map, 3D or rectangle texture enabled takes the place of the 2D one; any target on
    // another unit adds its texels in.
    {"on every unit the 1D, 3D, cube-map and rectangle targets off, 2D off but on unit 0",
     GL_ENABLE_BIT | GL_TEXTURE_BIT, false, false,
     [](const Context& c, const Functions&, Drawing&) {
       for (GLint unit = c.units - 1; unit >= 0; --unit) {
         glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
         glDisable(GL_TEXTURE_1D);
         glDisable(GL_TEXTURE_3D);
         glDisable(GL_TEXTURE_CUBE_MAP);
         if (c.rectangle) glDisable(GL_TEXTURE_RECTANGLE);
         if (unit > 0) glDisable(GL_TEXTURE_2D);
       }
     },
     nullptr},
    // Ends on unit 0, the one the drawing uses.
    {"on every unit no generated texture coordinates; unit 0 active", GL_ENABLE_BIT | GL_TEXTURE_BIT, false, false,
     [](const Context& c, const Functions&, Drawing&) {
       for (GLint unit = c.coords - 1; unit >= 0; --unit) {
         glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
         for (GLenum coordinate : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
           glDisable(coordinate);
       }
       glActiveTexture(GL_TEXTURE0);
     },
     nullptr},
    {"blend equation add for colour and alpha", GL_COLOR_BUFFER_BIT, false, false,
     [](const Context&, const Functions& f, Drawing&) {
       if (f.blend_equation_separate)
         f.blend_equation_separate(GL_FUNC_ADD, GL_FUNC_ADD);
       else if (f.blend_equation)
         f.blend_equation(GL_FUNC_ADD);
     },
     nullptr},
    {"colour and index logic ops off, full colour mask", GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT, false, false,
     [](const Context&, const Functions&, Drawing&) {
       glDisable(GL_COLOR_LOGIC_OP);
       glDisable(GL_INDEX_LOGIC_OP);
       glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
     },
     nullptr},
    {"scissor and stencil tests off", GL_ENABLE_BIT, false, false,
     [](const Context&, const Functions&, Drawing&) {
       glDisable(GL_SCISSOR_TEST);
       glDisable(GL_STENCIL_TEST);
     },
     nullptr},
    {"polygons filled, neither stippled, smoothed nor offset; no line or point smoothing",
     GL_POLYGON_BIT | GL_ENABLE_BIT, false, false,
     [](const Context&, const Functions&, Drawing&) {
       glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
       for (GLenum cap : {GL_POLYGON_STIPPLE, GL_POLYGON_SMOOTH, GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE,
                          GL_POLYGON_OFFSET_POINT, GL_LINE_SMOOTH, GL_POINT_SMOOTH})
         glDisable(cap);
     },
     nullptr},
    {"smooth shading", GL_LIGHTING_BIT, false, false,
     [](const Context&, const Functions&, Drawing&) { glShadeModel(GL_SMOOTH); }, nullptr},
    // The lit marks' colours go up to 1.6: they must reach the texture environment clamped to
    // 0..1, as GL's default has it.
    {"vertex colours clamped", GL_LIGHTING_BIT | GL_ENABLE_BIT, false, false,
     [](const Context& c, const Functions& f, Drawing&) {
       if (c.colour_clamp) f.clamp_color(GL_CLAMP_VERTEX_COLOR, GL_TRUE);
     },
     nullptr},
    // The depth test between occluders and marks needs the whole range, nearest first, and the
    // near plane's clipping.
    {"depth range 0..1", GL_VIEWPORT_BIT, false, false,
     [](const Context&, const Functions&, Drawing&) { glDepthRange(0.0, 1.0); }, nullptr},
    {"depth clamp off", GL_TRANSFORM_BIT | GL_ENABLE_BIT, false, false,
     [](const Context& c, const Functions&, Drawing&) {
       if (c.depth_clamp) glDisable(GL_DEPTH_CLAMP);
     },
     nullptr},
    {"every user clip plane off", GL_TRANSFORM_BIT | GL_ENABLE_BIT, false, false,
     [](const Context& c, const Functions&, Drawing&) {
       for (GLint plane = 0; plane < c.clip_planes; ++plane) glDisable(static_cast<GLenum>(GL_CLIP_PLANE0 + plane));
     },
     nullptr},
    {"sample alpha-to-coverage, alpha-to-one and coverage off", GL_MULTISAMPLE_BIT | GL_ENABLE_BIT, false, false,
     [](const Context&, const Functions&, Drawing&) {
       glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
       glDisable(GL_SAMPLE_ALPHA_TO_ONE);
       glDisable(GL_SAMPLE_COVERAGE);
     },
     nullptr},
    {"assembly vertex and fragment programs off", GL_ENABLE_BIT, false, false,
     [](const Context& c, const Functions&, Drawing&) {
       if (c.vertex_program) glDisable(GL_VERTEX_PROGRAM_ARB);
       if (c.fragment_program) glDisable(GL_FRAGMENT_PROGRAM_ARB);
     },
     nullptr},
    // Texture uploads happen inside the push too.
    {"pixel transfer at its defaults", GL_PIXEL_MODE_BIT, false, false,
     [](const Context&, const Functions&, Drawing&) {
       glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
       for (GLenum scale : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE}) glPixelTransferf(scale, 1.0f);
       for (GLenum bias : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS}) glPixelTransferf(bias, 0.0f);
     },
     nullptr},
    // Arrays left enabled would be read with their stale pointers, or take the place of ours:
    // generic attribute 0 is the position in a compatibility context.
    {"every client array off, client unit 0 active", GL_CLIENT_VERTEX_ARRAY_BIT, true, false,
     [](const Context& c, const Functions& f, Drawing&) {
       for (GLenum array : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_INDEX_ARRAY, GL_EDGE_FLAG_ARRAY})
         glDisableClientState(array);
       if (c.at_least(1, 4))
         for (GLenum array : {GL_SECONDARY_COLOR_ARRAY, GL_FOG_COORD_ARRAY}) glDisableClientState(array);
       for (GLint unit = c.coords - 1; unit >= 0; --unit) {
         glClientActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
         glDisableClientState(GL_TEXTURE_COORD_ARRAY);
       }
       if (f.disable_vertex_attrib_array)
         for (GLint index = 0; index < c.attribs; ++index) f.disable_vertex_attrib_array(static_cast<GLuint>(index));
     },
     nullptr},
    {"no buffer bound for arrays, indices or unpacking", GL_CLIENT_VERTEX_ARRAY_BIT | GL_CLIENT_PIXEL_STORE_BIT, true,
     false,
     [](const Context&, const Functions& f, Drawing&) {
       if (!f.bind_buffer) return;
       f.bind_buffer(GL_ARRAY_BUFFER, 0);
       f.bind_buffer(GL_ELEMENT_ARRAY_BUFFER, 0);
       f.bind_buffer(GL_PIXEL_UNPACK_BUFFER, 0);
     },
     nullptr},
    {"unpack state at its defaults", GL_CLIENT_PIXEL_STORE_BIT, true, false,
     [](const Context&, const Functions&, Drawing&) {
       glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
       glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
       glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
       glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
       glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
       glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
     },
     nullptr},
};

constexpr GLbitfield server_bits() {
  GLbitfield bits = 0;
  for (const Setting& s : kSettings)
    if (!s.client) bits |= s.kept_by;
  // The graphics state put directly: enables and the depth mask.
  return bits | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT;
}

// What XPLMSetGraphicsState was asked for, once more behind its cache.
void put_graphics_state(const GraphicsState& s, const Context& c) {
  set_enabled(GL_FOG, s.fog != 0);
  set_enabled(GL_LIGHTING, s.lighting != 0);
  set_enabled(GL_ALPHA_TEST, s.alpha_testing != 0);
  set_enabled(GL_BLEND, s.alpha_blending != 0);
  set_enabled(GL_DEPTH_TEST, s.depth_testing != 0);
  glDepthMask(s.depth_writing != 0 ? GL_TRUE : GL_FALSE);
  for (GLint unit = std::min<GLint>(c.units, s.texture_units) - 1; unit > 0; --unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glEnable(GL_TEXTURE_2D);
  }
  glActiveTexture(GL_TEXTURE0);
  set_enabled(GL_TEXTURE_2D, s.texture_units > 0);
}

// The stack depth and the deepest level of `mode`'s stack, and the matrix on top of it.
struct Stack {
  GLenum depth;
  GLint Context::*most;
  GLenum matrix;
};
Stack stack_of(GLenum mode) {
  if (mode == GL_PROJECTION) return {GL_PROJECTION_STACK_DEPTH, &Context::projection_depth, GL_PROJECTION_MATRIX};
  if (mode == GL_TEXTURE) return {GL_TEXTURE_STACK_DEPTH, &Context::texture_depth, GL_TEXTURE_MATRIX};
  return {GL_MODELVIEW_STACK_DEPTH, &Context::modelview_depth, GL_MODELVIEW_MATRIX};
}

}  // namespace

const uint32_t kDrawingBits = server_bits();

MatrixLevel push_matrix(uint32_t mode) {
  read_context();
  MatrixLevel level;
  level.mode = mode;
  const Stack stack = stack_of(mode);
  GLint depth = 0;
  glGetIntegerv(stack.depth, &depth);
  glMatrixMode(mode);
  level.pushed = depth < g_context.*stack.most;
  if (level.pushed)
    glPushMatrix();
  else
    glGetFloatv(stack.matrix, level.matrix);
  return level;
}

void pop_matrix(const MatrixLevel& level) {
  glMatrixMode(level.mode);
  if (level.pushed)
    glPopMatrix();
  else
    glLoadMatrixf(level.matrix);
}

Drawing begin_drawing(uint32_t attrib_bits, const GraphicsState& state) {
  XPLMSetGraphicsState(state.fog, state.texture_units, state.lighting, state.alpha_testing, state.alpha_blending,
                       state.depth_testing, state.depth_writing);
  read_context();
  const Context& c = g_context;
  const Functions& f = functions();
  Drawing drawing;
  for (const Setting& setting : kSettings)
    if (setting.before_push) setting.put(c, f, drawing);
  glPushAttrib(attrib_bits | kDrawingBits);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  for (const Setting& setting : kSettings)
    if (!setting.before_push) setting.put(c, f, drawing);

  GLint texture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  drawing.texture = texture;
  drawing.texture_matrix = push_matrix(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  put_graphics_state(state, c);
  return drawing;
}

void end_drawing(const Drawing& drawing) {
  glActiveTexture(GL_TEXTURE0);
  pop_matrix(drawing.texture_matrix);
  glMatrixMode(GL_MODELVIEW);
  // Textures were bound through the simulator, whose cache would otherwise believe the last
  // of them still bound once the pop has put the one found back.
  XPLMBindTexture2d(drawing.texture, 0);
  glPopClientAttrib();
  glPopAttrib();
  const Functions& f = functions();
  for (auto setting = std::rbegin(kSettings); setting != std::rend(kSettings); ++setting)
    if (setting->give_back) setting->give_back(g_context, f, drawing);
}

}  // namespace qmw::gl
