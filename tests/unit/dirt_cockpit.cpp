// Cockpit grime: the companion's list as the loose reader takes it (and bounds it), and the
// geometry of the marks and knob caps.
#include "dirt/dirt_cockpit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

namespace qd = qmw::dirt;

namespace {

using Named = qd::NamedControls;

// The reading rules taken word by word, with the C library's strtof, for texts short enough
// that neither the bounds nor the cost matter. The reader must agree with it exactly.
Named reference_reading(const std::string& text) {
  // Finds the list's opening '['; without one nothing is read.
  Named out;
  std::size_t p = text.find('[');
  if (p == std::string::npos) return out;
  ++p;
  // Each entry starts at the next '['; none left, or a '[' as the text's last character, ends the
  // reading.
  while (p < text.size()) {
    const std::size_t open = text.find('[', p);
    if (open == std::string::npos) break;
    p = open + 1;
    if (p >= text.size()) break;
    // A name opening with a quote ends at the next unescaped quote; a bare name ends at the next
    // unescaped comma or ']'.
    const bool quoted = text[p] == '"';
    std::size_t i = quoted ? p + 1 : p;
    std::string name;
    bool ended = true;
    while (i < text.size()) {
      const char c = text[i];
      // A backslash puts the next character into the name as it stands, so a bare name can hold \,
      // and \]; a backslash as the text's last character is kept itself.
      if (c == '\\' && i + 1 < text.size()) {
        name.push_back(text[i + 1]);
        i += 2;
        continue;
      }
      if (quoted ? c == '"' : (c == ',' || c == ']')) {
        ended = false;
        break;
      }
      name.push_back(c);
      ++i;
    }
    // The text ran out inside the name: reading stops, keeping the entries found so far, so [[abc
    // gives nothing.
    if (ended) break;
    const std::size_t e = i;
    // Empty names and names holding '[' are skipped; p still points just past this entry's '[', so
    // the next pass finds the nested one: [[a[b,1],[c,1]] skips a[b, then reads b and c.
    if (name.empty() || name.find('[') != std::string::npos) continue;
    // The weight follows the first comma after the name and must come before the first ']', or
    // reading stops: in [[a],[b,1]] the ']' after a comes first, so nothing is read.
    const std::size_t comma = text.find(',', e);
    const std::size_t close = text.find(']', e);
    if (comma == std::string::npos || close == std::string::npos || comma > close) break;
    // strtof skips leading spaces and takes signs, exponents and hex, stopping at the first
    // character it cannot use, so " 0.25 " gives 0.25; --1 and x read 0, 1e-50 underflows to 0 and
    // 1e39 overflows to infinity, all rejected below.
    const float weight = std::strtof(text.c_str() + comma + 1, nullptr);
    // The next entry is sought after this entry's ']'.
    p = close + 1;
    // Only finite weights above 0 count, capped at 1; duplicate names are all kept.
    if (std::isfinite(weight) && weight > 0.0f) out.emplace_back(name, std::min(weight, 1.0f));
  }
  return out;
}

// A control facing +z along its axis, with no reach measured.
qd::Control control(const std::string& name, qd::ControlKind kind, float size, float width = 0.0f) {
  qd::Control c;
  c.name = name;
  c.kind = kind;
  c.size = size;
  c.width = width;
  c.axis = {0.0f, 0.0f, 1.0f};
  return c;
}

float distance(const qd::Vec3& a, const qd::Vec3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

float dot(const qd::Vec3& a, const qd::Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The mean of the four corners, the mark's centre.
qd::Vec3 middle(const qd::Quad& q) {
  qd::Vec3 m{};
  for (const auto& v : q.corners) {
    for (int k = 0; k < 3; ++k) m[k] += v.pos[k] * 0.25f;
  }
  return m;
}

}  // namespace

TEST(CockpitControls, Reading) {
  struct Case {
    const char* text;
    Named want;
  };
  const Case cases[] = {
      {"", {}},
      {"no list", {}},
      {"[]", {}},
      {"[[]]", {}},
      {"[", {}},
      {R"([["CL650/FCP/hdg_knob",0.8],["CL650/pedestal/x",0.3]])",
       {{"CL650/FCP/hdg_knob", 0.8f}, {"CL650/pedestal/x", 0.3f}}},
      {"[[a,0.5],[b,1]]", {{"a", 0.5f}, {"b", 1.0f}}},
      {"[[a,2]]", {{"a", 1.0f}}},
      {"[[a,0],[b,-1],[c,nan],[d,inf],[e,0.5]]", {{"e", 0.5f}}},
      {"[[a],[b,1]]", {}},
      {"[a,1]", {}},
      {R"([["a\"b",0.5]])", {{"a\"b", 0.5f}}},
      {R"([[ "a",1]])", {{" \"a\"", 1.0f}}},
      {R"([["a,b]",0.5]])", {{"a,b]", 0.5f}}},
      {R"([[a\,b\],1]])", {{"a,b]", 1.0f}}},
      {"[[a[b,1],[c,1]]", {{"b", 1.0f}, {"c", 1.0f}}},
      {"[[a,1],[a,0.5]]", {{"a", 1.0f}, {"a", 0.5f}}},
      {"[[a, 0.25 ],[b,0x1p-1],[c,+.5e0],[d,--1],[e,1e-50],[f,1e39],[g,x]]",
       {{"a", 0.25f}, {"b", 0.5f}, {"c", 0.5f}}},
      {"[[a]x,1]", {}},
      {R"([["abc)", {}},
      {"[[abc", {}},
      {"[[a,0.5", {}},
      {R"([[a,1],[b,1)", {{"a", 1.0f}}},
      // The escaped comma and bracket belong to the bare name, which runs to the text's end.
      {R"([[a["b"\,1\])", {}},
      {"junk [ junk [x , 0.5 ] junk", {{"x ", 0.5f}}},
  };
  // The reader and the reference must both give the expected list.
  for (const Case& c : cases) {
    EXPECT_EQ(qd::parse_cockpit_controls(c.text), c.want) << c.text;
    EXPECT_EQ(reference_reading(c.text), c.want) << "reference: " << c.text;
  }
}

