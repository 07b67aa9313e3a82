#include <gtest/gtest.h>

#include "interior/dirt_mesh.h"

using namespace qmw::dirt;

namespace {

// An object built triangle by triangle: each triangle has its own three vertices.
struct Builder {
  Obj8 obj;
  void tri(Vec3 a, Vec3 b, Vec3 c, Vec3 n, int32_t chain = -1) {
    const auto base = static_cast<uint32_t>(obj.vertices.size());
    for (const Vec3& p : {a, b, c}) obj.vertices.push_back({p, n, 0, 0});
    obj.triangles.push_back({base, base + 1, base + 2});
    obj.animated.push_back(chain >= 0);
    obj.chain_of.push_back(chain);
    while (chain >= 0 && obj.chains.size() <= static_cast<size_t>(chain)) obj.chains.emplace_back();
  }
  // A flat triangle facing up whose centroid is (x, y, z).
  void floor(float x, float y, float z, float up = 1.0f, int32_t chain = -1) {
    tri({x - 0.1f, y, z - 0.1f}, {x + 0.2f, y, z - 0.1f}, {x - 0.1f, y, z + 0.2f}, {0, up, 0}, chain);
  }
};

const Vec3 kZero{0, 0, 0};

}  // namespace

TEST(Cuts, Windshield) {
  PaneCut cut;
  cut.origin = kZero;
  Panes panes;
  std::string error;
  Builder low;  // every forward triangle at or below y_min
  low.tri({0, 0.9f, 1}, {1, 0.9f, 1}, {0, 0.9f, 1.1f}, {0, 0, -1});
  EXPECT_FALSE(cut_panes(low.obj, cut, panes, &error));
  EXPECT_EQ(error, "no windshield triangle matches the cut");

  struct Case {
    float width;
    bool ok;
  };
  for (const Case& c : {Case{2.5f, false}, Case{2.4f, true}}) {
    Builder glass;  // a flat vertical pane at z 2, 1 m high
    glass.tri({0, 1, 2}, {c.width, 1, 2}, {0, 2, 2}, {0, 0, -1});
    glass.tri({c.width, 1, 2}, {c.width, 2, 2}, {0, 2, 2}, {0, 0, -1});
    glass.tri({0, 1, 2}, {1, 1, 2}, {0, 2, 2}, {0, 0, 1});  // faces aft: not glass
    ASSERT_EQ(cut_panes(glass.obj, cut, panes, &error), c.ok) << c.width;
    EXPECT_FLOAT_EQ(panes.extent_s, c.width);
    if (!c.ok) {
      EXPECT_EQ(error, "the glass is larger than the texture's metres");
      EXPECT_TRUE(panes.indices.empty());
      continue;
    }
    ASSERT_EQ(panes.indices.size(), 6u);
    EXPECT_EQ(panes.vertices.size(), 6u);  // the builder shares no vertex
    EXPECT_NEAR(panes.extent_t, 1.0f, 1e-6);
    EXPECT_NEAR(panes.t_max, 1.0f / 2.4f, 1e-6);  // vertical: t = (y - y_min) / uv_scale
    EXPECT_NEAR(panes.s_max, 1.0f, 1e-6);
    EXPECT_EQ(panes.vertices[0].t, 0.0f);
  }
}

TEST(Cuts, FloorSurfacesAppendAndFinish) {
  FloorCut cut;
  cut.origin = kZero;
  Builder a;
  a.floor(0, 0, 5);
  a.floor(0, 0, 5, 0.849f);       // not facing up enough
  a.floor(0.0f, 0.0f, 6, 1, 0);   // animated
  a.floor(1.3f, 0, 5);            // outside half_width
  a.floor(0, 0.2f, 5);            // above y_max
  Builder edge;  // a centroid exactly at |x| = half_width
  edge.tri({1.2f, 0, 5}, {1.2f, 0, 5.3f}, {1.2f, 0, 4.7f}, {0, 1, 0});
  Panes panes;
  EXPECT_EQ(cut_floor(a.obj, cut, panes), 1u);
  EXPECT_EQ(cut_floor(edge.obj, cut, panes), 1u);
  EXPECT_EQ(panes.indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_NEAR(panes.vertices[0].s, (1.2f - 0.1f) / 12.0f, 1e-7);
  EXPECT_NEAR(panes.vertices[0].t, (4.9f - 4.2f) / 12.0f, 1e-7);
  finish_surface(panes);
  EXPECT_NEAR(panes.s_min, 1.1f / 12.0f, 1e-7);
  EXPECT_NEAR(panes.s_max, 2.4f / 12.0f, 1e-7);
  EXPECT_NEAR(panes.extent_s, 1.3f / 12.0f, 1e-6);

  Panes empty;
  empty.extent_s = 3;
  finish_surface(empty);
  EXPECT_EQ(empty, Panes{});
}

TEST(Cuts, Occluders) {
  Builder b;
  b.floor(0, 1, 5);            // static inside
  b.floor(0, 1, 11.81f);       // static behind the box
  b.floor(0, 1, 20, 1, 0);     // animated far outside: still its chain's part
  b.floor(0, 1, 5, 1, 0);
  b.floor(0, 1, 5, 1, 1);
  b.obj.chains[0] = {AnimOp{}};
  // Vertex 0 used twice by the static mesh is stored once.
  b.obj.triangles.push_back({0, 2, 1});
  b.obj.animated.push_back(false);
  b.obj.chain_of.push_back(-1);
  Mesh mesh;
  std::vector<AnimatedPart> parts;
  uint64_t moving = 0;
  const Vec3 origin{0, 1, 0};
  EXPECT_EQ(cut_occluders(b.obj, kInteriorBox, origin, mesh, parts, &moving), 2u);
  EXPECT_EQ(moving, 3u);
  EXPECT_EQ(mesh.vertices.size(), 3u);
  EXPECT_EQ(mesh.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 1}));
  EXPECT_EQ(mesh.vertices[0].pos[1], 0.0f);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].chain.size(), 1u);
  EXPECT_EQ(parts[0].mesh.indices.size(), 6u);
  EXPECT_EQ(parts[1].mesh.indices, (std::vector<uint32_t>{0, 1, 2}));

  Mesh only;
  uint64_t inside = 0;
  EXPECT_EQ(cut_occluders(b.obj, kInteriorBox, origin, only, &inside), 2u);
  EXPECT_EQ(inside, 2u);  // the animated triangle at z 20 is outside the box
}
