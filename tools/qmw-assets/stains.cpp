// Stain sheets, laid over the windshield and drawn with an alpha test and a screen blend: a
// texel shows once the shown level reaches its alpha, and its colour lightens the glass. So
// alpha is each stain's growth threshold (low shows first), colour is the stain's light grey,
// and glass without stain is black with alpha 1, which never changes anything. Dust and spots
// repeat in s and t, streaks in s only (t spans the glass once, top row at the top).
#include <cmath>

#include "paint.h"
#include "textures.h"

namespace qmw::assets {
namespace {

constexpr int kN = kSheetSize;
constexpr double kHighest = 0.96;  // highest threshold of a stain: 1.0 means no stain

struct Sheet {
  bool wrap_t = true;
  std::vector<double> colour = std::vector<double>(static_cast<size_t>(kN) * kN * 3, 0.0);
  std::vector<double> stain = std::vector<double>(static_cast<size_t>(kN) * kN, 2.0);
  // A guard ring round each stain: no colour, but the stain's threshold, so the mip levels,
  // which average alpha, keep small stains showing from afar instead of washing them out.
  std::vector<double> guard = std::vector<double>(static_cast<size_t>(kN) * kN, 2.0);

  bool index(int x, int y, size_t& i) const {
    x %= kN;
    if (x < 0) x += kN;
    if (wrap_t) {
      y %= kN;
      if (y < 0) y += kN;
    } else if (y < 0 || y >= kN) {
      return false;
    }
    i = static_cast<size_t>(y) * kN + x;
    return true;
  }

  // Lightens the pixel by brightness v of tint c (screen), the stain showing from `threshold`.
  void put(int x, int y, Colour c, double v, double threshold) {
    size_t i = 0;
    if (v < 0.004 || !index(x, y, i)) return;
    double* p = &colour[i * 3];
    p[0] = 1.0 - (1.0 - p[0]) * (1.0 - c.r * v);
    p[1] = 1.0 - (1.0 - p[1]) * (1.0 - c.g * v);
    p[2] = 1.0 - (1.0 - p[2]) * (1.0 - c.b * v);
    stain[i] = std::fmin(stain[i], threshold);
  }

  void shield(int x, int y, double threshold) {
    size_t i = 0;
    if (index(x, y, i)) guard[i] = std::fmin(guard[i], threshold);
  }

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out(static_cast<size_t>(kN) * kN * 4, 0);
    for (size_t i = 0; i < stain.size(); ++i) {
      uint8_t* o = &out[i * 4];
      o[3] = 255;
      if (stain[i] <= 1.0) {
        for (int c = 0; c < 3; ++c) o[c] = to_byte(colour[i * 3 + c]);
        o[3] = to_byte(std::fmin(stain[i], kHighest));
      } else if (guard[i] <= 1.0) {
        o[3] = to_byte(std::fmin(guard[i], kHighest));
      }
    }
    return out;
  }
};

// Calls f(x, y) for the pixel centres of a box in unwrapped coordinates; f writes through the sheet.
template <class F>
void each(double x0, double y0, double x1, double y1, F f) {
  for (int y = static_cast<int>(std::floor(y0)); y <= static_cast<int>(std::floor(y1)); ++y) {
    for (int x = static_cast<int>(std::floor(x0)); x <= static_cast<int>(std::floor(x1)); ++x) f(x, y);
  }
}

}  // namespace

// Dust: a faint haze that settles in patches, dithered at its edges, and fine specks sprinkled
// over it that show before the haze does; the last patches to settle stay thinnest. Thresholds take few values and the dither repeats
// every 4 px, which keeps the file small.
std::vector<uint8_t> draw_dust_sheet() {
  static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  Sheet sheet;
  const Colour tint{1.0, 0.97, 0.9};
  const uint32_t seed = 0xd0570001u;
  auto patches = [&](double px, double py) {
    return clamp01((fbm(px / 128.0, py / 128.0, seed, 4, kN / 128) - 0.5) * 2.2 + 0.5);
  };
  for (int y = 0; y < kN; ++y) {
    for (int x = 0; x < kN; ++x) {
      double p = patches(x + 0.5, y + 0.5);
      double dither = (kBayer[y % 4][x % 4] + 0.5) / 16.0 - 0.5;
      double threshold = clamp01(0.12 + 0.8 * p + 0.35 * dither);
      threshold = std::floor(threshold * 16.0) / 16.0 + 1.0 / 32.0;
      // Thinner where dust settles last, in four steps of a slow variation.
      double thick = std::floor(fbm((x + 0.5) / 64.0, (y + 0.5) / 64.0, seed + 2, 2, kN / 64) * 4.0) / 4.0;
      double haze = (0.055 + 0.03 * thick) * (1.0 - 0.5 * smooth(0.6, 1.0, p));
      sheet.put(x, y, tint, std::floor(haze * 255.0) / 255.0, threshold);
    }
  }
  Rng rng(seed);
  for (int i = 0; i < 26000; ++i) {
    double cx = rng.next() * kN;
    double cy = rng.next() * kN;
    double r = 0.6 + 1.2 * rng.next() * rng.next();
    double v = rng.range(0.2, 0.5);
    double p = patches(cx, cy);
    double threshold = std::floor((0.02 + 0.9 * clamp01(0.5 * p + 0.5 * rng.next())) * 16.0) / 16.0 + 1.0 / 32.0;
    each(cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1, [&](int x, int y) {
      double dx = x + 0.5 - cx;
      double dy = y + 0.5 - cy;
      double cover = 1.0 - smooth(r - 0.7, r + 0.3, std::sqrt(dx * dx + dy * dy));
      sheet.put(x, y, tint, std::floor(v * cover * 10.0) / 10.0, threshold);
      if (cover > 0) sheet.shield(x, y, threshold);
    });
  }
  return sheet.bytes();
}

