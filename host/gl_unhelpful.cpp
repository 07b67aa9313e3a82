// The unhelpful state: GL state as odd as the simulator may leave it when it calls a
// plugin, drawn from a running seed. A plugin that sets what it relies on draws the same
// picture from it as from the plain state.
#include <GL/gl.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "XPLMGraphics.h"
#include "host/display.h"
#include "host/gl_procs.h"
#include "host/gl_snapshot.h"
#include "host/render.h"

namespace host {
namespace {

constexpr int kGarbageBytes = 4096;

// Made once per context: buffers full of garbage for GL_ARRAY_BUFFER and
// GL_ELEMENT_ARRAY_BUFFER (a plugin that draws from client memory without unbinding them
// draws garbage), one red texture per target (1D, 2D, 3D, cube map, rectangle: a target left
// enabled shows as red), a vertex array object of the host's and a sampler object that
// filters nearest and clamps to the edge (where the context has sampler objects).
struct Made {
  GLuint buffers[2] = {0, 0};
  GLuint red_1d = 0, red_2d = 0, red_3d = 0, red_cube = 0, red_rectangle = 0;
  GLuint vertex_array = 0;
  GLuint sampler = 0;
  bool textures = false;
};
Made g_made;

void make_buffers() {
  const GlProcs& gl = gl_procs();
  if (g_made.buffers[0] != 0 || !gl.gen_buffers || !gl.bind_buffer || !gl.buffer_data) return;
  gl.gen_buffers(2, g_made.buffers);
  std::vector<unsigned char> garbage(kGarbageBytes);
  unsigned x = 0x9e3779b9u;
  for (unsigned char& b : garbage) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<unsigned char>(x >> 24);
  }
  for (GLuint buffer : g_made.buffers) {
    gl.bind_buffer(GL_ARRAY_BUFFER, buffer);
    gl.buffer_data(GL_ARRAY_BUFFER, kGarbageBytes, garbage.data(), GL_STATIC_DRAW);
  }
  gl.bind_buffer(GL_ARRAY_BUFFER, 0);
}

// Called from the plain state (pixel store at its initial values, no unpack buffer, unit 0
// active); the bindings of unit 0 are put back.
void make_textures() {
  if (g_made.textures) return;
  g_made.textures = true;
  static constexpr GLubyte kRed[4] = {255, 0, 0, 255};
  const GlProcs& gl = gl_procs();
  auto make = [](GLenum target, GLenum binding, GLuint& name, auto&& upload) {
    GLint was = 0;
    glGetIntegerv(binding, &was);
    glGenTextures(1, &name);
    glBindTexture(target, name);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    upload();
    glBindTexture(target, static_cast<GLuint>(was));
  };
  make(GL_TEXTURE_1D, GL_TEXTURE_BINDING_1D, g_made.red_1d,
       [] { glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kRed); });
  make(GL_TEXTURE_2D, GL_TEXTURE_BINDING_2D, g_made.red_2d,
       [] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kRed); });
  if (gl.tex_image_3d)
    make(GL_TEXTURE_3D, GL_TEXTURE_BINDING_3D, g_made.red_3d,
         [&gl] { gl.tex_image_3d(GL_TEXTURE_3D, 0, GL_RGBA, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kRed); });
  make(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BINDING_CUBE_MAP, g_made.red_cube, [] {
    for (int face = 0; face < 6; ++face)
      glTexImage2D(static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, GL_RGBA, 1, 1, 0, GL_RGBA,
                   GL_UNSIGNED_BYTE, kRed);
  });
  make(GL_TEXTURE_RECTANGLE, GL_TEXTURE_BINDING_RECTANGLE, g_made.red_rectangle,
       [] { glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kRed); });
  while (glGetError() != GL_NO_ERROR) {
  }
}

bool has_samplers() {
  const GlProcs& gl = gl_procs();
  return gl_version_at_least(3, 3) && gl.gen_samplers && gl.bind_sampler && gl.sampler_parameteri;
}

void make_sampler() {
  if (g_made.sampler != 0 || !has_samplers()) return;
  const GlProcs& gl = gl_procs();
  gl.gen_samplers(1, &g_made.sampler);
  static constexpr std::pair<GLenum, GLint> kParameters[] = {
      {GL_TEXTURE_MIN_FILTER, GL_NEAREST},    {GL_TEXTURE_MAG_FILTER, GL_NEAREST},
      {GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE}, {GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE},
      {GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE},
  };
  for (const auto& [pname, value] : kParameters) gl.sampler_parameteri(g_made.sampler, pname, value);
}

