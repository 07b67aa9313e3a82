/*
 * Turns animated parts into cockpit controls. Each part is named by its innermost moving step with
 * a dataref, cut before any array index. Parts whose name starts with a panel prefix are grouped
 * by that name, and the group's kind comes from its first part. One part per group is then
 * measured, with every vertex moved by the cg offset and the sums taken in double before
 * narrowing. rest_pose_centre later poses a control's centre with every chain value at zero and
 * subtracts the offset again.
 */
#include "interior/controls.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>

namespace qmw::dirt {

namespace {

bool contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

bool ends_with(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Measures are taken in double, where float coordinates cannot overflow, and narrowed to the
// largest finite float at most: a control is never measured as infinite, so its cut stays
// storable in the cache (whose reader refuses every float that is not finite).
using Wide = std::array<double, 3>;

Wide wide_moved(const Vec3& p, const Vec3& offset) {
  return {static_cast<double>(p[0]) + offset[0], static_cast<double>(p[1]) + offset[1],
          static_cast<double>(p[2]) + offset[2]};
}

double wide_dot(const Wide& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

float narrow(double v) {
  constexpr double kMost = std::numeric_limits<float>::max();
  // NaN, which clamp cannot order, becomes 0; infinities become the largest finite float.
  if (std::isnan(v)) return 0.0f;
  return static_cast<float>(std::clamp(v, -kMost, kMost));
}

// The centre is the mean of the moved vertices, not the middle of the box, and size is the box
// diagonal. normal is the normalised sum of vertex normals and stays zero when they cancel; an
// empty mesh gives a zeroed box.
PartBox box_of(const AnimatedPart& part, const Vec3& offset) {
  PartBox box;
  const auto& vs = part.mesh.vertices;
  if (vs.empty()) return box;
  double sum[3] = {0.0, 0.0, 0.0};
  double nsum[3] = {0.0, 0.0, 0.0};
  double lo[3] = {1e9, 1e9, 1e9};
  double hi[3] = {-1e9, -1e9, -1e9};
  for (const MeshVertex& v : vs) {
    const Wide p = wide_moved(v.pos, offset);
    for (int k = 0; k < 3; ++k) {
      sum[k] += p[k];
      nsum[k] += v.normal[k];
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  }
  const double n = static_cast<double>(vs.size());
  for (int k = 0; k < 3; ++k) box.centre[k] = narrow(sum[k] / n);
  const double dx = hi[0] - lo[0];
  const double dy = hi[1] - lo[1];
  const double dz = hi[2] - lo[2];
  box.size = narrow(std::sqrt(dx * dx + dy * dy + dz * dz));
  const double length = std::sqrt(nsum[0] * nsum[0] + nsum[1] * nsum[1] + nsum[2] * nsum[2]);
  if (length > 1e-9) {
    for (int k = 0; k < 3; ++k) box.normal[k] = static_cast<float>(nsum[k] / length);
  }
  return box;
}

bool knob_axis(const Chain& chain, const Vec3& reference, Vec3& axis) {
  // Walks from the innermost step outward. The first Rotate with a dataref decides, and a
  // degenerate axis there fails at once, leaving axis unchanged.
  for (size_t i = chain.size(); i-- > 0;) {
    const AnimOp& step = chain[i];
    if (step.kind != AnimKind::Rotate || step.dataref.empty()) continue;
    const Vec3& a = step.axis;
    const Wide wa = {a[0], a[1], a[2]};
    const double length = std::sqrt(wide_dot(wa, a));
    if (!(length > 1e-6)) return false;
    Vec3 u = {narrow(wa[0] / length), narrow(wa[1] / length), narrow(wa[2] / length)};
    // Flipped so the axis never points away from the reference.
    if (dot(u, reference) < 0.0f) u = {-u[0], -u[1], -u[2]};
    axis = u;
    return true;
  }
  return false;
}

void reach_along(const Mesh& mesh, const Vec3& offset, const Vec3& centre, const Vec3& axis, float& lo, float& hi) {
  lo = hi = 0.0f;
  if (mesh.vertices.empty()) return;
  double dmin = std::numeric_limits<double>::infinity();
  double dmax = -std::numeric_limits<double>::infinity();
  for (const MeshVertex& v : mesh.vertices) {
    const double d = wide_dot(wide_moved(v.pos, offset), axis);
    dmin = std::min(dmin, d);
    dmax = std::max(dmax, d);
  }
  // Extents are measured from the centre's projection. As the centre is the vertex mean, lo
  // normally comes out at or below 0 and hi at or above it.
  const double c = wide_dot({centre[0], centre[1], centre[2]}, axis);
  lo = narrow(dmin - c);
  hi = narrow(dmax - c);
}

float width_across(const Mesh& mesh, const Vec3& offset, const Vec3& axis) {
  if (mesh.vertices.empty()) return 0.0f;
  // The helper direction is y unless a unit axis lies within about 26 degrees of y, in which case
  // it is x, so the cross product never nearly vanishes.
  const Vec3 h = std::fabs(axis[1]) < 0.9f ? Vec3{0.0f, 1.0f, 0.0f} : Vec3{1.0f, 0.0f, 0.0f};
  Vec3 e1 = cross(axis, h);
  const float length = std::sqrt(dot(e1, e1));
  if (!(length > 1e-6f)) return 0.0f;
  e1 = {e1[0] / length, e1[1] / length, e1[2] / length};
  const Vec3 e2 = cross(axis, e1);
  double lo1 = std::numeric_limits<double>::infinity();
  double hi1 = -lo1;
  double lo2 = lo1;
  double hi2 = hi1;
  for (const MeshVertex& v : mesh.vertices) {
    const Wide p = wide_moved(v.pos, offset);
    const double d1 = wide_dot(p, e1);
    const double d2 = wide_dot(p, e2);
    lo1 = std::min(lo1, d1);
    hi1 = std::max(hi1, d1);
    lo2 = std::min(lo2, d2);
    hi2 = std::max(hi2, d2);
  }
  // For a unit axis, e1 and e2 form a frame across it; the width is the larger of the part's two
  // extents in that plane.
  return narrow(std::max(hi2 - lo2, hi1 - lo1));
}

const AnimOp* driving_step(const Chain& chain) {
  for (size_t i = chain.size(); i-- > 0;) {
    const AnimOp& s = chain[i];
    // The innermost moving step with a dataref; Hide, Show and static steps never drive a control.
    if ((s.kind == AnimKind::Translate || s.kind == AnimKind::Rotate) && !s.dataref.empty()) return &s;
  }
  return nullptr;
}

// Indices into the input parts and their boxes, kept in parallel, for one control name.
struct Group {
  ControlKind kind;
  std::vector<size_t> parts;
  std::vector<PartBox> boxes;
};

}  // namespace

bool is_cockpit_control(const std::string& name) {
  if (name.empty()) return false;
  for (const char* panel : kPanels) {
    if (name.rfind(panel, 0) == 0) return true;
  }
  return false;
}

ControlKind guess_kind(const std::string& name, const AnimOp& step) {
  // The tests run in order and the first match wins, so a name holding both a key word and a lever
  // word is a Key.
  if (contains(name, "char_") || contains(name, "btn") || contains(name, "button") || contains(name, "/key") ||
      ends_with(name, "_push") || ends_with(name, "/push")) {
    return ControlKind::Key;
  }
  for (const char* word : {"throttle", "flaps", "spoiler", "gear/handle", "parking", "lever", "reverser", "tiller"}) {
    if (contains(name, word)) return ControlKind::Lever;
  }
  // A circuit-breaker name that matched neither list is a Switch, whatever its step.
  if (name.rfind("CL650/CB/", 0) == 0) return ControlKind::Switch;
  if (step.kind == AnimKind::Translate) return ControlKind::Key;
  if (step.kind != AnimKind::Rotate) return ControlKind::Switch;
  if (step.rot_keys.empty()) return ControlKind::Switch;
  float lo = step.rot_keys[0].second;
  float hi = lo;
  for (const auto& key : step.rot_keys) {
    lo = std::min(lo, key.second);
    hi = std::max(hi, key.second);
  }
  // Example: keyed angles spanning 0 to 45 degrees give a Switch, and 0 to 270 a Knob; a span of
  // exactly 90 is still a Switch.
  return hi - lo > 90.0f ? ControlKind::Knob : ControlKind::Switch;
}

const char* kind_name(ControlKind kind) {
  switch (kind) {
    case ControlKind::Knob: return "knob";
    case ControlKind::Key: return "key";
    case ControlKind::Switch: return "switch";
    case ControlKind::Lever: return "lever";
  }
  return "key";
}

std::vector<Control> controls_of(const std::vector<AnimatedPart>& parts, const Vec3& cg) {
  std::map<std::string, Group> groups;  // ascending byte order
  for (size_t i = 0; i < parts.size(); ++i) {
    const AnimatedPart& part = parts[i];
    const AnimOp* step = driving_step(part.chain);
    if (step == nullptr || part.mesh.vertices.empty()) continue;
    std::string name = step->dataref.substr(0, step->dataref.find('['));
    if (!is_cockpit_control(name)) continue;
    auto it = groups.find(name);
    if (it == groups.end()) {
      // Only the first part met decides the group's kind.
      const ControlKind kind = guess_kind(name, *step);
      it = groups.emplace(std::move(name), Group{kind, {}, {}}).first;
    }
    it->second.parts.push_back(i);
    it->second.boxes.push_back(box_of(part, cg));
  }
  std::vector<Control> out;
  out.reserve(groups.size());
  for (const auto& [name, group] : groups) {
    // Picks the largest part no more than 0.1 across, else the largest of all, and a tie keeps the
    // earliest. Example: sizes 0.05, 0.08 and 0.3 choose 0.08; sizes 0.2 and 0.5 choose 0.5.
    size_t chosen = group.parts.size();
    for (size_t k = 0; k < group.parts.size(); ++k) {
      const float s = group.boxes[k].size;
      if (s <= 0.1f && (chosen == group.parts.size() || s > group.boxes[chosen].size)) chosen = k;
    }
    if (chosen == group.parts.size()) {
      chosen = 0;
      for (size_t k = 1; k < group.parts.size(); ++k) {
        if (group.boxes[k].size > group.boxes[chosen].size) chosen = k;
      }
    }
    const AnimatedPart& part = parts[group.parts[chosen]];
    const PartBox& box = group.boxes[chosen];
    Control c;
    c.name = name;
    c.kind = group.kind;
    c.centre = box.centre;
    c.size = box.size;
    c.normal = box.normal;
    c.chain = part.chain;
    // A unit normal passes the 0.25 test on squared length; a zero normal, left by cancelling
    // normals, falls back to +z.
    const Vec3 reference = dot(c.normal, c.normal) >= 0.25f ? c.normal : Vec3{0.0f, 0.0f, 1.0f};
    c.axis = reference;
    // If knob_axis finds no usable rotation, the axis stays the reference.
    if (c.kind == ControlKind::Knob) knob_axis(c.chain, reference, c.axis);
    reach_along(part.mesh, cg, c.centre, c.axis, c.reach_lo, c.reach_hi);
    c.width = width_across(part.mesh, cg, c.axis);
    out.push_back(std::move(c));
  }
  return out;
}

Vec3 rest_pose_centre(const Control& control, const Vec3& offset) {
  float m[16];
  // One zero per step poses the chain at rest; the returned visibility is ignored.
  const std::vector<float> zeros(control.chain.size(), 0.0f);
  evaluate_chain(control.chain, zeros, m);
  const Vec3& p = control.centre;
  Vec3 r;
  // Applies the column-major matrix to the centre as a point, then subtracts the offset.
  for (int k = 0; k < 3; ++k) r[k] = m[k] * p[0] + m[4 + k] * p[1] + m[8 + k] * p[2] + m[12 + k] - offset[k];
  return r;
}

}  // namespace qmw::dirt
