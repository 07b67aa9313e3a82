#include "dirt/dirt_cockpit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <unordered_map>

#include "common/numbers.h"

namespace qmw::dirt {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// ---- Reading the companion's text ----

// The result of a forward scan, kept so that a later scan from a start inside the span
// already covered reuses it: every start of the reader moves forward, so the text is
// scanned about once however its brackets nest (a hostile text cannot make it quadratic).
struct Remembered {
  std::size_t from = kNone;
  std::size_t found = kNone;
};

template <typename Scan>
std::size_t find_from(Remembered& memo, std::size_t start, Scan scan) {
  if (memo.from != kNone && memo.from <= start && start <= memo.found) return memo.found;
  memo.from = start;
  memo.found = scan(start);
  return memo.found;
}

// The first character of `stops` at or after `start` that no backslash escapes. Reusing the
// scan of an earlier start is sound because every start follows a '[' or a '"' that the
// earlier scan read as a plain or escaped character, so both pair the backslashes alike.
std::size_t unescaped(std::string_view text, std::size_t start, std::string_view stops) {
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      ++i;
    } else if (stops.find(text[i]) != kNone) {
      return i;
    }
  }
  return kNone;
}

// The name in text[start, stop) without its escaping backslashes; false when it is longer
// than a control's name may be (the work stays bounded: at most two bytes per kept byte).
bool unescaped_name(std::string_view raw, std::string& name) {
  name.clear();
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
    if (name.size() == kMaxControlName) return false;
    name.push_back(raw[i]);
  }
  return true;
}


// ---- Geometry ----

float length_of(const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

Vec3 scaled(const Vec3& v, float f) { return {v[0] * f, v[1] * f, v[2] * f}; }

// v divided by its length when that is at least `min_length`, else (0, 0, 1).
Vec3 unit_or_up(const Vec3& v, float min_length) {
  const float length = length_of(v);
  if (!(length >= min_length) || !std::isfinite(length)) return {0.0f, 0.0f, 1.0f};
  return {v[0] / length, v[1] / length, v[2] / length};
}

Vec3 normalised(const Vec3& v) {
  const float length = length_of(v);
  if (!(length > 1e-6f) || !std::isfinite(length)) return {0.0f, 0.0f, 1.0f};
  return {v[0] / length, v[1] / length, v[2] / length};
}

Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The direction a control faces: its axis, else its normal, else straight up the z axis.
Vec3 facing(const Control& control) {
  const float axis_length = length_of(control.axis);
  if (axis_length >= 0.5f && std::isfinite(axis_length)) return unit_or_up(control.axis, 0.5f);
  return unit_or_up(control.normal, 0.5f);
}

struct KindLook {
  uint32_t first_tile;
  float size_factor;
  bool near_face;  // reach_lo, else reach_hi
};

KindLook look_of(ControlKind kind) {
  switch (kind) {
    case ControlKind::Knob: return {0, 1.43f, true};
    case ControlKind::Key: return {8, 1.0f, false};
    case ControlKind::Switch: return {24, 2.0f, true};
    case ControlKind::Lever: return {16, 1.2f, false};
  }
  return {8, 1.0f, false};  // a kind a damaged cache may hold
}

constexpr uint32_t kAtlasColumns = 8;
constexpr float kTileSpan = 0.125f;
constexpr float kMinMarkSide = 0.01f;

MeshVertex corner(const Vec3& p, float h, const Vec3& across, const Vec3& n, float s, float t) {
  MeshVertex v;
  v.pos = {p[0] + h * across[0], p[1] + h * across[1], p[2] + h * across[2]};
  v.normal = n;
  v.s = s;
  v.t = t;
  return v;
}

}  // namespace

NamedControls parse_cockpit_controls(std::string_view text) {
  NamedControls named;
  const std::size_t list = text.find('[');
  if (list == kNone) return named;
  Remembered opens;
  Remembered bare_ends;
  Remembered quote_ends;
  auto next_open = [&](std::size_t from) {
    return find_from(opens, from, [&](std::size_t s) { return text.find('[', s); });
  };
  std::string name;
  std::size_t p = list + 1;
  while (p < text.size() && named.size() < kMaxNamedControls) {
    const std::size_t open = next_open(p);
    if (open == kNone) break;
    p = open + 1;
    if (p >= text.size()) break;
    const bool quoted = text[p] == '"';
    const std::size_t start = quoted ? p + 1 : p;
    const std::size_t stop =
        quoted ? find_from(quote_ends, start, [&](std::size_t s) { return unescaped(text, s, "\""); })
               : find_from(bare_ends, start, [&](std::size_t s) { return unescaped(text, s, ",]"); });
    if (stop == kNone) break;  // the text ends inside a name
    // An empty name, one holding '[' or one too long to be a control's skips the entry.
    // (text[p] is '"' or the name's first byte, so the first '[' from p tells.)
    if (stop == start || next_open(p) < stop) continue;
    if (!unescaped_name(text.substr(start, stop - start), name)) continue;
    const std::size_t close = text.find(']', stop);
    if (close == kNone) break;
    const std::size_t comma = text.substr(stop, close - stop).find(',');
    if (comma == kNone) break;  // no comma, or only after the ']'
    const float weight = read_float(text.substr(stop + comma + 1, close - (stop + comma + 1))).value;
    p = close + 1;
    if (std::isfinite(weight) && weight > 0.0f) named.emplace_back(name, std::min(weight, 1.0f));
  }
  return named;
}