void enable(GLenum cap, bool on) {
  if (on)
    glEnable(cap);
  else
    glDisable(cap);
}

// The running seed, and what the kinds chose for the client arrays (set up afterwards, in
// the default vertex array object and in the host's when that is left bound).
struct Draw {
  unsigned& seed;
  // One kind alone: its variant that spoils the most, rather than one drawn from the seed.
  bool worst = false;
  bool edge_flag_array = false;
  int attrib_array = -1;
  bool vertex_array_object = false;

  // From the high bits: the low ones of this generator repeat with short periods.
  unsigned next(unsigned n) {
    seed = seed * 1664525u + 1013904223u;
    return n == 0 ? 0u : (seed >> 16) % n;
  }
  bool flag() { return next(2) != 0; }
  template <class T, std::size_t N>
  const T& pick(const T (&from)[N]) {
    return from[next(N)];
  }
};

// A red texture enabled on unit 0 on a target that outranks GL_TEXTURE_2D (or that the
// simulator's cache knows nothing of).
void red_target(GLenum target, GLuint texture) {
  if (texture == 0) return;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(target, texture);
  glEnable(target);
}

void put_cube_map(Draw&) { red_target(GL_TEXTURE_CUBE_MAP, g_made.red_cube); }
void put_texture_3d(Draw&) { red_target(GL_TEXTURE_3D, g_made.red_3d); }
void put_texture_1d(Draw&) { red_target(GL_TEXTURE_1D, g_made.red_1d); }
void put_texture_rectangle(Draw&) { red_target(GL_TEXTURE_RECTANGLE, g_made.red_rectangle); }

void put_colour_sum(Draw&) {
  if (!gl_procs().secondary_color3f) return;
  glEnable(GL_COLOR_SUM);
  gl_procs().secondary_color3f(1.0f, 0.0f, 0.0f);
}

void put_reverse_subtract(Draw& d) {
  if (!gl_procs().blend_equation_separate) return;
  static constexpr GLenum kEquations[][2] = {{GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_ADD},
                                             {GL_FUNC_ADD, GL_FUNC_REVERSE_SUBTRACT},
                                             {GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT}};
  const auto& e = d.worst ? kEquations[2] : d.pick(kEquations);
  gl_procs().blend_equation_separate(e[0], e[1]);
}

void put_logic_op(Draw& d) {
  static constexpr GLenum kOps[] = {GL_XOR, GL_INVERT, GL_COPY_INVERTED, GL_CLEAR};
  glEnable(GL_COLOR_LOGIC_OP);
  glLogicOp(d.pick(kOps));
}

// A plane that nothing in front of the eye is inside: -w >= 0.
void put_clip_plane(Draw& d) {
  const int planes = gl_watched_clip_planes();
  if (planes == 0) return;
  static constexpr GLdouble kNothing[4] = {0.0, 0.0, 0.0, -1.0};
  const GLenum plane = static_cast<GLenum>(GL_CLIP_PLANE0 + d.next(static_cast<unsigned>(planes)));
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();  // the caller loads the phase's matrices afterwards
  glClipPlane(plane, kNothing);
  glEnable(plane);
}

// Every other pixel, as a checkerboard; unpacked with the plain pixel store.
void put_polygon_stipple(Draw&) {
  GLubyte pattern[128];
  for (int row = 0; row < 32; ++row)
    for (int byte = 0; byte < 4; ++byte) pattern[row * 4 + byte] = row % 2 == 0 ? 0xaa : 0x55;
  glPolygonStipple(pattern);
  glEnable(GL_POLYGON_STIPPLE);
}

void put_flat_shading(Draw&) { glShadeModel(GL_FLAT); }

void put_lod_bias(Draw& d) {
  static constexpr GLfloat kBiases[] = {3.0f, 6.0f};
  glActiveTexture(GL_TEXTURE0);
  glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, d.worst ? kBiases[1] : d.pick(kBiases));
}

void put_texture_generation(Draw& d) {
  glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + (d.worst ? 0 : d.next(2))));
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
}

