#include <gtest/gtest.h>

#include <cmath>

#include "interior/dirt_mesh.h"

using namespace qmw::dirt;

namespace {

AnimOp translate(std::vector<std::pair<float, Vec3>> keys) {
  AnimOp op;
  op.kind = AnimKind::Translate;
  op.dataref = "sim/x";
  op.trans_keys = std::move(keys);
  return op;
}

AnimOp rotate(Vec3 axis, std::vector<std::pair<float, float>> keys) {
  AnimOp op;
  op.kind = AnimKind::Rotate;
  op.dataref = "sim/r";
  op.axis = axis;
  op.rot_keys = std::move(keys);
  return op;
}

AnimOp range(AnimKind kind, float lo, float hi) {
  AnimOp op;
  op.kind = kind;
  op.lo = lo;
  op.hi = hi;
  return op;
}

Vec3 apply(const float m[16], Vec3 p) {
  return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
          m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}

}  // namespace

TEST(Chains, KeyInterpolation) {
  const AnimOp t = translate({{0, {0, 0, 0}}, {1, {0, 0.1f, 0}}});
  struct Case {
    float value;
    float y;
  };
  for (const Case& c : {Case{0.5f, 0.05f}, Case{-3, 0}, Case{7, 0.1f}, Case{NAN, 0}}) {
    EXPECT_NEAR(keyed_offset(t, c.value)[1], c.y, 1e-7) << c.value;
  }
  EXPECT_EQ(keyed_offset(translate({}), 1)[1], 0.0f);
  EXPECT_EQ(keyed_angle(rotate({0, 0, 1}, {{5, 30}}), 100), 30.0f);
  // Two keys at 1: at 1 the first of them; above 1 interpolated from the second.
  const AnimOp r = rotate({0, 0, 1}, {{0, 0}, {1, 10}, {1, 20}, {2, 40}});
  EXPECT_FLOAT_EQ(keyed_angle(r, 1), 10);
  EXPECT_FLOAT_EQ(keyed_angle(r, 1.5f), 30);
  // Keys are used as written, not sorted: the first key at or above the value brackets it.
  const AnimOp unsorted = rotate({0, 0, 1}, {{0, 0}, {2, 20}, {1, 100}});
  EXPECT_FLOAT_EQ(keyed_angle(unsorted, 1), 10);
  EXPECT_FLOAT_EQ(keyed_angle(unsorted, 3), 100);
}

TEST(Chains, Posing) {
  float m[16];
  EXPECT_TRUE(evaluate_chain({}, {}, m));
  for (int k = 0; k < 16; ++k) EXPECT_EQ(m[k], k % 5 == 0 ? 1.0f : 0.0f);

  // Rotation about a non-unit axis; a zero axis is skipped.
  EXPECT_TRUE(evaluate_chain({rotate({0, 0, 0}, {{0, 45}}), rotate({0, 0, 2}, {{0, 90}})}, {}, m));
  const Vec3 p = apply(m, {1, 0, 0});
  EXPECT_NEAR(p[0], 0, 1e-6);
  EXPECT_NEAR(p[1], 1, 1e-6);

  // The first step is outermost: translate then rotate moves a point rotated first.
  const Chain chain = {translate({{0, {0, 0, 0}}, {1, {1, 0, 0}}}), rotate({0, 0, 1}, {{0, 0}, {1, 90}})};
  evaluate_chain(chain, {1, 1}, m);
  const Vec3 q = apply(m, {1, 0, 0});
  EXPECT_NEAR(q[0], 1, 1e-6);
  EXPECT_NEAR(q[1], 1, 1e-6);
  // A missing value counts as 0.
  evaluate_chain(chain, {1}, m);
  EXPECT_NEAR(apply(m, {1, 0, 0})[0], 2, 1e-6);

  struct Vis {
    Chain chain;
    std::vector<float> values;
    bool visible;
  };
  const Vis cases[] = {
      {{range(AnimKind::Show, 1, 2)}, {0}, true},
      {{range(AnimKind::Hide, 0, 1), range(AnimKind::Show, 0, 1)}, {0.5f, 0.5f}, true},
      {{range(AnimKind::Show, 0, 1), range(AnimKind::Hide, 0, 1)}, {0.5f, 0.5f}, false},
      {{range(AnimKind::Hide, 0, 0)}, {0}, false},
      {{range(AnimKind::Hide, 0, 0)}, {0.001f}, true},
      {{range(AnimKind::Hide, 0, 0)}, {}, false},
      {{range(static_cast<AnimKind>(7), 0, 1)}, {0}, true},
  };
  for (const Vis& c : cases) EXPECT_EQ(evaluate_chain(c.chain, c.values, m), c.visible);
}
