// The check around a plugin's drawing: what a callback must leave as it found it.
#include <GL/gl.h>

#include <cstdio>
#include <string>

#include "host/gl_snapshot.h"
#include "host/internal.h"
#include "host/render.h"

namespace host {
namespace {

void clear_errors() {
  while (glGetError() != GL_NO_ERROR) {
  }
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
void pop_texture() {
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

}  // namespace

GlSnapshot begin_checked_call() {
  clear_errors();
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
  return take_gl_snapshot();
}

void end_checked_call(const GlSnapshot& before, const std::string& who, int bind_unit) {
  const GLenum error = glGetError();
  clear_errors();
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  const GlSnapshot after = take_gl_snapshot();
  std::vector<std::string> changed = gl_differences(before, after);
  // XPLMBindTexture2d leaves the unit it binds on active: the simulator's doing.
  if (active == bind_unit) std::erase(changed, std::string("active texture unit"));

  const GlDepths& b = before.depths;
  const GlDepths& a = after.depths;
  bool deeper = a.attrib > b.attrib || a.client > b.client || a.modelview > b.modelview ||
                a.projection > b.projection;
  bool below = false;
  settle(a.attrib, b.attrib, below, pop_attrib);
  settle(a.client, b.client, below, pop_client);
  settle(a.modelview, b.modelview, below, pop_modelview);
  settle(a.projection, b.projection, below, pop_projection);
  // The texture stacks get no guard: popping one below its level is a GL error already.
  for (std::size_t unit = 0; unit < a.texture.size() && unit < b.texture.size(); ++unit) {
    if (a.texture[unit] <= b.texture[unit]) continue;
    deeper = true;
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    settle(a.texture[unit], b.texture[unit], below, pop_texture);
  }
  // The guard levels go; a stack popped below them is at its own level already.
  if (a.attrib >= b.attrib) glPopAttrib();
  if (a.client >= b.client) glPopClientAttrib();
  if (a.modelview >= b.modelview) pop_modelview();
  if (a.projection >= b.projection) pop_projection();
  restore_gl_snapshot(before);
  clear_errors();

  if (deeper) mistake(who + " left the OpenGL attribute or matrix stacks unbalanced");
  if (below) mistake(who + " popped an OpenGL stack below the level it was given");
  if (!changed.empty()) mistake(who + " left the OpenGL " + joined(changed) + " changed");
  if (error != GL_NO_ERROR) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(error));
    mistake(who + " left the OpenGL error " + code);
  }
}

}  // namespace host
