// Painting helpers of the asset generator: a fixed random sequence, arithmetic-only
// trigonometry and noise, and pictures painted in doubles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qmw::assets {

constexpr double kPi = 3.14159265358979323846;

// Marsaglia's xorshift32: the same numbers on every machine and standard library.
struct Rng {
  uint32_t state = 7;
  explicit Rng(uint32_t seed) : state(seed != 0 ? seed : 7u) {}
  uint32_t bits();
  double next();  // [0, 1)
  double range(double lo, double hi) { return lo + (hi - lo) * next(); }
  int below(int n) { return static_cast<int>(next() * n); }
};

// Only + - * / sqrt and floor below: libm's transcendental functions may round
// differently between versions, and the files must come out byte-identical.
double sine(double x);
double cosine(double x);
double clamp01(double x);
double mix(double a, double b, double t);
double smooth(double e0, double e1, double x);  // smoothstep
double frac(double x);

// Lattice value noise in [0, 1]; a period above 0 wraps the lattice (seamless sheets).
double value_noise(double x, double y, uint32_t seed, int period = 0);
// Sum of octaves of value noise, normalised to [0, 1]; the period is that of the first octave.
double fbm(double x, double y, uint32_t seed, int octaves, int period = 0);

struct Colour {
  double r = 0, g = 0, b = 0;
};
Colour mix(Colour a, Colour b, double t);
Colour scale(Colour c, double f);

// An irregular outline: the radius at a direction is 1 + sum of a_k cos(k angle - phase_k).
struct Outline {
  static constexpr int kHarmonics = 7;
  double amp[kHarmonics] = {};
  double cos_phase[kHarmonics] = {};
  double sin_phase[kHarmonics] = {};
  int first = 2;
  static Outline random(Rng& rng, double roughness, int first = 2);
  double factor(double dx, double dy) const;  // radius factor towards (dx, dy)
};

// A square picture held premultiplied while painting.
struct Picture {
  int size = 0;
  std::vector<double> px;  // r, g, b, a per pixel, premultiplied
  explicit Picture(int n) : size(n), px(static_cast<size_t>(n) * n * 4, 0.0) {}
  // Paints straight colour c at opacity a over pixel (x, y); outside is ignored.
  void over(int x, int y, Colour c, double a);
  double alpha(int x, int y) const { return px[(static_cast<size_t>(y) * size + x) * 4 + 3]; }
};

// Calls f(x, y) -> pair-like (colour, alpha) for the pixel centres of a box and paints the results.
template <class F>
void paint(Picture& pic, double x0, double y0, double x1, double y1, F f) {
  int ix0 = static_cast<int>(x0 < 0 ? 0 : x0);
  int iy0 = static_cast<int>(y0 < 0 ? 0 : y0);
  int ix1 = static_cast<int>(x1 + 1 > pic.size ? pic.size : x1 + 1);
  int iy1 = static_cast<int>(y1 + 1 > pic.size ? pic.size : y1 + 1);
  for (int y = iy0; y < iy1; ++y) {
    for (int x = ix0; x < ix1; ++x) {
      Colour c;
      double a = f(x + 0.5, y + 0.5, c);
      if (a > 0) pic.over(x, y, c, a);
    }
  }
}

// An irregular blob: radius r times the outline factor, its edge soft over `soft` of the radius.
void blob(Picture& pic, double cx, double cy, double r, const Outline& outline, double soft, Colour c,
          double a);

// 8-bit straight RGBA of a tile into an atlas of side `atlas` px at tile k (8 x 8 tiles).
// Alpha fades to nothing over the outer `margin` + 6 px, so mip levels never bleed between tiles.
void put_tile(std::vector<uint8_t>& rgba, int atlas, int k, const Picture& tile, int margin);
uint8_t to_byte(double v);

}  // namespace qmw::assets
