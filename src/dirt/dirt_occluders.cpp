// Depth-only occluders: the cut interior with its moving parts posed by their chains, the
// fuselage shell with its door opening, and the caps of grimed knobs.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "XPLMDataAccess.h"
#include "common/gl_drawing.h"
#include "dirt/dirt.h"

namespace qmw {
namespace {

constexpr int kShellRings = 23;
constexpr int kShellSegments = 36;
constexpr float kShellRingStep = 0.3909091f;
constexpr float kShellFront = -6.0f;
constexpr double kShellHalfWidth = 1.42;
constexpr double kShellHalfHeight = 1.6;
constexpr double kShellCentreY = 0.3;
// 24 rim steps of 15° per knob cap.
constexpr int kCapSteps = 24;

// Values of the chain being posed, kept between calls so posing does not allocate.
std::vector<float> g_values;

// The dataref handles of a chain, one per op; an op without a dataref gets none.
void resolve_chain_refs(const dirt::Chain& chain, std::vector<XPLMDataRef>* refs, std::vector<int>* index) {
  // Both outputs are rebuilt so that refs[i] and index[i] match op i of the chain.
  refs->clear();
  index->clear();
  for (const dirt::AnimOp& op : chain) {
    XPLMDataRef ref = nullptr;
    int at = -1;
    if (!op.dataref.empty()) {
      std::string name = op.dataref;
      const std::size_t open = name.find('[');
      // "name[3]" yields index 3 and name "name". Digits are read up to the first non-digit, ahead
      // of the closing bracket, so "name[]" gives 0. Without a trailing ']', the name is kept
      // whole and the index stays −1.
      if (open != std::string::npos && name.back() == ']') {
        at = 0;
        for (std::size_t i = open + 1; i + 1 < name.size(); ++i) {
          const char c = name[i];
          if (c < '0' || c > '9') break;
          at = at * 10 + (c - '0');
          if (at > 1 << 24) break;  // no simulator array is near this long
        }
        name.resize(open);
      }
      ref = XPLMFindDataRef(name.c_str());
    }
    // Pushed even when null, which keeps the one-per-op alignment.
    refs->push_back(ref);
    index->push_back(at);
  }
}

// The current values of a chain's datarefs, 0 where one cannot be read.
void read_chain_values(const dirt::Chain& chain, const std::vector<XPLMDataRef>& refs,
                       const std::vector<int>& index, std::vector<float>& values) {
  // Zero-filled to the chain's length, so ops that cannot be read contribute 0.
  values.assign(chain.size(), 0.0f);
  const std::size_t n = std::min({chain.size(), refs.size(), index.size()});
  for (std::size_t i = 0; i < n; ++i) {
    XPLMDataRef ref = refs[i];
    if (!ref) continue;
    const XPLMDataTypeID types = XPLMGetDataRefTypes(ref);
    const int at = index[i];
    // A plain name tries float, then double, then int, then the first element of a float array.
    if (at < 0) {
      if (types & xplmType_Float) {
        values[i] = XPLMGetDataf(ref);
      } else if (types & xplmType_Double) {
        values[i] = static_cast<float>(XPLMGetDatad(ref));
      } else if (types & xplmType_Int) {
        values[i] = static_cast<float>(XPLMGetDatai(ref));
      } else if (types & xplmType_FloatArray) {
        float v = 0.0f;
        if (XPLMGetDatavf(ref, &v, 0, 1) == 1) values[i] = v;
      }
    } else if (types & xplmType_FloatArray) {
      float v = 0.0f;
      // A null buffer makes the call return the array length, so an index past the end leaves 0.
      // Only float and int arrays are indexed.
      if (at < XPLMGetDatavf(ref, nullptr, 0, 0) && XPLMGetDatavf(ref, &v, at, 1) == 1) values[i] = v;
    } else if (types & xplmType_IntArray) {
      int v = 0;
      if (at < XPLMGetDatavi(ref, nullptr, 0, 0) && XPLMGetDatavi(ref, &v, at, 1) == 1)
        values[i] = static_cast<float>(v);
    }
  }
}

void draw_static(dirt::Occluders& occ) {
  glEnableClientState(GL_VERTEX_ARRAY);
  // Buffer objects are used when both exist; otherwise client arrays come from occ.xyz.
  if (occ.vbo.id != 0 && occ.ibo.id != 0) {
    occ.vbo.bind();
    occ.ibo.bind();
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(occ.mesh.indices.size()), GL_UNSIGNED_INT, nullptr);
    // Unbound so that later client-array draws pass pointers rather than buffer offsets.
    gl::Buffer::unbind(GL_ELEMENT_ARRAY_BUFFER);
    gl::Buffer::unbind(GL_ARRAY_BUFFER);
  } else {
    glVertexPointer(3, GL_FLOAT, 0, occ.xyz.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(occ.mesh.indices.size()), GL_UNSIGNED_INT,
                   occ.mesh.indices.data());
  }
  glDisableClientState(GL_VERTEX_ARRAY);
}

}  // namespace