void put_sample_coverage(Draw& d) {
  const unsigned which = d.worst ? 2 : d.next(3);
  if (which != 1) glEnable(GL_SAMPLE_COVERAGE);
  if (which != 0) glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  if (gl_procs().sample_coverage) gl_procs().sample_coverage(0.5f, d.flag() ? GL_TRUE : GL_FALSE);
}

void put_current_colour(Draw& d) {
  glColor4f(static_cast<float>(d.next(256)) / 255.0f, static_cast<float>(d.next(256)) / 255.0f,
            static_cast<float>(d.next(256)) / 255.0f, static_cast<float>(d.next(256)) / 255.0f);
}

// A range that puts everything at one depth, or one that reverses it.
void put_depth_range(Draw& d) {
  static constexpr GLdouble kRanges[][2] = {{0.5, 0.5}, {1.0, 0.0}};
  const auto& r = d.worst ? kRanges[0] : d.pick(kRanges);
  glDepthRange(r[0], r[1]);
}

// It outranks the filtering and wrapping of whatever texture is bound on unit 0.
void put_sampler(Draw&) {
  if (g_made.sampler != 0) gl_procs().bind_sampler(0, g_made.sampler);
}

void put_depth_clamp(Draw&) {
  if (gl_version_at_least(3, 2)) glEnable(GL_DEPTH_CLAMP);
}

void put_vertex_colour_clamp(Draw&) {
  if (gl_version_at_least(3, 0) && gl_procs().clamp_color) gl_procs().clamp_color(GL_CLAMP_VERTEX_COLOR, GL_FALSE);
}

// Unit 0's texture-matrix stack pushed to its maximum depth: a push overflows, and a pop
// takes the caller's level. Every level below the top holds a different shift; the top holds
// what it held (the identity of the plain state, or the seeded mode's matrix loaded later).
void put_texture_stack_full(Draw&) {
  GLint most = 0, depth = 1;
  glGetIntegerv(GL_MAX_TEXTURE_STACK_DEPTH, &most);
  glActiveTexture(GL_TEXTURE0);
  glMatrixMode(GL_TEXTURE);
  glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depth);
  GLfloat top[16];
  glGetFloatv(GL_TEXTURE_MATRIX, top);
  for (; depth < most; ++depth) {
    glLoadIdentity();
    glTranslatef(0.125f * static_cast<float>(depth), 0.0625f * static_cast<float>(depth), 0.0f);
    glPushMatrix();
  }
  glLoadMatrixf(top);
  glMatrixMode(GL_MODELVIEW);
}

void put_edge_flag_array(Draw& d) { d.edge_flag_array = true; }
void put_vertex_attrib_array(Draw& d) {
  const int attribs = gl_watched_attribs();
  if (attribs > 0 && gl_procs().enable_vertex_attrib_array && gl_procs().vertex_attrib_pointer)
    d.attrib_array = static_cast<int>(d.next(static_cast<unsigned>(attribs)));
}
void put_vertex_array_object(Draw& d) {
  d.vertex_array_object = gl_procs().bind_vertex_array && gl_procs().gen_vertex_arrays;
}

// Behind the simulator's cache: enabled directly, so XPLMSetGraphicsState believes them off
// (or as it set them) and skips them.
void put_fog(Draw& d) {
  static constexpr GLfloat kPink[4] = {1.0f, 0.4f, 0.7f, 1.0f};
  glFogfv(GL_FOG_COLOR, kPink);
  if (d.worst || d.flag()) {
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 0.0f);
    glFogf(GL_FOG_END, 1.0f);
  } else {
    glFogi(GL_FOG_MODE, GL_EXP);
    glFogf(GL_FOG_DENSITY, 2.0f);
  }
  glEnable(GL_FOG);
}

// With a function that drops what is faint.
void put_alpha_test(Draw& d) {
  static constexpr GLfloat kRefs[] = {0.5f, 0.75f};
  glAlphaFunc(GL_GREATER, d.worst ? kRefs[1] : d.pick(kRefs));
  glEnable(GL_ALPHA_TEST);
}

void put_lighting(Draw&) { glEnable(GL_LIGHTING); }

void put_unit1_texture(Draw&) {
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, g_made.red_2d);
  glEnable(GL_TEXTURE_2D);
  glActiveTexture(GL_TEXTURE0);
}

