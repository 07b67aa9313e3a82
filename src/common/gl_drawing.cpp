#include "common/gl_drawing.h"

#include <GL/gl.h>
#include <dlfcn.h>

#include <algorithm>

#include "XPLMGraphics.h"

namespace qmw::gl {
namespace {

// Functions beyond GL 1.3, looked up in the process's own GL library as the buffer functions
// are; a driver without one has nothing of its kind to undo.
using BindBuffer = void (*)(GLenum target, GLuint buffer);
using UseProgram = void (*)(GLuint program);
using DisableVertexAttribArray = void (*)(GLuint index);

// Loops over texture units and generic attributes stop here whatever a driver reports.
constexpr GLint kMaxIndices = 32;

bool g_looked_up = false;
BindBuffer g_bind_buffer = nullptr;
UseProgram g_use_program = nullptr;
DisableVertexAttribArray g_disable_attrib = nullptr;
GLint g_texcoord_units = 0;
GLint g_attribs = 0;

template <typename F>
F lookup(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

void look_up() {
  if (g_looked_up) return;
  g_looked_up = true;
  g_bind_buffer = lookup<BindBuffer>("glBindBuffer");
  g_use_program = lookup<UseProgram>("glUseProgram");
  g_disable_attrib = lookup<DisableVertexAttribArray>("glDisableVertexAttribArray");
  // Texture coordinate sets may outnumber the fixed-function units; before GL 2.0 they do not.
  glGetIntegerv(g_use_program ? GL_MAX_TEXTURE_COORDS : GL_MAX_TEXTURE_UNITS, &g_texcoord_units);
  if (g_disable_attrib) glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &g_attribs);
  g_texcoord_units = std::clamp(g_texcoord_units, 1, kMaxIndices);
  g_attribs = std::clamp(g_attribs, 0, kMaxIndices);
}

// Arrays left enabled would be read with their stale pointers, or take the place of ours:
// generic attribute 0 is the position in a compatibility context.
void disable_client_arrays() {
  for (GLenum array : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_SECONDARY_COLOR_ARRAY,
                       GL_FOG_COORD_ARRAY})
    glDisableClientState(array);
  for (GLint unit = g_texcoord_units - 1; unit >= 0; --unit) {
    glClientActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  if (g_disable_attrib)
    for (GLint index = 0; index < g_attribs; ++index) g_disable_attrib(static_cast<GLuint>(index));
}

}  // namespace

Drawing begin_drawing(uint32_t attrib_bits) {
  glPushAttrib(attrib_bits);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  look_up();
  Drawing drawing;
  if (g_use_program) {
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    drawing.program = static_cast<uint32_t>(program);
    if (program != 0) g_use_program(0);
  }

  glActiveTexture(GL_TEXTURE0);
  GLint texture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  drawing.texture = texture;
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  for (GLenum coordinate : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
    glDisable(coordinate);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

  disable_client_arrays();  // ends with client unit 0 active
  if (g_bind_buffer) {
    g_bind_buffer(GL_ARRAY_BUFFER, 0);
    g_bind_buffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    g_bind_buffer(GL_PIXEL_UNPACK_BUFFER, 0);
  }
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  return drawing;
}

void end_drawing(const Drawing& drawing) {
  glActiveTexture(GL_TEXTURE0);
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  if (drawing.program != 0 && g_use_program) g_use_program(drawing.program);
  // Textures were bound through the simulator, whose cache would otherwise believe the last
  // of them still bound once the pop has put the one found back.
  XPLMBindTexture2d(drawing.texture, 0);
  glPopClientAttrib();
  glPopAttrib();
}

}  // namespace qmw::gl