Marks place_cockpit_marks(const std::vector<Control>& controls, const NamedControls& named, uint32_t seed,
                          const Vec3& cg) {
  std::unordered_map<std::string_view, const Control*> first_of;
  first_of.reserve(controls.size());
  for (const Control& c : controls) first_of.emplace(c.name, &c);
  Marks marks;
  uint32_t placed = 0;
  for (const auto& [name, weight] : named) {
    const auto found = first_of.find(name);
    if (found == first_of.end()) {
      ++marks.missed;
      continue;
    }
    const Control& c = *found->second;
    const Vec3 n = facing(c);
    Vec3 e1;
    Vec3 e2;
    panel_axes(n, e1, e2);
    const KindLook look = look_of(c.kind);
    const float reach = look.near_face ? c.reach_lo : c.reach_hi;
    Vec3 p;
    for (int k = 0; k < 3; ++k) p[k] = c.centre[k] + reach * n[k] - cg[k];
    float side = (c.kind == ControlKind::Knob && c.width > 0.0f ? c.width : c.size) * look.size_factor;
    if (!(side > kMinMarkSide)) side = kMinMarkSide;
    const uint32_t tile = ((seed % kAtlasColumns) ^ (placed % kAtlasColumns)) + look.first_tile;
    const float s0 = static_cast<float>(tile % kAtlasColumns) * kTileSpan;
    const float t0 = static_cast<float>(tile / kAtlasColumns) * kTileSpan;
    const float s1 = s0 + kTileSpan;
    const float t1 = t0 + kTileSpan;
    const float h = side * 0.5f;
    Vec3 sum;
    Vec3 diff;
    for (int k = 0; k < 3; ++k) {
      sum[k] = e1[k] + e2[k];
      diff[k] = e2[k] - e1[k];
    }
    Quad quad;
    quad.corners[0] = corner(p, h, diff, n, s0, t0);
    quad.corners[1] = corner(p, h, sum, n, s1, t0);
    quad.corners[2] = corner(p, h, scaled(diff, -1.0f), n, s1, t1);
    quad.corners[3] = corner(p, -h, sum, n, s0, t1);
    quad.strength = weight;
    marks.quads.push_back(quad);
    ++placed;
  }
  return marks;
}

void panel_axes(const Vec3& n, Vec3& e1, Vec3& e2) {
  const Vec3 u = unit_or_up(n, 0.5f);
  const Vec3 t = std::fabs(u[1]) <= 0.9f ? Vec3{u[2], 0.0f, -u[0]} : Vec3{u[1], -u[0], 0.0f};
  e1 = normalised(t);
  e2 = normalised(cross(u, e1));
}

KnobCap knob_cap(const Control& control, const Vec3& offset) {
  const Vec3 n = facing(control);
  const float front = control.reach_hi > 0.0f ? control.reach_hi : 0.3f * control.size;
  const float back = control.reach_lo < 0.0f ? control.reach_lo : -0.3f * control.size;
  KnobCap cap;
  for (int k = 0; k < 3; ++k) {
    const float c = control.centre[k] - offset[k];
    cap.tip[k] = c + front * n[k];
    cap.base[k] = c + back * n[k];
  }
  cap.axis = n;
  cap.radius = control.width > 0.0f ? control.width * 0.5f : 0.33f * control.size;
  return cap;
}

std::vector<float> pose_values(ControlKind kind, const Chain& chain, const std::vector<float>& values) {
  std::vector<float> out(chain.size(), 0.0f);
  std::copy_n(values.begin(), std::min(values.size(), out.size()), out.begin());
  if (kind == ControlKind::Knob || kind == ControlKind::Switch) {
    // Turned by the pilot: posed at rest so the grime does not spin with the knob.
    for (std::size_t i = 0; i < chain.size(); ++i) {
      if (chain[i].kind == AnimKind::Rotate && !chain[i].dataref.empty()) out[i] = 0.0f;
    }
  }
  return out;
}

Blend blend_of(ControlKind kind) { return kind == ControlKind::Key ? Blend::Over : Blend::Multiply; }

}  // namespace qmw::dirt
