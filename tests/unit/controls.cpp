/*
 * Tests the cockpit-control pass over animated parts. guess_kind picks a control's kind from its
 * name and the step that drives it, and controls_of groups parts by their driving dataref and
 * measures each group. rest_pose_centre poses one control's chain. The helpers build bare
 * animation steps and eight-corner cubes sized by their box diagonal, so each expected size,
 * centre and reach follows from the arguments. The last test feeds coordinates near the float
 * limit and checks that every measure stays finite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "interior/controls.h"

using namespace qmw::dirt;

namespace {

// Only rotation keys are set, so translate and hide steps built here carry no keys at all.
AnimOp step(AnimKind kind, const std::string& ref, std::vector<std::pair<float, float>> angles = {}) {
  AnimOp op;
  op.kind = kind;
  op.dataref = ref;
  op.rot_keys = std::move(angles);
  return op;
}

// A cube whose box diagonal is diag, centred at c (relative to the cg), normals all n.
AnimatedPart cube(Chain chain, float diag, Vec3 c, Vec3 n = {0, 0, 1}) {
  AnimatedPart p;
  p.chain = std::move(chain);
  // h is half the cube's edge: an edge e gives a box diagonal of e times √3, so diag 0.08 gives an
  // edge of 0.0462 and h of 0.0231.
  const float h = diag / std::sqrt(3.0f) / 2;
  for (int i = 0; i < 8; ++i) {
    // Bits 0, 1 and 2 of i pick the minus or plus side on x, y and z, so the loop yields each of
    // the eight corners once.
    p.mesh.vertices.push_back({{c[0] + ((i & 1) ? h : -h), c[1] + ((i & 2) ? h : -h), c[2] + ((i & 4) ? h : -h)}, n, 0, 0});
  }
  // The indices name only three corners, but all eight stay in the vertex list.
  p.mesh.indices = {0, 1, 2};
  return p;
}

}  // namespace

TEST(Controls, GuessKind) {
  const AnimOp turn135 = step(AnimKind::Rotate, "x", {{0, 0}, {1, 135}});
  // This step sweeps from -45 to 45 degrees, a 90 degree span, against 135 and 180 for the other
  // two.
  const AnimOp turn90 = step(AnimKind::Rotate, "x", {{0, -45}, {1, 45}});
  const AnimOp turn180 = step(AnimKind::Rotate, "x", {{0, 0}, {1, 180}});
  const AnimOp slide = step(AnimKind::Translate, "x");
  struct Case {
    const char* name;
    const AnimOp& step;
    ControlKind kind;
  };
  // The same step gives different kinds under different names. A 135 degree turn is a Key for
  // throttle_push but a Lever for throttle. Under overhead, 90 degrees is a Switch and 135 a Knob,
  // and a rotation with no keys or a hide step is also a Switch.
  const Case cases[] = {
      {"CL650/pedestal/throttle_push", turn135, ControlKind::Key},
      {"CL650/pedestal/throttle", turn135, ControlKind::Lever},
      {"CL650/CB/hyd_pump", turn180, ControlKind::Switch},
      {"CL650/CB/btn", turn180, ControlKind::Key},
      {"CL650/overhead/a", turn90, ControlKind::Switch},
      {"CL650/overhead/a", turn135, ControlKind::Knob},
      {"CL650/overhead/a", slide, ControlKind::Key},
      {"CL650/overhead/a", step(AnimKind::Hide, "x"), ControlKind::Switch},
      {"CL650/overhead/a", step(AnimKind::Rotate, "x"), ControlKind::Switch},
      {"CL650/CDU/1/key", turn135, ControlKind::Key},
      {"CL650/pedestal/parking_brake", slide, ControlKind::Lever},
  };
  for (const Case& c : cases) EXPECT_EQ(guess_kind(c.name, c.step), c.kind) << c.name;
  // A value outside the enumeration is named "key".
  EXPECT_STREQ(kind_name(static_cast<ControlKind>(7)), "key");
  EXPECT_STREQ(kind_name(ControlKind::Lever), "lever");
  EXPECT_TRUE(is_cockpit_control("CL650/sidepanel/x"));
  EXPECT_FALSE(is_cockpit_control("CL650/other/x"));
  EXPECT_FALSE(is_cockpit_control(""));
}

TEST(Controls, GroupingAndMeasuring) {
  // Cube centres below are relative to cg, so the cube at (0, 1, 0) is expected at (0, 2, 10).
  const Vec3 cg{0, 1, 10};
  const AnimOp knob = step(AnimKind::Rotate, "CL650/overhead/knob[1]", {{0, 0}, {1, 135}});
  AnimOp knob_axis = knob;
  // The axis (0, 0, -2) is neither unit length nor turned toward the normal, so the measured axis
  // shows both corrections.
  knob_axis.axis = {0, 0, -2};
  // Driven by an earlier step when the last transform has no dataref.
  const Chain driven_earlier = {step(AnimKind::Translate, "CL650/glareshield/sw"), step(AnimKind::Translate, "")};
  std::vector<AnimatedPart> parts = {
      cube({knob_axis}, 0.05f, {0, 0, 0}),
      cube({knob_axis}, 0.3f, {1, 0, 0}),
      cube({knob_axis}, 0.08f, {0, 1, 0}),
      cube({step(AnimKind::Rotate, "sim/other")}, 0.05f, {0, 0, 0}),
      cube({step(AnimKind::Translate, "CL650/pedestal/big")}, 0.2f, {0, 0, 0}),
      cube({step(AnimKind::Translate, "CL650/pedestal/big")}, 0.3f, {0, 0, 1}, {0, 0, 0}),
      cube(driven_earlier, 0.04f, {0, 0, 0}),
      cube({step(AnimKind::Hide, "CL650/overhead/hidden")}, 0.04f, {0, 0, 0}),
  };
  parts.push_back(cube({step(AnimKind::Rotate, "CL650/overhead/empty")}, 0.04f, {0, 0, 0}));
  parts.back().mesh.vertices.clear();
  // Three controls come out, in name order rather than part order. The three knob cubes join under
  // the name without "[1]", the two "big" cubes join, and the driven_earlier part takes its first
  // step's dataref. The sim/other part, the hide-only part and the part without vertices give no
  // control.
  const std::vector<Control> cs = controls_of(parts, cg);
  ASSERT_EQ(cs.size(), 3u);
  EXPECT_EQ(cs[0].name, "CL650/glareshield/sw");
  EXPECT_EQ(cs[1].name, "CL650/overhead/knob");
  EXPECT_EQ(cs[2].name, "CL650/pedestal/big");

  const Control& k = cs[1];
  EXPECT_EQ(k.kind, ControlKind::Knob);
  // The 0.08 m cube's edge is 0.0462 m, so along the z axis it reaches 0.0231 m either side of its
  // centre.
  const float edge = 0.08f / std::sqrt(3.0f);
  EXPECT_NEAR(k.size, 0.08f, 1e-6);  // the 0.08 m part
  EXPECT_EQ(k.centre, (Vec3{0, 2, 10}));                // cg-relative + cg
  EXPECT_EQ(k.normal, (Vec3{0, 0, 1}));
  EXPECT_EQ(k.axis, (Vec3{0, 0, 1}));                   // (0, 0, -2) turned toward the normal
  EXPECT_NEAR(k.reach_lo, -edge / 2, 1e-6);
  EXPECT_NEAR(k.reach_hi, edge / 2, 1e-6);
  EXPECT_NEAR(k.width, edge, 1e-6);
  EXPECT_EQ(k.chain, Chain{knob_axis});

  const Control& big = cs[2];  // no part at most 0.1 m: the largest, the one without normals
  EXPECT_EQ(big.kind, ControlKind::Key);
  EXPECT_NEAR(big.size, 0.3f, 1e-6);
  EXPECT_EQ(big.normal, (Vec3{0, 0, 0}));
  // The translate steps set no axis, yet the measured axis is (0, 0, 1).
  EXPECT_EQ(big.axis, (Vec3{0, 0, 1}));
  EXPECT_EQ(cs[0].kind, ControlKind::Key);

  Control raised = k;
  raised.chain = {step(AnimKind::Translate, "")};
  raised.chain[0].trans_keys = {{0, {0, 0.01f, 0}}};
  // The result is cg-relative: centre (0, 2, 10) minus cg (0, 1, 10) is (0, 1, 0), and the key's
  // 0.01 m lift at value 0 gives y 1.01.
  const Vec3 rest = rest_pose_centre(raised, cg);
  EXPECT_NEAR(rest[0], 0, 1e-6);
  EXPECT_NEAR(rest[1], 1.01f, 1e-6);
  EXPECT_NEAR(rest[2], 0, 1e-6);
}

TEST(Controls, HugeCoordinatesGiveFiniteMeasures) {
  // Coordinates near the float limit: extents, sums and projections overflow a float, but
  // the measures stay finite (at most the largest float), so the cut can be cached.
  AnimOp knob = step(AnimKind::Rotate, "CL650/overhead/far_knob", {{0, 0}, {1, 180}});
  // This axis's length overflows a float, yet it must come out normalised to (√0.5, √0.5, 0).
  knob.axis = {3e38f, 3e38f, 0};
  AnimatedPart far;
  far.chain = {knob};
  // The corners span 6e38 on each axis, past the largest float, so the size is expected to clamp
  // to that maximum.
  far.mesh.vertices = {{{-3e38f, -3e38f, -3e38f}, {0, 0, 1}, 0, 0}, {{3e38f, 3e38f, 3e38f}, {0, 0, 1}, 0, 0},
                       {{3e38f, -3e38f, 0}, {0, 0, 1}, 0, 0}};
  far.mesh.indices = {0, 1, 2};
  // Adding a cg near the limit pushes the centre's sums toward overflow as well.
  const std::vector<Control> controls = controls_of({far}, {0, 3e38f, 3e38f});
  ASSERT_EQ(controls.size(), 1u);
  const Control& c = controls[0];
  EXPECT_EQ(c.kind, ControlKind::Knob);
  EXPECT_EQ(c.size, std::numeric_limits<float>::max());
  for (float v : {c.centre[0], c.centre[1], c.centre[2], c.size, c.normal[0], c.normal[1], c.normal[2], c.axis[0],
                  c.axis[1], c.axis[2], c.reach_lo, c.reach_hi, c.width}) {
    EXPECT_TRUE(std::isfinite(v)) << v;
  }
  EXPECT_NEAR(c.axis[0], std::sqrt(0.5f), 1e-6f);
}