TEST(CockpitControls, ReaderAgreesWithTheRulesOnRandomTexts) {
  std::mt19937 rng(650);
  // Three '[' among few characters keep nested and broken entries frequent.
  const std::string alphabet = "[[[]],,\"\\ab 1.5-";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 40);
  // 100000 texts of '[' plus up to 40 random characters; the first mismatch stops the test.
  for (int n = 0; n < 100000; ++n) {
    std::string text = "[";
    for (int i = length(rng); i > 0; --i) text.push_back(alphabet[pick(rng)]);
    ASSERT_EQ(qd::parse_cockpit_controls(text), reference_reading(text)) << text;
  }
}

TEST(CockpitControls, NamesAreBoundedInLength) {
  // A name of exactly kMaxControlName characters is read whole.
  const std::string longest(qd::kMaxControlName, 'n');
  EXPECT_EQ(qd::parse_cockpit_controls("[[" + longest + ",1]]"), (Named{{longest, 1.0f}}));
  // A longer name skips its entry; the reading goes on.
  EXPECT_EQ(qd::parse_cockpit_controls("[[" + longest + "n,1],[b,1]]"), (Named{{"b", 1.0f}}));
  EXPECT_EQ(qd::parse_cockpit_controls("[[\"" + longest + "n\",1],[b,1]]"), (Named{{"b", 1.0f}}));
  // The bound is on the name, not on how it is written.
  std::string escaped;
  // Each \, is two characters of text but one of name, so the text is twice the bound while the
  // name just meets it.
  for (std::size_t i = 0; i < qd::kMaxControlName; ++i) escaped += "\\,";
  EXPECT_EQ(qd::parse_cockpit_controls("[[" + escaped + ",0.5]]"),
            (Named{{std::string(qd::kMaxControlName, ','), 0.5f}}));
}

