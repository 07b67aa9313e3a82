// The OSMesa context, its colour buffer and the saved frame.
#include <GL/gl.h>
#include <GL/osmesa.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "host/display_state.h"
#include "host/internal.h"
#include "host/render.h"

namespace host {
namespace {

// Keeps one OSMesa context drawing into an RGBA buffer the host owns, sized to the display's
// screen, plus a top-row-first copy of it as the last frame. gl_make_current creates the context
// on first use, reallocates the buffer when the screen size changes and binds it again.
// gl_capture_frame fills the copy after glFinish, and read_pixels and the frame sizes read only
// that copy. render_reset tears all of it down.
OSMesaContext g_context = nullptr;
std::vector<unsigned char> g_buffer;  // OSMesa's colour buffer, bottom row first
int g_width = 0;
int g_height = 0;
std::vector<unsigned char> g_frame;  // last captured frame, top row first

}  // namespace

bool gl_make_current() {
  const Screen& s = display_state().screen;
  if (!g_context) {
    const int attribs[] = {OSMESA_FORMAT, OSMESA_RGBA, OSMESA_DEPTH_BITS, 24,
                           OSMESA_STENCIL_BITS, 8, OSMESA_PROFILE, OSMESA_COMPAT_PROFILE, 0};
    g_context = OSMesaCreateContextAttribs(attribs, nullptr);
    if (!g_context) {
      std::fprintf(stderr, "host: cannot create the offscreen OpenGL context\n");
      return false;
    }
    // A new context has no buffer bound yet. Zeroing the size forces the branch below to allocate
    // and bind one.
    g_width = 0;
    g_height = 0;
  }
  // A resized buffer has moved, so the context is made current again even if it already was.
  if (g_width != s.width_px || g_height != s.height_px) {
    g_buffer.assign(static_cast<std::size_t>(s.width_px) * static_cast<std::size_t>(s.height_px) * 4,
                    0);
    g_width = s.width_px;
    g_height = s.height_px;
  } else if (OSMesaGetCurrentContext() == g_context) {
    return true;
  }
  if (!OSMesaMakeCurrent(g_context, g_buffer.data(), GL_UNSIGNED_BYTE, g_width, g_height)) {
    std::fprintf(stderr, "host: cannot make the offscreen OpenGL context current\n");
    return false;
  }
  return true;
}

bool gl_is_current() { return g_context && OSMesaGetCurrentContext() == g_context; }

void gl_capture_frame() {
  if (!gl_is_current()) return;
  glFinish();
  const std::size_t row = static_cast<std::size_t>(g_width) * 4;
  g_frame.resize(g_buffer.size());
  // Frame row y takes buffer row height-1-y. With a height of 600, frame row 0 is buffer row 599.
  for (int y = 0; y < g_height; ++y)
    std::copy_n(g_buffer.data() + static_cast<std::size_t>(g_height - 1 - y) * row, row,
                g_frame.data() + static_cast<std::size_t>(y) * row);
}

void render_reset() {
  unhelpful_forget();  // its buffers go with the context
  if (g_context) {
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    OSMesaDestroyContext(g_context);
    g_context = nullptr;
  }
  g_buffer.clear();
  g_buffer.shrink_to_fit();
  g_frame.clear();
  g_width = 0;
  g_height = 0;
}

std::vector<unsigned char> read_pixels() { return g_frame; }

// These stay 0 until a frame has been captured, even while a buffer exists.
int frame_width_px() { return g_frame.empty() ? 0 : g_width; }
int frame_height_px() { return g_frame.empty() ? 0 : g_height; }

}  // namespace host
