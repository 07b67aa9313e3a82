// Snapshots of the watched OpenGL state: read, compared and written back item by item.
#include "host/gl_snapshot.h"

#include <GL/gl.h>

#include <algorithm>

#include "host/gl_items.h"

namespace host {
namespace {

// Caps on the counts a context reports; table() clamps to them so the per-index items stay
// bounded.
constexpr int kMaxUnits = 8;
constexpr int kMaxClipPlanes = 8;
constexpr int kMaxAttribs = 16;
// Every image unit a driver has today (192 on llvmpipe), whose sampler bindings are all
// watched; the bound only keeps a driver's nonsense from growing the table.
constexpr int kMaxImageUnits = 1024;

// Built at the first use, with the context current: the unit count is the context's.
struct Table {
  std::vector<GlItem> items;
  GlLimits limits;
};
// The static is built on the first call, so that call needs a current context; limits and items
// never change afterwards.
const Table& table() {
  static const Table t = [] {
    Table built;
    GLint coords = 0, units = 0, planes = 0, attribs = 0, image_units = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &image_units);
    glGetIntegerv(GL_MAX_TEXTURE_COORDS, &coords);
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    glGetIntegerv(GL_MAX_CLIP_PLANES, &planes);
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attribs);
    // Fixed-function units are the lesser of coordinate sets and units, at least 1: coords 8 and
    // units 4 give 4, and a context answering 0 still gets 1.
    built.limits.units = std::clamp(std::min(coords, units), 1, kMaxUnits);
    built.limits.clip_planes = std::clamp(planes, 0, kMaxClipPlanes);
    built.limits.attribs = std::clamp(attribs, 0, kMaxAttribs);
    built.limits.image_units = std::clamp(image_units, 0, kMaxImageUnits);
    built.items = watched_gl_items(built.limits);
    return built;
  }();
  return t;
}

}  // namespace

int gl_watched_units() { return table().limits.units; }
int gl_watched_clip_planes() { return table().limits.clip_planes; }
int gl_watched_attribs() { return table().limits.attribs; }
int gl_watched_image_units() { return table().limits.image_units; }

// Selectors are read first, before the other items' reads switch the active unit or matrix mode,
// and written back last because those reads and the stack-depth loop below leave them changed.
GlSnapshot take_gl_snapshot() {
  const Table& t = table();
  GlSnapshot s;
  s.items.resize(t.items.size());
  for (std::size_t k = 0; k < t.items.size(); ++k)
    if (t.items[k].selector) t.items[k].read(s.items[k]);
  for (std::size_t k = 0; k < t.items.size(); ++k)
    if (!t.items[k].selector) t.items[k].read(s.items[k]);
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &s.depths.attrib);
  glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &s.depths.client);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.depths.modelview);
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &s.depths.projection);
  // One depth per watched unit, each read with that unit made active.
  s.depths.texture.assign(static_cast<std::size_t>(t.limits.units), 0);
  for (int unit = 0; unit < t.limits.units; ++unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &s.depths.texture[static_cast<std::size_t>(unit)]);
  }
  for (std::size_t k = 0; k < t.items.size(); ++k)
    if (t.items[k].selector) t.items[k].write(s.items[k]);
  return s;
}

std::vector<std::string> gl_differences(const GlSnapshot& before, const GlSnapshot& after) {
  const Table& t = table();
  std::vector<std::string> out;
  // Compares up to the shortest of the table and both snapshots, with exact equality of the
  // numbers; equal snapshots give an empty list.
  for (std::size_t k = 0; k < t.items.size() && k < before.items.size() && k < after.items.size(); ++k)
    if (before.items[k] != after.items[k]) out.push_back(t.items[k].name);
  return out;
}

void restore_gl_snapshot(const GlSnapshot& s) {
  const Table& t = table();
  // A snapshot of another length is not written at all.
  if (s.items.size() != t.items.size()) return;
  // The non-selector writes switch the active unit and matrix mode as they go; writing the
  // selectors afterwards leaves them as saved.
  for (std::size_t k = 0; k < t.items.size(); ++k)
    if (!t.items[k].selector) t.items[k].write(s.items[k]);
  for (std::size_t k = 0; k < t.items.size(); ++k)
    if (t.items[k].selector) t.items[k].write(s.items[k]);
}

}  // namespace host
