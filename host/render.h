#pragma once
// The offscreen OpenGL context that the stand-in simulator draws into (host/render*.cpp).
#include <string>
#include <vector>

namespace host {

// Makes the offscreen context current, creating it (or resizing its buffer to the screen)
// when needed; false when no context can be made.
bool gl_make_current();
// Whether the offscreen context is current on this thread.
bool gl_is_current();
// Keeps the colour buffer's present contents as the last frame (rows top to bottom).
void gl_capture_frame();
// The 2D matrices (column-major) that map global boxels, or for a popped-out window its OS
// pixels, to the screen's pixels.
void boxel_matrices(float modelview[16], float projection[16]);
void os_pixel_matrices(float modelview[16], float projection[16]);

// The simulator's cache behind XPLMSetGraphicsState and XPLMBindTexture2d (graphics.cpp):
// forget it (the next calls act in full), take the real state into it, or report as a
// mistake of `who` where the real state differs from it (and take the real state).
void graphics_cache_forget();
void graphics_cache_sync();
void graphics_cache_check(const std::string& who);

}  // namespace host
