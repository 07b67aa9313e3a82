/*
 * Deterministic painting primitives: xorshift random numbers, a series sine, hashed lattice noise
 * and its octave sum, harmonic outlines, and premultiplied compositing into Picture tiles. Random
 * draws feed noise seeds and Outline shapes, which the paint and blob callbacks turn into
 * per-pixel colour and opacity for Picture::over. Pictures stay in premultiplied doubles until
 * put_tile fades their borders and quantises them into straight 8-bit atlas cells. Only basic
 * arithmetic, sqrt and floor are used, so every value can be reproduced exactly.
 */
#include "paint.h"

#include <cmath>

namespace qmw::assets {

uint32_t Rng::bits() {
  // Shifts of 13, 17 and 5 form the xorshift step; a nonzero state never becomes zero.
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// The constant is 2^-32, so bits() = 2^31 gives 0.5 and the result never reaches 1.
double Rng::next() { return bits() * 2.3283064365386963e-10; }

double sine(double x) {
  const double two_pi = 2.0 * kPi;
  // Subtracts the nearest multiple of 2 pi; for x = 7, floor(1.114 + 0.5) = 1, which gives r of
  // about 0.717.
  double r = x - two_pi * std::floor(x / two_pi + 0.5);  // [-pi, pi]
  // Uses sin(pi - r) = sin(r) to fold r into [-pi/2, pi/2], where the series converges fastest.
  if (r > kPi / 2) r = kPi - r;
  if (r < -kPi / 2) r = -kPi - r;
  // Taylor series to the 15th power: error below 1e-11 on [-pi/2, pi/2].
  double r2 = r * r;
  double term = r;
  double sum = r;
  for (int n = 1; n <= 7; ++n) {
    // Each term is the previous one times -r^2 / ((2n)(2n+1)), which gives r^(2n+1) / (2n+1)! with
    // alternating signs.
    term = -term * r2 / ((2.0 * n) * (2.0 * n + 1.0));
    sum += term;
  }
  return sum;
}

double cosine(double x) { return sine(x + kPi / 2); }

double clamp01(double x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }

double mix(double a, double b, double t) { return a + (b - a) * t; }

double smooth(double e0, double e1, double x) {
  // The result is 0 at or below e0 and 1 at or above e1, with a smooth cubic between them.
  double t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3.0 - 2.0 * t);
}

double frac(double x) { return x - std::floor(x); }

namespace {

uint32_t hash(int32_t x, int32_t y, uint32_t seed) {
  // Multiplications and xor-shifts spread every bit of x, y and seed across the 32-bit result.
  uint32_t h = seed * 0x9e3779b1u;
  h ^= static_cast<uint32_t>(x) * 0x85ebca6bu;
  h = (h << 13) | (h >> 19);
  h ^= static_cast<uint32_t>(y) * 0xc2b2ae35u;
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}

double lattice(int32_t x, int32_t y, uint32_t seed, int period) {
  if (period > 0) {
    // C++ % truncates toward zero, so negative remainders are shifted up; x = -1 with period 4
    // becomes 3.
    x %= period;
    if (x < 0) x += period;
    y %= period;
    if (y < 0) y += period;
  }
  // The top 24 bits scaled by 2^-24 give a value in [0, 1).
  return (hash(x, y, seed) >> 8) * (1.0 / 16777216.0);
}

}  // namespace

double value_noise(double x, double y, uint32_t seed, int period) {
  double fx = std::floor(x);
  double fy = std::floor(y);
  auto ix = static_cast<int32_t>(fx);
  auto iy = static_cast<int32_t>(fy);
  double tx = x - fx;
  double ty = y - fy;
  // The fraction is faded with a smoothstep, so the slope is continuous across cell edges.
  tx = tx * tx * (3.0 - 2.0 * tx);
  ty = ty * ty * (3.0 - 2.0 * ty);
  double a = lattice(ix, iy, seed, period);
  double b = lattice(ix + 1, iy, seed, period);
  double c = lattice(ix, iy + 1, seed, period);
  double d = lattice(ix + 1, iy + 1, seed, period);
  return mix(mix(a, b, tx), mix(c, d, tx), ty);
}

double fbm(double x, double y, uint32_t seed, int octaves, int period) {
  double sum = 0;
  double total = 0;
  double amp = 1;
  double f = 1;
  int p = period;
  for (int o = 0; o < octaves; ++o) {
    // Each octave doubles the frequency and the wrap period, so a seamless first octave keeps
    // every later octave seamless; a period of 0 stays 0. The seed offset makes each octave
    // differ.
    sum += amp * value_noise(x * f, y * f, seed + 977u * static_cast<uint32_t>(o), p);
    total += amp;
    amp *= 0.5;
    f *= 2;
    p *= 2;
  }
  // Dividing by the summed amplitudes keeps the result in [0, 1]; three octaves divide by 1.75.
  return sum / total;
}

Colour mix(Colour a, Colour b, double t) { return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t)}; }