TEST(CockpitControls, EntriesAreBoundedInCount) {
  std::string text = "[";
  // 1500 entries, with a trailing comma before the closing ']'.
  for (int i = 0; i < 1500; ++i) text += "[c" + std::to_string(i) + ",1],";
  text += "]";
  const Named named = qd::parse_cockpit_controls(text);
  // Only the first kMaxNamedControls entries are kept, in text order.
  ASSERT_EQ(named.size(), qd::kMaxNamedControls);
  EXPECT_EQ(named.front().first, "c0");
  EXPECT_EQ(named.back().first, "c" + std::to_string(qd::kMaxNamedControls - 1));
}

TEST(CockpitControls, HostileMegabyteTexts) {
  // Each would take hours if a skipped entry rescanned the text behind it.
  const std::size_t reps = 1 << 19;
  // Joins reps copies of unit; with units of two characters or more, each text reaches 2^20
  // characters, as checked below.
  auto repeated = [&](const std::string& unit) {
    std::string s;
    s.reserve(unit.size() * reps);
    for (std::size_t i = 0; i < reps; ++i) s += unit;
    return s;
  };
  struct Case {
    const char* name;
    std::string text;
    Named want;
  };
  // Bare names run a[a[... up to the comma, so only the last [a gives the name a; the quoted and
  // escaped brackets yield names holding '[', and the huge name passes the length bound, so those
  // read nothing; 0.0101... is 1/99.
  const Case cases[] = {
      {"nested bare names", "[" + repeated("[a") + ",1]", {{"a", 1.0f}}},
      {"nested quoted names", "[" + repeated("[\"a[") + "\",1]", {}},
      {"escaped brackets", "[" + repeated("[\\[") + ",1]", {}},
      {"one huge name", "[[" + repeated("xy") + ",1]]", {}},
      {"only brackets", repeated("[["), {}},
      {"one weight of digits", "[[a,0." + repeated("01") + "]]", {{"a", 1.0f / 99.0f}}},
  };
  for (const Case& c : cases) {
    ASSERT_GE(c.text.size(), 1u << 20);
    EXPECT_EQ(qd::parse_cockpit_controls(c.text), c.want) << c.name;
  }
  // 2^19 entries, read only up to the count bound.
  const Named many = qd::parse_cockpit_controls("[" + repeated("[a,1],"));
  EXPECT_EQ(many.size(), qd::kMaxNamedControls);
}

