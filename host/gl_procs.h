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
  void (*bind_vertex_array)(GLuint) = nullptr;
  void (*gen_vertex_arrays)(GLsizei, GLuint*) = nullptr;
  void (*enable_vertex_attrib_array)(GLuint) = nullptr;
  void (*disable_vertex_attrib_array)(GLuint) = nullptr;
  void (*get_vertex_attribiv)(GLuint, GLenum, GLint*) = nullptr;
  void (*vertex_attrib_pointer)(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*) = nullptr;
  void (*secondary_color3f)(GLfloat, GLfloat, GLfloat) = nullptr;
  void (*secondary_color_pointer)(GLint, GLenum, GLsizei, const void*) = nullptr;
  void (*fog_coord_pointer)(GLenum, GLsizei, const void*) = nullptr;
  void (*sample_coverage)(GLfloat, GLboolean) = nullptr;
  void (*tex_image_3d)(GLenum, GLint, GLint, GLsizei, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) = nullptr;
  void (*clamp_color)(GLenum, GLenum) = nullptr;
  void (*primitive_restart_index)(GLuint) = nullptr;
  void (*get_integeri_v)(GLenum, GLuint, GLint*) = nullptr;
  void (*sample_maski)(GLuint, GLbitfield) = nullptr;
  void (*gen_samplers)(GLsizei, GLuint*) = nullptr;
  void (*bind_sampler)(GLuint, GLuint) = nullptr;
  void (*sampler_parameteri)(GLuint, GLenum, GLint) = nullptr;
  void (*bind_program_pipeline)(GLuint) = nullptr;
};

const GlProcs& gl_procs();

// Whether the current context's OpenGL version is major.minor or later: read once, with the
// context current. The library may export an entry point that the context's version lacks,
// and the enables of later versions have none.
bool gl_version_at_least(int major, int minor);

}  // namespace host
