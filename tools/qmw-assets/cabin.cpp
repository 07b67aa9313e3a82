// Cabin atlas, shared by carpet, seats and tables. Main marks are drawn with a multiply blend
// (dst x colour where covered), so their colour is the darker tint they leave; crumbs (40-47)
// are fine marks, drawn lightening, so they are pale.
#include <cmath>

#include "paint.h"
#include "textures.h"

namespace qmw::assets {
namespace {

// The centre of a tile in px; every mark is placed relative to it.
constexpr double kCentre = 0.5 * kTileSize;

double tri(double f) { return std::fabs(2.0 * frac(f) - 1.0); }  // 1 at the lines, 0 between them

// Signed distance in px to an ellipse (approximate; exact enough for soft edges).
double ellipse(double x, double y, double cx, double cy, double rx, double ry) {
  // Negative inside, zero on the ellipse, positive outside, scaled by the smaller radius. At the
  // centre it gives -min(rx, ry).
  double ex = (x - cx) / rx;
  double ey = (y - cy) / ry;
  return (std::sqrt(ex * ex + ey * ey) - 1.0) * (rx < ry ? rx : ry);
}

// A shoe print, toe towards the tile's first row: sole and heel with their tread, printed
// hardest under the ball and the heel, with dirt transferred unevenly.
void shoe(Picture& pic, Rng& rng, int k) {
  // k selects the variants. For example, k=5 gives the right foot mirrored (5/4=1 is odd), tread
  // 1, heel tread 2 (5/2=2), a rim (5%3=2) and a full print, since only k of 8 and above is
  // partial.
  double side = (k / 4) % 2 == 0 ? 1.0 : -1.0;  // left or right foot
  int tread = k % 4;
  int heel_tread = (k / 2) % 3;
  bool rimmed = k % 3 != 1;
  bool partial = k >= 8;
  double len = rng.range(176.0, 196.0);
  // The sole's half-width is 0.19 of the shoe length.
  double wb = 0.19 * len;
  double top = kCentre - len / 2 + rng.range(-3.0, 3.0);
  double cx = kCentre + rng.range(-3.0, 3.0);
  Colour c = mix(Colour{0.40, 0.34, 0.28}, Colour{0.36, 0.35, 0.34}, rng.next());
  double strength = rng.range(0.45, 0.62);
  uint32_t seed = rng.bits();
  // The box is 1.5 half-widths across and 4 px beyond toe and heel, room for the soft edge. The
  // callback returns the mark's strength at the pixel, 0 where nothing is drawn.
  paint(pic, cx - wb * 1.5, top - 4, cx + wb * 1.5, top + len + 4, [&](double x, double y, Colour& out) {
    // u is mirrored by side, so both feet share one shape.
    double u = (x - cx) * side;
    double vp = y - top;  // px from the toe
    double v = vp / len;
    // The sole: a rounded toe, widest across the ball (shifted to the big toe), narrowing to the
    // waist; the heel: a separate pad with a straight front edge.
    double toe = clamp01(v / 0.3);
    // Up to v=0.3 the half-width follows sqrt(t(2-t)), a rounded toe reaching wb at the ball.
    // After that it narrows by up to 25% by v=0.64.
    double half = v < 0.3 ? wb * std::sqrt(toe * (2.0 - toe)) : wb * (1.0 - 0.25 * smooth(0.3, 0.64, v));
    // The centreline moves 0.1 wb to one side near the toe, back to 0 by v=0.6, then 0.06 wb to
    // the other side towards the heel.
    double off = wb * (0.1 * (1.0 - smooth(0.2, 0.6, v)) - 0.06 * smooth(0.3, 0.66, v));
    // The sole's distance is the larger of the sideways distance and the distance past either end:
    // before the toe (vp<0) or beyond 0.66 of the length.
    double sole = std::fmax(std::fabs(u - off) - half, std::fmax(-vp, vp - 0.66 * len));
    // The heel is an ellipse centred at 0.845 of the length, cut flat at 0.7. The band between
    // 0.66 and 0.7 keeps sole and heel apart.
    double heel = std::fmax(ellipse(u, vp, -0.06 * wb, 0.845 * len, 0.75 * wb, 0.155 * len), 0.7 * len - vp);
    double d = std::fmin(sole, heel);
    // Coverage fades across the edge from 1.2 px inside to 0.8 px outside.
    double cover = 1.0 - smooth(-1.2, 0.8, d);
    if (cover <= 0) return 0.0;
    double pattern;
    // Each pixel takes the tread of whichever shape is nearer.
    if (heel < sole) {
      switch (heel_tread) {
        case 0: pattern = 1.0 - smooth(0.45, 0.6, tri(vp / 8.0)); break;
        case 1: pattern = (1.0 - smooth(0.5, 0.65, tri(u / 9.0))) * (1.0 - smooth(0.5, 0.65, tri(vp / 9.0))); break;
        default: pattern = 1.0 - smooth(0.4, 0.55, tri((u + vp) / 9.0)); break;
      }
    } else {
      switch (tread) {
        case 0: pattern = 1.0 - smooth(0.4, 0.55, tri(vp / 9.0)); break;
        case 1: pattern = 1.0 - smooth(0.4, 0.55, tri((vp + 0.6 * std::fabs(u)) / 10.0)); break;
        case 2: {
          double row = std::floor(vp / 11.0);
          // Odd rows give frac 0.5 and even rows 0, so alternate rows shift by 2.75 px.
          double shift = frac(row * 0.5) * 5.5;
          pattern = (1.0 - smooth(0.55, 0.7, tri((u + shift) / 11.0))) * (1.0 - smooth(0.55, 0.7, tri(vp / 11.0)));
          break;
        }
        default: pattern = 1.0 - smooth(0.4, 0.55, tri((vp + 3.5 * sine(u / 5.0)) / 8.0)); break;
      }
    }
    // The rim is the band within 4.5 px of the edge.
    if (rimmed && d > -4.5) pattern = 1.0;  // the sole's edge prints as an outline
    // Pressure peaks at the ball (v=0.3) and the heel (v=0.86), and press stays within 0.5..1.
    double ball = 1.0 - smooth(0.0, 0.32, std::fabs(v - 0.3));
    double heel_press = 1.0 - smooth(0.0, 0.14, std::fabs(v - 0.86));
    double press = 0.5 + 0.5 * std::fmax(ball, heel_press);
    double n = fbm(x / 16.0, y / 16.0, seed, 4);
    double transfer = 0.45 + 0.55 * smooth(0.3, 0.65, n);
    // In partial prints, areas where noise plus pressure is low drop out entirely.
    if (partial) transfer *= smooth(0.3, 0.5, n + 0.35 * press - 0.15);
    out = c;
    return strength * cover * pattern * press * transfer;
  });
}

// A smudge: a curved drag mark, streaked along the drag and heaviest where it stopped.
void smudge(Picture& pic, Rng& rng) {
  double rx = rng.range(38.0, 58.0);
  double ry = rng.range(78.0, 98.0);
  double bend = rng.range(-25.0, 25.0);
  double heavy_end = rng.next() < 0.5 ? 1.0 : -1.0;
  Colour c = mix(Colour{0.45, 0.40, 0.35}, Colour{0.40, 0.38, 0.36}, rng.next());
  double strength = rng.range(0.4, 0.55);
  uint32_t seed = rng.bits();
  paint(pic, kTileMargin, kTileMargin, kTileSize - kTileMargin, kTileSize - kTileMargin,
        [&](double x, double y, Colour& out) {
          // along is -1..1 over the smudge's length. bend*along² curves the centreline into an
          // arc.
          double along = (y - kCentre) / ry;
          double xc = kCentre + bend * along * along;
          double ex = (x - xc) / rx;
          // fbm warps the ellipse's radius by up to ±17.5%, roughening its outline.
          double q = std::sqrt(ex * ex + along * along) * (1.0 + 0.35 * (fbm(x / 20.0, y / 20.0, seed, 3) - 0.5));
          if (q >= 1) return 0.0;
          // Noise stretched 45 px along y but only 2.5 px across gives streaks along the drag.
          double streaks = value_noise((x - xc) / 2.5, y / 45.0, seed + 7);
          // The weight runs from 0.4 at one end to 1.0 at the other; heavy_end picks which end.
          double weight = 0.4 + 0.6 * smooth(-1.0, 1.0, along * heavy_end);
          out = c;
          return strength * (1.0 - smooth(0.45, 1.0, q)) * (0.3 + 0.7 * streaks) * weight;
        });
}

// Soil: soft, blotchy dirt with a grainy texture, made of a few overlapping clouds.
void soil(Picture& pic, Rng& rng) {
  struct Cloud {
    double x, y, r;
  };
  Cloud clouds[5];
  // count must stay at most 5, the size of clouds.
  int count = 3 + rng.below(3);
  for (int i = 0; i < count; ++i) {
    double ang = rng.next() * 2 * kPi;
    double dist = rng.range(0.0, 35.0);
    clouds[i] = {kCentre + dist * cosine(ang), kCentre + dist * sine(ang), rng.range(45.0, 70.0)};
  }
  Colour c = mix(Colour{0.46, 0.36, 0.25}, Colour{0.42, 0.37, 0.30}, rng.next());
  double strength = rng.range(0.45, 0.6);
  uint32_t seed = rng.bits();
  paint(pic, kTileMargin, kTileMargin, kTileSize - kTileMargin, kTileSize - kTileMargin,
        [&](double x, double y, Colour& out) {
          double wobble = 1.0 + 0.5 * (fbm(x / 25.0, y / 25.0, seed, 3) - 0.5);
          double mask = 0;
          for (int i = 0; i < count; ++i) {
            double dx = x - clouds[i].x;
            double dy = y - clouds[i].y;
            // One wobble deforms all clouds alike. Taking the maximum means overlapping clouds do
            // not darken more than one.
            double q = std::sqrt(dx * dx + dy * dy) / clouds[i].r * wobble;
            mask = std::fmax(mask, 1.0 - smooth(0.35, 1.0, q));
          }
          if (mask <= 0) return 0.0;
          double density = smooth(0.3, 0.7, fbm(x / 28.0, y / 28.0, seed + 3, 4));
          // A fine grain at 1.8 px scales the strength by 0.7..1.
          double grain = 0.7 + 0.3 * value_noise(x / 1.8, y / 1.8, seed + 5);
          out = c;
          return strength * mask * (0.25 + 0.75 * density) * grain;
        });
}

// Worn carpet along the aisle or on a seat: a broad soft darkening with scuffs.
void wear(Picture& pic, Rng& rng) {
  double rx = rng.range(72.0, 92.0);
  double ry = rng.range(92.0, 104.0);
  Colour c = mix(Colour{0.52, 0.49, 0.46}, Colour{0.50, 0.46, 0.40}, rng.next());
  double strength = rng.range(0.35, 0.5);
  uint32_t seed = rng.bits();
  paint(pic, kTileMargin, kTileMargin, kTileSize - kTileMargin, kTileSize - kTileMargin,
        [&](double x, double y, Colour& out) {
          double ex = (x - kCentre) / rx;
          double ey = (y - kCentre) / ry;
          double q = std::sqrt(ex * ex + ey * ey) * (1.0 + 0.4 * (fbm(x / 30.0, y / 30.0, seed, 3) - 0.5));
          if (q >= 1) return 0.0;
          double patchy = 0.6 + 0.4 * fbm(x / 14.0, y / 14.0, seed + 2, 3);
          out = c;
          return strength * (1.0 - smooth(0.25, 1.0, q)) * patchy;
        });
  int scuffs = 8 + rng.below(10);
  // Scuffs use the wear colour at 0.8, the darker tint under the multiply blend.
  Colour dark = scale(c, 0.8);
  for (int i = 0; i < scuffs; ++i) {
    // Scuffs run close to vertical: π/2 ± 0.45 rad.
    double ang = kPi / 2 + rng.range(-0.45, 0.45);
    double dx = cosine(ang);
    double dy = sine(ang);
    double len = rng.range(12.0, 45.0);
    double px = kCentre + rng.range(-0.7, 0.7) * rx;
    double py = kCentre + rng.range(-0.7, 0.7) * ry;
    double width = rng.range(0.8, 2.0);
    double a = rng.range(0.08, 0.18);
    paint(pic, px - len - 3, py - len - 3, px + len + 3, py + len + 3, [&](double x, double y, Colour& out) {
      double rx0 = x - px;
      double ry0 = y - py;
      // t is the distance along the scuff and n the distance across it. Past |t| = len/2 nothing
      // is drawn, and the fade from 0.3 to 0.5 of len reaches zero exactly at the ends.
      double t = rx0 * dx + ry0 * dy;
      double n = std::fabs(-rx0 * dy + ry0 * dx);
      if (std::fabs(t) > len / 2) return 0.0;
      out = dark;
      return a * (1.0 - smooth(width * 0.5, width, n)) * (1.0 - smooth(0.3, 0.5, std::fabs(t) / len));
    });
  }
}

// Crumbs: a scatter of small pale angular bits, lit from one side.
void crumbs(Picture& pic, Rng& rng) {
  static constexpr Colour kCrumbs[] = {{0.98, 0.86, 0.62}, {0.98, 0.95, 0.86}, {0.96, 0.85, 0.66}, {0.94, 0.90, 0.80}};
  int count = 7 + rng.below(12);
  for (int i = 0; i < count; ++i) {
    // A sum of two draws minus 1 spans -1..1, so crumbs stay within 95 px of the centre.
    double x = kCentre + (rng.next() + rng.next() - 1.0) * 95.0;
    double y = kCentre + (rng.next() + rng.next() - 1.0) * 95.0;
    // The product of two draws keeps most radii near 3 px, with a few up to 8.5.
    double r = 3.0 + 5.5 * rng.next() * rng.next();
    Colour c = kCrumbs[rng.below(4)];
    Outline outline = Outline::random(rng, 0.3, 3);
    paint(pic, x - 2 * r, y - 2 * r, x + 2 * r, y + 2 * r, [&](double px, double py, Colour& out) {
      double dx = px - x;
      double dy = py - y;
      double rr = r * outline.factor(dx, dy);
      double d = std::sqrt(dx * dx + dy * dy);
      // Shading is brighter towards -x and -y, capped at 1, so each crumb looks lit from that
      // side.
      double shade = 0.97 + 0.1 * (-dx - dy) / (rr * 1.4);
      out = scale(c, shade > 1.0 ? 1.0 : shade);
      return 0.95 * (1.0 - smooth(rr - 1.0, rr + 0.3, d));
    });
  }
  // The dust specks are tiny blobs of the palest crumb colour.
  int dust = 5 + rng.below(10);
  for (int i = 0; i < dust; ++i) {
    blob(pic, kCentre + rng.range(-100.0, 100.0), kCentre + rng.range(-100.0, 100.0), rng.range(1.0, 1.8),
         Outline::random(rng, 0.2, 3), 0.5, kCrumbs[1], 0.8);
  }
}

// A dried spill: denser at its rim where the liquid dried, lighter inside.
void spill(Picture& pic, Rng& rng, double cx, double cy, double r, Colour c, double a) {
  Outline outline = Outline::random(rng, 0.12);
  uint32_t seed = rng.bits();
  // 1.6 r plus 2 px leaves room for the irregular outline and the noise.
  double box = r * 1.6 + 2;
  paint(pic, cx - box, cy - box, cx + box, cy + box, [&](double x, double y, Colour& out) {
    double dx = x - cx;
    double dy = y - cy;
    double q = std::sqrt(dx * dx + dy * dy) / (r * outline.factor(dx, dy));
    q *= 1.0 + 0.2 * (fbm(x / 10.0, y / 10.0, seed, 3) - 0.5);
    // edge is 2 px in q units. For r=50 it is 0.04, and the rim rises between q=0.88 and q=0.97,
    // that is 6 and 1.5 px inside the edge.
    double edge = 2.0 / r;
    if (q >= 1 + edge) return 0.0;
    double rim = smooth(1.0 - 6.0 / r, 1.0 - 1.5 / r, q);
    double mottle = fbm(x / 8.0, y / 8.0, seed + 1, 3);
    out = mix(c, scale(c, 0.85), rim);
    // Strength is 0.35 plus up to 0.25 of mottle plus 0.45 at the rim, faded out across the edge.
    return a * (0.35 + 0.25 * mottle + 0.45 * rim) * (1.0 - smooth(1.0 - edge, 1.0 + edge, q));
  });
}

// Small seat and table stains: a spill with a few drops, a cluster of drops, or a dirty smear.
void stain(Picture& pic, Rng& rng, int k) {
  static constexpr Colour kStains[] = {{0.62, 0.45, 0.30}, {0.55, 0.50, 0.45}, {0.50, 0.36, 0.24}, {0.58, 0.44, 0.40}};
  Colour c = kStains[rng.below(4)];
  double a = rng.range(0.45, 0.65);
  // k runs 48..59, so each of the three variants gets four tiles.
  switch (k % 3) {
    case 0: {
      spill(pic, rng, kCentre, kCentre, rng.range(45.0, 75.0), c, a);
      // Zero to three satellite drops land 80..95 px from the centre.
      int drops = rng.below(4);
      for (int i = 0; i < drops; ++i) {
        double ang = rng.next() * 2 * kPi;
        double dist = rng.range(80.0, 95.0);
        spill(pic, rng, kCentre + dist * cosine(ang), kCentre + dist * sine(ang), rng.range(4.0, 9.0), c, a);
      }
      break;
    }
    case 1: {
      int drops = 3 + rng.below(5);
      for (int i = 0; i < drops; ++i) {
        double r = rng.range(9.0, 24.0);
        // Shrinking the range by r keeps every drop within 90 px of the centre.
        spill(pic, rng, kCentre + rng.range(-90.0 + r, 90.0 - r), kCentre + rng.range(-90.0 + r, 90.0 - r), r, c, a);
      }
      break;
    }
    default: smudge(pic, rng); break;
  }
}

// A coffee ring: a sharp dark outer rim fading inwards, the stain of a wet cup's base.
void ring(Picture& pic, Rng& rng, double cx, double cy, double r, double gap, Colour c, double a) {
  double width = rng.range(4.0, 7.0);
  uint32_t seed = rng.bits();
  double gap_angle = rng.next() * 2 * kPi;
  double gx = cosine(gap_angle);
  double gy = sine(gap_angle);
  double box = r + width + 4;
  paint(pic, cx - box, cy - box, cx + box, cy + box, [&](double x, double y, Colour& out) {
    double dx = x - cx;
    double dy = y - cy;
    double d = std::sqrt(dx * dx + dy * dy);
    // Guards the division at the exact centre.
    if (d < 1e-6) d = 1e-6;
    double ux = dx / d;
    double uy = dy / d;
    // Noise sampled on the unit direction depends only on the angle, so the wobble closes
    // seamlessly around the ring.
    double wobble = 1.5 * (value_noise(ux * 3.0 + 9.0, uy * 3.0 + 9.0, seed) - 0.5);
    double rr = r + wobble;
    double thick = width * (0.5 + 0.8 * value_noise(ux * 2.5 + 3.0, uy * 2.5 + 3.0, seed + 1));
    // Outside the ring, the rim falls off sharply over 1.3 px; inside, it fades over its varying
    // thickness.
    double rim = d > rr ? 1.0 - smooth(0.0, 1.3, d - rr) : 1.0 - smooth(0.0, thick, rr - d);
    // Inside, the ring adds a faint tint of up to 0.12.
    double inside = d < rr ? 0.12 * (0.6 + 0.4 * fbm(x / 12.0, y / 12.0, seed + 2, 3)) : 0.0;
    double open = 1.0 - gap * (1.0 - smooth(0.55, 0.85, ux * gx + uy * gy < 0 ? 0.0 : 1.0 - (ux * gx + uy * gy)));
    out = c;
    // The rim and the inner tint combine by maximum, not by sum.
    return a * std::fmax(rim * open, inside);
  });
}

void table_ring(Picture& pic, Rng& rng, int k) {
  Colour c = mix(Colour{0.50, 0.32, 0.17}, Colour{0.55, 0.38, 0.22}, rng.next());
  double a = rng.range(0.55, 0.7);
  double r = rng.range(76.0, 90.0);
  // k runs 60..63, one tile for each variant.
  switch (k % 4) {
    case 0: ring(pic, rng, kCentre, kCentre, r, 0.0, c, a); break;
    case 1:
      ring(pic, rng, kCentre, kCentre, r, 0.9, c, a);
      spill(pic, rng, kCentre + 0.5 * r, kCentre + 0.55 * r, 8.0, c, a);
      break;
    case 2:
      // Two overlapping, offset rings, the second one fainter and with a gap.
      ring(pic, rng, kCentre - 8, kCentre - 6, r - 6, 0.0, c, a);
      ring(pic, rng, kCentre + 8, kCentre + 7, r - 6, 0.7, c, a * 0.7);
      break;
    default:
      ring(pic, rng, kCentre, kCentre, r, 0.4, c, a);
      spill(pic, rng, kCentre - 0.3 * r, kCentre + 0.2 * r, 14.0, c, a * 0.5);
      break;
  }
}

}  // namespace

std::vector<uint8_t> draw_cabin_atlas() {
  // The buffer holds four bytes per pixel, zeroed wherever no tile is drawn.
  std::vector<uint8_t> rgba(static_cast<size_t>(kAtlasSize) * kAtlasSize * 4, 0);
  for (int k = 0; k < 64; ++k) {
    Picture tile(kTileSize);
    // The seed depends only on k, so each tile comes out the same on every run, independent of the
    // others.
    Rng rng(0xcab10000u + static_cast<uint32_t>(k) * 7919u);
    // Tiles 0-15 are shoe prints, 16-23 smudges, 24-31 soil, 32-39 wear, 40-47 crumbs, 48-59
    // stains and 60-63 rings.
    if (k < 16) {
      shoe(tile, rng, k);
    } else if (k < 24) {
      smudge(tile, rng);
    } else if (k < 32) {
      soil(tile, rng);
    } else if (k < 40) {
      wear(tile, rng);
    } else if (k < 48) {
      crumbs(tile, rng);
    } else if (k < 60) {
      stain(tile, rng, k);
    } else {
      table_ring(tile, rng, k);
    }
    // Tile k is placed into the atlas buffer by put_tile, with the tile margin.
    put_tile(rgba, kAtlasSize, k, tile, kTileMargin);
  }
  return rgba;
}

}  // namespace qmw::assets
