#pragma once
// OpenGL entry points beyond the 1.x ones the offscreen library exports by name, looked up
// once from the offscreen context's library (null where it lacks one).
#include <GL/gl.h>

namespace host {

struct GlProcs {
  void (*bind_buffer)(GLenum, GLuint) = nullptr;
  void (*gen_buffers)(GLsizei, GLuint*) = nullptr;
  void (*delete_buffers)(GLsizei, const GLuint*) = nullptr;
  void (*buffer_data)(GLenum, GLsizeiptr, const void*, GLenum) = nullptr;
  GLboolean (*is_buffer)(GLuint) = nullptr;
  void (*blend_func_separate)(GLenum, GLenum, GLenum, GLenum) = nullptr;
  void (*blend_equation_separate)(GLenum, GLenum) = nullptr;
  void (*blend_color)(GLfloat, GLfloat, GLfloat, GLfloat) = nullptr;
  void (*stencil_func_separate)(GLenum, GLenum, GLint, GLuint) = nullptr;
  void (*stencil_op_separate)(GLenum, GLenum, GLenum, GLenum) = nullptr;
  void (*stencil_mask_separate)(GLenum, GLuint) = nullptr;
  void (*use_program)(GLuint) = nullptr;
  void (*bind_framebuffer)(GLenum, GLuint) = nullptr;
};

const GlProcs& gl_procs();

}  // namespace host
