/*
 * Selects triangles from an Obj8 by their centroid and averaged normal, and copies them into
 * output meshes. cut_panes builds windshield glass with texture coordinates from its bounding box
 * and tilt, and cut_floor appends floor triangles with planar s/t. cut_occluders gathers the
 * remaining triangles, either into one static mesh or into one part per animation chain. Every cut
 * skips triangles whose indices run past the vertex list, remaps object vertices through a
 * per-call DenseShare so each used vertex is emitted once, and shifts positions by the cut's
 * origin. finish_surface recomputes the s/t bounds and extents from whatever vertices the cuts
 * left in a Panes.
 */
#include <cmath>
#include <limits>
#include <unordered_map>

#include "interior/dirt_mesh.h"

namespace qmw::dirt {

namespace {

// Marks an object vertex that has no copy in the output mesh yet.
constexpr uint32_t kUnmapped = std::numeric_limits<uint32_t>::max();

struct Tri {
  Vec3 centroid;
  Vec3 mean_normal;
};

// Both results are plain thirds-sums of the three vertices. The mean normal is not renormalised,
// so it shortens when the normals disagree, and the thresholds below compare against that
// shortened vector. For example, normals (0,1,0), (0,1,0) and (1,0,0) give a mean y of about
// 0.667.
Tri measure(const Obj8& obj, const std::array<uint32_t, 3>& t) {
  const ObjVertex& a = obj.vertices[t[0]];
  const ObjVertex& b = obj.vertices[t[1]];
  const ObjVertex& c = obj.vertices[t[2]];
  Tri r{};
  for (int k = 0; k < 3; ++k) {
    float sum = 0.0f;
    sum = sum + a.pos[k] / 3.0f;
    sum = sum + b.pos[k] / 3.0f;
    sum = sum + c.pos[k] / 3.0f;
    r.centroid[k] = sum;
    float n = 0.0f;
    n = n + a.normal[k] / 3.0f;
    n = n + b.normal[k] / 3.0f;
    n = n + c.normal[k] / 3.0f;
    r.mean_normal[k] = n;
  }
  return r;
}

// Cuts are also handed objects built by hand; a triangle must not index past the vertices.
bool valid(const Obj8& obj, const std::array<uint32_t, 3>& t) {
  const size_t n = obj.vertices.size();
  return t[0] < n && t[1] < n && t[2] < n;
}

// Position becomes relative to the cut's origin; the normal is copied unchanged.
MeshVertex mesh_vertex(const ObjVertex& v, const Vec3& origin, float s, float t) {
  MeshVertex m;
  m.pos = {v.pos[0] - origin[0], v.pos[1] - origin[1], v.pos[2] - origin[2]};
  m.normal = v.normal;
  m.s = s;
  m.t = t;
  return m;
}

// Object vertex index to mesh vertex index, for one call: each used vertex is stored once.
struct DenseShare {
  std::vector<uint32_t> map;
  explicit DenseShare(size_t n) : map(n, kUnmapped) {}

