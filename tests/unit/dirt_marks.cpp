// Mark placement: seeds, the generator, the quads on a surface, the placers' draw order, the
// texture-space grid against the plain walk, and the same bytes under another locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <string>

#include "dirt/dirt_marks.h"
#include "interior/dirt_interior.h"

using namespace qmw::dirt;

namespace {

const std::string kAcf = QMW_FIXTURES "/aircraft/Fixture.acf";

MeshVertex vertex(float x, float y, float z, float s, float t, Vec3 normal = {0.0f, 0.0f, -1.0f}) {
  MeshVertex v;
  v.pos = {x, y, z};
  v.normal = normal;
  v.s = s;
  v.t = t;
  return v;
}

// One upright triangle of glass 1 m by 0.5 m, two metres per texture unit: position
// (2s - 0.5, 1 + 2t, 0) over (s, t) = (0, 0), (1, 0), (0, 0.5), which covers the whole texture
// rectangle 0..0.5 by 0..0.25 that the placer draws from.
Panes one_triangle_glass() {
  Panes p;
  p.vertices = {vertex(-0.5f, 1.0f, 0.0f, 0.0f, 0.0f), vertex(1.5f, 1.0f, 0.0f, 1.0f, 0.0f),
                vertex(-0.5f, 2.0f, 0.0f, 0.0f, 0.5f)};
  p.indices = {0, 1, 2};
  p.extent_s = 1.0f;
  p.extent_t = 0.5f;
  p.s_max = 0.5f;
  p.t_max = 0.25f;
  return p;
}

// A floor surface of one rectangle (two triangles) over s0..s1, t0..t1, finished.
Panes floor_rect(float s0, float s1, float t0, float t1, float uv_scale, float half_width, float z_min) {
  Panes p;
  auto at = [&](float s, float t) { return vertex(uv_scale * s - half_width, 0.0f, uv_scale * t + z_min, s, t, {0, 1, 0}); };
  p.vertices = {at(s0, t0), at(s1, t0), at(s1, t1), at(s0, t1)};
  p.indices = {0, 1, 2, 0, 2, 3};
  finish_surface(p);
  return p;
}

// A jittered grid of triangles, plus a fan of sliver triangles, over a texture rectangle.
Panes dense_surface(int n, float s_max, float t_max, bool slivers) {
  Panes p;
  uint32_t r = 99;
  auto jitter = [&] {
    r = r * 1664525u + 1013904223u;
    return static_cast<float>(r >> 8) / 16777216.0f - 0.5f;
  };
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      const bool edge = i == 0 || j == 0 || i == n || j == n;
      const float s = s_max * (static_cast<float>(i) + (edge ? 0.0f : 0.3f * jitter())) / static_cast<float>(n);
      const float t = t_max * (static_cast<float>(j) + (edge ? 0.0f : 0.3f * jitter())) / static_cast<float>(n);
      p.vertices.push_back(vertex(2.0f * s, 0.1f * jitter(), 2.0f * t, s, t, {0.1f * jitter(), 1.0f, 0.0f}));
    }
  }
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const uint32_t a = static_cast<uint32_t>(j * (n + 1) + i), b = a + static_cast<uint32_t>(n + 1);
      p.indices.insert(p.indices.end(), {a, a + 1, b + 1, a, b + 1, b});
    }
  }
  if (slivers) {
    // Nearly collinear texture coordinates: their float determinant is far from the exact one.
    const uint32_t base = static_cast<uint32_t>(p.vertices.size());
    for (int k = 0; k < 40; ++k) {
      const float s = s_max * static_cast<float>(k) / 80.0f, t = t_max * static_cast<float>(k % 9) / 20.0f;
      const float bend = 1.0f + 2e-6f * static_cast<float>(k % 5);
      p.vertices.push_back(vertex(s, 0, 0, s, t));
      p.vertices.push_back(vertex(s + 0.1f, 0, 0, s + 0.25f * s_max, t + 0.25f * t_max * bend));
      p.vertices.push_back(vertex(s, 0, 1, s + 0.5f * s_max, t + 0.5f * t_max));
      const uint32_t q = base + static_cast<uint32_t>(3 * k);
      p.indices.insert(p.indices.begin() + 3 * (k * 7 % (n * n)), {q, q + 1, q + 2});
    }
  }
  finish_surface(p);
  p.extent_s = s_max * 2.0f;
  p.extent_t = t_max * 2.0f;
  return p;
}

