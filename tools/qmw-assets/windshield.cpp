// Windshield atlas: bug strikes (tiles 0-47) and grit (48-63), drawn "Over" with colour x light.
#include <cmath>

#include "paint.h"
#include "textures.h"

namespace qmw::assets {
namespace {

// A strike's quad reaches 72 % of its height from its point towards growing t, so the impact
// lies 72 % of the tile's height below the tile's first row (t0). Growing t runs up the glass,
// which is downstream in the airflow: the air drives the smear from the impact towards the
// first row, and the 72 % above the impact leave room for it.
constexpr double kImpactY = 0.72 * kTileSize;
constexpr double kCentre = 0.5 * kTileSize;
// Strokes stay inside this box so the tile's transparent margin stays clear.
constexpr double kLo = kTileMargin + 8;
constexpr double kHi = kTileSize - kTileMargin - 8;

struct Palette {
  Colour fluid;  // the translucent body fluid
  Colour core;   // the bug's remains
};

constexpr Palette kPalettes[] = {
    {{0.80, 0.74, 0.40}, {0.30, 0.23, 0.11}},  // yellowish
    {{0.63, 0.67, 0.48}, {0.20, 0.23, 0.14}},  // greenish grey
    {{0.76, 0.62, 0.36}, {0.27, 0.17, 0.09}},  // amber brown
    {{0.70, 0.72, 0.58}, {0.24, 0.25, 0.19}},  // pale grey-green
};

enum class Kind { Large, Medium, Small };

// How far from (cx, cy) towards (dx, dy) (a unit vector) a stroke may reach inside the box.
double reach(double cx, double cy, double dx, double dy) {
  double best = 1e9;
  if (dx > 1e-9) best = std::fmin(best, (kHi - cx) / dx);
  if (dx < -1e-9) best = std::fmin(best, (kLo - cx) / dx);
  if (dy > 1e-9) best = std::fmin(best, (kHi - cy) / dy);
  if (dy < -1e-9) best = std::fmin(best, (kLo - cy) / dy);
  return best;
}

// A tapering smear from (cx, cy) towards the first row, streaked along its length. Its head
// reaches a little past the impact, away from the first row, rounded and fading out, so the
// fluid ends softly there instead of in a straight cut along the impact's row.
void smear(Picture& pic, Rng& rng, double cx, double cy, double width, double length, Colour c, double a) {
  if (length < 2) return;
  if (cy - length < kLo) length = cy - kLo;
  double drift = rng.range(-0.12, 0.12);
  double wiggle = rng.range(0.5, 3.0);
  double waves = rng.range(0.8, 2.2);
  double phase = rng.next() * 2 * kPi;
  uint32_t seed = rng.bits();
  double spread = width + length * 0.15 + wiggle + 4;
  double head = std::fmax(2.0, width * 0.45);
  paint(pic, cx - spread, cy - length - 1, cx + spread, cy + head + 1, [&](double x, double y, Colour& out) {
    double q = (cy - y) / length;  // 0 at the impact, 1 at the tail's end, below 0 in the head
    if (q >= 1) return 0.0;
    double b = q < 0 ? (y - cy) / head : 0.0;  // 0 at the impact, 1 at the head's end
    if (b >= 1) return 0.0;
    double along = q < 0 ? 0.0 : q;
    double centre = cx + drift * (cy - y) + wiggle * along * sine(along * waves * 2 * kPi + phase);
    double half = (width * (1.0 - 0.6 * along) * std::sqrt(1.0 - along) + 0.7) * std::sqrt(1.0 - b * b);
    double across = std::fabs(x - centre) / half;
    if (across >= 1) return 0.0;
    double streaks = value_noise((x - centre) / 2.0, q * 2.5, seed);
    out = c;
    return a * (1.0 - smooth(0.15, 1.0, q)) * (1.0 - smooth(0.0, 1.0, b)) * (1.0 - smooth(0.5, 1.0, across)) *
           (0.35 + 0.65 * streaks);
  });
}

// The fluid splash: a translucent irregular disc whose dried rim is a little denser.
void splash(Picture& pic, Rng& rng, double cx, double cy, double r, double rough, Colour c, double a) {
  Outline outline = Outline::random(rng, rough);
  uint32_t seed = rng.bits();
  double box = r * 1.9;
  paint(pic, cx - box, cy - box, cx + box, cy + box, [&](double x, double y, Colour& out) {
    double dx = x - cx;
    double dy = y - cy;
    double d = std::sqrt(dx * dx + dy * dy);
    double rr = r * outline.factor(dx, dy);
    if (d > 0) rr = std::fmin(rr, reach(cx, cy, dx / d, dy / d));
    double q = d / rr * (1.0 + 0.5 * (fbm(x / 9.0, y / 9.0, seed + 1, 3) - 0.5));
    if (q >= 1) return 0.0;
    double rim = smooth(0.55, 0.9, q);
    double mottle = value_noise(x / 6.0, y / 6.0, seed);
    out = mix(c, scale(c, 0.8), rim);
    return a * (0.6 + 0.4 * rim) * (1.0 - smooth(0.86, 1.0, q)) * (0.75 + 0.25 * mottle);
  });
}

// The bug's squashed body: darker towards its core, mottled, with a few dark fragments.
void body(Picture& pic, Rng& rng, double cx, double cy, double r, const Palette& pal) {
  Outline outline = Outline::random(rng, 0.12);
  uint32_t seed = rng.bits();
  double box = r * 1.8;
  paint(pic, cx - box, cy - box, cx + box, cy + box, [&](double x, double y, Colour& out) {
    double dx = x - cx;
    double dy = y - cy;
    double q = std::sqrt(dx * dx + dy * dy) / (r * outline.factor(dx, dy));
    q *= 1.0 + 0.6 * (fbm(x / 9.0, y / 9.0, seed + 1, 3) - 0.5);
    if (q >= 1) return 0.0;
    double mottle = value_noise(x / 4.0, y / 4.0, seed);
    double dark = smooth(1.0, 0.3, q);
    out = mix(mix(pal.fluid, pal.core, 0.45), pal.core, dark * (0.6 + 0.4 * mottle));
    return (0.55 + 0.35 * dark) * (1.0 - smooth(0.7, 1.0, q)) * (0.8 + 0.2 * mottle);
  });
  int bits = 2 + rng.below(4);
  for (int i = 0; i < bits; ++i) {
    double ang = rng.next() * 2 * kPi;
    double dist = rng.range(0.0, 0.8) * r;
    blob(pic, cx + dist * cosine(ang), cy + dist * sine(ang), rng.range(1.5, 0.25 * r), Outline::random(rng, 0.15),
         0.5, scale(pal.core, 0.7), rng.range(0.75, 0.95));
  }
}

// Droplets thrown out of the impact, carried a little way up the glass by the air.
void droplets(Picture& pic, Rng& rng, double cx, double cy, double r, int count, double spread, const Palette& pal) {
  for (int i = 0; i < count; ++i) {
    // Spray mostly sideways and downstream (towards the first row).
    double ang = rng.next() * 2 * kPi;
    double dx = cosine(ang);
    double dy = sine(ang);
    if (dy > 0) dy *= 0.6;
    double len = std::sqrt(dx * dx + dy * dy);
    dx /= len;
    dy /= len;
    double size = 1.2 + rng.next() * rng.next() * 5.5;
    double dist = r * rng.range(1.0, spread);
    double room = reach(cx, cy, dx, dy) - size - 2;
    if (dist > room) dist = room * rng.range(0.8, 1.0);
    double x = cx + dx * dist;
    double y = cy + dy * dist;
    Colour c = mix(pal.fluid, pal.core, rng.range(0.0, 0.5));
    if (rng.next() < 0.45) smear(pic, rng, x, y, size * 0.8, size * rng.range(2.5, 6.0), c, 0.45);
    blob(pic, x, y, size, Outline::random(rng, 0.25), 0.45, c, rng.range(0.55, 0.8));
  }
}

// A ray of droplets shrinking outwards, as a burst splash throws them.
void ray(Picture& pic, Rng& rng, double cx, double cy, double r, const Palette& pal) {
  double ang = rng.range(-kPi, 0.0) + rng.range(-0.5, 0.5);  // upwards and sideways
  double dx = cosine(ang);
  double dy = sine(ang);
  double room = reach(cx, cy, dx, dy) - 6;
  int drops = 3 + rng.below(4);
  double dist = r * 0.95;
  double size = rng.range(3.0, 5.0);
  for (int i = 0; i < drops && dist < room; ++i) {
    blob(pic, cx + dx * dist, cy + dy * dist, size, Outline::random(rng, 0.2), 0.5, pal.fluid, 0.65);
    dist += size * rng.range(1.8, 3.2);
    size *= rng.range(0.6, 0.85);
    if (size < 1.0) break;
  }
}

void strike(Picture& pic, Rng& rng, Kind kind) {
  Palette pal = kPalettes[rng.below(4)];
  double tint = rng.range(0.92, 1.06);
  pal.fluid = scale(pal.fluid, tint);
  double cx = kCentre + rng.range(-4.0, 4.0);
  double cy = kImpactY;
  switch (kind) {
    case Kind::Large: {
      double r = rng.range(40.0, 47.0);
      smear(pic, rng, cx, cy, r * rng.range(0.75, 0.95), rng.range(110.0, 160.0), mix(pal.fluid, pal.core, 0.25), 0.8);
      int rays = 1 + rng.below(3);
      for (int i = 0; i < rays; ++i) ray(pic, rng, cx, cy, r, pal);
      droplets(pic, rng, cx, cy, r, 9 + rng.below(12), 2.0, pal);
      splash(pic, rng, cx, cy, r, 0.1, pal.fluid, 0.5);
      body(pic, rng, cx + rng.range(-3.0, 3.0), cy - r * 0.08, r * rng.range(0.45, 0.6), pal);
      break;
    }
    case Kind::Medium: {
      double r = rng.range(36.0, 44.0);
      smear(pic, rng, cx, cy, r * rng.range(0.55, 0.8), rng.range(60.0, 100.0), mix(pal.fluid, pal.core, 0.2), 0.7);
      if (rng.next() < 0.4) ray(pic, rng, cx, cy, r, pal);
      droplets(pic, rng, cx, cy, r, 3 + rng.below(7), 1.7, pal);
      splash(pic, rng, cx, cy, r, 0.07, pal.fluid, 0.48);
      body(pic, rng, cx, cy - r * 0.05, r * rng.range(0.35, 0.5), pal);
      break;
    }
    case Kind::Small: {
      double r = rng.range(30.0, 42.0);
      smear(pic, rng, cx, cy, r * 0.5, rng.range(0.0, 30.0), pal.fluid, 0.45);
      droplets(pic, rng, cx, cy, r, rng.below(4), 1.4, pal);
      splash(pic, rng, cx, cy, r, 0.06, pal.fluid, 0.5);
      body(pic, rng, cx, cy, r * rng.range(0.25, 0.4), pal);
      break;
    }
  }
}

// A grain of grit: an angular light-grey speck, shaded on one side, with a few tiny neighbours.
void grit(Picture& pic, Rng& rng) {
  double grey = rng.range(0.8, 0.92);
  Colour c{grey, grey * 0.98, grey * 0.93};
  double r = rng.range(12.0, 21.0);
  Outline outline = Outline::random(rng, 0.16, 3);
  double lx = rng.range(-0.7, 0.7);
  double ly = -0.7;
  paint(pic, kCentre - r * 2, kCentre - r * 2, kCentre + r * 2, kCentre + r * 2, [&](double x, double y, Colour& out) {
    double dx = x - kCentre;
    double dy = y - kCentre;
    double rr = r * outline.factor(dx, dy);
    double d = std::sqrt(dx * dx + dy * dy);
    double shade = 0.9 + 0.2 * (dx * lx + dy * ly) / rr;
    out = scale(c, shade < 0.7 ? 0.7 : (shade > 1.0 ? 1.0 : shade));
    return 0.9 * (1.0 - smooth(rr - 2.0, rr, d));
  });
  int specks = rng.below(5);
  for (int i = 0; i < specks; ++i) {
    double ang = rng.next() * 2 * kPi;
    double dist = rng.range(r + 8, 80.0);
    blob(pic, kCentre + dist * cosine(ang), kCentre + dist * sine(ang), rng.range(2.0, 4.5), Outline::random(rng, 0.12, 3),
         0.3, scale(c, 0.9), 0.8);
  }
}

}  // namespace

std::vector<uint8_t> draw_windshield_atlas() {
  std::vector<uint8_t> rgba(static_cast<size_t>(kAtlasSize) * kAtlasSize * 4, 0);
  for (int k = 0; k < 64; ++k) {
    Picture tile(kTileSize);
    Rng rng(0x5eed0000u + static_cast<uint32_t>(k) * 7919u);
    if (k < 16) {
      strike(tile, rng, Kind::Large);
    } else if (k < 32) {
      strike(tile, rng, Kind::Medium);
    } else if (k < 48) {
      strike(tile, rng, Kind::Small);
    } else {
      grit(tile, rng);
    }
    put_tile(rgba, kAtlasSize, k, tile, kTileMargin);
  }
  return rgba;
}

}  // namespace qmw::assets