// Marks sit relative to cg: centre (1, 2, 3) minus (0.5, -1, 2) gives (0.5, 3, 1), then shifted by
// depth along +z.
TEST(CockpitGrime, MarkSizesAndFaces) {
  using K = qd::ControlKind;
  struct Case {
    const char* what;
    qd::Control control;
    float side;
    float depth;  // along the facing direction from the centre
  };
  auto reach = [](qd::Control c, float lo, float hi) {
    c.reach_lo = lo;
    c.reach_hi = hi;
    return c;
  };
  // A knob's side is 0.0286, 1.43 times 0.02, whether from width or size; a key keeps its size, a
  // switch doubles it, a lever takes 1.2 times; keys, levers and unknown kinds sit at reach_hi,
  // knobs and switches at reach_lo; sides below 0.01 are raised to 0.01.
  const Case cases[] = {
      {"knob by width", reach(control("k", K::Knob, 0.05f, 0.02f), -0.01f, 0.02f), 0.0286f, -0.01f},
      {"knob without width", reach(control("k", K::Knob, 0.02f), -0.01f, 0.02f), 0.0286f, -0.01f},
      {"key", reach(control("k", K::Key, 0.03f, 0.5f), -0.01f, 0.02f), 0.03f, 0.02f},
      {"switch", reach(control("k", K::Switch, 0.03f), -0.01f, 0.02f), 0.06f, -0.01f},
      {"lever", reach(control("k", K::Lever, 0.1f), -0.01f, 0.02f), 0.12f, 0.02f},
      {"unknown kind", reach(control("k", static_cast<K>(7), 0.03f), -0.01f, 0.02f), 0.03f, 0.02f},
      {"nothing measured", control("k", K::Key, 0.0f), 0.01f, 0.0f},
      {"tiny", control("k", K::Switch, 0.004f), 0.01f, 0.0f},
  };
  const qd::Vec3 cg{0.5f, -1.0f, 2.0f};
  for (const Case& c : cases) {
    qd::Control ctl = c.control;
    ctl.centre = {1.0f, 2.0f, 3.0f};
    // Seed 0 and a weight of 0.7 for the one named control; the weight becomes the mark's
    // strength.
    const qd::Marks marks = qd::place_cockpit_marks({ctl}, {{"k", 0.7f}}, 0, cg);
    ASSERT_EQ(marks.quads.size(), 1u) << c.what;
    const qd::Quad& q = marks.quads[0];
    // Corners 0-1 and 1-2 are adjacent sides, both of the expected length.
    EXPECT_NEAR(distance(q.corners[0].pos, q.corners[1].pos), c.side, 1e-6f) << c.what;
    EXPECT_NEAR(distance(q.corners[1].pos, q.corners[2].pos), c.side, 1e-6f) << c.what;
    const qd::Vec3 m = middle(q);
    EXPECT_NEAR(m[0], 0.5f, 1e-6f) << c.what;
    EXPECT_NEAR(m[1], 3.0f, 1e-6f) << c.what;
    EXPECT_NEAR(m[2], 1.0f + c.depth, 1e-6f) << c.what;
    EXPECT_EQ(q.strength, 0.7f);
    for (const auto& v : q.corners) EXPECT_EQ(v.normal, (qd::Vec3{0.0f, 0.0f, 1.0f}));
    EXPECT_TRUE(marks.fine.empty());
    EXPECT_EQ(marks.missed, 0u);
  }
}

// 'gone' names no control and counts as one miss; 'knob' names two controls.
TEST(CockpitGrime, TilesFollowSeedAndOrder) {
  using K = qd::ControlKind;
  const std::vector<qd::Control> controls = {control("knob", K::Knob, 0.02f), control("key", K::Key, 0.02f),
                                             control("switch", K::Switch, 0.02f), control("lever", K::Lever, 0.02f),
                                             control("knob", K::Lever, 0.5f)};
  const Named named = {{"knob", 1.0f}, {"gone", 1.0f}, {"key", 1.0f}, {"switch", 1.0f}, {"lever", 1.0f}};
  const uint32_t seed = 0x1235u;  // low three bits 5
  const qd::Marks marks = qd::place_cockpit_marks(controls, named, seed, {});
  ASSERT_EQ(marks.quads.size(), 4u);
  EXPECT_EQ(marks.missed, 1u);
  struct Want {
    uint32_t column;
    uint32_t row;
  };
  // A miss does not count: the marks are numbered 0..3. Rows: knob 0, key 1, switch 3, lever 2.
  const Want want[] = {{5 ^ 0, 0}, {5 ^ 1, 1}, {5 ^ 2, 3}, {5 ^ 3, 2}};
  // Tiles are 0.125 of the texture each way, and the corners run (s0, t0), (s0 + 0.125, t0), (s0 +
  // 0.125, t0 + 0.125), (s0, t0 + 0.125).
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& c = marks.quads[i].corners;
    const float s0 = want[i].column * 0.125f;
    const float t0 = want[i].row * 0.125f;
    EXPECT_EQ(c[0].s, s0) << i;
    EXPECT_EQ(c[0].t, t0) << i;
    EXPECT_EQ(c[1].s, s0 + 0.125f) << i;
    EXPECT_EQ(c[1].t, t0) << i;
    EXPECT_EQ(c[2].s, s0 + 0.125f) << i;
    EXPECT_EQ(c[2].t, t0 + 0.125f) << i;
    EXPECT_EQ(c[3].s, s0) << i;
    EXPECT_EQ(c[3].t, t0 + 0.125f) << i;
  }
  EXPECT_NEAR(distance(marks.quads[0].corners[0].pos, marks.quads[0].corners[1].pos), 0.0286f, 1e-6f)
      << "the first control with a name counts";
  EXPECT_EQ(qd::place_cockpit_marks(controls, named, seed, {}), marks) << "deterministic";
  // Seed 8 has low bits 0, so the first mark's column is 0 ^ 0 = 0.
  EXPECT_EQ(qd::place_cockpit_marks(controls, named, 8, {}).quads[0].corners[0].s, 0.0f);
  // No names give no marks and no misses.
  EXPECT_EQ(qd::place_cockpit_marks(controls, {}, seed, {}), qd::Marks{});
}