void append_bytes(std::string& out, const Marks& m) {
  auto quads = [&](const std::vector<Quad>& list) {
    const uint64_t n = list.size();
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
    for (const Quad& q : list) {
      out.append(reinterpret_cast<const char*>(q.corners.data()), sizeof(MeshVertex) * 4);
      out.append(reinterpret_cast<const char*>(&q.strength), sizeof q.strength);
    }
  };
  quads(m.quads);
  quads(m.fine);
  out.append(reinterpret_cast<const char*>(&m.missed), sizeof m.missed);
}

// All four layers of the fixture aircraft for one uuid, as bytes.
std::string fixture_marks(const std::string& uuid, size_t* quads = nullptr) {
  const InteriorCut cut = cut_interior(kAcf, acf_objects(kAcf, objects_dir_of(kAcf)));
  const uint32_t seed = seed_of(uuid);
  const Marks layers[4] = {
      place_marks(cut.windshield, seed),
      place_cabin_marks(cut.carpet, cut.carpet_cut.uv_scale, cut.carpet_cut.half_width, cut.carpet_cut.z_min,
                        seed ^ kCabinSeedMix, kCabinHotX, kCabinHotZ),
      place_table_marks(cut.tables, cut.table_cut.uv_scale, cut.table_cut.half_width, cut.table_cut.z_min,
                        seed ^ kTableSeedMix),
      place_seat_marks(cut.seats, cut.seat_cut.uv_scale, cut.seat_cut.half_width, cut.seat_cut.z_min,
                       seed ^ kSeatSeedMix)};
  std::string bytes;
  for (const Marks& m : layers) {
    append_bytes(bytes, m);
    if (quads != nullptr) *quads += m.quads.size() + m.fine.size();
  }
  return bytes;
}

void expect_corner(const MeshVertex& v, float x, float y, float z, float s, float t) {
  EXPECT_EQ(v.pos[0], x);
  EXPECT_EQ(v.pos[1], y);
  EXPECT_EQ(v.pos[2], z);
  EXPECT_EQ(v.s, s);
  EXPECT_EQ(v.t, t);
  EXPECT_EQ(v.normal[0], 0.0f);
  EXPECT_EQ(v.normal[1], 0.0f);
  EXPECT_EQ(v.normal[2], -1.0f);
}

}  // namespace

TEST(Seeds, FnvOfTexts) {
  struct Case {
    std::string_view text;
    uint32_t seed;
  };
  const Case cases[] = {
      {"", 0x811c9dc5u},
      {"a", 0xe40c292cu},
      {"5a1c0e3f-9d2b-4c6e-8f71-2b3c4d5e6f70", 0x49717b1bu},
      {std::string_view("\xcc\x24\x31\xc4\x00", 5), 7u},  // FNV-1a 32 of these bytes is 0
  };
  for (const Case& c : cases) EXPECT_EQ(seed_of(c.text), c.seed) << "text of " << c.text.size() << " bytes";
}

TEST(Seeds, GeneratorValues) {
  // Seed 0 starts at 7: 7 ^ 7<<13 = 57351, >>17 changes nothing, ^ <<5 gives 1892583.
  Xorshift zero(0);
  EXPECT_EQ(zero.state, 7u);
  EXPECT_EQ(zero.next(), 1892583.0 / 4294967296.0);
  EXPECT_EQ(zero.next(), 0.10952103300951421);
  EXPECT_EQ(zero.next(), 0.9038964069914073);
  EXPECT_EQ(zero.state, 3882205507u);

  Xorshift uuid(seed_of("5a1c0e3f-9d2b-4c6e-8f71-2b3c4d5e6f70"));
  EXPECT_EQ(uuid.next(), 0.6419550371356308);
  EXPECT_EQ(uuid.next(), 0.3855601167306304);
  EXPECT_EQ(uuid.next(), 0.9507410197984427);
}

TEST(Weights, Shapes) {
  EXPECT_EQ(gather(0.5, 0.25, 1.3, 0.9), 1.0);  // densest at mid-width, a quarter up
  EXPECT_NEAR(gather(0.5 + 0.55, 0.25, 1.0, 1.0), 0.1 + 0.9 / std::exp(1.0), 1e-15);
  EXPECT_EQ(carpet_weight(kCabinHotX, kCabinHotZ, kCabinHotX, kCabinHotZ), 1.0);
  EXPECT_NEAR(carpet_weight(0.0, 10.0, kCabinHotX, kCabinHotZ), 0.08 + 0.92 * 0.7, 1e-15);  // the aisle
  EXPECT_NEAR(carpet_weight(1.2, 10.0, kCabinHotX, kCabinHotZ), 0.08 + 0.92 * 0.7 * std::exp(-1.44 / 0.245), 1e-12);
  EXPECT_EQ(seat_weight(4.0, 4.0), 1.0);
  EXPECT_EQ(seat_weight(3.0, 4.0), 1.0);
  EXPECT_NEAR(seat_weight(7.0, 4.0), 0.15 + 0.85 / std::exp(1.0), 1e-15);
}

