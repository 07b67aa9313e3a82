// The watched OpenGL state, item by item: what a draw callback or window draw function must
// leave as it found it. What XPLMSetGraphicsState and XPLMBindTexture2d manage (fog,
// lighting, alpha test, blending, depth test and writes, GL_TEXTURE_2D on the units they
// count, the textures bound there) is not here: a plugin may leave that changed, and the
// simulator's cache watches it (graphics.cpp).
#include <GL/gl.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <utility>

#include "host/gl_items.h"
#include "host/gl_procs.h"
#include "host/render.h"

namespace host {
namespace {

using Item = GlItem;
using Values = std::vector<double>;

// Every item holds its state as doubles, so enum values are turned back here by truncating toward
// zero to a long long and then converting that to the unsigned GLenum.
GLenum as_enum(double v) { return static_cast<GLenum>(static_cast<long long>(v)); }
GLint as_int(double v) { return static_cast<GLint>(static_cast<long long>(v)); }
// Goes through the signed int so that a value read with glGetIntegerv converts back to the same
// bits as the GLuint name.
GLuint as_uint(double v) { return static_cast<GLuint>(as_int(v)); }

// Reads n integers of pname into out, replacing what it held. The 16-slot buffer covers the
// largest integer query used here (four for viewport and scissor box), so n must not exceed 16.
void get_ints(GLenum pname, int n, Values& out) {
  GLint v[16] = {};
  glGetIntegerv(pname, v);
  out.assign(v, v + n);
}

// Same as get_ints for float queries; 16 slots fit the 4x4 matrices the matrix items read.
void get_floats(GLenum pname, int n, Values& out) {
  GLfloat v[16] = {};
  glGetFloatv(pname, v);
  out.assign(v, v + n);
}

void enable(GLenum cap, bool on) {
  if (on)
    glEnable(cap);
  else
    glDisable(cap);
}

void enable_client(GLenum array, bool on) {
  if (on)
    glEnableClientState(array);
  else
    glDisableClientState(array);
}

// A switch read as 1.0 or 0.0 by glIsEnabled; on write, any nonzero value enables the capability
// and zero disables it.
Item capability(std::string name, GLenum cap) {
  return {std::move(name), false, [cap](Values& o) { o = {glIsEnabled(cap) ? 1.0 : 0.0}; },
          [cap](const Values& v) { enable(cap, v[0] != 0); }};
}

// glIsEnabled also answers for client-side arrays, so reading matches capability; only the write
// differs, using glEnableClientState or glDisableClientState.
Item client_array(std::string name, GLenum array) {
  return {std::move(name), false, [array](Values& o) { o = {glIsEnabled(array) ? 1.0 : 0.0}; },
          [array](const Values& v) { enable_client(array, v[0] != 0); }};
}

// Reads the object bound at pname and rebinds it to target. When the context gave no
// buffer-binding entry point, the write does nothing and the binding stays as the callback left
// it.
Item buffer_binding(std::string name, GLenum pname, GLenum target) {
  return {std::move(name), false, [pname](Values& o) { get_ints(pname, 1, o); },
          [target](const Values& v) {
            if (gl_procs().bind_buffer) gl_procs().bind_buffer(target, as_uint(v[0]));
          }};
}

// One integer pixel-store parameter, read and written back with glPixelStorei.
Item pixel_store(std::string name, GLenum pname) {
  return {std::move(name), false, [pname](Values& o) { get_ints(pname, 1, o); },
          [pname](const Values& v) { glPixelStorei(pname, as_int(v[0])); }};
}

// Sixteen floats in the order glGetFloatv returns them, which is the order glLoadMatrixf takes.
// The write leaves the matrix mode set to mode; the matrix-mode item at the end of the list
// restores it.
Item matrix(std::string name, GLenum pname, GLenum mode) {
  return {std::move(name), false, [pname](Values& o) { get_floats(pname, 16, o); },
          [mode](const Values& v) {
            GLfloat m[16];
            std::copy(v.begin(), v.begin() + 16, m);
            glMatrixMode(mode);
            glLoadMatrixf(m);
          }};
}

// An item of one texture unit: the unit made active around its read and write.
Item on_unit(GLenum texture, Item item) {
  // Texture state is per active unit, so both the read and the write first select the unit and
  // then run the wrapped item's read or write. Neither restores the previously active unit; the
  // active-texture item does that.
  return {std::move(item.name), false,
          [texture, read = std::move(item.read)](Values& o) {
            glActiveTexture(texture);
            read(o);
          },
          [texture, write = std::move(item.write)](const Values& v) {
            glActiveTexture(texture);
            write(v);
          }};
}

// The pixel-store state that glGetPolygonStipple packs with (or glPolygonStipple unpacks
// with) set to its initial values around body, with no buffer bound there: a callback's
// leftovers must not bend the reading or writing of another item.
void with_plain_pixel_store(bool pack, const std::function<void()>& body) {
  // The six parameters that shape how a 32x32 bitmap is packed or unpacked; the image-height and
  // skip-images parameters of the full pixel-store set are not touched here.
  static constexpr GLenum kPack[] = {GL_PACK_ALIGNMENT,   GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS,
                                     GL_PACK_SKIP_PIXELS, GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST};
  static constexpr GLenum kUnpack[] = {GL_UNPACK_ALIGNMENT,   GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS,
                                       GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST};
  const GLenum* names = pack ? kPack : kUnpack;
  const GLenum binding = pack ? GL_PIXEL_PACK_BUFFER_BINDING : GL_PIXEL_UNPACK_BUFFER_BINDING;
  const GLenum target = pack ? GL_PIXEL_PACK_BUFFER : GL_PIXEL_UNPACK_BUFFER;
  // The current values and the buffer binding are saved first so that they can be put back exactly
  // after body runs.
  GLint was[6] = {}, buffer = 0;
  for (int k = 0; k < 6; ++k) glGetIntegerv(names[k], &was[k]);
  glGetIntegerv(binding, &buffer);
  // Initial values: an alignment of 4 and zero for every other parameter. Row length 0 means the
  // pattern's own width, and swap bytes and LSB-first read as false.
  for (int k = 0; k < 6; ++k) glPixelStorei(names[k], k == 0 ? 4 : 0);
  const GlProcs& gl = gl_procs();
  // With a pixel buffer bound, the pattern pointer would be taken as an offset into that buffer,
  // so the target is unbound for the call.
  if (gl.bind_buffer) gl.bind_buffer(target, 0);
  body();
  // Restored in the same order they were saved, so the pixel-store items read later see the
  // callback's values and not the plain ones.
  for (int k = 0; k < 6; ++k) glPixelStorei(names[k], was[k]);
  // The saved binding comes back only when the bind entry point exists; without it, nothing was
  // unbound either.
  if (gl.bind_buffer) gl.bind_buffer(target, static_cast<GLuint>(buffer));
}

// Front and back stencil state are held together per item, because the separate setters restore
// each face on its own.
void add_stencil(std::vector<Item>& t) {
  t.push_back(capability("stencil test", GL_STENCIL_TEST));
  t.push_back({"stencil function",
               false,
               [](Values& o) {
                 Values f, b;
                 // The first three values are the front function, reference and value mask, and
                 // the next three are the back ones, matching the argument order of the two calls
                 // in the write.
                 for (GLenum p : {GL_STENCIL_FUNC, GL_STENCIL_REF, GL_STENCIL_VALUE_MASK}) {
                   get_ints(p, 1, b);
                   f.push_back(b[0]);
                 }
                 for (GLenum p : {GL_STENCIL_BACK_FUNC, GL_STENCIL_BACK_REF, GL_STENCIL_BACK_VALUE_MASK}) {
                   get_ints(p, 1, b);
                   f.push_back(b[0]);
                 }
                 o = f;
               },
               [](const Values& v) {
                 // Without the separate entry point, nothing is written and both faces keep what
                 // the callback set.
                 if (!gl_procs().stencil_func_separate) return;
                 gl_procs().stencil_func_separate(GL_FRONT, as_enum(v[0]), as_int(v[1]), as_uint(v[2]));
                 gl_procs().stencil_func_separate(GL_BACK, as_enum(v[3]), as_int(v[4]), as_uint(v[5]));
               }});
  // Six enums: fail, depth-fail and depth-pass for the front face, then the same three for the
  // back.
  t.push_back({"stencil operations",
               false,
               [](Values& o) {
                 Values f, b;
                 for (GLenum p : {GL_STENCIL_FAIL, GL_STENCIL_PASS_DEPTH_FAIL, GL_STENCIL_PASS_DEPTH_PASS,
                                  GL_STENCIL_BACK_FAIL, GL_STENCIL_BACK_PASS_DEPTH_FAIL,
                                  GL_STENCIL_BACK_PASS_DEPTH_PASS}) {
                   get_ints(p, 1, b);
                   f.push_back(b[0]);
                 }
                 o = f;
               },
               [](const Values& v) {
                 if (!gl_procs().stencil_op_separate) return;
                 gl_procs().stencil_op_separate(GL_FRONT, as_enum(v[0]), as_enum(v[1]), as_enum(v[2]));
                 gl_procs().stencil_op_separate(GL_BACK, as_enum(v[3]), as_enum(v[4]), as_enum(v[5]));
               }});
  t.push_back({"stencil write mask",
               false,
               [](Values& o) {
                 Values b;
                 // The front mask fills o, and the back mask is appended, giving two values in
                 // front-then-back order.
                 get_ints(GL_STENCIL_WRITEMASK, 1, o);
                 get_ints(GL_STENCIL_BACK_WRITEMASK, 1, b);
                 o.push_back(b[0]);
               },
               [](const Values& v) {
                 if (!gl_procs().stencil_mask_separate) return;
                 gl_procs().stencil_mask_separate(GL_FRONT, as_uint(v[0]));
                 gl_procs().stencil_mask_separate(GL_BACK, as_uint(v[1]));
               }});
}

void add_raster(std::vector<Item>& t) {
  // x, y, width and height, read and written as four integers.
  t.push_back({"viewport", false, [](Values& o) { get_ints(GL_VIEWPORT, 4, o); },
               [](const Values& v) { glViewport(as_int(v[0]), as_int(v[1]), as_int(v[2]), as_int(v[3])); }});
  t.push_back(capability("scissor test", GL_SCISSOR_TEST));
  t.push_back({"scissor box", false, [](Values& o) { get_ints(GL_SCISSOR_BOX, 4, o); },
               [](const Values& v) { glScissor(as_int(v[0]), as_int(v[1]), as_int(v[2]), as_int(v[3])); }});
  t.push_back({"depth function", false, [](Values& o) { get_ints(GL_DEPTH_FUNC, 1, o); },
               [](const Values& v) { glDepthFunc(as_enum(v[0])); }});
  // Read as doubles so that the near and far values keep full precision when they are written
  // back.
  t.push_back({"depth range", false,
               [](Values& o) {
                 GLdouble r[2] = {};
                 glGetDoublev(GL_DEPTH_RANGE, r);
                 o = {r[0], r[1]};
               },
               [](const Values& v) { glDepthRange(v[0], v[1]); }});
  // Each GLboolean becomes 0.0 or 1.0, one per channel in red, green, blue, alpha order.
  t.push_back({"colour mask", false,
               [](Values& o) {
                 GLboolean m[4] = {};
                 glGetBooleanv(GL_COLOR_WRITEMASK, m);
                 o = {double(m[0]), double(m[1]), double(m[2]), double(m[3])};
               },
               [](const Values& v) { glColorMask(v[0] != 0, v[1] != 0, v[2] != 0, v[3] != 0); }});
  // Held as four values, source and destination RGB and then source and destination alpha, which
  // is the argument order of the separate blend call.
  t.push_back({"blend function", false,
               [](Values& o) {
                 Values b;
                 o.clear();
                 // o is cleared first because the values are appended one by one.
                 for (GLenum p : {GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA, GL_BLEND_DST_ALPHA}) {
                   get_ints(p, 1, b);
                   o.push_back(b[0]);
                 }
               },
               [](const Values& v) {
                 // The separate call sets both pairs in one step; when the entry point is missing,
                 // the function is left unrestored.
                 if (gl_procs().blend_func_separate)
                   gl_procs().blend_func_separate(as_enum(v[0]), as_enum(v[1]), as_enum(v[2]), as_enum(v[3]));
               }});
  t.push_back({"blend equation", false,
               [](Values& o) {
                 Values b;
                 get_ints(GL_BLEND_EQUATION_RGB, 1, o);
                 get_ints(GL_BLEND_EQUATION_ALPHA, 1, b);
                 o.push_back(b[0]);
               },
               [](const Values& v) {
                 if (gl_procs().blend_equation_separate)
                   gl_procs().blend_equation_separate(as_enum(v[0]), as_enum(v[1]));
               }});
  t.push_back({"blend colour", false, [](Values& o) { get_floats(GL_BLEND_COLOR, 4, o); },
               [](const Values& v) {
                 if (gl_procs().blend_color)
                   gl_procs().blend_color(float(v[0]), float(v[1]), float(v[2]), float(v[3]));
               }});
  // Two values: the comparison enum read as an integer, and the reference value read as a float.
  t.push_back({"alpha function", false,
               [](Values& o) {
                 Values r;
                 get_ints(GL_ALPHA_TEST_FUNC, 1, o);
                 get_floats(GL_ALPHA_TEST_REF, 1, r);
                 o.push_back(r[0]);
               },
               [](const Values& v) { glAlphaFunc(as_enum(v[0]), float(v[1])); }});
  add_stencil(t);
}

void add_polygons(std::vector<Item>& t) {
  t.push_back(capability("face culling", GL_CULL_FACE));
  t.push_back({"cull face", false, [](Values& o) { get_ints(GL_CULL_FACE_MODE, 1, o); },
               [](const Values& v) { glCullFace(as_enum(v[0])); }});
  t.push_back({"front face", false, [](Values& o) { get_ints(GL_FRONT_FACE, 1, o); },
               [](const Values& v) { glFrontFace(as_enum(v[0])); }});
  // GL_POLYGON_MODE yields two values, front then back, which the write restores face by face.
  t.push_back({"polygon mode", false, [](Values& o) { get_ints(GL_POLYGON_MODE, 2, o); },
               [](const Values& v) {
                 glPolygonMode(GL_FRONT, as_enum(v[0]));
                 glPolygonMode(GL_BACK, as_enum(v[1]));
               }});
  t.push_back({"polygon offset", false,
               [](Values& o) {
                 Values u;
                 get_floats(GL_POLYGON_OFFSET_FACTOR, 1, o);
                 get_floats(GL_POLYGON_OFFSET_UNITS, 1, u);
                 o.push_back(u[0]);
               },
               [](const Values& v) { glPolygonOffset(float(v[0]), float(v[1])); }});
  t.push_back(capability("polygon offset fill", GL_POLYGON_OFFSET_FILL));
  t.push_back(capability("polygon offset line", GL_POLYGON_OFFSET_LINE));
  t.push_back(capability("polygon offset point", GL_POLYGON_OFFSET_POINT));
  t.push_back(capability("polygon smoothing", GL_POLYGON_SMOOTH));
  t.push_back(capability("polygon stipple", GL_POLYGON_STIPPLE));
  // The stipple is a 32x32 bitmap, so 32 rows of 4 bytes give 128 values, one byte per element.
  t.push_back({"polygon stipple pattern", false,
               [](Values& o) {
                 // The pixel-store settings are made plain around the read so that a callback's
                 // row length or skip values cannot shift where the bytes land.
                 GLubyte pattern[128] = {};
                 with_plain_pixel_store(true, [&pattern] { glGetPolygonStipple(pattern); });
                 o.assign(pattern, pattern + 128);
               },
               [](const Values& v) {
                 GLubyte pattern[128];
                 // Each stored value came from a byte, so converting back through as_int yields
                 // that byte again.
                 for (int k = 0; k < 128; ++k) pattern[k] = static_cast<GLubyte>(as_int(v[static_cast<std::size_t>(k)]));
                 with_plain_pixel_store(false, [&pattern] { glPolygonStipple(pattern); });
               }});
  t.push_back({"shade model", false, [](Values& o) { get_ints(GL_SHADE_MODEL, 1, o); },
               [](const Values& v) { glShadeModel(as_enum(v[0])); }});
  t.push_back({"line width", false, [](Values& o) { get_floats(GL_LINE_WIDTH, 1, o); },
               [](const Values& v) { glLineWidth(float(v[0])); }});
  t.push_back({"point size", false, [](Values& o) { get_floats(GL_POINT_SIZE, 1, o); },
               [](const Values& v) { glPointSize(float(v[0])); }});
}

// clip_planes comes from the context limits, giving one capability item and one equation item per
// plane.
void add_fragments(std::vector<Item>& t, int clip_planes) {
  t.push_back(capability("colour logic op", GL_COLOR_LOGIC_OP));
  t.push_back({"logic op", false, [](Values& o) { get_ints(GL_LOGIC_OP_MODE, 1, o); },
               [](const Values& v) { glLogicOp(as_enum(v[0])); }});
  t.push_back(capability("colour sum", GL_COLOR_SUM));
  t.push_back({"current secondary colour", false, [](Values& o) { get_floats(GL_CURRENT_SECONDARY_COLOR, 3, o); },
               [](const Values& v) {
                 if (gl_procs().secondary_color3f)
                   gl_procs().secondary_color3f(float(v[0]), float(v[1]), float(v[2]));
               }});
  t.push_back({"current colour", false, [](Values& o) { get_floats(GL_CURRENT_COLOR, 4, o); },
               [](const Values& v) { glColor4f(float(v[0]), float(v[1]), float(v[2]), float(v[3])); }});
  t.push_back(capability("sample alpha-to-coverage", GL_SAMPLE_ALPHA_TO_COVERAGE));
  t.push_back(capability("sample coverage", GL_SAMPLE_COVERAGE));
  t.push_back({"sample coverage value", false,
               [](Values& o) {
                 Values b;
                 get_floats(GL_SAMPLE_COVERAGE_VALUE, 1, o);
                 get_ints(GL_SAMPLE_COVERAGE_INVERT, 1, b);
                 o.push_back(b[0]);
               },
               [](const Values& v) {
                 if (gl_procs().sample_coverage) gl_procs().sample_coverage(float(v[0]), v[1] != 0);
               }});
  // For example, with 6 planes this adds twelve items, named "clip plane 0" through "clip plane 5"
  // and each followed by its equation.
  for (int plane = 0; plane < clip_planes; ++plane) {
    const GLenum cap = static_cast<GLenum>(GL_CLIP_PLANE0 + plane);
    const std::string name = "clip plane " + std::to_string(plane);
    t.push_back(capability(name, cap));
    // Held in eye coordinates: written back under an identity modelview matrix, which the
    // modelview item (written later) then replaces.
    t.push_back({name + " equation", false,
                 [cap](Values& o) {
                   GLdouble e[4] = {};
                   glGetClipPlane(cap, e);
                   o.assign(e, e + 4);
                 },
                 [cap](const Values& v) {
                   // glGetClipPlane returns the plane in eye coordinates, and glClipPlane
                   // transforms its input by the inverse of the current modelview matrix.
                   const GLdouble e[4] = {v[0], v[1], v[2], v[3]};
                   glMatrixMode(GL_MODELVIEW);
                   // Loading the identity means the stored equation is taken unchanged. This
                   // clobbers the modelview matrix and leaves the matrix mode set to GL_MODELVIEW;
                   // the items at the end of the list restore both.
                   glLoadIdentity();
                   glClipPlane(cap, e);
                 }});
  }
}

// Object bindings: the program, both framebuffer targets, four buffer targets and every
// pixel-store parameter.
void add_objects(std::vector<Item>& t) {
  t.push_back({"shader program", false, [](Values& o) { get_ints(GL_CURRENT_PROGRAM, 1, o); },
               [](const Values& v) {
                 if (gl_procs().use_program) gl_procs().use_program(as_uint(v[0]));
               }});
  // The draw and read framebuffers are watched separately, since a callback may rebind either one
  // alone.
  for (auto [name, pname, target] : {std::tuple{"draw framebuffer binding", GL_DRAW_FRAMEBUFFER_BINDING,
                                                GL_DRAW_FRAMEBUFFER},
                                     std::tuple{"read framebuffer binding", GL_READ_FRAMEBUFFER_BINDING,
                                                GL_READ_FRAMEBUFFER}}) {
    // The init-captures copy the values bound by the loop into each lambda, so every item keeps
    // its own pname and target.
    t.push_back({name, false, [pname = pname](Values& o) { get_ints(pname, 1, o); },
                 [target = target](const Values& v) {
                   if (gl_procs().bind_framebuffer) gl_procs().bind_framebuffer(target, as_uint(v[0]));
                 }});
  }
  t.push_back(buffer_binding("GL_ARRAY_BUFFER binding", GL_ARRAY_BUFFER_BINDING, GL_ARRAY_BUFFER));
  t.push_back(
      buffer_binding("GL_ELEMENT_ARRAY_BUFFER binding", GL_ELEMENT_ARRAY_BUFFER_BINDING, GL_ELEMENT_ARRAY_BUFFER));
  t.push_back(buffer_binding("GL_PIXEL_PACK_BUFFER binding", GL_PIXEL_PACK_BUFFER_BINDING, GL_PIXEL_PACK_BUFFER));
  t.push_back(
      buffer_binding("GL_PIXEL_UNPACK_BUFFER binding", GL_PIXEL_UNPACK_BUFFER_BINDING, GL_PIXEL_UNPACK_BUFFER));
  // Unlike with_plain_pixel_store, this covers the full pack and unpack sets, including image
  // height and skip images, giving sixteen items.
  static constexpr std::pair<const char*, GLenum> kStore[] = {
      {"GL_PACK_ALIGNMENT", GL_PACK_ALIGNMENT},         {"GL_PACK_ROW_LENGTH", GL_PACK_ROW_LENGTH},
      {"GL_PACK_SKIP_ROWS", GL_PACK_SKIP_ROWS},         {"GL_PACK_SKIP_PIXELS", GL_PACK_SKIP_PIXELS},
      {"GL_PACK_SWAP_BYTES", GL_PACK_SWAP_BYTES},       {"GL_PACK_LSB_FIRST", GL_PACK_LSB_FIRST},
      {"GL_PACK_IMAGE_HEIGHT", GL_PACK_IMAGE_HEIGHT},   {"GL_PACK_SKIP_IMAGES", GL_PACK_SKIP_IMAGES},
      {"GL_UNPACK_ALIGNMENT", GL_UNPACK_ALIGNMENT},     {"GL_UNPACK_ROW_LENGTH", GL_UNPACK_ROW_LENGTH},
      {"GL_UNPACK_SKIP_ROWS", GL_UNPACK_SKIP_ROWS},     {"GL_UNPACK_SKIP_PIXELS", GL_UNPACK_SKIP_PIXELS},
      {"GL_UNPACK_SWAP_BYTES", GL_UNPACK_SWAP_BYTES},   {"GL_UNPACK_LSB_FIRST", GL_UNPACK_LSB_FIRST},
      {"GL_UNPACK_IMAGE_HEIGHT", GL_UNPACK_IMAGE_HEIGHT}, {"GL_UNPACK_SKIP_IMAGES", GL_UNPACK_SKIP_IMAGES},
  };
  for (const auto& [name, pname] : kStore) t.push_back(pixel_store(std::string("pixel store ") + name, pname));
}

// Colour clamping: GL_TRUE, GL_FALSE or GL_FIXED_ONLY.
Item colour_clamp(std::string name, GLenum target) {
  // The write needs the clamp entry point. add_later_state only adds these items when that entry
  // point exists, so the check here covers direct calls.
  return {std::move(name), false, [target](Values& o) { get_ints(target, 1, o); },
          [target](const Values& v) {
            if (gl_procs().clamp_color) gl_procs().clamp_color(target, as_enum(v[0]));
          }};
}

// What later versions added, each where the context has it: what blanks or bends the
// triangles a fixed-function plugin draws (rasterizer discard, primitive restart, depth
// clamp, vertex colour clamping, the sample mask, a sampler object on any unit, a program
// pipeline), and the framebuffer's own conversions, which a plugin must leave as it found
// them (sRGB, fragment colour clamping).
void add_later_state(std::vector<Item>& t, int image_units) {
  // Every addition below depends on the context's version and, for most of them, on an entry
  // point, so the list's length and order of names vary from context to context.
  const GlProcs& gl = gl_procs();
  if (gl_version_at_least(3, 0)) {
    t.push_back(capability("rasterizer discard", GL_RASTERIZER_DISCARD));
    t.push_back(capability("sRGB framebuffer conversion", GL_FRAMEBUFFER_SRGB));
    // Both colour-clamp items are skipped together when the clamp entry point is absent.
    if (gl.clamp_color) {
      t.push_back(colour_clamp("vertex colour clamping", GL_CLAMP_VERTEX_COLOR));
      t.push_back(colour_clamp("fragment colour clamping", GL_CLAMP_FRAGMENT_COLOR));
    }
  }
  if (gl_version_at_least(3, 1)) {
    t.push_back(capability("primitive restart", GL_PRIMITIVE_RESTART));
    // The index item is added only with its setter, so its write can call the setter without
    // checking it first.
    if (gl.primitive_restart_index)
      t.push_back({"primitive restart index", false, [](Values& o) { get_ints(GL_PRIMITIVE_RESTART_INDEX, 1, o); },
                   [](const Values& v) { gl_procs().primitive_restart_index(as_uint(v[0])); }});
  }
  if (gl_version_at_least(4, 3))
    t.push_back(capability("fixed-index primitive restart", GL_PRIMITIVE_RESTART_FIXED_INDEX));
  if (gl_version_at_least(3, 2)) {
    t.push_back(capability("depth clamp", GL_DEPTH_CLAMP));
    t.push_back(capability("sample mask", GL_SAMPLE_MASK));
    // Only mask word 0 is watched; its read takes the indexed getter and its write the indexed
    // setter, so both are required.
    if (gl.get_integeri_v && gl.sample_maski)
      t.push_back({"sample mask value", false,
                   [](Values& o) {
                     GLint mask = 0;
                     gl_procs().get_integeri_v(GL_SAMPLE_MASK_VALUE, 0, &mask);
                     o = {double(mask)};
                   },
                   [](const Values& v) { gl_procs().sample_maski(0, as_uint(v[0])); }});
  }
  // A sampler binds to a unit number, not to GL_TEXTURE0 plus the number, so the write passes
  // index. GL_SAMPLER_BINDING, though, reports the active unit, so on_unit selects the unit around
  // both the read and the write.
  if (gl_version_at_least(3, 3) && gl.bind_sampler)
    for (int unit = 0; unit < image_units; ++unit) {
      const GLuint index = static_cast<GLuint>(unit);
      t.push_back(on_unit(static_cast<GLenum>(GL_TEXTURE0 + unit),
                          {"sampler binding of unit " + std::to_string(unit), false,
                           [](Values& o) { get_ints(GL_SAMPLER_BINDING, 1, o); },
                           [index](const Values& v) { gl_procs().bind_sampler(index, as_uint(v[0])); }}));
    }
  // A pipeline is used only while no program is current, so it is restored on its own after the
  // program item.
  if (gl_version_at_least(4, 1) && gl.bind_program_pipeline)
    t.push_back({"program pipeline binding", false, [](Values& o) { get_ints(GL_PROGRAM_PIPELINE_BINDING, 1, o); },
                 [](const Values& v) { gl_procs().bind_program_pipeline(as_uint(v[0])); }});
}

// Client arrays, generic attribute enables, and per-unit texture state for units texture units.
// The sizes come from the context limits.
void add_arrays_and_units(std::vector<Item>& t, int units, int attribs) {
  static constexpr std::pair<const char*, GLenum> kArrays[] = {
      {"vertex array", GL_VERTEX_ARRAY},
      {"normal array", GL_NORMAL_ARRAY},
      {"colour array", GL_COLOR_ARRAY},
      {"colour index array", GL_INDEX_ARRAY},
      {"edge flag array", GL_EDGE_FLAG_ARRAY},
      {"fog coordinate array", GL_FOG_COORD_ARRAY},
      {"secondary colour array", GL_SECONDARY_COLOR_ARRAY},
  };
  for (const auto& [name, array] : kArrays) t.push_back(client_array(name, array));
  // One enable flag per generic attribute, up to attribs.
  for (int index = 0; index < attribs; ++index) {
    const GLuint i = static_cast<GLuint>(index);
    t.push_back({"generic vertex attribute array " + std::to_string(index), false,
                 [i](Values& o) {
                   GLint on = 0;
                   // Without the getter, the read reports 0, meaning disabled.
                   if (gl_procs().get_vertex_attribiv) gl_procs().get_vertex_attribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
                   o = {double(on)};
                 },
                 [i](const Values& v) {
                   const GlProcs& gl = gl_procs();
                   // The enable and the disable entry points are both required before anything is
                   // written.
                   if (!gl.enable_vertex_attrib_array || !gl.disable_vertex_attrib_array) return;
                   if (v[0] != 0)
                     gl.enable_vertex_attrib_array(i);
                   else
                     gl.disable_vertex_attrib_array(i);
                 }});
  }
  // Each unit's items are named with the suffix " of unit N".
  for (int unit = 0; unit < units; ++unit) {
    const GLenum texture = static_cast<GLenum>(GL_TEXTURE0 + unit);
    const std::string of = " of unit " + std::to_string(unit);
    // Texture-coordinate arrays follow the client active unit, set by glClientActiveTexture, and
    // not the server-side active unit; the client-active-unit item at the end of the list restores
    // it.
    t.push_back({"texture-coordinate array" + of, false,
                 [texture](Values& o) {
                   glClientActiveTexture(texture);
                   o = {glIsEnabled(GL_TEXTURE_COORD_ARRAY) ? 1.0 : 0.0};
                 },
                 [texture](const Values& v) {
                   glClientActiveTexture(texture);
                   enable_client(GL_TEXTURE_COORD_ARRAY, v[0] != 0);
                 }});
    // The environment mode belongs to the active unit, so it is selected here by hand instead of
    // through on_unit.
    t.push_back({"texture environment mode" + of, false,
                 [texture](Values& o) {
                   glActiveTexture(texture);
                   GLint mode = 0;
                   glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
                   o = {double(mode)};
                 },
                 [texture](const Values& v) {
                   glActiveTexture(texture);
                   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, as_int(v[0]));
                 }});
    // Runs under on_unit, so glLoadMatrixf in GL_TEXTURE mode replaces the matrix of this unit.
    t.push_back(on_unit(texture, matrix("texture matrix" + of, GL_TEXTURE_MATRIX, GL_TEXTURE)));
    // Every target but the 2D one of the units the simulator's cache counts: each of them
    // outranks GL_TEXTURE_2D, or turns texturing on where the cache believes it off.
    std::vector<std::pair<const char*, GLenum>> targets = {{"1D texturing", GL_TEXTURE_1D},
                                                           {"3D texturing", GL_TEXTURE_3D},
                                                           {"cube-map texturing", GL_TEXTURE_CUBE_MAP},
                                                           {"rectangle texturing", GL_TEXTURE_RECTANGLE}};
    // For units at or above kCachedTextureUnits, GL_TEXTURE_2D is watched here too, inserted after
    // 1D. Such a unit then gets five capability items, 1D, 2D, 3D, cube-map and rectangle, in that
    // order; lower units get four.
    if (unit >= kCachedTextureUnits) targets.insert(targets.begin() + 1, {"2D texturing", GL_TEXTURE_2D});
    for (const auto& [name, cap] : targets) t.push_back(on_unit(texture, capability(name + of, cap)));
    t.push_back(on_unit(texture, {"texture generation" + of, false,
                                  [](Values& o) {
                                    o.clear();
                                    for (GLenum c : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
                                      o.push_back(glIsEnabled(c) ? 1.0 : 0.0);
                                  },
                                  [](const Values& v) {
                                    // k walks the four values in the order S, T, R, Q in which the
                                    // read appended them.
                                    std::size_t k = 0;
                                    for (GLenum c : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
                                      enable(c, v[k++] != 0);
                                  }}));
    // The LOD bias is texture-environment state of the filter-control target, so it follows the
    // active unit as well.
    t.push_back(on_unit(texture, {"LOD bias" + of, false,
                                  [](Values& o) {
                                    GLfloat bias = 0.0f;
                                    glGetTexEnvfv(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, &bias);
                                    o = {double(bias)};
                                  },
                                  [](const Values& v) {
                                    glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, float(v[0]));
                                  }}));
  }
}

}  // namespace

// Builds the full list afresh from the context limits. The clip-plane comment above relies on
// later items being written after earlier ones, and the order here follows that.
std::vector<GlItem> watched_gl_items(const GlLimits& limits) {
  std::vector<Item> t;
  // Placed first: the element-array binding and the attribute-array enables belong to the bound
  // vertex array object, so they are written only once that object has been restored.
  t.push_back({"vertex array object binding", false, [](Values& o) { get_ints(GL_VERTEX_ARRAY_BINDING, 1, o); },
               [](const Values& v) {
                 if (gl_procs().bind_vertex_array) gl_procs().bind_vertex_array(as_uint(v[0]));
               }});
  // Raster, polygon and fragment state come first; their writes do not touch the unit, matrix or
  // mode selectors.
  add_raster(t);
  add_polygons(t);
  add_fragments(t, limits.clip_planes);
  add_objects(t);
  add_later_state(t, limits.image_units);
  add_arrays_and_units(t, limits.units, limits.attribs);
  // These come after the clip-plane items, whose writes load the identity into the modelview
  // matrix, and after every texture-matrix item.
  t.push_back(matrix("modelview matrix", GL_MODELVIEW_MATRIX, GL_MODELVIEW));
  t.push_back(matrix("projection matrix", GL_PROJECTION_MATRIX, GL_PROJECTION));
  // The last three items restore the selectors that many writes above change: the active unit, the
  // client active unit and the matrix mode. Unlike all the others, they are created with the flag
  // set to true.
  t.push_back({"active texture unit", true, [](Values& o) { get_ints(GL_ACTIVE_TEXTURE, 1, o); },
               [](const Values& v) { glActiveTexture(as_enum(v[0])); }});
  t.push_back({"client active texture unit", true, [](Values& o) { get_ints(GL_CLIENT_ACTIVE_TEXTURE, 1, o); },
               [](const Values& v) { glClientActiveTexture(as_enum(v[0])); }});
  t.push_back({"matrix mode", true, [](Values& o) { get_ints(GL_MATRIX_MODE, 1, o); },
               [](const Values& v) { glMatrixMode(as_enum(v[0])); }});
  return t;
}

}  // namespace host
