#pragma once
// The GL functions beyond GL 1.3 that the plugin calls, looked up once, in one place, in the
// process's own GL library as the simulator loaded it (no extension loader). A null pointer
// is a function the driver lacks: its kind of state cannot have been changed and needs no
// undoing, and the buffer objects give way to client-side arrays.
#include <cstddef>
#include <cstdint>

namespace qmw::gl {

struct Functions {
  // Buffer objects: all four or none.
  void (*gen_buffers)(int n, uint32_t* buffers) = nullptr;
  void (*bind_buffer)(uint32_t target, uint32_t buffer) = nullptr;
  void (*buffer_data)(uint32_t target, std::ptrdiff_t size, const void* data, uint32_t usage) = nullptr;
  void (*delete_buffers)(int n, const uint32_t* buffers) = nullptr;
  // The blend equation: the separate form where there is one.
  void (*blend_equation)(uint32_t mode) = nullptr;
  void (*blend_equation_separate)(uint32_t rgb, uint32_t alpha) = nullptr;
  // Shaders and generic vertex attributes.
  void (*use_program)(uint32_t program) = nullptr;
  void (*disable_vertex_attrib_array)(uint32_t index) = nullptr;
  // Vertex array objects.
  void (*bind_vertex_array)(uint32_t array) = nullptr;
  // Sampler objects, program pipelines and colour clamping.
  void (*bind_sampler)(uint32_t unit, uint32_t sampler) = nullptr;
  void (*bind_program_pipeline)(uint32_t pipeline) = nullptr;
  void (*clamp_color)(uint32_t target, uint32_t clamp) = nullptr;
};

// The table, looked up at the first call (and again after hide_buffer_functions).
const Functions& functions();
// The table as far as it has been looked up: all null before the first lookup.
const Functions& functions_found();

// Tests: every user acts as on a driver without buffer objects (hidden), or the next call
// looks the table up afresh.
void hide_buffer_functions(bool hidden);

}  // namespace qmw::gl
