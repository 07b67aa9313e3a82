#pragma once
// OpenGL buffer objects, with the four buffer functions looked up once at run time; when
// the driver lacks them the drawing uses client-side arrays.
#include <cstddef>
#include <cstdint>

namespace qmw::gl {

// A plain value: the owner calls release() while a GL context is current.
struct Buffer {
  uint32_t id = 0;
  uint32_t target = 0;

  bool upload(uint32_t target, const void* data, std::size_t bytes);
  void bind() const;
  static void unbind(uint32_t target);
  void release();
};

bool load_buffer_functions();
bool buffers_available();
// Tests: act as a driver without buffer objects (hidden), or allow a fresh lookup.
void hide_buffer_functions(bool hidden);

}  // namespace qmw::gl
