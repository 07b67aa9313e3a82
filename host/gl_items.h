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

// Every watched item, the per-unit ones for texture units 0 to units-1; the selectors last.
std::vector<GlItem> watched_gl_items(int units);

}  // namespace host
