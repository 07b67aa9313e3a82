/*
 * Looks GL entry points up by name with dlsym(RTLD_DEFAULT), so they come from whatever GL library
 * the process already has loaded, and keeps them in one file-static table. functions() fills the
 * table on its first call; functions_found() returns it without looking anything up.
 * hide_buffer_functions() empties the table and clears the flag, so the next functions() call
 * looks everything up again.
 */
#include "common/gl_functions.h"

#include <dlfcn.h>

namespace qmw::gl {
namespace {

bool g_looked_up = false;
bool g_buffers_hidden = false;
Functions g_functions;

template <typename F>
void find(F& function, const char* name) {
  function = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

void look_up() {
  // The flag is set before the lookups, so functions() will not look up again even where every
  // pointer stays null.
  g_looked_up = true;
  Functions& f = g_functions;
  find(f.gen_buffers, "glGenBuffers");
  find(f.bind_buffer, "glBindBuffer");
  find(f.buffer_data, "glBufferData");
  find(f.delete_buffers, "glDeleteBuffers");
  // The four buffer pointers stand or fall together: hiding them, or missing any one of them,
  // nulls all four, so a caller can test gen_buffers alone.
  if (g_buffers_hidden || !f.gen_buffers || !f.bind_buffer || !f.buffer_data || !f.delete_buffers) {
    f.gen_buffers = nullptr;
    f.bind_buffer = nullptr;
    f.buffer_data = nullptr;
    f.delete_buffers = nullptr;
  }
  find(f.blend_equation, "glBlendEquation");
  find(f.blend_equation_separate, "glBlendEquationSeparate");
  find(f.use_program, "glUseProgram");
  find(f.disable_vertex_attrib_array, "glDisableVertexAttribArray");
  find(f.bind_vertex_array, "glBindVertexArray");
  find(f.bind_sampler, "glBindSampler");
  find(f.bind_program_pipeline, "glBindProgramPipeline");
  find(f.clamp_color, "glClampColor");
}

}  // namespace

const Functions& functions() {
  if (!g_looked_up) look_up();
  return g_functions;
}

const Functions& functions_found() { return g_functions; }

void hide_buffer_functions(bool hidden) {
  g_buffers_hidden = hidden;
  // Until the next functions() call, functions_found() reads all null.
  g_functions = Functions{};
  g_looked_up = false;
}

}  // namespace qmw::gl
