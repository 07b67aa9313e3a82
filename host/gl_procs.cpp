// OpenGL entry points looked up by name from the offscreen library.
#include "host/gl_procs.h"

#include <GL/osmesa.h>

namespace host {
namespace {

template <class F>
void find(F& fn, const char* name) {
  fn = reinterpret_cast<F>(OSMesaGetProcAddress(name));
}

GlProcs looked_up() {
  GlProcs p;
  find(p.bind_buffer, "glBindBuffer");
  find(p.gen_buffers, "glGenBuffers");
  find(p.delete_buffers, "glDeleteBuffers");
  find(p.buffer_data, "glBufferData");
  find(p.is_buffer, "glIsBuffer");
  find(p.blend_func_separate, "glBlendFuncSeparate");
  find(p.blend_equation_separate, "glBlendEquationSeparate");
  find(p.blend_color, "glBlendColor");
  find(p.stencil_func_separate, "glStencilFuncSeparate");
  find(p.stencil_op_separate, "glStencilOpSeparate");
  find(p.stencil_mask_separate, "glStencilMaskSeparate");
  find(p.use_program, "glUseProgram");
  find(p.bind_framebuffer, "glBindFramebuffer");
  find(p.bind_vertex_array, "glBindVertexArray");
  find(p.gen_vertex_arrays, "glGenVertexArrays");
  find(p.enable_vertex_attrib_array, "glEnableVertexAttribArray");
  find(p.disable_vertex_attrib_array, "glDisableVertexAttribArray");
  find(p.get_vertex_attribiv, "glGetVertexAttribiv");
  find(p.vertex_attrib_pointer, "glVertexAttribPointer");
  find(p.secondary_color3f, "glSecondaryColor3f");
  find(p.secondary_color_pointer, "glSecondaryColorPointer");
  find(p.fog_coord_pointer, "glFogCoordPointer");
  find(p.sample_coverage, "glSampleCoverage");
  find(p.tex_image_3d, "glTexImage3D");
  return p;
}

}  // namespace

const GlProcs& gl_procs() {
  static const GlProcs procs = looked_up();
  return procs;
}

}  // namespace host
