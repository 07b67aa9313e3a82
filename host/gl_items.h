#pragma once
// One watched item of the OpenGL state (gl_watched_items.cpp): its name in reports, how it
// is read into numbers and how those are written back.
#include <functional>
#include <string>
#include <vector>

namespace host {

struct GlItem {
  std::string name;
  // The active texture units and the matrix mode select what other items read and write:
  // read first, written last.
  bool selector = false;
  std::function<void(std::vector<double>&)> read;
  std::function<void(const std::vector<double>&)> write;
};

// How many of each per-index item the context has (within the watched bounds).
struct GlLimits {
  int units = 1;        // fixed-function texture units
  int clip_planes = 0;  // user clip planes
  int attribs = 0;      // generic vertex attributes
  int image_units = 0;  // texture image units, each with its sampler object binding
};

// Every watched item, the per-index ones up to the limits; the vertex array object binding
// first (the client arrays and the element buffer binding are its state, written after it),
// the selectors last.
std::vector<GlItem> watched_gl_items(const GlLimits& limits);

}  // namespace host