  template <typename Make>
  void add(std::vector<MeshVertex>& vertices, std::vector<uint32_t>& indices, uint32_t v, Make make) {
    // Indexes map directly, so v must be below the object's vertex count; every caller checks
    // valid() first. The slot is a reference, so assigning it records the new index for later
    // triangles.
    uint32_t& slot = map[v];
    if (slot == kUnmapped) {
      // A first use appends at the current end, and later uses reuse the stored index. For
      // example, triangles (5,7,9) and (7,9,11) yield the vertices of 5, 7, 9, 11 and the indices
      // 0,1,2,1,2,3.
      slot = static_cast<uint32_t>(vertices.size());
      vertices.push_back(make(v));
    }
    indices.push_back(slot);
  }
};

}  // namespace

bool cut_panes(const Obj8& obj, const PaneCut& cut, Panes& panes, std::string* error) {
  // Starts from an empty Panes. On failure the vertices and indices stay empty, although the
  // extents may already be filled in.
  panes = Panes{};
  std::vector<size_t> chosen;
  for (size_t i = 0; i < obj.triangles.size(); ++i) {
    const auto& t = obj.triangles[i];
    if (!valid(obj, t)) continue;
    const Tri m = measure(obj, t);
    // Glass is taken as triangles in front of z_max, above y_min and with a mean normal whose z is
    // below 0.05.
    if (m.centroid[2] < cut.z_max && m.centroid[1] > cut.y_min && m.mean_normal[2] < 0.05f) chosen.push_back(i);
  }
  if (chosen.empty()) {
    if (error != nullptr) *error = "no windshield triangle matches the cut";
    return false;
  }
  // Axis-aligned bounds of every chosen vertex, with the 1e9 start values overwritten by the first
  // vertex.
  float lo[3] = {1e9f, 1e9f, 1e9f};
  float hi[3] = {-1e9f, -1e9f, -1e9f};
  for (size_t i : chosen) {
    for (uint32_t v : obj.triangles[i]) {
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], obj.vertices[v].pos[k]);
        hi[k] = std::max(hi[k], obj.vertices[v].pos[k]);
      }
    }
  }
  // Tilt of the glass in the z–y plane, taken from the box diagonal. along() projects a vertex
  // onto that tilted line through the low corner. Example: a box rising 0.5 in y over 1 in z gives
  // cs≈0.894 and sn≈0.447, so the high corner lies at about 1.118 along.
  const float slope = std::atan2(hi[1] - lo[1], hi[2] - lo[2]);
  const float sn = std::sin(slope);
  const float cs = std::cos(slope);
  auto along = [&](const ObjVertex& v) { return (v.pos[2] - lo[2]) * cs + (v.pos[1] - lo[1]) * sn; };
  float u_min = 1e9f;
  float u_max = -1e9f;
  for (size_t i : chosen) {
    for (uint32_t v : obj.triangles[i]) {
      const float u = along(obj.vertices[v]);
      u_min = std::min(u_min, u);
      u_max = std::max(u_max, u);
    }
  }
  panes.extent_s = hi[0] - lo[0];
  panes.extent_t = u_max - u_min;
  // Both spans must fit within one uv_scale (plus a tiny tolerance), which keeps every s and t
  // computed below within about 0 to 1.
  if (panes.extent_s > cut.uv_scale + 0.000001f || panes.extent_t > cut.uv_scale + 0.000001f) {
    if (error != nullptr) *error = "the glass is larger than the texture's metres";
    return false;
  }
  DenseShare share(obj.vertices.size());
  for (size_t i : chosen) {
    for (uint32_t v : obj.triangles[i]) {
      // The lambda runs only on a vertex's first use. Besides building the vertex, it raises s_max
      // and t_max to the largest coordinates emitted.
      share.add(panes.vertices, panes.indices, v, [&](uint32_t w) {
        const ObjVertex& o = obj.vertices[w];
        const float s = (o.pos[0] - lo[0]) / cut.uv_scale;
        const float t = (along(o) - u_min) / cut.uv_scale;
        panes.s_max = std::max(panes.s_max, s);
        panes.t_max = std::max(panes.t_max, t);
        return mesh_vertex(o, cut.origin, s, t);
      });
    }
  }
  return true;
}

// Appends to panes without clearing it and returns the number of triangles taken. Triangles
// flagged animated are skipped, and a triangle past the end of the animated list counts as not
// animated.
uint64_t cut_floor(const Obj8& obj, const FloorCut& cut, Panes& panes) {
  uint64_t taken = 0;
  DenseShare share(obj.vertices.size());
  for (size_t i = 0; i < obj.triangles.size(); ++i) {
    const auto& t = obj.triangles[i];
    if ((i < obj.animated.size() && obj.animated[i]) || !valid(obj, t)) continue;
    const Tri m = measure(obj, t);
    // Each test is negated as a whole, so a NaN centroid or normal fails its comparison and the
    // triangle is rejected.
    if (!(m.mean_normal[1] >= cut.min_up) || !(m.centroid[1] >= cut.y_min && m.centroid[1] <= cut.y_max) ||
        !(std::fabs(m.centroid[0]) <= cut.half_width) || !(m.centroid[2] >= cut.z_min && m.centroid[2] <= cut.z_max)) {
      continue;
    }
    for (uint32_t v : t) {
      share.add(panes.vertices, panes.indices, v, [&](uint32_t w) {
        const ObjVertex& o = obj.vertices[w];
        // s runs from the left edge (-half_width) and t from z_min. Example: with half_width 0.5
        // and uv_scale 1, x=-0.5 maps to s=0 and x=0.5 maps to s=1.
        return mesh_vertex(o, cut.origin, (cut.half_width + o.pos[0]) / cut.uv_scale, (o.pos[2] - cut.z_min) / cut.uv_scale);
      });
    }
    ++taken;
  }
  return taken;
}

