#include "dirt/dirt_marks.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Every step is written in the precision the placement has always used: float where two floats
// meet, double as soon as a double takes part, left to right. The build forbids contraction, so
// the same aircraft and uuid give the same marks on every machine.

namespace qmw::dirt {

namespace {

// A surface whose numbers ask for more attempts than this (a damaged object file) is cut short
// instead of stalling the simulator's frame and filling memory.
constexpr uint64_t kMaxAttempts = 1u << 16;

// Triangles with a well-scaled texture mapping: their float determinant is within this of the
// exact one, so the barycentric test only accepts points a hair outside them.
constexpr double kScaleSlack = 1e-3;
// Growth of a triangle's texture box, relative to its size: covers the -1e-6 tolerance and the
// determinant's slack with a wide margin.
constexpr double kBoxGrowth = 0.004;
// A triangle covering more cells than this is checked for every point instead.
constexpr uint64_t kMaxCellsPerTriangle = 64;
constexpr uint64_t kMaxCells = 1u << 20;

uint64_t attempts(double n) {
  if (!(n < static_cast<double>(kMaxAttempts))) return kMaxAttempts;
  const long r = std::lround(n);
  return r > 0 ? static_cast<uint64_t>(r) : 0;
}

int truncated(double x) { return static_cast<int>(x); }

// The triangles of a surface sorted into a uniform grid over texture space. A cell lists, in
// index order, every triangle whose grown texture box touches it; triangles whose test region
// cannot be bounded that way are listed in `everywhere` and tried for every point.
struct TexGrid {
  bool walk = true;  // no grid: try every triangle
  double s_lo = 0.0, t_lo = 0.0, s_hi = 0.0, t_hi = 0.0;
  double s_inv = 0.0, t_inv = 0.0;
  int ns = 0, nt = 0;
  std::vector<uint32_t> first;  // per cell, start into `tris`; one more at the end
  std::vector<uint32_t> tris;
  std::vector<uint32_t> everywhere;
};

struct Surface {
  const std::vector<MeshVertex>& vertices;
  const std::vector<uint32_t>& indices;
  const TexGrid& grid;
};

bool finite(double x) { return std::isfinite(x); }

// Cell of a coordinate; those beyond the grid's span (and NaN) fall into its edge cells.
int cell_of(double x, double lo, double inv, int n) {
  const double c = std::floor((x - lo) * inv);
  if (!(c >= 0.0)) return 0;
  if (c >= static_cast<double>(n - 1)) return n - 1;
  return static_cast<int>(c);
}

// The grown texture box of triangle k, or false when the triangle is skipped by the walk (no
// match possible) or must be tried for every point (`everywhere` set).
bool box_of(const std::vector<MeshVertex>& vertices, const std::vector<uint32_t>& indices, size_t k, double box[4],
            bool& everywhere) {
  everywhere = false;
  const uint32_t i0 = indices[3 * k], i1 = indices[3 * k + 1], i2 = indices[3 * k + 2];
  if (i0 >= vertices.size() || i1 >= vertices.size() || i2 >= vertices.size()) return false;
  const float s0 = vertices[i0].s, t0 = vertices[i0].t;
  const float s1 = vertices[i1].s, t1 = vertices[i1].t;
  const float s2 = vertices[i2].s, t2 = vertices[i2].t;
  const float det = (t0 - t2) * (s2 - s1) + (t1 - t2) * (s0 - s2);
  if (std::fabs(static_cast<double>(det)) < 1e-12) return false;  // the walk skips it too
  const double exact = (static_cast<double>(t0) - t2) * (static_cast<double>(s2) - s1) +
                       (static_cast<double>(t1) - t2) * (static_cast<double>(s0) - s2);
  const double ratio = exact / static_cast<double>(det);
  const double lo_s = std::min({s0, s1, s2}), hi_s = std::max({s0, s1, s2});
  const double lo_t = std::min({t0, t1, t2}), hi_t = std::max({t0, t1, t2});
  if (!(std::fabs(ratio - 1.0) <= kScaleSlack) || !finite(lo_s) || !finite(hi_s) || !finite(lo_t) || !finite(hi_t)) {
    everywhere = true;
    return false;
  }
  const double gs = (hi_s - lo_s) * kBoxGrowth + 1e-9, gt = (hi_t - lo_t) * kBoxGrowth + 1e-9;
  box[0] = lo_s - gs;
  box[1] = lo_t - gt;
  box[2] = hi_s + gs;
  box[3] = hi_t + gt;
  return true;
}

// Three passes over the triangles (bounds, counts, lists) and no per-triangle storage: the grid
// is built on the main thread for every placement, so it touches as little memory as it can.
TexGrid build_grid(const std::vector<MeshVertex>& vertices, const std::vector<uint32_t>& indices, TriangleSearch search) {
  TexGrid g;
  if (search == TriangleSearch::Walk) return g;
  g.walk = false;
  const size_t count = indices.size() / 3;
  double box[4];
  bool everywhere = false;
  // The grid spans the vertices' texture bounds. Any span would give the same triangles: boxes
  // and points beyond it fall into its edge cells alike.
  g.s_lo = g.t_lo = std::numeric_limits<double>::infinity();
  g.s_hi = g.t_hi = -std::numeric_limits<double>::infinity();
  for (const MeshVertex& v : vertices) {
    if (!finite(v.s) || !finite(v.t)) continue;
    g.s_lo = std::min<double>(g.s_lo, v.s);
    g.t_lo = std::min<double>(g.t_lo, v.t);
    g.s_hi = std::max<double>(g.s_hi, v.s);
    g.t_hi = std::max<double>(g.t_hi, v.t);
  }
  if (count > 0 && g.s_lo <= g.s_hi && g.t_lo <= g.t_hi) {
    // About one cell per two triangles, shaped after the surface's aspect.
    const double span_s = g.s_hi - g.s_lo, span_t = g.t_hi - g.t_lo;
    const double cells = std::clamp(static_cast<double>(count) / 2.0, 1.0, static_cast<double>(kMaxCells));
    const double aspect = span_s / span_t;
    const double ns = std::clamp(std::sqrt(cells * (finite(aspect) ? aspect : 1.0)), 1.0, cells);
    const double nt = std::clamp(cells / ns, 1.0, cells);
    g.ns = static_cast<int>(ns);
    g.nt = static_cast<int>(nt);
    g.s_inv = static_cast<double>(g.ns) / span_s;
    g.t_inv = static_cast<double>(g.nt) / span_t;
    if (!finite(g.s_inv) || !finite(g.t_inv)) {
      g.ns = g.nt = 1;  // a surface of no texture extent: one cell
      g.s_inv = g.t_inv = 0.0;
    }
  }
  const size_t n = static_cast<size_t>(g.ns) * static_cast<size_t>(g.nt);
  if (n > 0) g.first.assign(n + 1, 0);
  struct Span {
    int c0, c1, r0, r1;
  };
  // Cells of a box; false when it covers too many, and the triangle is tried everywhere instead.
  auto span_of = [&](const double b[4], Span& sp) {
    sp = {cell_of(b[0], g.s_lo, g.s_inv, g.ns), cell_of(b[2], g.s_lo, g.s_inv, g.ns),
          cell_of(b[1], g.t_lo, g.t_inv, g.nt), cell_of(b[3], g.t_lo, g.t_inv, g.nt)};
    return static_cast<uint64_t>(sp.c1 - sp.c0 + 1) * static_cast<uint64_t>(sp.r1 - sp.r0 + 1) <=
           kMaxCellsPerTriangle;
  };
  Span sp{};
  for (size_t k = 0; k < count; ++k) {
    if (!box_of(vertices, indices, k, box, everywhere)) {
      if (everywhere) g.everywhere.push_back(static_cast<uint32_t>(k));
      continue;
    }
    if (!span_of(box, sp)) {
      g.everywhere.push_back(static_cast<uint32_t>(k));
      continue;
    }
    for (int r = sp.r0; r <= sp.r1; ++r) {
      for (int c = sp.c0; c <= sp.c1; ++c) ++g.first[static_cast<size_t>(r) * g.ns + c + 1];
    }
  }
  for (size_t c = 0; c < n; ++c) g.first[c + 1] += g.first[c];
  g.tris.resize(n > 0 ? g.first[n] : 0);
  // Filled from the last triangle back, each cell from its end, so the lists come out ascending
  // and `first` ends up holding the starts.
  for (size_t k = count; k-- > 0;) {
    if (!box_of(vertices, indices, k, box, everywhere) || !span_of(box, sp)) continue;
    for (int r = sp.r0; r <= sp.r1; ++r) {
      for (int c = sp.c0; c <= sp.c1; ++c) g.tris[--g.first[static_cast<size_t>(r) * g.ns + c + 1]] = static_cast<uint32_t>(k);
    }
  }
  // Now first[c + 1] is the start of cell c; shift so first[c] is.
  if (n > 0) {
    for (size_t c = 0; c < n; ++c) g.first[c] = g.first[c + 1];
    g.first[n] = static_cast<uint32_t>(g.tris.size());
  }
  return g;
}

struct Hit {
  uint32_t tri = 0;
  double w0 = 0.0, w1 = 0.0, w2 = 0.0;
};

// The barycentric test of one triangle, exactly as the walk makes it.
bool holds(const Surface& m, uint32_t k, double u, double v, Hit& hit) {
  const uint32_t i0 = m.indices[3 * k], i1 = m.indices[3 * k + 1], i2 = m.indices[3 * k + 2];
  const size_t nv = m.vertices.size();
  if (i0 >= nv || i1 >= nv || i2 >= nv) return false;
  const float s0 = m.vertices[i0].s, t0 = m.vertices[i0].t;
  const float s1 = m.vertices[i1].s, t1 = m.vertices[i1].t;
  const float s2 = m.vertices[i2].s, t2 = m.vertices[i2].t;
  const float det = (t0 - t2) * (s2 - s1) + (t1 - t2) * (s0 - s2);
  const double d = det;
  if (std::fabs(d) < 1e-12) return false;
  const double w0 = ((static_cast<double>(t1) - t2) * (u - s2) + (static_cast<double>(s2) - s1) * (v - t2)) / d;
  const double w1 = ((static_cast<double>(s0) - s2) * (v - t2) + (static_cast<double>(t2) - t0) * (u - s2)) / d;
  const double w2 = 1.0 - w0 - w1;
  if (!(w0 >= -1e-6 && w1 >= -1e-6 && w2 >= -1e-6)) return false;
  hit = {k, w0, w1, w2};
  return true;
}

// The first triangle in index order that holds (u, v).
bool find_triangle(const Surface& m, double u, double v, Hit& hit) {
  const uint32_t count = static_cast<uint32_t>(m.indices.size() / 3);
  const TexGrid& g = m.grid;
  if (g.walk) {
    for (uint32_t k = 0; k < count; ++k) {
      if (holds(m, k, u, v, hit)) return true;
    }
    return false;
  }
  const uint32_t* a = nullptr;
  const uint32_t* a_end = nullptr;
  if (g.ns > 0) {
    const size_t c = static_cast<size_t>(cell_of(v, g.t_lo, g.t_inv, g.nt)) * g.ns + cell_of(u, g.s_lo, g.s_inv, g.ns);
    a = g.tris.data() + g.first[c];
    a_end = g.tris.data() + g.first[c + 1];
  }
  const uint32_t* b = g.everywhere.data();
  const uint32_t* b_end = b + g.everywhere.size();
  while (a != a_end || b != b_end) {
    uint32_t k;
    if (b == b_end || (a != a_end && *a < *b)) {
      k = *a++;
    } else {
      k = *b++;
    }
    if (holds(m, k, u, v, hit)) return true;
  }
  return false;
}

// Lays one quad at texture point (u, v); `out` is written only on success and never its strength.
bool quad_at(const Surface& m, double u, double v, double width, double height, double anchor, double angle, int tile,
             Quad* out) {
  if (m.indices.size() < 3) return false;
  Hit hit;
  if (!find_triangle(m, u, v, hit)) return false;
  const MeshVertex& a = m.vertices[m.indices[3 * hit.tri]];
  const MeshVertex& b = m.vertices[m.indices[3 * hit.tri + 1]];
  const MeshVertex& c = m.vertices[m.indices[3 * hit.tri + 2]];
  double n[3], p[3];
  for (int k = 0; k < 3; ++k) {
    n[k] = hit.w0 * a.normal[k] + hit.w1 * b.normal[k] + hit.w2 * c.normal[k];
    p[k] = hit.w0 * a.pos[k] + hit.w1 * b.pos[k] + hit.w2 * c.pos[k];
  }
  const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (len > 0.0) {
    for (double& x : n) x /= len;
  }
  float e1[3], e2[3];
  for (int k = 0; k < 3; ++k) {
    e1[k] = b.pos[k] - a.pos[k];
    e2[k] = c.pos[k] - a.pos[k];
  }
  const float ds1 = b.s - a.s, dt1 = b.t - a.t, ds2 = c.s - a.s, dt2 = c.t - a.t;
  const float d = ds1 * dt2 - dt1 * ds2;
  if (std::fabs(static_cast<double>(d)) < 1e-12) return false;
  float tf[3], bf[3];
  for (int k = 0; k < 3; ++k) {
    tf[k] = (dt2 * e1[k] - dt1 * e2[k]) / d;
    bf[k] = (ds1 * e2[k] - ds2 * e1[k]) / d;
  }
  const float tl = std::sqrt(tf[0] * tf[0] + tf[1] * tf[1] + tf[2] * tf[2]);
  const float bl = std::sqrt(bf[0] * bf[0] + bf[1] * bf[1] + bf[2] * bf[2]);
  if (!(tl != 0.0f) || !(bl != 0.0f)) return false;
  double t[3], bt[3];
  for (int k = 0; k < 3; ++k) {
    t[k] = tf[k] / tl;
    bt[k] = bf[k] / bl;
  }
  if (angle != 0.0) {
    const double ca = std::cos(angle), sa = std::sin(angle);
    for (int k = 0; k < 3; ++k) {
      const double tk = t[k], bk = bt[k];
      t[k] = ca * tk + sa * bk;
      bt[k] = ca * bk - sa * tk;
    }
  }
  const double hw = width * 0.5;
  const double up = anchor * height;
  const double down = (1.0 - anchor) * height;
  const float ts = static_cast<float>(tile % 8) * 0.125f;
  const float tt = static_cast<float>(tile / 8) * 0.125f;
  const float cs[4] = {ts, ts + 0.125f, ts + 0.125f, ts};
  const float ct[4] = {tt, tt, tt + 0.125f, tt + 0.125f};
  for (int q = 0; q < 4; ++q) {
    MeshVertex& corner = out->corners[q];
    for (int k = 0; k < 3; ++k) {
      // P - hw T + anchor·height B and the others with their signs, left to right.
      const double across = q == 0 || q == 3 ? p[k] - hw * t[k] : p[k] + hw * t[k];
      corner.pos[k] = static_cast<float>(q < 2 ? across + up * bt[k] : across - down * bt[k]);
      corner.normal[k] = static_cast<float>(n[k]);
    }
    corner.s = cs[q];
    corner.t = ct[q];
  }
  return true;
}

}  // namespace

uint32_t seed_of(std::string_view text) {
  uint32_t h = 0x811c9dc5u;
  for (unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  return h == 0 ? 7u : h;
}

double Xorshift::next() {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return static_cast<double>(state) * 2.3283064365386963e-10;
}

double gather(double a, double b, double w, double h) {
  const double p = (a * w - 0.5 * w) / (0.55 * w);
  const double q = (b * h - 0.25 * h) / (0.5 * h);
  return 0.1 + 0.9 * std::exp(-(p * p + q * q));
}

double carpet_weight(double x, double z, double hot_x, double hot_z) {
  const double band = 0.7 * std::exp(-(x * x) / 0.24499999999999997);
  const double dx = x - hot_x, dz = z - hot_z;
  const double hot = std::exp(-(dx * dx + dz * dz) / 2.5600000000000005);
  return 0.08 + 0.92 * std::max(band, hot);
}

double seat_weight(double z, double z_front) {
  return z > z_front ? 0.15 + 0.85 * std::exp(-(z - z_front) / 3) : 1.0;
}

Marks place_marks(const Panes& glass, uint32_t seed) { return place_marks(glass, seed, TriangleSearch::Grid); }

Marks place_marks(const Panes& glass, uint32_t seed, TriangleSearch search) {
  Marks out;
  const float w = glass.extent_s, h = glass.extent_t;
  if (!(w > 0.0f && h > 0.0f && glass.s_max > 0.0f && glass.t_max > 0.0f)) return out;
  const TexGrid grid = build_grid(glass.vertices, glass.indices, search);
  const Surface m{glass.vertices, glass.indices, grid};
  Xorshift rng(seed);
  const float tex = w / glass.s_max;
  auto g = [&](double u, double v) { return gather(u / glass.s_max, v / glass.t_max, w, h); };
  const double anchor = 0.72f;

  const uint64_t strikes = attempts(w * h * 800.0);
  const uint64_t grit = attempts(w * h * 1800.0);
  // Room for every attempt: only the pages written are ever touched, and nothing is moved.
  out.quads.reserve(strikes);
  out.fine.reserve(grit);
  uint64_t passed = 0;
  double prev_u = 0.0, prev_v = 0.0;
  for (uint64_t i = 0; i < strikes; ++i) {
    double u = rng.next() * glass.s_max;
    double v = rng.next() * glass.t_max;
    const double r3 = rng.next(), r4 = rng.next(), r5 = rng.next(), r6 = rng.next();
    const double r7 = rng.next(), r8 = rng.next(), r9 = rng.next();
    if (!(r3 <= g(u, v))) continue;
    double d;
    int tile;
    bool square = false;
    if (r4 < 0.45) {
      d = 1.0 + 1.3 * r5;
      tile = 32 + truncated(16 * r6);
      square = true;
    } else if (r4 < 0.75) {
      d = 2.0 + 3.0 * (r5 * r5);
      if (r5 > 0.95) d += 3.0 * (r5 - 0.95) / 0.05;
      tile = 16 + truncated(16 * r6);
    } else {
      d = 2.5 + 3.5 * (r5 * r5);
      if (r5 > 0.94) d += 3.5 * (r5 - 0.94) / 0.06;
      tile = truncated(16 * r6);
    }
    if (passed > 0 && r9 < 0.2) {
      const double r10 = rng.next(), r11 = rng.next();
      const double off = (d * 1.5 / 1000) / tex * (r10 + 0.5);
      u = prev_u + off * std::cos(r11 * 6.28);
      v = prev_v + off * std::sin(r11 * 6.28);
    }
    ++passed;
    prev_u = u;
    prev_v = v;
    const double width = d * 256 / 96 / 1000;
    const double height = square ? width : width * (1.0 + 0.5 * r8);
    const double angle = (r7 - 0.5) * 0.4;
    Quad q;
    if (quad_at(m, u, v, width, height, anchor, angle, tile, &q)) {
      out.quads.push_back(q);
    } else {
      ++out.missed;
    }
  }

  for (uint64_t i = 0; i < grit; ++i) {
    const double u = rng.next() * glass.s_max;
    const double v = rng.next() * glass.t_max;
    const double r3 = rng.next(), r4 = rng.next(), r5 = rng.next();
    if (!(r3 <= g(u, v) * 0.7 + 0.3)) continue;
    const double size = (0.25 + 0.4 * r4) * 256 / 40 / 1000;
    Quad q;
    if (quad_at(m, u, v, size, size, 0.5, 0.0, 48 + truncated(16 * r5), &q)) {
      out.fine.push_back(q);
    } else {
      ++out.missed;
    }
  }
  return out;
}

namespace {

// The frame of a floor surface: texture point to floor metres and back.
struct Floor {
  float tex, half_width, z_min;
  double x(double s) const { return tex * s - half_width; }
  double z(double t) const { return tex * t + z_min; }
  double s(double x) const { return (x + half_width) / tex; }
  double t(double z) const { return (z - z_min) / tex; }
};

bool floor_usable(const Panes& p, float uv_scale) {
  return !p.indices.empty() && uv_scale > 0.0f && p.extent_s * uv_scale > 0.0f && p.extent_t * uv_scale > 0.0f;
}

// A random texture point inside the surface's bounds (two draws).
void draw_point(Xorshift& rng, const Panes& p, double& u, double& v) {
  u = p.s_min + rng.next() * (p.s_max - p.s_min);
  v = p.t_min + rng.next() * (p.t_max - p.t_min);
}

void lay(const Surface& m, std::vector<Quad>& into, uint64_t& missed, double u, double v, double size, double angle,
         int tile) {
  Quad q;
  if (quad_at(m, u, v, size, size, 0.5, angle, tile, &q)) {
    into.push_back(q);
  } else {
    ++missed;
  }
}

}  // namespace

Marks place_cabin_marks(const Panes& carpet, float uv_scale, float half_width, float z_min, uint32_t seed, double hot_x,
                        double hot_z) {
  return place_cabin_marks(carpet, uv_scale, half_width, z_min, seed, hot_x, hot_z, TriangleSearch::Grid);
}

Marks place_cabin_marks(const Panes& carpet, float uv_scale, float half_width, float z_min, uint32_t seed, double hot_x,
                        double hot_z, TriangleSearch search) {
  Marks out;
  if (!floor_usable(carpet, uv_scale)) return out;
  const TexGrid grid = build_grid(carpet.vertices, carpet.indices, search);
  const Surface m{carpet.vertices, carpet.indices, grid};
  Xorshift rng(seed);
  const float W = carpet.extent_s * uv_scale;
  const float H = carpet.extent_t * uv_scale;
  const double area = static_cast<double>(W) * H;
  const Floor f{uv_scale, half_width, z_min};
  auto cw = [&](double x, double z) { return carpet_weight(x, z, hot_x, hot_z); };
  const float x_lo = f.tex * carpet.s_min - half_width;
  const float x_hi = f.tex * carpet.s_max - half_width;
  const float z_lo = f.tex * carpet.t_min + z_min;
  const float z_hi = f.tex * carpet.t_max + z_min;

  // 1. Soil patches on a grid, heaviest first.
  struct Soil {
    double weight;
    Quad quad;
  };
  std::vector<Soil> soil;
  uint64_t rows = 0, cells = 0;
  for (double z = z_lo + 0.2; z < z_hi && rows < kMaxAttempts; z += 0.4, ++rows) {
    for (double x = x_lo + 0.2; x < x_hi && cells < kMaxAttempts; x += 0.4, ++cells) {
      const double r1 = rng.next(), r2 = rng.next(), r3 = rng.next(), r4 = rng.next();
      const double gx = x + (r1 - 0.5) * 0.4 * 0.4;
      const double gz = z + (r2 - 0.5) * 0.4 * 0.4;
      Quad q;
      if (!quad_at(m, f.s(gx), f.t(gz), 0.8, 0.8, 0.5, r3 * 6.28, 24 + truncated(8 * r4), &q)) {
        ++out.missed;
        continue;
      }
      const double c = cw(gx, gz);
      q.strength = static_cast<float>(0.7 * c + 0.3);
      soil.push_back({c, q});
    }
  }
  std::stable_sort(soil.begin(), soil.end(), [](const Soil& a, const Soil& b) { return a.weight > b.weight; });
  const uint64_t prints = attempts(area * 15.0);
  const uint64_t smudges = attempts(area * 8.0);
  const uint64_t crumbs = attempts(area * 40.0);
  out.quads.reserve(soil.size() + attempts(H / 0.35 + 1.0) + prints + smudges);
  out.fine.reserve(crumbs);
  for (const Soil& s : soil) out.quads.push_back(s.quad);

  // 2. Aisle marks along x = 0.
  uint64_t steps = 0;
  for (double z = z_lo + 0.3; z < z_lo + H && steps < kMaxAttempts; z += 0.35, ++steps) {
    const double x = (rng.next() - 0.5) * 0.2;
    const double r2 = rng.next();
    if (!(r2 <= cw(0, z))) continue;
    const double size = 0.5 + 0.2 * rng.next();
    const int tile = 32 + truncated(8 * rng.next());
    const double angle = (rng.next() - 0.5) * 0.3;
    lay(m, out.quads, out.missed, f.s(x), f.t(z), size, angle, tile);
  }

  // 3. Footprints, turned towards the hot spot near it.
  for (uint64_t i = 0; i < prints; ++i) {
    double u, v;
    draw_point(rng, carpet, u, v);
    const double r3 = rng.next();
    const int tile = truncated(16 * rng.next());
    const double flip = rng.next() < 0.5 ? 0.0 : 3.14159265;
    const double size = (0.92 + 0.16 * rng.next()) * 0.38888888888888895;
    const double x = f.x(u), z = f.z(v);
    if (!(r3 <= cw(x, z))) continue;
    double base = flip;
    if (std::hypot(x - hot_x, z - hot_z) < 1.6) {
      if (rng.next() < 0.6) {
        const double r8 = rng.next(), r9 = rng.next();
        base = std::atan2(x - hot_x, hot_z - z) + (r8 >= 0.5 ? 3.14159265 : 0.0) + (r9 - 0.5) * 0.6;
      }
    }
    const double angle = base + (rng.next() - 0.5) * 0.35;
    lay(m, out.quads, out.missed, u, v, size, angle, tile);
  }

  // 4. Smudges.
  for (uint64_t i = 0; i < smudges; ++i) {
    double u, v;
    draw_point(rng, carpet, u, v);
    const double r3 = rng.next();
    const int tile = 16 + truncated(8 * rng.next());
    const double flip = rng.next() < 0.5 ? 0.0 : 3.14159265;
    const double angle = flip + (rng.next() - 0.5) * 0.8;
    const double size = 0.25 + 0.3 * rng.next();
    if (!(r3 <= cw(f.x(u), f.z(v)))) continue;
    lay(m, out.quads, out.missed, u, v, size, angle, tile);
  }

  // 5. Crumbs at the sides, thinning out at the hot spot.
  for (uint64_t i = 0; i < crumbs; ++i) {
    double u, v;
    draw_point(rng, carpet, u, v);
    const double r3 = rng.next();
    const int tile = 40 + truncated(8 * rng.next());
    const double size = 0.08 + 0.1 * rng.next();
    const double x = f.x(u), z = f.z(v);
    const double mm = std::fabs(x) / 0.8;
    const double dx = x - hot_x, dz = z - hot_z;
    const double e = std::exp(-(dx * dx + dz * dz) / 2.5600000000000005);
    if (!(r3 <= (1 - 0.8 * e) * (mm < 1 ? 0.3 + 0.7 * mm : 1.0))) continue;
    lay(m, out.fine, out.missed, u, v, size, rng.next() * 6.28, tile);
  }
  return out;
}

namespace {

// Attempts of one seat or table pass: draws u, v, density, tile and size, then the angle when passing.
template <typename TileOf>
void floor_pass(Xorshift& rng, const Surface& m, const Panes& p, const Floor& f, float z_front, uint64_t count,
                TileOf tile_of, double size0, double size1, std::vector<Quad>& into, uint64_t& missed) {
  for (uint64_t i = 0; i < count; ++i) {
    double u, v;
    draw_point(rng, p, u, v);
    const double r3 = rng.next();
    const int tile = tile_of(rng.next());
    const double size = size0 + size1 * rng.next();
    if (!(r3 <= seat_weight(f.z(v), z_front))) continue;
    lay(m, into, missed, u, v, size, rng.next() * 6.28, tile);
  }
}

}  // namespace

Marks place_seat_marks(const Panes& seats, float uv_scale, float half_width, float z_min, uint32_t seed) {
  return place_seat_marks(seats, uv_scale, half_width, z_min, seed, TriangleSearch::Grid);
}

Marks place_seat_marks(const Panes& seats, float uv_scale, float half_width, float z_min, uint32_t seed,
                       TriangleSearch search) {
  Marks out;
  if (!floor_usable(seats, uv_scale)) return out;
  const TexGrid grid = build_grid(seats.vertices, seats.indices, search);
  const Surface m{seats.vertices, seats.indices, grid};
  Xorshift rng(seed);
  const float area = (seats.extent_s * uv_scale) * (seats.extent_t * uv_scale);
  const Floor f{uv_scale, half_width, z_min};
  const float z_front = uv_scale * seats.t_min + z_min;
  out.quads.reserve(attempts(area * 6.0) + attempts(area * 12.0));
  floor_pass(rng, m, seats, f, z_front, attempts(area * 6.0), [](double r) { return 32 + truncated(8 * r); }, 0.25,
             0.15, out.quads, out.missed);
  floor_pass(rng, m, seats, f, z_front, attempts(area * 12.0), [](double r) { return 48 + truncated(12 * r); }, 0.06,
             0.1, out.quads, out.missed);
  return out;
}

Marks place_table_marks(const Panes& tables, float uv_scale, float half_width, float z_min, uint32_t seed) {
  return place_table_marks(tables, uv_scale, half_width, z_min, seed, TriangleSearch::Grid);
}

Marks place_table_marks(const Panes& tables, float uv_scale, float half_width, float z_min, uint32_t seed,
                        TriangleSearch search) {
  Marks out;
  if (!floor_usable(tables, uv_scale)) return out;
  const TexGrid grid = build_grid(tables.vertices, tables.indices, search);
  const Surface m{tables.vertices, tables.indices, grid};
  Xorshift rng(seed);
  const float area = (tables.extent_s * uv_scale) * (tables.extent_t * uv_scale);
  const Floor f{uv_scale, half_width, z_min};
  const float z_front = uv_scale * tables.t_min + z_min;
  auto mark_tile = [](double r) {
    return r < 0.75 ? 60 + truncated(r / 0.75 * 4.0) : 48 + truncated((r - 0.75) * 4.0 * 12.0);
  };
  out.quads.reserve(attempts(area * 10.0));
  out.fine.reserve(attempts(area * 40.0));
  floor_pass(rng, m, tables, f, z_front, attempts(area * 10.0), mark_tile, 0.08, 0.05, out.quads, out.missed);
  floor_pass(rng, m, tables, f, z_front, attempts(area * 40.0), [](double r) { return 40 + truncated(8 * r); }, 0.06,
             0.06, out.fine, out.missed);
  return out;
}

bool lay_quad(const Panes& surface, double u, double v, double width, double height, double anchor, double angle,
              int tile, TriangleSearch search, Quad* out) {
  const TexGrid grid = build_grid(surface.vertices, surface.indices, search);
  return quad_at(Surface{surface.vertices, surface.indices, grid}, u, v, width, height, anchor, angle, tile, out);
}

}  // namespace qmw::dirt
