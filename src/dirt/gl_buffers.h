#pragma once
// OpenGL buffer objects, with the four buffer functions from the table of GL functions; when
// the driver lacks them the drawing uses client-side arrays.
#include <cstddef>
#include <cstdint>

#include "common/gl_functions.h"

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

// Looks the GL functions up once; true when all four buffer functions exist.
bool load_buffer_functions();
// True when all four were found, without a lookup.
bool buffers_available();

}  // namespace qmw::gl