namespace dirt {

Mesh fuselage_shell(bool door_open) {
  Mesh mesh;
  // Two extra vertices hold the end-cap centres.
  mesh.vertices.reserve(kShellRings * kShellSegments + 2);
  for (int r = 0; r < kShellRings; ++r) {
    const float z = static_cast<float>(r) * kShellRingStep + kShellFront;
    for (int j = 0; j < kShellSegments; ++j) {
      const double a = j * 6.283185307179586 / kShellSegments;
      const double c = std::cos(a), s = std::sin(a);
      MeshVertex v;
      v.pos = {static_cast<float>(kShellHalfWidth * c), static_cast<float>(kShellHalfHeight * s + kShellCentreY), z};
      v.normal = {static_cast<float>(c), static_cast<float>(s), 0.0f};
      mesh.vertices.push_back(v);
    }
  }
  const auto at = [](int r, int j) { return static_cast<uint32_t>(r * kShellSegments + j); };
  for (int r = 0; r + 1 < kShellRings; ++r) {
    for (int j = 0; j < kShellSegments; ++j) {
      const int jn = (j + 1) % kShellSegments;
      // a and b lie on ring r, f and e on ring r + 1; triangles a-b-e and a-e-f fill the quad
      // between them.
      const uint32_t a = at(r, j), b = at(r, jn), e = at(r + 1, jn), f = at(r + 1, j);
      if (door_open) {
        const Vec3& p = mesh.vertices[a].pos;
        const Vec3& q = mesh.vertices[e].pos;
        // With the door open, a quad whose a–e diagonal midpoint lies in the opening is dropped,
        // which cuts the hole.
        if (in_door_opening((p[0] + q[0]) * 0.5f, (p[1] + q[1]) * 0.5f, (p[2] + q[2]) * 0.5f)) continue;
      }
      mesh.indices.insert(mesh.indices.end(), {a, b, e, a, e, f});
    }
  }
  // Each end ring is closed by a fan around a centre vertex on the axis.
  for (int r : {0, kShellRings - 1}) {
    const uint32_t centre = static_cast<uint32_t>(mesh.vertices.size());
    MeshVertex v;
    v.pos = {0.0f, static_cast<float>(kShellCentreY), static_cast<float>(r) * kShellRingStep + kShellFront};
    mesh.vertices.push_back(v);
    for (int j = 0; j < kShellSegments; ++j)
      mesh.indices.insert(mesh.indices.end(), {centre, at(r, j), at(r, (j + 1) % kShellSegments)});
  }
  return mesh;
}

void fill_xyz(Occluders& occ) {
  // Flattens positions into xyz triples for glVertexPointer; the draws read these, so this must
  // run first.
  auto pack = [](const Mesh& mesh, std::vector<float>& xyz) {
    xyz.clear();
    xyz.reserve(mesh.vertices.size() * 3);
    for (const MeshVertex& v : mesh.vertices) xyz.insert(xyz.end(), v.pos.begin(), v.pos.end());
  };
  pack(occ.mesh, occ.xyz);
  for (MovingPart& part : occ.parts) pack(part.mesh, part.xyz);
}

}  // namespace dirt

void Dirt::pose_parts(dirt::Occluders& occ) {
  for (dirt::MovingPart& part : occ.parts) {
    // Reset every call: a part with no triangles, or whose chain evaluates false, is not drawn.
    part.visible = false;
    if (part.mesh.indices.empty()) continue;
    // Handles are looked up once, on the first pose; values are read again on every call into the
    // shared g_values.
    if (!part.resolved) {
      resolve_chain_refs(part.chain, &part.refs, &part.ref_index);
      part.resolved = true;
    }
    read_chain_values(part.chain, part.refs, part.ref_index, g_values);
    part.visible = dirt::evaluate_chain(part.chain, g_values, part.pose.data());
  }
}

gl::MatrixLevel Dirt::push_pose(const float* matrix) const {
  const gl::MatrixLevel level = gl::push_matrix(GL_MODELVIEW);
  // Read right to left, a vertex is moved by +cg, posed by the matrix, then moved back by −cg. The
  // caller pops with the returned level.
  glTranslatef(-cg[0], -cg[1], -cg[2]);
  glMultMatrixf(matrix);
  glTranslatef(cg[0], cg[1], cg[2]);
  return level;
}

