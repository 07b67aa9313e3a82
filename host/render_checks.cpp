// GL state around a plugin's drawing: what a callback must leave as it found it, and the
// unhelpful state the simulator may hand it.
#include <GL/gl.h>
#include <GL/osmesa.h>

#include <cstdio>
#include <iterator>
#include <string>

#include "XPLMGraphics.h"
#include "host/internal.h"
#include "host/render.h"

namespace host {
namespace {

using BindBufferFn = void (*)(GLenum, GLuint);
using BlendFuncSeparateFn = void (*)(GLenum, GLenum, GLenum, GLenum);

BindBufferFn bind_buffer() {
  static const auto fn = reinterpret_cast<BindBufferFn>(OSMesaGetProcAddress("glBindBuffer"));
  return fn;
}
BlendFuncSeparateFn blend_func_separate() {
  static const auto fn = reinterpret_cast<BlendFuncSeparateFn>(OSMesaGetProcAddress("glBlendFuncSeparate"));
  return fn;
}

constexpr GLenum kArrays[4] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY};

GlSnapshot snapshot() {
  GlSnapshot s;
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &s.attrib);
  glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &s.client);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.modelview);
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &s.projection);
  glGetIntegerv(GL_MATRIX_MODE, &s.matrix_mode);
  for (int k = 0; k < 4; ++k) s.arrays[k] = glIsEnabled(kArrays[k]) == GL_TRUE;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.array_buffer);
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &s.element_buffer);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &s.active_texture);
  glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &s.client_active_texture);
  glGetIntegerv(GL_BLEND_SRC_RGB, &s.blend[0]);
  glGetIntegerv(GL_BLEND_DST_RGB, &s.blend[1]);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &s.blend[2]);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &s.blend[3]);
  glGetIntegerv(GL_DEPTH_FUNC, &s.depth_func);
  glGetBooleanv(GL_COLOR_WRITEMASK, s.colour_mask);
  glGetIntegerv(GL_VIEWPORT, s.viewport);
  return s;
}

bool same(const int* a, const int* b, int n) {
  for (int k = 0; k < n; ++k)
    if (a[k] != b[k]) return false;
  return true;
}

// The watched state that differs, named for the report.
std::string changes(const GlSnapshot& a, const GlSnapshot& b) {
  std::string out;
  auto add = [&](bool differs, const char* what) {
    if (differs) out += (out.empty() ? "" : ", ") + std::string(what);
  };
  add(a.matrix_mode != b.matrix_mode, "matrix mode");
  add(a.arrays[0] != b.arrays[0] || a.arrays[1] != b.arrays[1] || a.arrays[2] != b.arrays[2] ||
          a.arrays[3] != b.arrays[3],
      "client arrays");
  add(a.array_buffer != b.array_buffer, "GL_ARRAY_BUFFER binding");
  add(a.element_buffer != b.element_buffer, "GL_ELEMENT_ARRAY_BUFFER binding");
  add(a.active_texture != b.active_texture || a.client_active_texture != b.client_active_texture,
      "active texture unit");
  add(!same(a.blend, b.blend, 4), "blend function");
  add(a.depth_func != b.depth_func, "depth function");
  add(a.colour_mask[0] != b.colour_mask[0] || a.colour_mask[1] != b.colour_mask[1] ||
          a.colour_mask[2] != b.colour_mask[2] || a.colour_mask[3] != b.colour_mask[3],
      "colour mask");
  add(!same(a.viewport, b.viewport, 4), "viewport");
  return out;
}

void restore(const GlSnapshot& s) {
  glClientActiveTexture(static_cast<GLenum>(s.client_active_texture));
  for (int k = 0; k < 4; ++k) {
    if (s.arrays[k])
      glEnableClientState(kArrays[k]);
    else
      glDisableClientState(kArrays[k]);
  }
  if (BindBufferFn bind = bind_buffer()) {
    bind(GL_ARRAY_BUFFER, static_cast<GLuint>(s.array_buffer));
    bind(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(s.element_buffer));
  }
  glActiveTexture(static_cast<GLenum>(s.active_texture));
  if (BlendFuncSeparateFn blend = blend_func_separate())
    blend(static_cast<GLenum>(s.blend[0]), static_cast<GLenum>(s.blend[1]), static_cast<GLenum>(s.blend[2]),
          static_cast<GLenum>(s.blend[3]));
  glDepthFunc(static_cast<GLenum>(s.depth_func));
  glColorMask(s.colour_mask[0], s.colour_mask[1], s.colour_mask[2], s.colour_mask[3]);
  glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
  glMatrixMode(static_cast<GLenum>(s.matrix_mode));
}