enum class Stage {
  kServer,       // server state, before the client arrays
  kArrays,       // chooses client arrays
  kBehindCache,  // after the cache is synchronised
};

struct Kind {
  const char* name;
  Stage stage;
  void (*put)(Draw&);
  // Drawn from the seed in the unhelpful mode; the current colour is arbitrary always.
  bool seeded = true;
  // Alone, the texture units the simulator's cache is to believe enabled: unit 1 enabled
  // behind a cache that believes one unit survives a plugin's XPLMSetGraphicsState for one.
  int cached_units = 0;
};

constexpr Kind kKinds[] = {
    {"cube_map", Stage::kServer, put_cube_map},
    {"texture_3d", Stage::kServer, put_texture_3d},
    {"texture_1d", Stage::kServer, put_texture_1d},
    {"texture_rectangle", Stage::kServer, put_texture_rectangle},
    {"colour_sum", Stage::kServer, put_colour_sum},
    {"reverse_subtract", Stage::kServer, put_reverse_subtract},
    {"logic_op", Stage::kServer, put_logic_op},
    {"clip_plane", Stage::kServer, put_clip_plane},
    {"polygon_stipple", Stage::kServer, put_polygon_stipple},
    {"flat_shading", Stage::kServer, put_flat_shading},
    {"lod_bias", Stage::kServer, put_lod_bias},
    {"texture_generation", Stage::kServer, put_texture_generation},
    {"sample_coverage", Stage::kServer, put_sample_coverage},
    {"current_colour", Stage::kServer, put_current_colour, false},
    {"edge_flag_array", Stage::kArrays, put_edge_flag_array},
    {"vertex_attrib_array", Stage::kArrays, put_vertex_attrib_array},
    {"vertex_array_object", Stage::kArrays, put_vertex_array_object},
    {"fog", Stage::kBehindCache, put_fog},
    {"alpha_test", Stage::kBehindCache, put_alpha_test},
    {"lighting", Stage::kBehindCache, put_lighting},
    {"unit1_texture", Stage::kBehindCache, put_unit1_texture, true, 1},
    {"depth_range", Stage::kServer, put_depth_range},
    {"sampler", Stage::kServer, put_sampler},
    {"depth_clamp", Stage::kServer, put_depth_clamp},
    {"vertex_colour_clamp", Stage::kServer, put_vertex_colour_clamp},
    {"texture_stack_full", Stage::kServer, put_texture_stack_full},
};

// Puts the kinds of one stage: all of them drawn from the seed, or only one.
void put_stage(Stage stage, Draw& d, int only) {
  for (int k = 0; k < static_cast<int>(std::size(kKinds)); ++k) {
    const Kind& kind = kKinds[k];
    if (kind.stage != stage) continue;
    if (only >= 0 ? k == only : kind.seeded && d.flag()) kind.put(d);
  }
}

// What the seeded mode always does to the client arrays: the vertex array on, the others
// of unit 0 as they come, garbage buffers bound, unit 1's texture coordinates on.
struct OddArrays {
  bool normal = false, colour = false, coords0 = false;
};

