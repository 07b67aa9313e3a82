#include "dirt/gl_buffers.h"

namespace qmw::gl {

// Placeholder bodies: replaced by the run-time lookup.
bool Buffer::upload(uint32_t, const void*, std::size_t) { return false; }
void Buffer::bind() const {}
void Buffer::unbind(uint32_t) {}
void Buffer::release() { id = 0; }
bool load_buffer_functions() { return false; }
bool buffers_available() { return false; }

}  // namespace qmw::gl