// Call after the cuts have filled panes. With no vertices, the whole Panes is reset, indices
// included.
void finish_surface(Panes& panes) {
  if (panes.vertices.empty()) {
    panes = Panes{};
    return;
  }
  // The infinite start values make the first vertex set every bound.
  panes.s_min = panes.t_min = std::numeric_limits<float>::infinity();
  panes.s_max = panes.t_max = -std::numeric_limits<float>::infinity();
  for (const MeshVertex& v : panes.vertices) {
    panes.s_min = std::min(panes.s_min, v.s);
    panes.s_max = std::max(panes.s_max, v.s);
    panes.t_min = std::min(panes.t_min, v.t);
    panes.t_max = std::max(panes.t_max, v.t);
  }
  panes.extent_s = panes.s_max - panes.s_min;
  panes.extent_t = panes.t_max - panes.t_min;
}

namespace {

bool in_box(const OccluderBox& box, const Vec3& c) {
  return std::fabs(c[0]) <= box.half_width && c[1] >= box.y_min && c[1] <= box.y_max && c[2] >= box.z_min &&
         c[2] <= box.z_max;
}

// A triangle beyond the chain_of table counts as unanimated (-1).
int32_t chain_at(const Obj8& obj, size_t i) { return i < obj.chain_of.size() ? obj.chain_of[i] : -1; }

}  // namespace

// Triangles with a chain go to that chain's part whatever the box says, and only unchained
// triangles are tested against the box. New parts are appended to parts, and part_of maps each
// chain to its part for this call only.
uint64_t cut_occluders(const Obj8& obj, const OccluderBox& box, const Vec3& origin, Mesh& mesh,
                       std::vector<AnimatedPart>& parts, uint64_t* animated) {
  uint64_t taken = 0;
  DenseShare share(obj.vertices.size());
  std::unordered_map<int32_t, size_t> part_of;                  // chain -> index in parts
  std::unordered_map<uint64_t, uint32_t> shared;                // (chain, vertex) -> part vertex
  auto make = [&](uint32_t w) { return mesh_vertex(obj.vertices[w], origin, 0.0f, 0.0f); };
  for (size_t i = 0; i < obj.triangles.size(); ++i) {
    const auto& t = obj.triangles[i];
    if (!valid(obj, t)) continue;
    const int32_t chain = chain_at(obj, i);
    if (chain >= 0) {
      auto [it, fresh] = part_of.try_emplace(chain, parts.size());
      if (fresh) {
        AnimatedPart part;
        // The chain description is copied only when the chain number indexes into obj.chains;
        // otherwise the part keeps a default chain.
        if (static_cast<size_t>(chain) < obj.chains.size()) part.chain = obj.chains[static_cast<size_t>(chain)];
        parts.push_back(std::move(part));
      }
      Mesh& m = parts[it->second].mesh;
      for (uint32_t v : t) {
        // The chain sits in the high 32 bits and the vertex in the low 32, so a vertex shared by
        // two chains gets its own copy in each part. Example: chain 2, vertex 7 gives key
        // 0x0000000200000007.
        const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(chain)) << 32) | v;
        auto [slot, added] = shared.try_emplace(key, static_cast<uint32_t>(m.vertices.size()));
        if (added) m.vertices.push_back(make(v));
        m.indices.push_back(slot->second);
      }
      // animated counts chained triangles and is only incremented, never reset. The return value
      // counts static triangles only.
      if (animated != nullptr) ++*animated;
      continue;
    }
    if (!in_box(box, measure(obj, t).centroid)) continue;
    for (uint32_t v : t) share.add(mesh.vertices, mesh.indices, v, make);
    ++taken;
  }
  return taken;
}

// Unlike the overload above, the box test comes first here, and chained triangles inside the box
// are only counted, never copied. Chained triangles outside the box are not counted at all.
uint64_t cut_occluders(const Obj8& obj, const OccluderBox& box, const Vec3& origin, Mesh& mesh, uint64_t* animated) {
  uint64_t taken = 0;
  DenseShare share(obj.vertices.size());
  auto make = [&](uint32_t w) { return mesh_vertex(obj.vertices[w], origin, 0.0f, 0.0f); };
  for (size_t i = 0; i < obj.triangles.size(); ++i) {
    const auto& t = obj.triangles[i];
    if (!valid(obj, t) || !in_box(box, measure(obj, t).centroid)) continue;
    if (chain_at(obj, i) >= 0) {
      if (animated != nullptr) ++*animated;
      continue;
    }
    for (uint32_t v : t) share.add(mesh.vertices, mesh.indices, v, make);
    ++taken;
  }
  return taken;
}

}  // namespace qmw::dirt
