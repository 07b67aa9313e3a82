/*
 * Poses a part from its animation chain. bracket finds the keys around a driving value, and
 * keyed_offset and keyed_angle blend them linearly, holding the end keys' outputs outside the
 * keyed range. evaluate_chain starts from identity and multiplies in one column-major 4×4 per
 * step, with translation at 12–14, taking the values in step order, while Hide and Show steps set
 * the visibility it returns.
 */
#include <cmath>

#include "interior/dirt_mesh.h"

namespace qmw::dirt {

namespace {

// The key pair that brackets value, as an index b with a = b - 1 and the blend f; b == 0 means
// the first key's output, b == size the last one's.
template <typename Keys>
size_t bracket(const Keys& keys, float value, float& f) {
  f = 0.0f;
  // A NaN value fails value > keys[0].first, so it reads as the first key. Example: keys at 0 and
  // 10 with value 2.5 give i = 1 and f = 0.25.
  if (keys.size() == 1 || !(value > keys[0].first)) return 0;
  for (size_t i = 1; i < keys.size(); ++i) {
    if (keys[i].first >= value) {
      const float span = keys[i].first - keys[i - 1].first;
      // Two keys at the same input give a zero span; f = 1 then takes the later key's output.
      f = span > 0.0f ? (value - keys[i - 1].first) / span : 1.0f;
      return i;
    }
  }
  return keys.size();
}

void multiply_into(float a[16], const float b[16]) {
  float r[16];
  // Computes r = a · b with both column-major, element (row i, column j) at 4j + i, so each new
  // step's matrix acts on a point before those already in out.
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      float sum = b[4 * j] * a[i];
      sum = sum + b[4 * j + 1] * a[4 + i];
      sum = sum + b[4 * j + 2] * a[8 + i];
      sum = sum + b[4 * j + 3] * a[12 + i];
      r[4 * j + i] = sum;
    }
  }
  for (int k = 0; k < 16; ++k) a[k] = r[k];
}

void identity(float m[16]) {
  // Indices 0, 5, 10 and 15 are the diagonal.
  for (int k = 0; k < 16; ++k) m[k] = (k % 5 == 0) ? 1.0f : 0.0f;
}

}  // namespace

Vec3 keyed_offset(const AnimOp& step, float value) {
  const auto& keys = step.trans_keys;
  if (keys.empty()) return {0.0f, 0.0f, 0.0f};
  float f = 0.0f;
  const size_t b = bracket(keys, value, f);
  if (b == 0) return keys.front().second;
  if (b == keys.size()) return keys.back().second;
  const Vec3& p = keys[b - 1].second;
  const Vec3& q = keys[b].second;
  return {p[0] + f * (q[0] - p[0]), p[1] + f * (q[1] - p[1]), p[2] + f * (q[2] - p[2])};
}

float keyed_angle(const AnimOp& step, float value) {
  const auto& keys = step.rot_keys;
  if (keys.empty()) return 0.0f;
  float f = 0.0f;
  const size_t b = bracket(keys, value, f);
  if (b == 0) return keys.front().second;
  if (b == keys.size()) return keys.back().second;
  const float p = keys[b - 1].second;
  const float q = keys[b].second;
  return p + f * (q - p);
}

bool evaluate_chain(const Chain& chain, const std::vector<float>& values, float out[16]) {
  identity(out);
  bool visible = true;
  for (size_t i = 0; i < chain.size(); ++i) {
    const AnimOp& step = chain[i];
    // A chain longer than values drives its extra steps with 0.
    const float v = i < values.size() ? values[i] : 0.0f;
    switch (step.kind) {
      case AnimKind::Hide:
        // The range is inclusive at both ends; when several Hide and Show steps match, the last
        // one decides.
        if (step.lo <= v && v <= step.hi) visible = false;
        break;
      case AnimKind::Show:
        if (step.lo <= v && v <= step.hi) visible = true;
        break;
      case AnimKind::Translate: {
        float t[16];
        identity(t);
        const Vec3 d = keyed_offset(step, v);
        t[12] = d[0];
        t[13] = d[1];
        t[14] = d[2];
        multiply_into(out, t);
        break;
      }
      case AnimKind::Rotate: {
        // Keys hold degrees; the matrix needs radians.
        const float angle = keyed_angle(step, v) * 3.1415927f / 180.0f;
        float x = step.axis[0];
        float y = step.axis[1];
        float z = step.axis[2];
        const float length = std::sqrt(x * x + y * y + z * z);
        // A zero-length or NaN axis leaves this step out instead of dividing by zero.
        if (!(length > 0.0f)) break;
        x /= length;
        y /= length;
        z /= length;
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        const float k = 1.0f - c;
        // The axis-angle rotation for the unit axis, written column by column.
        const float r[16] = {x * x * k + c,     x * y * k + z * s, x * z * k - y * s, 0.0f,
                             x * y * k - z * s, y * y * k + c,     y * z * k + x * s, 0.0f,
                             x * z * k + y * s, y * z * k - x * s, z * z * k + c,     0.0f,
                             0.0f,              0.0f,              0.0f,              1.0f};
        multiply_into(out, r);
        break;
      }
      default:
        break;  // only a damaged cache file holds other kinds
    }
  }
  return visible;
}

}  // namespace qmw::dirt