// Pops a stack down to depth, or reports that it lies below it.
void settle(GLint now, GLint level, bool& below, void (*pop)()) {
  if (now < level) below = true;
  for (GLint i = now; i > level; --i) pop();
}

void pop_attrib() { glPopAttrib(); }
void pop_client() { glPopClientAttrib(); }
void pop_modelview() {
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}
void pop_projection() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
}

}  // namespace

GlSnapshot begin_checked_call() {
  while (glGetError() != GL_NO_ERROR) {
  }
  GLint mode = GL_MODELVIEW;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  // A guard level on every stack: a callback that pops more than it pushed takes the guard
  // instead of the simulator's own level, and the depth tells.
  glPushAttrib(0);
  glPushClientAttrib(0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(static_cast<GLenum>(mode));
  return snapshot();
}

void end_checked_call(const GlSnapshot& before, const std::string& who) {
  const GLenum error = glGetError();
  while (glGetError() != GL_NO_ERROR) {
  }
  const GlSnapshot after = snapshot();
  const std::string changed = changes(before, after);

  const bool deeper = after.attrib > before.attrib || after.client > before.client ||
                      after.modelview > before.modelview || after.projection > before.projection;
  bool below = false;
  settle(after.attrib, before.attrib, below, pop_attrib);
  settle(after.client, before.client, below, pop_client);
  settle(after.modelview, before.modelview, below, pop_modelview);
  settle(after.projection, before.projection, below, pop_projection);
  // The guard levels go; a stack popped below them is at its own level already.
  if (after.attrib >= before.attrib) glPopAttrib();
  if (after.client >= before.client) glPopClientAttrib();
  if (after.modelview >= before.modelview) pop_modelview();
  if (after.projection >= before.projection) pop_projection();
  restore(before);
  while (glGetError() != GL_NO_ERROR) {
  }

  if (deeper) mistake(who + " left the OpenGL attribute or matrix stacks unbalanced");
  if (below) mistake(who + " popped an OpenGL stack below the level it was given");
  if (!changed.empty()) mistake(who + " left the OpenGL " + changed + " changed");
  if (error != GL_NO_ERROR) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(error));
    mistake(who + " left the OpenGL error " + code);
  }
}

void unhelpful_state(unsigned& seed) {
  auto next = [&seed](unsigned n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  auto flag = [&next] { return static_cast<int>(next(2)); };
  // The graphics state the simulator caches, in any combination.
  const int fog = flag(), units = static_cast<int>(next(3)), lighting = flag(), alpha = flag(), blend = flag(),
            depth_test = flag(), depth_write = flag();
  XPLMSetGraphicsState(fog, units, lighting, alpha, blend, depth_test, depth_write);
  XPLMBindTexture2d(static_cast<int>(next(4)), 0);
  static constexpr GLenum kBlends[][2] = {{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
                                          {GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
                                          {GL_ONE, GL_ZERO},
                                          {GL_DST_COLOR, GL_ZERO},
                                          {GL_ONE, GL_ONE}};
  const auto& b = kBlends[next(std::size(kBlends))];
  glBlendFunc(b[0], b[1]);
  static constexpr GLenum kDepthFuncs[] = {GL_LESS, GL_LEQUAL, GL_GREATER, GL_GEQUAL, GL_ALWAYS};
  glDepthFunc(kDepthFuncs[next(std::size(kDepthFuncs))]);
  if (flag())
    glEnable(GL_CULL_FACE);
  else
    glDisable(GL_CULL_FACE);
  glCullFace(flag() ? GL_BACK : GL_FRONT);
  glFrontFace(flag() ? GL_CCW : GL_CW);
  // Client arrays: the vertex array on, the others as they come.
  glClientActiveTexture(GL_TEXTURE0);
  glEnableClientState(GL_VERTEX_ARRAY);
  for (GLenum array : {GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY}) {
    if (flag())
      glEnableClientState(array);
    else
      glDisableClientState(array);
  }
  glColor4f(static_cast<float>(next(256)) / 255.0f, static_cast<float>(next(256)) / 255.0f,
            static_cast<float>(next(256)) / 255.0f, static_cast<float>(next(256)) / 255.0f);
}

}  // namespace host
