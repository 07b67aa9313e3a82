// Cockpit atlas: greasy grime on the controls' faces, one row of eight tiles per kind of control:
// knobs (row 0), keys (row 1), levers (row 2), switches (row 3). Keys are drawn "Over", the other
// rows with a multiply blend; rows 4-7 are unused and stay transparent.
#include <cmath>

#include "paint.h"
#include "textures.h"

namespace qmw::assets {
namespace {

constexpr double kCentre = 0.5 * kTileSize;

struct Press {
  double x, y;    // centre
  double rx, ry;  // half width and half length of the pad
  double angle;   // of the long axis from the tile's t direction
  double strength;
};

// A fingertip's print: ridges curving round the pad's core, broken where the skin left no grease.
void fingerprint(Picture& pic, Rng& rng, const Press& p, Colour c) {
  double cs = cosine(p.angle);
  double sn = sine(p.angle);
  double period = rng.range(5.0, 6.0) * (p.rx > 50 ? 1.4 : 1.0);
  uint32_t seed = rng.bits();
  double reach = (p.rx > p.ry ? p.rx : p.ry) + 4;
  paint(pic, p.x - reach, p.y - reach, p.x + reach, p.y + reach, [&](double x, double y, Colour& out) {
    double dx = x - p.x;
    double dy = y - p.y;
    double a = (dx * cs + dy * sn) / p.rx;
    double b = (-dx * sn + dy * cs) / p.ry;
    double q = std::sqrt(a * a + b * b) * (1.0 + 0.2 * (value_noise(x / 9.0, y / 9.0, seed) - 0.5));
    if (q >= 1) return 0.0;
    double core_b = b + 0.2;
    double whorl = std::sqrt(a * a + core_b * core_b * 1.2) * p.rx / period;
    double warp = 2.2 * (fbm(x / 18.0, y / 18.0, seed + 1, 3) - 0.5) + 0.8 * a;
    double ridge = 1.0 - smooth(0.35, 0.65, std::fabs(2.0 * frac(whorl + warp) - 1.0));
    double broken = 0.55 + 0.45 * smooth(0.3, 0.6, value_noise(x / 5.0, y / 5.0, seed + 2));
    out = c;
    return p.strength * (1.0 - smooth(0.5, 1.0, q)) * (0.45 + 0.55 * ridge * broken) * (0.75 + 0.25 * (1.0 - q));
  });
}

// Diffuse grease: soft, densest in the middle where fingers touch most.
void grease(Picture& pic, Rng& rng, double cx, double cy, double rx, double ry, double strength, Colour c) {
  uint32_t seed = rng.bits();
  double reach = (rx > ry ? rx : ry) * 1.2;
  paint(pic, cx - reach, cy - reach, cx + reach, cy + reach, [&](double x, double y, Colour& out) {
    double ex = (x - cx) / rx;
    double ey = (y - cy) / ry;
    double q = std::sqrt(ex * ex + ey * ey) * (1.0 + 0.3 * (fbm(x / 16.0, y / 16.0, seed, 3) - 0.5));
    if (q >= 1) return 0.0;
    double falloff = 1.0 - smooth(0.15, 1.0, q);
    out = c;
    return strength * falloff * (0.65 + 0.35 * fbm(x / 6.0, y / 6.0, seed + 1, 2));
  });
}

Colour grime_colour(Rng& rng) { return mix(Colour{0.42, 0.38, 0.32}, Colour{0.38, 0.36, 0.33}, rng.next()); }

// A knob's face: grease over the middle, finger pads round the rim pointing inwards.
void knob(Picture& pic, Rng& rng) {
  Colour c = grime_colour(rng);
  grease(pic, rng, kCentre, kCentre, rng.range(80.0, 92.0), rng.range(80.0, 92.0), 0.45, c);
  int pads = 2 + rng.below(2);
  double start = rng.next() * 2 * kPi;
  for (int i = 0; i < pads; ++i) {
    double ang = start + i * 2 * kPi / pads + rng.range(-0.3, 0.3);
    double dist = rng.range(38.0, 50.0);
    Press p{kCentre + dist * cosine(ang), kCentre + dist * sine(ang), rng.range(34.0, 40.0), rng.range(44.0, 52.0),
            ang + kPi / 2, rng.range(0.35, 0.45)};
    fingerprint(pic, rng, p, c);
  }
  grease(pic, rng, kCentre, kCentre, 45.0, 45.0, 0.35, scale(c, 0.85));
}

// A key: one fingertip pressed a little below the middle, in a light greasy film.
void key(Picture& pic, Rng& rng) {
  Colour c = mix(Colour{0.62, 0.57, 0.48}, Colour{0.58, 0.56, 0.50}, rng.next());
  grease(pic, rng, kCentre, kCentre + 10, rng.range(78.0, 92.0), rng.range(84.0, 96.0), 0.3, c);
  Press p{kCentre + rng.range(-8.0, 8.0), kCentre + rng.range(0.0, 12.0), rng.range(60.0, 70.0), rng.range(74.0, 86.0),
          rng.range(-0.35, 0.35), rng.range(0.4, 0.5)};
  fingerprint(pic, rng, p, c);
}

// A lever's handle: the hand's grime along the grip, and a thumb.
void lever(Picture& pic, Rng& rng) {
  Colour c = grime_colour(rng);
  grease(pic, rng, kCentre, kCentre, rng.range(72.0, 84.0), rng.range(88.0, 98.0), 0.5, c);
  Press p{kCentre + rng.range(-15.0, 15.0), kCentre + rng.range(-20.0, 20.0), rng.range(40.0, 46.0),
          rng.range(52.0, 60.0), rng.range(-0.5, 0.5), 0.4};
  fingerprint(pic, rng, p, c);
  grease(pic, rng, kCentre, kCentre, 45.0, 55.0, 0.3, scale(c, 0.85));
}

// A switch: the toggle in the middle of a wide tile, grimed where fingers flick it.
void toggle(Picture& pic, Rng& rng) {
  Colour c = grime_colour(rng);
  grease(pic, rng, kCentre, kCentre, rng.range(62.0, 75.0), rng.range(62.0, 75.0), 0.5, c);
  double ang = rng.next() * 2 * kPi;
  Press p{kCentre + 12 * cosine(ang), kCentre + 12 * sine(ang), rng.range(36.0, 42.0), rng.range(46.0, 54.0),
          rng.next() * kPi, 0.4};
  fingerprint(pic, rng, p, c);
  grease(pic, rng, kCentre, kCentre, 30.0, 30.0, 0.4, scale(c, 0.8));
}

}  // namespace

std::vector<uint8_t> draw_cockpit_atlas() {
  std::vector<uint8_t> rgba(static_cast<size_t>(kAtlasSize) * kAtlasSize * 4, 0);
  for (int k = 0; k < 32; ++k) {
    Picture tile(kTileSize);
    Rng rng(0xc0c70000u + static_cast<uint32_t>(k) * 7919u);
    switch (k / 8) {
      case 0: knob(tile, rng); break;
      case 1: key(tile, rng); break;
      case 2: lever(tile, rng); break;
      default: toggle(tile, rng); break;
    }
    put_tile(rgba, kAtlasSize, k, tile, kTileMargin);
  }
  return rgba;
}

}  // namespace qmw::assets
