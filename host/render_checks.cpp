// The check around a plugin's drawing: what a callback must leave as it found it.
#include <GL/gl.h>

#include <cstdio>
#include <string>
#include <utility>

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

// The error's code, and its name where it is one of OpenGL's.
std::string error_text(GLenum error) {
  static constexpr std::pair<GLenum, const char*> kNames[] = {
      {GL_INVALID_ENUM, "GL_INVALID_ENUM"},
      {GL_INVALID_VALUE, "GL_INVALID_VALUE"},
      {GL_INVALID_OPERATION, "GL_INVALID_OPERATION"},
      {GL_STACK_OVERFLOW, "GL_STACK_OVERFLOW"},
      {GL_STACK_UNDERFLOW, "GL_STACK_UNDERFLOW"},
      {GL_OUT_OF_MEMORY, "GL_OUT_OF_MEMORY"},
      {GL_INVALID_FRAMEBUFFER_OPERATION, "GL_INVALID_FRAMEBUFFER_OPERATION"},
  };
  char code[16];
  std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(error));
  std::string out = code;
  for (const auto& [value, name] : kNames)
    if (value == error) out += std::string(" (") + name + ")";
  return out;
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
  // A guard level on every stack but the texture ones (see end_checked_call): a callback that
  // pops more than it pushed takes the guard instead of the simulator's own level, and the
  // depth tells.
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
  // The texture stacks get no guard level: one may be handed over full, where a guard would
  // overflow. Their depths tell instead: one left deeper is popped back, one popped below
  // its level (the caller's matrices taken) is pushed back up to it, its matrix put back
  // with the rest.
  for (std::size_t unit = 0; unit < a.texture.size() && unit < b.texture.size(); ++unit) {
    const GLint now = a.texture[unit], level = b.texture[unit];
    if (now == level) continue;
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glMatrixMode(GL_TEXTURE);
    (now > level ? deeper : below) = true;
    for (GLint i = now; i > level; --i) glPopMatrix();
    for (GLint i = now; i < level; ++i) glPushMatrix();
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
  if (error != GL_NO_ERROR) mistake(who + " left the OpenGL error " + error_text(error));
}

}  // namespace host