Colour scale(Colour c, double f) { return {c.r * f, c.g * f, c.b * f}; }

Outline Outline::random(Rng& rng, double roughness, int first) {
  Outline o;
  for (int k = 0; k < kHarmonics; ++k) {
    int harmonic = k + first;
    double phase = rng.next() * 2.0 * kPi;
    // Amplitude falls with 1/sqrt(harmonic); roughness 0.2 at harmonic 4 with a draw of 1.0 gives
    // 0.1.
    o.amp[k] = roughness * rng.range(0.3, 1.0) / std::sqrt(static_cast<double>(harmonic));
    o.cos_phase[k] = cosine(phase);
    o.sin_phase[k] = sine(phase);
  }
  o.first = first;  // lower harmonics would only shift or stretch the shape
  return o;
}

double Outline::factor(double dx, double dy) const {
  double len = std::sqrt(dx * dx + dy * dy);
  // The centre has no direction, so it returns the unchanged radius.
  if (len <= 0) return 1.0;
  double c1 = dx / len;
  double s1 = dy / len;
  // cos and sin of k times the angle by repeated complex multiplication.
  double ck = 1;
  double sk = 0;
  // Advances to angle * (first - 1), so the first product in the next loop gives harmonic `first`.
  for (int k = 1; k < first; ++k) {
    double c = ck * c1 - sk * s1;
    sk = sk * c1 + ck * s1;
    ck = c;
  }
  double f = 1.0;
  for (int k = 0; k < kHarmonics; ++k) {
    double c = ck * c1 - sk * s1;
    sk = sk * c1 + ck * s1;
    ck = c;
    // ck * cos_phase + sk * sin_phase equals cos(k * angle - phase).
    f += amp[k] * (ck * cos_phase[k] + sk * sin_phase[k]);
  }
  // Clamping the factor at 0.2 keeps the radius positive.
  return f < 0.2 ? 0.2 : f;
}

void Picture::over(int x, int y, Colour c, double a) {
  if (x < 0 || y < 0 || x >= size || y >= size) return;
  a = clamp01(a);
  double* p = &px[(static_cast<size_t>(y) * size + x) * 4];
  double keep = 1.0 - a;
  // Premultiplied "over": the colour is weighted by a, and whatever was there keeps 1 - a.
  p[0] = c.r * a + p[0] * keep;
  p[1] = c.g * a + p[1] * keep;
  p[2] = c.b * a + p[2] * keep;
  p[3] = a + p[3] * keep;
}

void blob(Picture& pic, double cx, double cy, double r, const Outline& outline, double soft, Colour c,
          double a) {
  // The box covers radii up to 1.9 times r plus two pixels; pixels outside it are never evaluated.
  double reach = r * 1.9 + 2;
  paint(pic, cx - reach, cy - reach, cx + reach, cy + reach, [&](double x, double y, Colour& out) {
    double dx = x - cx;
    double dy = y - cy;
    double rr = r * outline.factor(dx, dy);
    double d = std::sqrt(dx * dx + dy * dy);
    double edge = soft * rr < 0.8 ? 0.8 : soft * rr;  // at least a pixel of anti-aliasing
    out = c;
    // Opacity is full inside rr - edge and falls smoothly to zero at rr.
    return a * (1.0 - smooth(rr - edge, rr, d));
  });
}

uint8_t to_byte(double v) { return static_cast<uint8_t>(clamp01(v) * 255.0 + 0.5); }

void put_tile(std::vector<uint8_t>& rgba, int atlas, int k, const Picture& tile, int margin) {
  int n = tile.size;
  int ox = (k % 8) * n;
  int oy = (k / 8) * n;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      // edge is the distance to the nearest tile border; with margin 2, alpha is zero while edge +
      // 0.5 <= 2 and full from 8.
      int edge = x < y ? x : y;
      if (n - 1 - x < edge) edge = n - 1 - x;
      if (n - 1 - y < edge) edge = n - 1 - y;
      double window = smooth(margin, margin + 6.0, edge + 0.5);
      const double* p = &tile.px[(static_cast<size_t>(y) * n + x) * 4];
      uint8_t a = to_byte(p[3] * window);
      uint8_t* o = &rgba[(static_cast<size_t>(oy + y) * atlas + ox + x) * 4];
      // A nonzero byte requires p[3] above zero, so the divisions below always have a positive
      // divisor.
      if (a == 0) {
        o[0] = o[1] = o[2] = o[3] = 0;  // transparent pixels carry no colour: smaller files
        continue;
      }
      // Dividing by alpha turns the premultiplied colour back into straight colour for the PNG.
      o[0] = to_byte(p[0] / p[3]);
      o[1] = to_byte(p[1] / p[3]);
      o[2] = to_byte(p[2] / p[3]);
      o[3] = a;
    }
  }
}

}  // namespace qmw::assets
