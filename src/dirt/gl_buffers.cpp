#include "dirt/gl_buffers.h"

#include <GL/gl.h>
#include <dlfcn.h>

#include <cstdint>

namespace qmw::gl {
namespace {

// The GL enums and signatures used here, so no extension header is needed.
using GenBuffers = void (*)(int n, uint32_t* buffers);
using BindBuffer = void (*)(uint32_t target, uint32_t buffer);
using BufferData = void (*)(uint32_t target, std::ptrdiff_t size, const void* data, uint32_t usage);
using DeleteBuffers = void (*)(int n, const uint32_t* buffers);

constexpr uint32_t kStaticDraw = 0x88E4;  // GL_STATIC_DRAW

bool g_tried = false;
GenBuffers g_gen = nullptr;
BindBuffer g_bind = nullptr;
BufferData g_data = nullptr;
DeleteBuffers g_delete = nullptr;

void forget() {
  g_gen = nullptr;
  g_bind = nullptr;
  g_data = nullptr;
  g_delete = nullptr;
}

template <typename F>
F lookup(const char* name) {
  // The process's own GL library, as the simulator loaded it; no extension loader.
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

}  // namespace

bool load_buffer_functions() {
  if (g_tried) return buffers_available();
  g_tried = true;
  g_gen = lookup<GenBuffers>("glGenBuffers");
  g_bind = lookup<BindBuffer>("glBindBuffer");
  g_data = lookup<BufferData>("glBufferData");
  g_delete = lookup<DeleteBuffers>("glDeleteBuffers");
  if (!buffers_available()) {
    forget();
    return false;
  }
  return true;
}

bool buffers_available() { return g_gen && g_bind && g_data && g_delete; }

void hide_buffer_functions(bool hidden) {
  forget();
  g_tried = hidden;
}

bool Buffer::upload(uint32_t new_target, const void* data, std::size_t bytes) {
  if (!load_buffer_functions()) return false;
  if (id == 0) g_gen(1, &id);
  if (id == 0) return false;
  target = new_target;
  // An upload may run outside the drawing's pushed state: the buffer found bound goes back.
  GLint found = 0;
  if (target == GL_ARRAY_BUFFER) glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &found);
  if (target == GL_ELEMENT_ARRAY_BUFFER) glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &found);
  g_bind(target, id);
  g_data(target, static_cast<std::ptrdiff_t>(bytes), data, kStaticDraw);
  g_bind(target, static_cast<uint32_t>(found));
  return true;
}

void Buffer::bind() const {
  if (id != 0 && g_bind) g_bind(target, id);
}

void Buffer::unbind(uint32_t unbound_target) {
  if (g_bind) g_bind(unbound_target, 0);
}

void Buffer::release() {
  if (id != 0 && g_delete) g_delete(1, &id);
  id = 0;
}

}  // namespace qmw::gl