void Dirt::draw_moving_parts(dirt::Occluders& occ) {
  if (occ.parts.empty()) return;
  pose_parts(occ);
  glEnableClientState(GL_VERTEX_ARRAY);
  for (const dirt::MovingPart& part : occ.parts) {
    if (!part.visible) continue;
    const gl::MatrixLevel level = push_pose(part.pose.data());
    glVertexPointer(3, GL_FLOAT, 0, part.xyz.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(part.mesh.indices.size()), GL_UNSIGNED_INT,
                   part.mesh.indices.data());
    gl::pop_matrix(level);
  }
  glDisableClientState(GL_VERTEX_ARRAY);
}

void Dirt::draw_occluders(dirt::Occluders& occ) {
  if (!occ.present) return;
  // Moving parts are drawn before the static mesh.
  draw_moving_parts(occ);
  if (!occ.mesh.indices.empty()) draw_static(occ);
}

void Dirt::paint_occluders(dirt::Occluders& occ) {
  // Occluders are drawn as translucent colour: static red at 0.35 alpha, moving orange at 0.5.
  // Depth writes are off, and colour, blend and depth mask are restored afterwards.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_TEXTURE_2D);
  glDepthMask(GL_FALSE);
  glColor4f(1.0f, 0.1f, 0.1f, 0.35f);
  if (occ.present && !occ.mesh.indices.empty()) draw_static(occ);
  glColor4f(1.0f, 0.6f, 0.1f, 0.5f);
  draw_moving_parts(occ);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
}

void Dirt::pose_cockpit() {
  // One 4×4 matrix, 16 floats, per grime part, zeroed on each call. pose_values adapts the read
  // values to the part's kind before evaluation.
  grime_matrices.assign(grime_parts.size() * 16, 0.0f);
  for (std::size_t i = 0; i < grime_parts.size(); ++i) {
    dirt::GrimePart& part = grime_parts[i];
    if (!part.resolved) {
      resolve_chain_refs(part.chain, &part.refs, &part.ref_index);
      part.resolved = true;
    }
    read_chain_values(part.chain, part.refs, part.ref_index, g_values);
    dirt::evaluate_chain(part.chain, dirt::pose_values(part.kind, part.chain, g_values), &grime_matrices[i * 16]);
  }
}

void Dirt::paint_knob_caps() {
  // Needs pose_cockpit to have run for the current parts; otherwise nothing is painted.
  if (grime_parts.empty() || grime_matrices.size() < grime_parts.size() * 16) return;
  for (std::size_t i = 0; i < grime_parts.size(); ++i) {
    const dirt::GrimePart& part = grime_parts[i];
    const dirt::KnobCap& cap = part.cap;
    // Only knobs with a positive radius; NaN fails this test too.
    if (part.kind != dirt::ControlKind::Knob || !(cap.radius > 0.0f)) continue;
    dirt::Vec3 e1{}, e2{};
    dirt::panel_axes(cap.axis, e1, e2);
    const float r = cap.radius;
    auto rim = [&](const dirt::Vec3& centre, int k) {
      const float b = static_cast<float>(k) / static_cast<float>(kCapSteps) * 6.2831855f;
      // Step 0 uses exact cos and sin values. k runs 0..24 inclusive, so the last point returns to
      // the start of the circle.
      const float c = k == 0 ? 1.0f : std::cos(b), s = k == 0 ? 0.0f : std::sin(b);
      glVertex3f(centre[0] + e1[0] * (r * c) + e2[0] * (r * s), centre[1] + e1[1] * (r * c) + e2[1] * (r * s),
                 centre[2] + e1[2] * (r * c) + e2[2] * (r * s));
    };
    const gl::MatrixLevel level = push_pose(&grime_matrices[i * 16]);
    // The tip disc is a fan of 25 rim points around the tip centre; the side wall strip below
    // alternates base and tip points.
    glBegin(GL_TRIANGLE_FAN);
    glVertex3f(cap.tip[0], cap.tip[1], cap.tip[2]);
    for (int k = 0; k <= kCapSteps; ++k) rim(cap.tip, k);
    glEnd();
    glBegin(GL_TRIANGLE_STRIP);
    for (int k = 0; k <= kCapSteps; ++k) {
      rim(cap.base, k);
      rim(cap.tip, k);
    }
    glEnd();
    gl::pop_matrix(level);
  }
}

}  // namespace qmw
