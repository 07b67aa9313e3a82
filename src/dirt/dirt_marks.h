#pragma once
// Deterministic placement of dirt marks on cut surfaces: the same airframe gets the same
// marks on every run and machine.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "interior/dirt_mesh.h"

namespace qmw::dirt {

struct Quad {
  std::array<MeshVertex, 4> corners{};
  float strength = 1.0f;
  bool operator==(const Quad&) const = default;
};

struct Marks {
  std::vector<Quad> quads;
  std::vector<Quad> fine;
  uint64_t missed = 0;
  bool operator==(const Marks&) const = default;
};

// FNV-1a 32 of the bytes; 0 becomes 7.
uint32_t seed_of(std::string_view text);

// Marsaglia's xorshift32 (13, 17, 5); a seed of 0 starts at 7.
struct Xorshift {
  uint32_t state = 7;
  explicit Xorshift(uint32_t seed) : state(seed == 0 ? 7u : seed) {}
  double next();
};

double gather(double a, double b, double w, double h);
double carpet_weight(double x, double z, double hot_x, double hot_z);
double seat_weight(double z, double z_front);

// The cabin's hot spot, as the single-precision values the placement has always used.
inline constexpr double kCabinHotX = -0.6799999475479126;
inline constexpr double kCabinHotZ = 4.869999790191651;
inline constexpr uint32_t kCabinSeedMix = 0x9e3779b9u;
inline constexpr uint32_t kTableSeedMix = 0x3c6ef372u;
inline constexpr uint32_t kSeatSeedMix = 0x7f4a7c15u;

Marks place_marks(const Panes& glass, uint32_t seed);
Marks place_cabin_marks(const Panes& carpet, float uv_scale, float half_width, float z_min, uint32_t seed,
                        double hot_x, double hot_z);
Marks place_seat_marks(const Panes& seats, float uv_scale, float half_width, float z_min, uint32_t seed);
Marks place_table_marks(const Panes& tables, float uv_scale, float half_width, float z_min, uint32_t seed);

// How a placer finds the triangle under a texture point: through a grid over texture space, or
// by trying every triangle in index order. Both take the same triangle (the first in index order
// that holds the point), so both give the same marks; the walk is kept to check and time the grid.
enum class TriangleSearch : uint32_t { Grid = 0, Walk = 1 };

Marks place_marks(const Panes& glass, uint32_t seed, TriangleSearch search);
Marks place_cabin_marks(const Panes& carpet, float uv_scale, float half_width, float z_min, uint32_t seed,
                        double hot_x, double hot_z, TriangleSearch search);
Marks place_seat_marks(const Panes& seats, float uv_scale, float half_width, float z_min, uint32_t seed,
                       TriangleSearch search);
Marks place_table_marks(const Panes& tables, float uv_scale, float half_width, float z_min, uint32_t seed,
                        TriangleSearch search);

// One mark laid at texture point (u, v) of a surface the way the placers lay it; false when the
// point lies on no triangle or on one whose texture mapping is degenerate. `out` is written only
// on success, and never its strength.
bool lay_quad(const Panes& surface, double u, double v, double width, double height, double anchor, double angle,
              int tile, TriangleSearch search, Quad* out);

}  // namespace qmw::dirt