// Every array of the vertex array object bound now off, with its pointer into the garbage
// buffer (never at client address 0, whatever a plugin then enables in it).
void reset_host_vertex_array() {
  const GlProcs& gl = gl_procs();
  gl.bind_buffer(GL_ARRAY_BUFFER, g_made.buffers[0]);
  glVertexPointer(4, GL_FLOAT, 0, nullptr);
  glNormalPointer(GL_FLOAT, 0, nullptr);
  glColorPointer(4, GL_FLOAT, 0, nullptr);
  glIndexPointer(GL_FLOAT, 0, nullptr);
  glEdgeFlagPointer(0, nullptr);
  if (gl.secondary_color_pointer) gl.secondary_color_pointer(3, GL_FLOAT, 0, nullptr);
  if (gl.fog_coord_pointer) gl.fog_coord_pointer(GL_FLOAT, 0, nullptr);
  for (GLenum array : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_INDEX_ARRAY, GL_EDGE_FLAG_ARRAY,
                       GL_FOG_COORD_ARRAY, GL_SECONDARY_COLOR_ARRAY})
    glDisableClientState(array);
  for (int unit = 0; unit < gl_watched_units(); ++unit) {
    glClientActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glTexCoordPointer(4, GL_FLOAT, 0, nullptr);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  glClientActiveTexture(GL_TEXTURE0);
  for (int index = 0; index < gl_watched_attribs(); ++index) {
    gl.vertex_attrib_pointer(static_cast<GLuint>(index), 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.disable_vertex_attrib_array(static_cast<GLuint>(index));
  }
  gl.bind_buffer(GL_ARRAY_BUFFER, 0);
  gl.bind_buffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// The client arrays into the vertex array object bound now.
void put_arrays(const Draw& d, const OddArrays* odd) {
  const GlProcs& gl = gl_procs();
  if (odd) {
    glClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_VERTEX_ARRAY);
    for (auto [array, on] : {std::pair{GL_NORMAL_ARRAY, odd->normal}, std::pair{GL_COLOR_ARRAY, odd->colour},
                             std::pair{GL_TEXTURE_COORD_ARRAY, odd->coords0}}) {
      if (on)
        glEnableClientState(array);
      else
        glDisableClientState(array);
    }
  }
  if (gl.bind_buffer && g_made.buffers[0] != 0 && (d.edge_flag_array || d.attrib_array >= 0)) {
    // Their data from the garbage buffer, never from client address 0.
    gl.bind_buffer(GL_ARRAY_BUFFER, g_made.buffers[0]);
    if (d.edge_flag_array) {
      glEdgeFlagPointer(0, nullptr);
      glEnableClientState(GL_EDGE_FLAG_ARRAY);
    }
    if (d.attrib_array >= 0) {
      const GLuint index = static_cast<GLuint>(d.attrib_array);
      gl.vertex_attrib_pointer(index, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
      gl.enable_vertex_attrib_array(index);
    }
    gl.bind_buffer(GL_ARRAY_BUFFER, 0);
  }
  if (odd && gl.bind_buffer) {
    gl.bind_buffer(GL_ARRAY_BUFFER, g_made.buffers[0]);
    gl.bind_buffer(GL_ELEMENT_ARRAY_BUFFER, g_made.buffers[1]);
  }
  if (odd) {
    glClientActiveTexture(GL_TEXTURE1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  }
}

// The arrays in the default vertex array object and, when it is left bound, in the host's.
void put_all_arrays(const Draw& d, const OddArrays* odd) {
  put_arrays(d, odd);
  const GlProcs& gl = gl_procs();
  if (!d.vertex_array_object || g_made.buffers[0] == 0 || !gl.vertex_attrib_pointer ||
      !gl.disable_vertex_attrib_array)
    return;
  const GLint client = [] {
    GLint c = GL_TEXTURE0;
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &c);
    return c;
  }();
  GLint array_buffer = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &array_buffer);
  if (g_made.vertex_array == 0) gl.gen_vertex_arrays(1, &g_made.vertex_array);
  gl.bind_vertex_array(g_made.vertex_array);
  reset_host_vertex_array();
  put_arrays(d, odd);
  gl.bind_buffer(GL_ARRAY_BUFFER, static_cast<GLuint>(array_buffer));
  glClientActiveTexture(static_cast<GLenum>(client));
}

}  // namespace

std::vector<std::string> unhelpful_kinds() {
  std::vector<std::string> out;
  for (const Kind& kind : kKinds) out.push_back(kind.name);
  return out;
}

void unhelpful_forget() { g_made = Made{}; }

void unhelpful_unbind() {
  static constexpr std::pair<GLenum, GLenum> kTargets[] = {
      {GL_TEXTURE_1D, GL_TEXTURE_BINDING_1D},
      {GL_TEXTURE_2D, GL_TEXTURE_BINDING_2D},
      {GL_TEXTURE_3D, GL_TEXTURE_BINDING_3D},
      {GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BINDING_CUBE_MAP},
      {GL_TEXTURE_RECTANGLE, GL_TEXTURE_BINDING_RECTANGLE},
  };
  if (!g_made.textures) return;
  const GLuint ours[] = {g_made.red_1d, g_made.red_2d, g_made.red_3d, g_made.red_cube, g_made.red_rectangle};
  for (const auto& [target, binding] : kTargets) {
    GLint bound = 0;
    glGetIntegerv(binding, &bound);
    if (bound != 0 && std::find(std::begin(ours), std::end(ours), static_cast<GLuint>(bound)) != std::end(ours))
      glBindTexture(target, 0);
  }
}

