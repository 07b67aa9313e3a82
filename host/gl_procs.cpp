// OpenGL entry points looked up by name from the offscreen library.
#include "host/gl_procs.h"

#include <GL/osmesa.h>

namespace host {
namespace {

// F is deduced from the field passed in, so each address is cast to that field's own
// function-pointer type.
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
  find(p.clamp_color, "glClampColor");
  find(p.primitive_restart_index, "glPrimitiveRestartIndex");
  find(p.get_integeri_v, "glGetIntegeri_v");
  find(p.sample_maski, "glSampleMaski");
  find(p.gen_samplers, "glGenSamplers");
  find(p.bind_sampler, "glBindSampler");
  find(p.sampler_parameteri, "glSamplerParameteri");
  find(p.bind_program_pipeline, "glBindProgramPipeline");
  return p;
}

// "major.minor" at the start of GL_VERSION, as major * 100 + minor; 0 when unreadable.
int version_read() {
  // Null while no context is current; the 0 returned then makes gl_version_at_least read again on
  // its next call.
  const auto* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (!text) return 0;
  int parts[2] = {0, 0};
  for (int& part : parts) {
    // Each part must start with a digit: "4.5 (Compatibility Profile) Mesa" reads 4, the '.', then
    // 5, giving 405, while "abc" or "4 core" gives 0.
    if (*text < '0' || *text > '9') return 0;
    for (int digits = 0; *text >= '0' && *text <= '9'; ++text)
      if (++digits <= 3) part = part * 10 + (*text - '0');
    if (&part == &parts[0] && *text++ != '.') return 0;
  }
  return parts[0] * 100 + parts[1];
}

}  // namespace

const GlProcs& gl_procs() {
  // Built on the first call and shared afterwards, since a function-local static is initialised
  // once.
  static const GlProcs procs = looked_up();
  return procs;
}

bool gl_version_at_least(int major, int minor) {
  static int version = 0;  // read again until a context answers
  // A reading of 0 leaves the value 0, so every call made before a context answers reads
  // GL_VERSION again and answers false for any version above 0.0.
  if (version == 0) version = version_read();
  return version >= major * 100 + minor;
}

}  // namespace host
