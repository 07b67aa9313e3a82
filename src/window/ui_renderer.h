#pragma once
// Pure arithmetic of the status window's renderer: from window points to framebuffer pixels.

namespace qmw {

// A scissor box in framebuffer pixels (lower-left corner, size).
struct PixelBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The point (x, y, 0, 1) through column-major modelview and projection matrices and the
// viewport (x, y, width, height) to pixels; a clip w of exactly 0 divides by 1.
void project_point(const float modelview[16], const float projection[16], const int viewport[4], float x, float y,
                   float* px, float* py);

// The smallest whole-pixel box holding the corners (ax, ay) lower left and (bx, by) upper
// right, corners within 1/1000 pixel of an edge taken as on it; false when it is empty or
// not a usable size.
bool scissor_box(float ax, float ay, float bx, float by, PixelBox* box);

}  // namespace qmw