// Seed 295 on the one-triangle glass, worked out independently (a script emulating the float
// and double steps) and checked by hand where noted.
TEST(Windshield, FirstStrikeOfSeed295) {
  const Marks m = place_marks(one_triangle_glass(), 295);
  // lround(1 × 0.5 × 800) = 400 strikes and lround(0.5 × 1800) = 900 grit attempts.
  EXPECT_EQ(m.quads.size(), 240u);
  EXPECT_EQ(m.fine.size(), 625u);
  EXPECT_EQ(m.missed, 2u);  // two clustered strikes pushed off the glass
  ASSERT_FALSE(m.quads.empty());
  // Attempt 1 (attempt 0 fails): u = r1 × 0.5 = 0.32359682326205075, v = r2 × 0.25 =
  // 0.048327691154554486; density r3 0.7703054205048829 ≤ gather(0.647, 0.193) = 0.927; kind r4 0.7708427575416863 ≥ 0.75: large strike,
  // d = 2.5 + 3.5 × r5² with r5 0.11050910106860101 = 2.5427429149664658, tile int(16 ×
  // 0.5755707831121981) = 9; angle (0.524428554577753 - 0.5) × 0.4 = 0.00977142183110118;
  // height = width × (1 + 0.5 × 0.6122928301338106); r9 0.03213115013204515 < 0.2 but it is the
  // first passing strike, so it stays where it was drawn (no r10, r11; the second strike's
  // position below shows the draws were not taken).
  // width = d × 256 / 96 / 1000 = 0.006780647773243909, height 0.008856518780853926.
  // P = (2u - 0.5, 1 + 2v, 0) = (0.1471936465241015, 1.096655382309109, 0); T = (1, 0, 0),
  // B = (0, 1, 0) turned by the angle; corners 0 and 1 lie 0.72 × height along B.
  const Quad& q = m.quads[0];
  EXPECT_EQ(q.strength, 1.0f);
  expect_corner(q.corners[0], 0.143741175532341f, 1.1029986143112183f, 0.0f, 0.125f, 0.125f);
  expect_corner(q.corners[1], 0.15052150189876556f, 1.1030648946762085f, 0.0f, 0.25f, 0.125f);
  expect_corner(q.corners[2], 0.15060803294181824f, 1.094208836555481f, 0.0f, 0.25f, 0.25f);
  expect_corner(q.corners[3], 0.14382772147655487f, 1.0941425561904907f, 0.0f, 0.125f, 0.25f);
  // Attempt 2: a small square strike, d 1.4358211232814937, tile 32 + int(16 × 0.27723935642279685).
  const Quad& second = m.quads[1];
  expect_corner(second.corners[0], 0.2644919753074646f, 1.4537595510482788f, 0.0f, 0.5f, 0.5f);
  expect_corner(second.corners[2], 0.26769575476646423f, 1.4493942260742188f, 0.0f, 0.625f, 0.625f);
  // Grit is centred on its point (anchor 0.5) with tiles from 48.
  for (const Quad& g : m.fine) EXPECT_GE(g.corners[0].t, 0.75f);

  // The same glass without triangles counts every passing candidate as missed.
  Panes bare = one_triangle_glass();
  bare.vertices.clear();
  bare.indices.clear();
  const Marks none = place_marks(bare, 295);
  EXPECT_TRUE(none.quads.empty());
  EXPECT_TRUE(none.fine.empty());
  EXPECT_EQ(none.missed, 240u + 625u + 2u);
}

TEST(Windshield, NothingWithoutExtents) {
  for (int k = 0; k < 4; ++k) {
    Panes p = one_triangle_glass();
    float* f[] = {&p.extent_s, &p.extent_t, &p.s_max, &p.t_max};
    *f[k] = k % 2 == 0 ? 0.0f : -1.0f;
    EXPECT_EQ(place_marks(p, 1), Marks{}) << k;
  }
}