// Dried water spots: mineral rings with faint insides, most of them small drops; each spot
// appears whole at its own level, its rim a little before its inside.
std::vector<uint8_t> draw_spots_sheet() {
  Sheet sheet;
  const Colour tint{0.95, 0.93, 0.88};
  Rng rng(0x5b075001u);
  for (int i = 0; i < 1500; ++i) {
    double u = rng.next();
    double r = 1.2 + 22.0 * u * u * u * u;
    double cx = rng.next() * kN;
    double cy = rng.next() * kN;
    double v = rng.range(0.3, 0.55);
    double base = rng.range(0.03, 0.93);
    Outline outline = Outline::random(rng, 0.03);
    uint32_t seed = rng.bits();
    double reach = r * 1.5 + 6;
    each(cx - reach, cy - reach, cx + reach, cy + reach, [&](int x, int y) {
      double dx = x + 0.5 - cx;
      double dy = y + 0.5 - cy;
      double d = std::sqrt(dx * dx + dy * dy);
      double rr = r * outline.factor(dx, dy);
      if (d < rr + 5) sheet.shield(x, y, base);
      // Wobble from noise in the spot's own coordinates, so a spot across the wrap stays whole.
      double q = d / rr * (1.0 + 0.16 * (fbm(dx / 7.0 + 50.0, dy / 7.0 + 50.0, seed, 2) - 0.5));
      double edge = 1.0 - smooth(1.0 - 0.8 / rr, 1.0 + 0.8 / rr, q);
      if (edge <= 0) return;
      double rim = smooth(1.0 - 3.0 / rr, 1.0 - 1.0 / rr, q);
      double inside = r < 4 ? 0.8 : 0.12 + 0.1 * (1.0 - q);
      double shade = std::fmax(rim, inside) * edge;
      sheet.put(x, y, tint, v * shade, rim > 0.5 ? base : base + 0.03);
    });
  }
  return sheet.bytes();
}

// Rain streaks running down the glass from random starts, a little wavy, edged by the minerals
// they left and ending in a dried drop; each lengthens downwards as the level rises.
std::vector<uint8_t> draw_streaks_sheet() {
  Sheet sheet;
  sheet.wrap_t = false;
  const Colour tint{0.95, 0.94, 0.9};
  Rng rng(0x57e4a001u);
  for (int i = 0; i < 170; ++i) {
    double x0 = rng.next() * kN;
    double y0 = rng.range(-60.0, 640.0);
    if (y0 < 2) y0 = 2;
    double y1 = y0 + rng.range(120.0, 900.0);
    bool runs_off = y1 > kN;  // leaves the glass at its foot: no drop left behind
    if (runs_off) y1 = kN;
    double w = rng.range(1.5, 3.2);
    double v = rng.range(0.25, 0.5);
    double base = rng.range(0.03, 0.85);
    double a1 = rng.range(0.5, 2.5);
    double l1 = rng.range(120.0, 320.0);
    double p1 = rng.next() * 2 * kPi;
    double a2 = rng.range(0.15, 0.6);
    double l2 = rng.range(20.0, 60.0);
    double p2 = rng.next() * 2 * kPi;
    double drift = rng.range(-0.03, 0.03);
    double bead = w * rng.range(1.3, 2.0);
    uint32_t seed = rng.bits();
    auto centre = [&](double y) { return x0 + drift * (y - y0) + a1 * sine(y / l1 * 2 * kPi + p1) + a2 * sine(y / l2 * 2 * kPi + p2); };
    double spread = std::fabs(drift) * (y1 - y0) + a1 + a2 + w + bead + 8;
    each(x0 - spread, y0, x0 + spread, y1 + bead + 2, [&](int x, int y) {
      double px = x + 0.5;
      double py = y + 0.5;
      double q = clamp01((py - y0) / (y1 - y0));  // how far down the streak
      double threshold = std::fmin(base + 0.1 * q, kHighest);
      double xc = centre(std::fmin(py, y1));
      double across = std::fabs(px - xc);
      double body = 0;
      if (py <= y1) {
        double a = across / w;
        double profile = (1.0 - smooth(0.7, 1.0, a)) * (0.55 + 0.45 * smooth(0.3, 0.9, a));
        double along = 0.5 + 0.5 * value_noise(py / 22.0, i * 3.0, seed);
        body = profile * along * smooth(y0, y0 + 25.0, py);
      }
      double bdy = py - y1;
      double bd = std::sqrt(across * across + bdy * bdy);
      double drop = runs_off ? 0.0 : (1.0 - smooth(bead - 0.8, bead + 0.4, bd)) * 1.2;
      double shade = std::fmax(body, drop);
      if (across < w + 6 && py <= y1 + bead + 2) sheet.shield(x, y, threshold);
      sheet.put(x, y, tint, v * shade, threshold);
    });
  }
  return sheet.bytes();
}

}  // namespace qmw::assets