TEST(CockpitGrime, CornersGoRoundTheFace) {
  qd::Control c = control("k", qd::ControlKind::Key, 0.02f);
  // With both the axis and the normal zero, the face is taken as +z.
  c.axis = {0.0f, 0.0f, 0.0f};
  c.normal = {0.0f, 0.0f, 0.0f};
  const qd::Marks marks = qd::place_cockpit_marks({c}, {{"k", 1.0f}}, 0, {});
  ASSERT_EQ(marks.quads.size(), 1u);
  // n = (0, 0, 1), e1 = (1, 0, 0), e2 = (0, 1, 0), h = 0.01.
  const qd::Vec3 want[] = {{-0.01f, 0.01f, 0.0f}, {0.01f, 0.01f, 0.0f}, {0.01f, -0.01f, 0.0f}, {-0.01f, -0.01f, 0.0f}};
  // Key size 0.02 gives h; the corners run clockwise seen from +z.
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(marks.quads[0].corners[i].pos[k], want[i][k], 1e-7f) << i << " " << k;
    EXPECT_EQ(marks.quads[0].corners[i].normal, (qd::Vec3{0.0f, 0.0f, 1.0f}));
  }
  // A short axis gives way to the normal, made unit.
  c.axis = {0.3f, 0.0f, 0.0f};
  c.normal = {0.0f, -2.0f, 0.0f};
  EXPECT_EQ(qd::place_cockpit_marks({c}, {{"k", 1.0f}}, 0, {}).quads[0].corners[0].normal,
            (qd::Vec3{0.0f, -1.0f, 0.0f}));
}

// Zero, NaN and z-directed normals all give x and y; in every listed case e1 × e2 equals the unit
// normal.
TEST(CockpitGrime, PanelAxes) {
  struct Case {
    qd::Vec3 n;
    qd::Vec3 e1;
    qd::Vec3 e2;
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},      {{0, 0, 0.4f}, {1, 0, 0}, {0, 1, 0}},
      {{nan, 0, 1}, {1, 0, 0}, {0, 1, 0}},    {{0, 0, 5}, {1, 0, 0}, {0, 1, 0}},
      {{0, 2, 0}, {1, 0, 0}, {0, 0, -1}},     {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    qd::Vec3 e1;
    qd::Vec3 e2;
    qd::panel_axes(c.n, e1, e2);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(e1[k], c.e1[k], 1e-7f) << c.n[0] << " " << c.n[1] << " " << c.n[2];
      EXPECT_NEAR(e2[k], c.e2[k], 1e-7f) << c.n[0] << " " << c.n[1] << " " << c.n[2];
    }
  }
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coord(-1.0f, 1.0f);
  for (int i = 0; i < 1000; ++i) {
    const qd::Vec3 n{coord(rng), coord(rng), coord(rng)};
    const float len = std::sqrt(dot(n, n));
    // Normals shorter than 0.5 are left out; the rest must give two unit axes at right angles to
    // each other and to the normal.
    if (len < 0.5f) continue;
    const qd::Vec3 u{n[0] / len, n[1] / len, n[2] / len};
    qd::Vec3 e1;
    qd::Vec3 e2;
    qd::panel_axes(n, e1, e2);
    EXPECT_NEAR(dot(e1, e1), 1.0f, 1e-5f);
    EXPECT_NEAR(dot(e2, e2), 1.0f, 1e-5f);
    EXPECT_NEAR(dot(e1, u), 0.0f, 1e-5f);
    EXPECT_NEAR(dot(e2, u), 0.0f, 1e-5f);
    EXPECT_NEAR(dot(e1, e2), 0.0f, 1e-5f);
  }
}