TEST(Quads, AnchorTileAndCorners) {
  const Panes glass = one_triangle_glass();
  // (0.25, 0.125) is position (0, 1.25, 0); a quad 0.1 wide and 0.2 high, tile 9.
  struct Case {
    double anchor;
    float top, bottom;
  };
  const Case cases[] = {
      {0.5, 1.350000023841858f, 1.149999976158142f},
      {static_cast<double>(0.72f), 1.3940000534057617f, 1.194000005722046f},  // 0.72 × 0.2 above, 0.28 × 0.2 below
  };
  for (const Case& c : cases) {
    for (TriangleSearch search : {TriangleSearch::Grid, TriangleSearch::Walk}) {
      Quad q;
      q.strength = 0.25f;
      ASSERT_TRUE(lay_quad(glass, 0.25, 0.125, 0.1, 0.2, c.anchor, 0.0, 9, search, &q));
      EXPECT_EQ(q.strength, 0.25f);  // never written
      expect_corner(q.corners[0], -0.05000000074505806f, c.top, 0.0f, 0.125f, 0.125f);
      expect_corner(q.corners[1], 0.05000000074505806f, c.top, 0.0f, 0.25f, 0.125f);
      expect_corner(q.corners[2], 0.05000000074505806f, c.bottom, 0.0f, 0.25f, 0.25f);
      expect_corner(q.corners[3], -0.05000000074505806f, c.bottom, 0.0f, 0.125f, 0.25f);
    }
  }
  // Tile 63 is the bottom-right tile.
  Quad q;
  ASSERT_TRUE(lay_quad(glass, 0.25, 0.125, 0.1, 0.1, 0.5, 0.0, 63, TriangleSearch::Grid, &q));
  EXPECT_EQ(q.corners[2].s, 1.0f);
  EXPECT_EQ(q.corners[2].t, 1.0f);
  // Turned by 90°: the quad's width now runs along +y.
  ASSERT_TRUE(lay_quad(glass, 0.25, 0.125, 0.1, 0.1, 0.5, 1.5707963267948966, 0, TriangleSearch::Grid, &q));
  EXPECT_NEAR(q.corners[1].pos[1] - q.corners[0].pos[1], 0.1f, 1e-6f);
  EXPECT_NEAR(q.corners[1].pos[0] - q.corners[0].pos[0], 0.0f, 1e-6f);
}

TEST(Quads, WhichTriangle) {
  // A texture square split along its diagonal into two triangles with their own vertices, told
  // apart by their normals.
  Panes p;
  const Vec3 a{0, 0, -1}, b{0, 0, 1};
  p.vertices = {vertex(0, 0, 0, 0, 0, a), vertex(1, 0, 0, 1, 0, a), vertex(1, 1, 0, 1, 1, a),
                vertex(0, 0, 0, 0, 0, b), vertex(1, 1, 0, 1, 1, b), vertex(0, 1, 0, 0, 1, b)};
  p.indices = {0, 1, 2, 3, 4, 5};
  finish_surface(p);
  Panes swapped = p;
  swapped.indices = {3, 4, 5, 0, 1, 2};
  struct Case {
    const Panes* surface;
    double u, v;
    bool laid;
    float nz;
  };
  const Case cases[] = {
      {&p, 0.5, 0.5, true, -1.0f},          // on the shared edge: the first triangle
      {&swapped, 0.5, 0.5, true, 1.0f},     // ... in index order
      {&p, 0.8, 0.2, true, -1.0f},
      {&p, 0.2, 0.8, true, 1.0f},
      {&p, 1.0000005, 0.5, true, -1.0f},    // w down to -1e-6 still counts
      {&p, 1.000002, 0.5, false, 0.0f},     // further out it does not
      {&p, -0.0000005, 0.5, true, 1.0f},
      {&p, 0.5, 1.000002, false, 0.0f},
  };
  for (const Case& c : cases) {
    for (TriangleSearch search : {TriangleSearch::Grid, TriangleSearch::Walk}) {
      Quad q;
      const bool laid = lay_quad(*c.surface, c.u, c.v, 0.1, 0.1, 0.5, 0.0, 0, search, &q);
      EXPECT_EQ(laid, c.laid) << c.u << ", " << c.v;
      if (laid) {
        EXPECT_EQ(q.corners[0].normal[2], c.nz) << c.u << ", " << c.v;
      }
    }
  }
  // Degenerate texture mappings lay nothing; a mesh of under three indices neither.
  Panes flat = p;
  for (MeshVertex& v : flat.vertices) v.t = 0.0f;
  Quad q;
  EXPECT_FALSE(lay_quad(flat, 0.5, 0.0, 0.1, 0.1, 0.5, 0.0, 0, TriangleSearch::Grid, &q));
  Panes two = p;
  two.indices.resize(2);
  EXPECT_FALSE(lay_quad(two, 0.5, 0.5, 0.1, 0.1, 0.5, 0.0, 0, TriangleSearch::Grid, &q));
  // An index past the vertices is skipped, not read.
  Panes broken = p;
  broken.indices[1] = 1000;
  EXPECT_TRUE(lay_quad(broken, 0.5, 0.5, 0.1, 0.1, 0.5, 0.0, 0, TriangleSearch::Grid, &q));
  EXPECT_EQ(q.corners[0].normal[2], 1.0f);
}

