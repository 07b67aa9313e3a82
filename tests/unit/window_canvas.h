#pragma once
// Pixel helpers shared by the status window's tests: frames read from the stand-in
// simulator's offscreen context, colours searched inside boxes.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "host/display.h"

namespace qmw::test {

struct Rgb {
  float r = 0, g = 0, b = 0;
};

// A colour as ImGui packs it into a vertex (0..1 floats to bytes, rounded).
inline Rgb packed(float r, float g, float b) {
  auto byte = [](float v) { return static_cast<float>(static_cast<int>(v * 255.0f + 0.5f)); };
  return {byte(r), byte(g), byte(b)};
}

// A box of pixels, x to the right and y up from the bottom row, ends exclusive.
struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// A frame with its rows bottom to top, as OpenGL counts them.
struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;

  Rgb at(int x, int y) const {
    const unsigned char* p = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                    static_cast<std::size_t>(x)) * 4];
    return {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
  }
};

inline Canvas read_gl(int width, int height) {
  Canvas c{width, height, std::vector<unsigned char>(static_cast<std::size_t>(width) * height * 4)};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, c.rgba.data());
  return c;
}

// The host's last rendered frame, turned bottom-up.
inline Canvas read_host() {
  Canvas c{host::screen_width_px(), host::screen_height_px(), host::read_pixels()};
  const std::size_t row = static_cast<std::size_t>(c.width) * 4;
  if (c.rgba.size() != row * static_cast<std::size_t>(c.height)) return Canvas{};
  for (int y = 0; y < c.height / 2; ++y)
    std::swap_ranges(c.rgba.begin() + static_cast<std::ptrdiff_t>(row * y),
                     c.rgba.begin() + static_cast<std::ptrdiff_t>(row * (y + 1)),
                     c.rgba.begin() + static_cast<std::ptrdiff_t>(row * (c.height - 1 - y)));
  return c;
}

inline bool close_to(Rgb a, Rgb b, float tolerance) {
  return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance && std::fabs(a.b - b.b) <= tolerance;
}

// Whether c is the colour `target` laid with coverage of at least `least` over `ground`
// (anti-aliased text), within a small distance of that mix.
inline bool covered_by(Rgb c, Rgb ground, Rgb target, float least) {
  const float dr = target.r - ground.r, dg = target.g - ground.g, db = target.b - ground.b;
  const float length2 = dr * dr + dg * dg + db * db;
  if (length2 <= 0.0f) return false;
  const float a = ((c.r - ground.r) * dr + (c.g - ground.g) * dg + (c.b - ground.b) * db) / length2;
  if (a < least || a > 1.05f) return false;
  const float er = c.r - (ground.r + a * dr), eg = c.g - (ground.g + a * dg), eb = c.b - (ground.b + a * db);
  return er * er + eg * eg + eb * eb <= 12.0f * 12.0f;
}

// Where the pixels matching a test lie.
struct Found {
  int count = 0;
  Box bounds{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
};

template <typename Test>
Found find(const Canvas& c, Box where, Test test) {
  Found f;
  for (int y = std::max(0, where.y0); y < std::min(c.height, where.y1); ++y)
    for (int x = std::max(0, where.x0); x < std::min(c.width, where.x1); ++x)
      if (test(c.at(x, y))) {
        ++f.count;
        f.bounds.x0 = std::min(f.bounds.x0, x);
        f.bounds.y0 = std::min(f.bounds.y0, y);
        f.bounds.x1 = std::max(f.bounds.x1, x + 1);
        f.bounds.y1 = std::max(f.bounds.y1, y + 1);
      }
  return f;
}

// Pixels outside `inside` that differ from the same pixel of `reference`.
inline int changed_outside(const Canvas& c, const Canvas& reference, Box inside) {
  int changed = 0;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      if (!inside.contains(x, y) && !close_to(c.at(x, y), reference.at(x, y), 0.0f)) ++changed;
  return changed;
}

}  // namespace qmw::test