TEST(CockpitGrime, KnobCaps) {
  qd::Control c = control("k", qd::ControlKind::Knob, 0.1f, 0.02f);
  c.centre = {1.0f, 2.0f, 3.0f};
  c.axis = {0.0f, 0.0f, 2.0f};
  c.reach_lo = -0.005f;
  c.reach_hi = 0.01f;
  qd::KnobCap cap = qd::knob_cap(c, {1.0f, 1.0f, 1.0f});
  EXPECT_EQ(cap.axis, (qd::Vec3{0.0f, 0.0f, 1.0f}));
  EXPECT_NEAR(distance(cap.tip, {0.0f, 1.0f, 2.01f}), 0.0f, 1e-6f);
  EXPECT_NEAR(distance(cap.base, {0.0f, 1.0f, 1.995f}), 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(cap.radius, 0.01f);

  // Nothing measured along the axis or across it: the size stands in.
  c.reach_lo = 0.0f;
  c.reach_hi = 0.0f;
  c.width = 0.0f;
  cap = qd::knob_cap(c, {});
  // With size 0.1 the cap runs 0.03 each side of the centre and the radius is 0.033.
  EXPECT_NEAR(distance(cap.tip, {1.0f, 2.0f, 3.03f}), 0.0f, 1e-6f);
  EXPECT_NEAR(distance(cap.base, {1.0f, 2.0f, 2.97f}), 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(cap.radius, 0.033f);
}

TEST(CockpitGrime, PoseValuesAndBlends) {
  using K = qd::ControlKind;
  qd::AnimOp turn;
  turn.kind = qd::AnimKind::Rotate;
  turn.dataref = "CL650/FCP/hdg";
  qd::AnimOp push;
  push.kind = qd::AnimKind::Translate;
  push.dataref = "CL650/FCP/hdg_push";
  qd::AnimOp fixed;
  fixed.kind = qd::AnimKind::Rotate;
  // The chain: a rotation and a translation each driven by a dataref, then a rotation with none.
  const qd::Chain chain = {turn, push, fixed};
  struct Case {
    K kind;
    std::vector<float> values;
    std::vector<float> want;
  };
  // Knob and switch values for the driven rotation come out 0, while a knob keeps 3 for the
  // undriven one; values are padded with 0 or cut to the chain's length; levers and unknown kinds
  // pass through.
  const Case cases[] = {
      {K::Knob, {1, 2, 3}, {0, 2, 3}},   {K::Switch, {1, 2}, {0, 2, 0}},
      {K::Key, {1, 2, 3, 4}, {1, 2, 3}}, {K::Lever, {}, {0, 0, 0}},
      {K::Lever, {1, 2, 3}, {1, 2, 3}},  {static_cast<K>(9), {1, 2, 3}, {1, 2, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(qd::pose_values(c.kind, chain, c.values), c.want);
  // An empty chain yields no values.
  EXPECT_TRUE(qd::pose_values(K::Knob, {}, {1, 2}).empty());

  // Keys blend over; every other kind, unknown ones included, multiplies.
  EXPECT_EQ(qd::blend_of(K::Key), qd::Blend::Over);
  for (K k : {K::Knob, K::Switch, K::Lever, static_cast<K>(9)}) EXPECT_EQ(qd::blend_of(k), qd::Blend::Multiply);
}