TEST(Floors, GridPatchesComeHeaviestFirst) {
  // 1.2 m by 6 m of carpet at uv_scale 12, centred on the aisle.
  const Panes carpet = floor_rect(0.0f, 0.1f, 0.0f, 0.5f, 12.0f, 0.6f, 4.2f);
  const Marks m = place_cabin_marks(carpet, 12.0f, 0.6f, 4.2f, 1234, kCabinHotX, kCabinHotZ);
  // 3 columns (x -0.4, 0, 0.4) by 15 rows of patches, all on the carpet.
  size_t soil = 0;
  while (soil < m.quads.size() && m.quads[soil].corners[0].s >= 0.0f && m.quads[soil].corners[0].t == 0.375f &&
         m.quads[soil].corners[0].s < 1.0f)
    ++soil;
  EXPECT_EQ(soil, 45u);
  for (size_t k = 1; k < soil; ++k) EXPECT_GE(m.quads[k - 1].strength, m.quads[k].strength);
  EXPECT_GT(m.quads[0].strength, 0.9f);
  EXPECT_FALSE(m.fine.empty());

  // Under 0.2 m across: no grid patches, yet aisle marks, footprints and the rest.
  const Panes narrow = floor_rect(0.0f, 0.015f, 0.0f, 0.5f, 12.0f, 0.09f, 4.2f);
  const Marks n = place_cabin_marks(narrow, 12.0f, 0.09f, 4.2f, 1234, kCabinHotX, kCabinHotZ);
  size_t aisle = 0;
  for (const Quad& q : n.quads) {
    EXPECT_NE(q.corners[0].t, 0.375f) << "a soil patch";  // tiles 24-31 sit in row 3
    if (q.corners[0].t == 0.5f) ++aisle;                  // tiles 32-39
  }
  EXPECT_GT(aisle, 0u);
  EXPECT_EQ(place_cabin_marks(Panes{}, 12.0f, 0.6f, 4.2f, 1, 0, 0), Marks{});
  EXPECT_EQ(place_cabin_marks(carpet, 0.0f, 0.6f, 4.2f, 1, 0, 0), Marks{});
  EXPECT_EQ(place_seat_marks(carpet, -1.0f, 0.6f, 4.2f, 1), Marks{});
  EXPECT_EQ(place_table_marks(Panes{}, 12.0f, 0.6f, 4.2f, 1), Marks{});
}

TEST(Floors, SeatsAndTablesUseTheirTiles) {
  const Panes seats = floor_rect(0.0f, 0.2f, 0.0f, 0.3f, 12.0f, 1.2f, 4.2f);
  const Marks s = place_seat_marks(seats, 12.0f, 1.2f, 4.2f, 77);
  EXPECT_TRUE(s.fine.empty());
  ASSERT_FALSE(s.quads.empty());
  for (const Quad& q : s.quads) EXPECT_GE(q.corners[0].t, 0.5f);  // tiles 32-39 and 48-59
  const Marks t = place_table_marks(seats, 12.0f, 1.2f, 4.2f, 77);
  ASSERT_FALSE(t.quads.empty());
  ASSERT_FALSE(t.fine.empty());
  for (const Quad& q : t.quads) EXPECT_GE(q.corners[0].t, 0.75f);  // tiles 48-63
  for (const Quad& q : t.fine) EXPECT_EQ(q.corners[0].t, 0.625f);  // tiles 40-47
}

