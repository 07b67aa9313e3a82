// Mark layers and stain sheets: the sheet geometry, the per-frame colours and the drawing
// of both over the scene.
#include <GL/gl.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "XPLMGraphics.h"
#include "common/gl_drawing.h"
#include "dirt/dirt.h"

namespace qmw {
namespace {

constexpr float kSheetLevelMin = 0.004f;
constexpr float kFineMultiplyGrey = 0.6f;
// Five floats per vertex: position xyz, then texture st at byte offset 12.
constexpr GLsizei kStride = 5 * sizeof(float);

// The culled index list of the frame, kept between frames so it is not reallocated.
std::vector<uint32_t> g_culled;

const void* offset_of(std::size_t bytes) { return reinterpret_cast<const void*>(bytes); }

// True when the camera lies on the side the normal points to; edge-on (a dot of exactly 0) counts
// as facing away.
bool faces(const float* cam, const dirt::Vec3& p, const dirt::Vec3& n) {
  const float dx = cam[0] - p[0], dy = cam[1] - p[1], dz = cam[2] - p[2];
  return dx * n[0] + dy * n[1] + dz * n[2] > 0.0f;
}

// Multiply gives dst·(src + 1 − src alpha): at full mark alpha an opaque white texel leaves the
// scene as it is and one of 0.5 halves it; Over is premultiplied alpha over.
void set_blend(dirt::Blend blend) {
  if (blend == dirt::Blend::Multiply)
    glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
  else
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// Writes (c a, c a, c a, a) into the four corners of a mark.
void colour_mark(float* corner, float c, float a) {
  // Writes 16 floats, so the caller needs room for four RGBA corners.
  for (int k = 0; k < 4; ++k, corner += 4) {
    corner[0] = c * a;
    corner[1] = c * a;
    corner[2] = c * a;
    corner[3] = a;
  }
}

void draw_indices(const std::vector<uint32_t>& indices, std::size_t first, std::size_t count) {
  if (count == 0) return;
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT, indices.data() + first);
}

}  // namespace

namespace dirt {

void build_sheet(StainSheet& sheet, const Panes& panes, float lift) {
  sheet.vertices.clear();
  sheet.normals.clear();
  sheet.colours.clear();
  sheet.indices.clear();
  sheet.tried = false;
  sheet.texture = 0;
  // Needs at least one triangle and positive s and t ranges; the negated tests also reject NaN
  // bounds, and the sheet is then left empty.
  if (panes.indices.size() < 3 || !(panes.s_max > panes.s_min) || !(panes.t_max > panes.t_min)) return;
  // Metres per texture unit: extent_s 1.2 over s from 0 to 0.6 gives m = 2; without an extent, s
  // is taken as metres.
  const float m = panes.extent_s > 0.0f ? panes.extent_s / (panes.s_max - panes.s_min) : 1.0f;
  const float span = panes.t_max - panes.t_min;
  const std::size_t n = panes.vertices.size();
  sheet.colours.assign(n * 4, 1.0f);
  sheet.vertices.reserve(n * 5);
  sheet.normals.reserve(n * 3);
  for (std::size_t i = 0; i < n; ++i) {
    const MeshVertex& v = panes.vertices[i];
    const float tn = std::clamp((v.t - panes.t_min) / span, 0.0f, 1.0f);
    const float s = ((v.s - panes.s_min) * m) / sheet.tile_m;
    float t = 0.0f;
    // A clamped sheet spans t once, from 1 at t_min to 0 at t_max; otherwise t tiles like s and
    // alpha rises from 0.4 at t_min to 1 at t_max, 0.7 halfway.
    if (sheet.clamp_t) {
      t = 1.0f - tn;
    } else {
      t = ((v.t - panes.t_min) * m) / sheet.tile_m;
      sheet.colours[i * 4 + 3] = 0.4f + 0.6f * tn;
    }
    sheet.vertices.insert(sheet.vertices.end(), {v.pos[0] + v.normal[0] * lift, v.pos[1] + v.normal[1] * lift,
                                                 v.pos[2] + v.normal[2] * lift, s, t});
    sheet.normals.insert(sheet.normals.end(), v.normal.begin(), v.normal.end());
  }
  // Indices are copied unchecked; draw_sheet drops triangles that reach past the vertices.
  sheet.indices = panes.indices;
}

}  // namespace dirt

// A layer counts as visible while any marks are shown or either fade is running.
bool Dirt::layer_visible(const dirt::Layer& layer) const {
  if (!layer.built || layer.indices.empty()) return false;
  return layer.quad_fades.shown > 0 || layer.quad_fades.fading(now) || layer.fine_fades.shown > 0 ||
         layer.fine_fades.fading(now);
}

dirt::LayerFrame Dirt::prepare_layer(dirt::Layer& layer, float light, float t, bool cull, const float* cam,
                                     dirt::Blend blend, const std::vector<dirt::Blend>* blends) {
  dirt::LayerFrame frame;
  const std::size_t quads = layer.marks.quads.size();
  const std::size_t fine = layer.marks.fine.size();
  // The arrays must hold every mark; anything else is not drawn rather than read past.
  const std::size_t corners = (quads + fine) * 4;
  // Example: 10 quads and 5 fine marks need 90 indices and 60 corners of 5 floats.
  if (layer.indices.size() < (quads + fine) * 6 || layer.vertices.size() < corners * 5) return frame;
  // While fading, every mark is coloured with its own fade alpha; otherwise only the first shown
  // ones, 40 of 100 when 40 are shown.
  frame.quads = std::min(quads, layer.quad_fades.fading(now) ? quads : layer.quad_fades.shown);
  frame.fine = std::min(fine, layer.fine_fades.fading(now) ? fine : layer.fine_fades.shown);
  if (frame.quads == 0 && frame.fine == 0) return frame;

  // Colours only grow; marks past this frame's counts keep whatever colour they last had.
  if (layer.colours.size() < corners * 4) layer.colours.assign(corners * 4, 0.0f);
  for (std::size_t i = 0; i < frame.quads; ++i) {
    // A per-mark blend overrides the layer's; Multiply marks take colour 1 so only the texture
    // darkens, Over marks take the light.
    const dirt::Blend b = blends && blends->size() > i ? (*blends)[i] : blend;
    const float c = b == dirt::Blend::Multiply ? 1.0f : light;
    colour_mark(&layer.colours[i * 16], c, layer.marks.quads[i].strength * layer.quad_fades.alpha(i, t));
  }
  const float fine_c = blend == dirt::Blend::Multiply ? kFineMultiplyGrey : light;
  for (std::size_t i = 0; i < frame.fine; ++i)
    colour_mark(&layer.colours[(quads + i) * 16], fine_c,
                layer.marks.fine[i].strength * layer.fine_fades.alpha(i, t));

  if (cull) {
    g_culled.clear();
    auto select = [&](const std::vector<dirt::Quad>& list, std::size_t count, std::size_t first) {
      for (std::size_t i = 0; i < count; ++i) {
        const dirt::MeshVertex& c0 = list[i].corners[0];
        // Only the first corner's position and normal decide whether a whole mark faces the
        // camera.
        if (!faces(cam, c0.pos, c0.normal)) continue;
        const auto* from = layer.indices.data() + (first + i) * 6;
        g_culled.insert(g_culled.end(), from, from + 6);
      }
    };
    select(layer.marks.quads, frame.quads, 0);
    // Fine mark i starts at index (quads + i) × 6, after every quad and not just the drawn ones.
    select(layer.marks.fine, frame.fine, quads);
    frame.culled = &g_culled;
  }
  return frame;
}

void Dirt::draw_layer(dirt::Layer& layer, float light, float t, bool cull, const float* cam, dirt::Blend blend,
                      const std::vector<float>* matrices, const std::vector<dirt::Blend>* blends) {
  if (!layer.built || layer.indices.empty() || !load_texture(layer)) return;
  const dirt::LayerFrame frame = prepare_layer(layer, light, t, cull, cam, blend, blends);
  if (frame.quads == 0 && frame.fine == 0) return;

  glEnable(GL_TEXTURE_2D);
  XPLMBindTexture2d(static_cast<int>(layer.texture), 0);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  if (layer.vbo.id != 0) {
    layer.vbo.bind();
    glVertexPointer(3, GL_FLOAT, kStride, offset_of(0));
    glTexCoordPointer(2, GL_FLOAT, kStride, offset_of(3 * sizeof(float)));
    // The array buffer is unbound after the two pointers captured it, so the colour pointer below
    // reads client memory.
    gl::Buffer::unbind(GL_ARRAY_BUFFER);
  } else {
    glVertexPointer(3, GL_FLOAT, kStride, layer.vertices.data());
    glTexCoordPointer(2, GL_FLOAT, kStride, layer.vertices.data() + 3);
  }
  glColorPointer(4, GL_FLOAT, 0, layer.colours.data());

  // Culled marks go out in one draw with the layer blend; per-mark blends and matrices apply only
  // to the unculled paths.
  if (frame.culled) {
    set_blend(blend);
    draw_indices(*frame.culled, 0, frame.culled->size());
  } else if (matrices) {
    // One pose per quad, stopping at the drawn count or when the matrices run out; fine marks are
    // not drawn on this path.
    for (std::size_t i = 0; i < frame.quads && matrices->size() >= (i + 1) * 16; ++i) {
      set_blend(blends && blends->size() > i ? (*blends)[i] : blend);
      const gl::MatrixLevel level = push_pose(matrices->data() + i * 16);
      draw_indices(layer.indices, i * 6, 6);
      gl::pop_matrix(level);
    }
  } else {
    set_blend(blend);
    draw_indices(layer.indices, 0, frame.quads * 6);
    if (frame.fine > 0) {
      if (blend == dirt::Blend::Multiply)
        glBlendFunc(GL_DST_COLOR, GL_ONE);
      else
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      draw_indices(layer.indices, layer.marks.quads.size() * 6, frame.fine * 6);
    }
  }

  // Returns to the frame's blend and client state for the next layer or sheet.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisable(GL_TEXTURE_2D);
}

void Dirt::draw_sheet(dirt::StainSheet& sheet, float light, bool cull, const float* cam) {
  if (sheet.indices.empty() || !(sheet.shown > kSheetLevelMin) || !load_sheet_texture(sheet)) return;
  const std::size_t n = sheet.vertices.size() / 5;
  if (sheet.colours.size() < n * 4 || sheet.normals.size() < n * 3) return;
  // Only RGB is rewritten each frame; the alpha ramp set by build_sheet stays.
  for (std::size_t i = 0; i < n; ++i) {
    sheet.colours[i * 4] = light;
    sheet.colours[i * 4 + 1] = light;
    sheet.colours[i * 4 + 2] = light;
  }
  const float ref = std::clamp(sheet.shown, 0.0f, 1.0f);

  glEnable(GL_TEXTURE_2D);
  XPLMBindTexture2d(static_cast<int>(sheet.texture), 0);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_ALPHA_TEST);
  // Fragments pass while texel alpha times vertex alpha is at most the shown level; at 0.3 only
  // those at or below 0.3 are drawn, so more of the sheet appears as the level rises.
  glAlphaFunc(GL_LEQUAL, ref);
  // Screen-like blend, src + dst·(1 − src): 0.5 over 0.4 gives 0.7.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  // Sheets have no VBO; unbinding makes the pointers client addresses.
  gl::Buffer::unbind(GL_ARRAY_BUFFER);
  glVertexPointer(3, GL_FLOAT, kStride, sheet.vertices.data());
  glTexCoordPointer(2, GL_FLOAT, kStride, sheet.vertices.data() + 3);
  glColorPointer(4, GL_FLOAT, 0, sheet.colours.data());

  // Triangles that name a vertex beyond the arrays are left out.
  auto valid = [&](std::size_t k) {
    return sheet.indices[k] < n && sheet.indices[k + 1] < n && sheet.indices[k + 2] < n;
  };
  g_culled.clear();
  // Trailing indices that fall short of a whole triangle are ignored.
  for (std::size_t k = 0; k + 2 < sheet.indices.size(); k += 3) {
    if (!valid(k)) continue;
    const std::size_t v = sheet.indices[k];
    if (cull) {
      // Culling tests the first vertex of each triangle.
      const float* p = &sheet.vertices[v * 5];
      const float* nn = &sheet.normals[v * 3];
      if (!faces(cam, {p[0], p[1], p[2]}, {nn[0], nn[1], nn[2]})) continue;
    }
    g_culled.insert(g_culled.end(), sheet.indices.begin() + static_cast<std::ptrdiff_t>(k),
                    sheet.indices.begin() + static_cast<std::ptrdiff_t>(k + 3));
  }
  draw_indices(g_culled, 0, g_culled.size());

  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisable(GL_ALPHA_TEST);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace qmw
