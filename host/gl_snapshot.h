#pragma once
// The OpenGL state that a draw callback or a window draw function must leave as it found
// it: each item read by name into numbers, compared, and written back.
#include <string>
#include <vector>

namespace host {

// Stack depths: held against the levels the callback was given, never written back.
struct GlDepths {
  int attrib = 0, client = 0, modelview = 0, projection = 0;
  std::vector<int> texture;  // per watched unit
};

struct GlSnapshot {
  GlDepths depths;
  std::vector<std::vector<double>> items;  // per watched item, in the table's order
};

// Reads the whole watched state; the active units and the matrix mode are left as found.
GlSnapshot take_gl_snapshot();
// The names of the items that differ, e.g. "scissor box" or "texture matrix of unit 1".
std::vector<std::string> gl_differences(const GlSnapshot& before, const GlSnapshot& after);
// Writes every item back (the stacks excepted).
void restore_gl_snapshot(const GlSnapshot& s);
// The texture units watched: those of the fixed-function pipeline, at most 8.
int gl_watched_units();
// The user clip planes watched (at most 8) and the generic vertex attributes (at most 16).
int gl_watched_clip_planes();
int gl_watched_attribs();
// The texture image units whose sampler object bindings are watched: all of them (at most
// 1024).
int gl_watched_image_units();

}  // namespace host