TEST(Floors, AbsurdSurfaceIsCutShort) {
  // A damaged object's carpet spanning kilometres: every phase stops at its bound of attempts
  // instead of stalling the frame and filling memory.
  const Panes huge = floor_rect(-1e5f, 1e5f, -1e5f, 1e5f, 12.0f, 1.2f, 4.2f);
  const Marks m = place_cabin_marks(huge, 12.0f, 1.2f, 4.2f, 5, kCabinHotX, kCabinHotZ);
  EXPECT_LE(m.quads.size() + m.fine.size() + m.missed, 5u << 16);
  EXPECT_GT(m.fine.size(), 1000u);
  const Marks s = place_seat_marks(huge, 12.0f, 1.2f, 4.2f, 5);
  EXPECT_LE(s.quads.size() + s.missed, 2u << 16);
}

TEST(TriangleSearch, GridFindsTheWalksTriangle) {
  const Panes glass = dense_surface(30, 0.9f, 0.5f, true);
  const Panes floor = dense_surface(20, 0.1f, 0.6f, true);
  for (uint32_t seed : {1u, 295u, 0xdeadbeefu}) {
    const Marks g = place_marks(glass, seed, TriangleSearch::Grid);
    EXPECT_EQ(g, place_marks(glass, seed, TriangleSearch::Walk)) << seed;
    EXPECT_GT(g.quads.size(), 100u);
    EXPECT_EQ(place_cabin_marks(floor, 12.0f, 0.6f, 4.2f, seed, kCabinHotX, kCabinHotZ, TriangleSearch::Grid),
              place_cabin_marks(floor, 12.0f, 0.6f, 4.2f, seed, kCabinHotX, kCabinHotZ, TriangleSearch::Walk));
    EXPECT_EQ(place_seat_marks(floor, 12.0f, 0.6f, 4.2f, seed, TriangleSearch::Grid),
              place_seat_marks(floor, 12.0f, 0.6f, 4.2f, seed, TriangleSearch::Walk));
    EXPECT_EQ(place_table_marks(floor, 12.0f, 0.6f, 4.2f, seed, TriangleSearch::Grid),
              place_table_marks(floor, 12.0f, 0.6f, 4.2f, seed, TriangleSearch::Walk));
  }
  // Points on vertices, edges, just outside and on the slivers.
  for (int j = -2; j <= 62; ++j) {
    for (int i = -2; i <= 92; ++i) {
      const double u = 0.9 * i / 90.0, v = 0.5 * j / 60.0 + (i % 3 == 0 ? 1e-7 * (i % 7 - 3) : 0.0);
      Quad a, b;
      const bool la = lay_quad(glass, u, v, 0.01, 0.01, 0.5, 0.3, 5, TriangleSearch::Grid, &a);
      ASSERT_EQ(la, lay_quad(glass, u, v, 0.01, 0.01, 0.5, 0.3, 5, TriangleSearch::Walk, &b)) << u << ", " << v;
      if (la) {
        ASSERT_EQ(a, b) << u << ", " << v;
      }
    }
  }
  // The fixture aircraft's own surfaces.
  const InteriorCut cut = cut_interior(kAcf, acf_objects(kAcf, objects_dir_of(kAcf)));
  ASSERT_FALSE(cut.windshield.indices.empty());
  for (uint32_t seed : {3u, 4u}) {
    EXPECT_EQ(place_marks(cut.windshield, seed, TriangleSearch::Grid), place_marks(cut.windshield, seed, TriangleSearch::Walk));
    EXPECT_EQ(place_cabin_marks(cut.carpet, 12.0f, 1.2f, 4.2f, seed, kCabinHotX, kCabinHotZ, TriangleSearch::Grid),
              place_cabin_marks(cut.carpet, 12.0f, 1.2f, 4.2f, seed, kCabinHotX, kCabinHotZ, TriangleSearch::Walk));
  }
}

TEST(Fixture, SameBytesEveryRunAndLocale) {
  size_t quads = 0;
  const std::string first = fixture_marks("5a1c0e3f-9d2b-4c6e-8f71-2b3c4d5e6f70", &quads);
  EXPECT_GT(quads, 100u);
  EXPECT_EQ(fixture_marks("5a1c0e3f-9d2b-4c6e-8f71-2b3c4d5e6f70"), first);
  EXPECT_NE(fixture_marks("another airframe"), first);
  const std::string before = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  const std::string comma = fixture_marks("5a1c0e3f-9d2b-4c6e-8f71-2b3c4d5e6f70");
  std::setlocale(LC_ALL, before.c_str());
  EXPECT_EQ(comma, first);
}
