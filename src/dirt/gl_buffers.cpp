/*
 * Wraps GL buffer objects around the looked-up buffer functions. upload creates the buffer name on
 * first use, fills it with static data and restores the binding it found. bind, unbind and release
 * do nothing when the function they need is missing.
 */
#include "dirt/gl_buffers.h"

#include <GL/gl.h>

#include <cstdint>

namespace qmw::gl {
namespace {

constexpr uint32_t kStaticDraw = 0x88E4;  // GL_STATIC_DRAW

bool all_four(const Functions& f) { return f.gen_buffers && f.bind_buffer && f.buffer_data && f.delete_buffers; }

}  // namespace

bool load_buffer_functions() { return all_four(functions()); }

bool buffers_available() { return all_four(functions_found()); }

bool Buffer::upload(uint32_t new_target, const void* data, std::size_t bytes) {
  if (!load_buffer_functions()) return false;
  const Functions& f = functions();
  // A failed generation leaves id at 0 and fails the upload, so a later upload tries again.
  if (id == 0) f.gen_buffers(1, &id);
  if (id == 0) return false;
  target = new_target;
  // An upload may run outside the drawing's pushed state: the buffer found bound goes back.
  GLint found = 0;
  if (target == GL_ARRAY_BUFFER) glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &found);
  if (target == GL_ELEMENT_ARRAY_BUFFER) glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &found);
  f.bind_buffer(target, id);
  f.buffer_data(target, static_cast<std::ptrdiff_t>(bytes), data, kStaticDraw);
  // Only the two queried targets get their old binding back; any other target is left bound to 0.
  f.bind_buffer(target, static_cast<uint32_t>(found));
  return true;
}

void Buffer::bind() const {
  if (id != 0 && functions_found().bind_buffer) functions_found().bind_buffer(target, id);
}

void Buffer::unbind(uint32_t unbound_target) {
  if (functions_found().bind_buffer) functions_found().bind_buffer(unbound_target, 0);
}

void Buffer::release() {
  if (id != 0 && functions_found().delete_buffers) functions_found().delete_buffers(1, &id);
  id = 0;
}

}  // namespace qmw::gl