void unhelpful_state(unsigned& seed, int width_px, int height_px, int only) {
  Draw d{seed};
  make_buffers();
  make_textures();
  make_sampler();
  if (only >= 0) {
    d.worst = true;
    if (kKinds[only].cached_units > 0) XPLMSetGraphicsState(0, kKinds[only].cached_units, 0, 0, 0, 0, 0);
    put_stage(Stage::kServer, d, only);
    put_stage(Stage::kArrays, d, only);
    put_all_arrays(d, nullptr);
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    graphics_cache_sync();
    put_stage(Stage::kBehindCache, d, only);
    graphics_cache_note_handed();
    return;
  }

  // The graphics state the simulator caches, in any combination.
  const int fog = d.flag(), units = static_cast<int>(d.next(3)), lighting = d.flag(), alpha = d.flag(),
            blend = d.flag(), depth_test = d.flag(), depth_write = d.flag();
  XPLMSetGraphicsState(fog, units, lighting, alpha, blend, depth_test, depth_write);
  XPLMBindTexture2d(static_cast<int>(d.next(4)), 0);
  static constexpr GLenum kBlends[][2] = {{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
                                          {GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
                                          {GL_ONE, GL_ZERO},
                                          {GL_DST_COLOR, GL_ZERO},
                                          {GL_ONE, GL_ONE}};
  const auto& b = d.pick(kBlends);
  glBlendFunc(b[0], b[1]);
  static constexpr GLenum kDepthFuncs[] = {GL_LESS, GL_LEQUAL, GL_GREATER, GL_GEQUAL, GL_ALWAYS};
  glDepthFunc(d.pick(kDepthFuncs));
  enable(GL_CULL_FACE, d.flag());
  glCullFace(d.flag() ? GL_BACK : GL_FRONT);
  glFrontFace(d.flag() ? GL_CCW : GL_CW);
  put_current_colour(d);

  // What spoils fixed-function drawing besides, each as it comes.
  put_stage(Stage::kServer, d, -1);

  // A scissor box inside the screen that always cuts some of it off.
  const unsigned w = static_cast<unsigned>(width_px > 4 ? width_px : 4);
  const unsigned h = static_cast<unsigned>(height_px > 4 ? height_px : 4);
  glEnable(GL_SCISSOR_TEST);
  glScissor(static_cast<GLint>(d.next(w / 4 + 1)), static_cast<GLint>(d.next(h / 4 + 1)),
            static_cast<GLsizei>(w / 2 + d.next(w / 4)), static_cast<GLsizei>(h / 2 + d.next(h / 4)));
  // A stencil test that fails every fragment.
  static constexpr GLenum kStencilOps[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_INVERT};
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_NEVER, static_cast<GLint>(d.next(256)), d.next(256) | 1u);
  glStencilOp(d.pick(kStencilOps), d.pick(kStencilOps), d.pick(kStencilOps));
  glStencilMask(d.next(256));
  // Some colour channels masked, never none.
  const unsigned mask = d.next(15);
  glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
  static constexpr GLint kAlignments[] = {2, 8};
  glPixelStorei(GL_UNPACK_ALIGNMENT, d.pick(kAlignments));
  // Texture matrices that scale and shift, on the units a plugin uses first.
  static constexpr float kScales[] = {2.0f, -1.0f, 0.5f};
  for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1}) {
    glActiveTexture(unit);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glTranslatef(0.25f, 0.5f, 0.0f);
    glScalef(d.pick(kScales), d.pick(kScales), 1.0f);
  }
  glMatrixMode(GL_MODELVIEW);

  // Client arrays: the vertex array on, the others of unit 0 as they come, and unit 1's
  // texture coordinates on.
  OddArrays odd;
  odd.normal = d.flag();
  odd.colour = d.flag();
  odd.coords0 = d.flag();
  put_stage(Stage::kArrays, d, -1);
  put_all_arrays(d, &odd);

  // The simulator's cache knows its own state, however odd; then what is left behind it.
  glActiveTexture(GL_TEXTURE0);
  graphics_cache_sync();
  put_stage(Stage::kBehindCache, d, -1);
  graphics_cache_note_handed();
  // Texture unit 1 active, on the server and the client.
  glActiveTexture(GL_TEXTURE1);
  glClientActiveTexture(GL_TEXTURE1);
}

}  // namespace host
