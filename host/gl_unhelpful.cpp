// The unhelpful state: GL state as odd as the simulator may leave it when it calls a
// plugin, drawn from a running seed. A plugin that sets what it relies on draws the same
// picture from it as from the plain state.
#include <GL/gl.h>

#include <iterator>
#include <vector>

#include "XPLMGraphics.h"
#include "host/gl_procs.h"
#include "host/render.h"

namespace host {
namespace {

constexpr int kGarbageBytes = 4096;

// Buffers full of garbage for GL_ARRAY_BUFFER and GL_ELEMENT_ARRAY_BUFFER, made once per
// context: a plugin that draws from client memory without unbinding them draws garbage.
GLuint g_buffers[2] = {0, 0};

void make_buffers() {
  const GlProcs& gl = gl_procs();
  if (g_buffers[0] != 0 || !gl.gen_buffers || !gl.bind_buffer || !gl.buffer_data) return;
  gl.gen_buffers(2, g_buffers);
  std::vector<unsigned char> garbage(kGarbageBytes);
  unsigned x = 0x9e3779b9u;
  for (unsigned char& b : garbage) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<unsigned char>(x >> 24);
  }
  for (GLuint buffer : g_buffers) {
    gl.bind_buffer(GL_ARRAY_BUFFER, buffer);
    gl.buffer_data(GL_ARRAY_BUFFER, kGarbageBytes, garbage.data(), GL_STATIC_DRAW);
  }
  gl.bind_buffer(GL_ARRAY_BUFFER, 0);
}

void enable(GLenum cap, bool on) {
  if (on)
    glEnable(cap);
  else
    glDisable(cap);
}

}  // namespace

void unhelpful_forget() { g_buffers[0] = g_buffers[1] = 0; }

void unhelpful_state(unsigned& seed, int width_px, int height_px) {
  auto next = [&seed](unsigned n) {
    seed = seed * 1664525u + 1013904223u;
    return n == 0 ? 0u : (seed >> 8) % n;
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
  enable(GL_CULL_FACE, flag() != 0);
  glCullFace(flag() ? GL_BACK : GL_FRONT);
  glFrontFace(flag() ? GL_CCW : GL_CW);
  glColor4f(static_cast<float>(next(256)) / 255.0f, static_cast<float>(next(256)) / 255.0f,
            static_cast<float>(next(256)) / 255.0f, static_cast<float>(next(256)) / 255.0f);

  // A scissor box inside the screen that always cuts some of it off.
  const unsigned w = static_cast<unsigned>(width_px > 4 ? width_px : 4);
  const unsigned h = static_cast<unsigned>(height_px > 4 ? height_px : 4);
  glEnable(GL_SCISSOR_TEST);
  glScissor(static_cast<GLint>(next(w / 4 + 1)), static_cast<GLint>(next(h / 4 + 1)),
            static_cast<GLsizei>(w / 2 + next(w / 4)), static_cast<GLsizei>(h / 2 + next(h / 4)));
  // A stencil test that fails every fragment.
  static constexpr GLenum kStencilOps[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_INVERT};
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_NEVER, static_cast<GLint>(next(256)), next(256) | 1u);
  glStencilOp(kStencilOps[next(std::size(kStencilOps))], kStencilOps[next(std::size(kStencilOps))],
              kStencilOps[next(std::size(kStencilOps))]);
  glStencilMask(next(256));
  // Some colour channels masked, never none.
  const unsigned mask = next(15);
  glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
  static constexpr GLint kAlignments[] = {2, 8};
  glPixelStorei(GL_UNPACK_ALIGNMENT, kAlignments[next(std::size(kAlignments))]);
  // Texture matrices that scale and shift, on the units a plugin uses first.
  static constexpr float kScales[] = {2.0f, -1.0f, 0.5f};
  for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1}) {
    glActiveTexture(unit);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glTranslatef(0.25f, 0.5f, 0.0f);
    glScalef(kScales[next(std::size(kScales))], kScales[next(std::size(kScales))], 1.0f);
  }
  glMatrixMode(GL_MODELVIEW);

  // Client arrays: the vertex array on, the others of unit 0 as they come, and unit 1's
  // texture coordinates on.
  glClientActiveTexture(GL_TEXTURE0);
  glEnableClientState(GL_VERTEX_ARRAY);
  for (GLenum array : {GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY}) {
    if (flag())
      glEnableClientState(array);
    else
      glDisableClientState(array);
  }
  make_buffers();
  if (gl_procs().bind_buffer) {
    gl_procs().bind_buffer(GL_ARRAY_BUFFER, g_buffers[0]);
    gl_procs().bind_buffer(GL_ELEMENT_ARRAY_BUFFER, g_buffers[1]);
  }
  // Texture unit 1 active, on the server and the client.
  glActiveTexture(GL_TEXTURE1);
  glClientActiveTexture(GL_TEXTURE1);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

}  // namespace host
