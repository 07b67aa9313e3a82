// Marks laid out at their real sizes over a windshield and a carpet, sampled from the atlas's
// mip levels as the effect's quads are: how the atlases look from a seat.
#include <cmath>

#include "paint.h"
#include "preview.h"
#include "textures.h"

namespace qmw::assets {
namespace {

// One level of the chain: size texels per side, four doubles per texel.
struct Mip {
  int size;
  std::vector<double> px;  // premultiplied r, g, b, a
};

// Level 0 premultiplies the kAtlasSize-square bytes; each further level is an unrounded 2 x 2
// average of the last, so 2048 gives six levels, down to 64.
std::vector<Mip> mips(const std::vector<uint8_t>& rgba) {
  std::vector<Mip> out;
  Mip level{kAtlasSize, std::vector<double>(rgba.size())};
  for (size_t i = 0; i < rgba.size(); i += 4) {
    double a = rgba[i + 3] / 255.0;
    for (int c = 0; c < 3; ++c) level.px[i + c] = rgba[i + c] / 255.0 * a;
    level.px[i + 3] = a;
  }
  out.push_back(level);
  while (out.back().size > 64) {
    // Every read of src finishes before push_back, which may reallocate out and leave src
    // dangling.
    const Mip& src = out.back();
    int m = src.size / 2;
    Mip next{m, std::vector<double>(static_cast<size_t>(m) * m * 4)};
    for (int y = 0; y < m; ++y) {
      for (int x = 0; x < m; ++x) {
        for (int c = 0; c < 4; ++c) {
          auto at = [&](int sx, int sy) { return src.px[(static_cast<size_t>(sy) * src.size + sx) * 4 + c]; };
          next.px[(static_cast<size_t>(y) * m + x) * 4 + c] =
              (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1)) / 4;
        }
      }
    }
    out.push_back(std::move(next));
  }
  return out;
}

// strength scales colour and alpha alike, fading the whole mark.
struct Mark {
  int tile;
  double x, y;           // the mark's point, px
  double width, height;  // px
  double angle;          // radians
  double anchor;         // share of the height towards growing t (up the picture)
  TileBlend blend;
  double strength;
};

// at does no bounds check, so callers clip first.
struct Canvas {
  int w, h;
  std::vector<double> rgb;
  double* at(int x, int y) { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
};

void draw(Canvas& canvas, const std::vector<Mip>& chain, const Mark& m) {
  // Texels per screen pixel, halved per level while above 1.5: width 40 gives 6.4, 3.2, 1.6, then
  // 0.8, so it uses level 3.
  double ratio = kTileSize / m.width;
  size_t level = 0;
  while (ratio > 1.5 && level + 1 < chain.size()) {
    ratio /= 2;
    ++level;
  }
  const Mip& mip = chain[level];
  // The tile's side at this level: at level 3 (size 256) it is 256 * 256 / 2048 = 32.
  double tile_px = kTileSize * mip.size / static_cast<double>(kAtlasSize);
  double tx = (m.tile % 8) * tile_px;
  double ty = (m.tile / 8) * tile_px;
  // Growing t points up the picture.
  double ts_x = cosine(m.angle), ts_y = -sine(m.angle);
  // At angle 0, s runs right and t runs along (0, -1) on screen; the angle turns both together.
  double tb_x = -sine(m.angle), tb_y = -cosine(m.angle);
  // A square of half-side width + height holds the whole rotated quad for any anchor from 0 to 1.
  double reach = m.width + m.height;
  for (int y = static_cast<int>(m.y - reach); y < m.y + reach; ++y) {
    for (int x = static_cast<int>(m.x - reach); x < m.x + reach; ++x) {
      if (x < 0 || y < 0 || x >= canvas.w || y >= canvas.h) continue;
      double rx = x + 0.5 - m.x;
      double ry = y + 0.5 - m.y;
      // u runs from 0 to 1 across the width and is 0.5 at the point.
      double u = (rx * ts_x + ry * ts_y + m.width / 2) / m.width;
      // v equals anchor at the point and 0 at the quad's edge anchor * height along t, which
      // samples the tile's first row; with 0.72, the point falls 72 % of the way down the tile.
      double v = (m.anchor * m.height - (rx * tb_x + ry * tb_y)) / m.height;
      if (u < 0 || u >= 1 || v < 0 || v >= 1) continue;
      double sx = tx + u * tile_px - 0.5;
      double sy = ty + v * tile_px - 0.5;
      int ix = static_cast<int>(std::floor(sx));
      int iy = static_cast<int>(std::floor(sy));
      double fx = sx - ix;
      double fy = sy - iy;
      double s[4] = {0, 0, 0, 0};
      for (int k = 0; k < 4; ++k) {
        int px = ix + (k & 1);
        int py = iy + (k >> 1);
        // Clamps to the whole mip, not the tile, so samples at a tile's edge read the neighbouring
        // tile's texels.
        px = px < 0 ? 0 : (px >= mip.size ? mip.size - 1 : px);
        py = py < 0 ? 0 : (py >= mip.size ? mip.size - 1 : py);
        // Bit 0 of k picks the right column and bit 1 the lower row; the four weights sum to 1.
        double wgt = ((k & 1) ? fx : 1 - fx) * ((k >> 1) ? fy : 1 - fy);
        for (int c = 0; c < 4; ++c) s[c] += wgt * mip.px[(static_cast<size_t>(py) * mip.size + px) * 4 + c];
      }
      double* d = canvas.at(x, y);
      for (int c = 0; c < 3; ++c) {
        double src = s[c] * m.strength;
        double a = s[3] * m.strength;
        if (m.blend == TileBlend::Over) d[c] = d[c] * (1 - a) + src;
        // Multiply darkens by the colour where the mark covers and keeps d where alpha is 0;
        // Lighten ignores alpha.
        if (m.blend == TileBlend::Multiply) d[c] = d[c] * src + d[c] * (1 - a);
        if (m.blend == TileBlend::Lighten) d[c] = d[c] * 0.6 * src + d[c];
      }
    }
  }
}

bool save(const std::string& path, const Canvas& canvas) {
  std::vector<uint8_t> out(static_cast<size_t>(canvas.w) * canvas.h * 4, 255);
  for (size_t i = 0; i < static_cast<size_t>(canvas.w) * canvas.h; ++i) {
    for (int c = 0; c < 3; ++c) out[i * 4 + c] = to_byte(canvas.rgb[i * 3 + c]);
  }
  return write_png(path, out, canvas.w, canvas.h);
}

}  // namespace

// One Rng, seeded 42, feeds both scenes in order, so any change to the windshield draws shifts
// every carpet mark.
bool preview_scenes(const std::string& dir, const std::vector<uint8_t>& windshield, const std::vector<uint8_t>& cabin) {
  // 250 x 150 mm of windshield at 4 px per mm, against the sky.
  Canvas glass{1000, 600, std::vector<double>(1000 * 600 * 3)};
  for (int y = 0; y < glass.h; ++y) {
    for (int x = 0; x < glass.w; ++x) {
      double t = y / 600.0;
      double* d = glass.at(x, y);
      d[0] = mix(0.55, 0.78, t);
      d[1] = mix(0.66, 0.82, t);
      d[2] = mix(0.82, 0.88, t);
    }
  }
  std::vector<Mip> chain = mips(windshield);
  Rng rng(42);
  const double mm = 4.0;
  for (int i = 0; i < 45; ++i) {
    double kind = rng.next();
    double r5 = rng.next();
    double d;
    int tile;
    bool square = false;
    // 45 % small strikes (tiles 32-47, square quads), 30 % medium (16-31) and 25 % large (0-15),
    // the last two up to half again taller than wide.
    if (kind < 0.45) {
      d = 1.0 + 1.3 * r5;
      tile = 32 + rng.below(16);
      square = true;
    } else if (kind < 0.75) {
      d = 2.0 + 3.0 * r5 * r5;
      tile = 16 + rng.below(16);
    } else {
      d = 2.5 + 3.5 * r5 * r5;
      tile = rng.below(16);
    }
    // d = 2 gives 2 * 256 / 96 * 4, about 21.3 px.
    double width = d * 256 / 96 * mm;
    double height = square ? width : width * (1.0 + 0.5 * rng.next());
    // Tilted up to 0.2 rad either way and anchored at 0.72, where the windshield atlas puts each
    // impact.
    draw(glass, chain, {tile, rng.next() * glass.w, rng.next() * glass.h, width, height, (rng.next() - 0.5) * 0.4, 0.72,
                        TileBlend::Over, 1.0});
  }
  for (int i = 0; i < 70; ++i) {
    // Grit spans 0.25 * 256 / 40 * 4 = 6.4 px to 16.6 px, on tiles 48-63, centred on its point.
    double size = (0.25 + 0.4 * rng.next()) * 256 / 40 * mm;
    draw(glass, chain, {48 + rng.below(16), rng.next() * glass.w, rng.next() * glass.h, size, size, 0.0, 0.5,
                        TileBlend::Over, 1.0});
  }
  if (!save(dir + "/windshield_scene.png", glass)) return false;

  // 1.6 x 1.0 m of carpet at 0.5 px per mm.
  Canvas carpet{800, 500, std::vector<double>(800 * 500 * 3)};
  for (int y = 0; y < carpet.h; ++y) {
    for (int x = 0; x < carpet.w; ++x) {
      // n is 0.9 plus a tenth of the noise, dimming a blue-grey base.
      double n = 0.9 + 0.1 * value_noise(x / 1.5, y / 1.5, 5);
      double* d = carpet.at(x, y);
      d[0] = 0.36 * n;
      d[1] = 0.40 * n;
      d[2] = 0.48 * n;
    }
  }
  chain = mips(cabin);
  // Positions and sizes are in mm times px: 1600 mm across maps to the canvas's 800 px.
  const double px = 0.5;  // per mm
  // z takes 100, 500 and 900, and x takes 100, 500, 900 and 1300: twelve 400 px marks from tiles
  // 24-31, each jittered up to 80 mm, turned any way, at strength 0.3 to 1.
  for (double z = 100; z < 1000; z += 400) {
    for (double x = 100; x < 1600; x += 400) {
      draw(carpet, chain, {24 + rng.below(8), (x + rng.range(-80.0, 80.0)) * px, (z + rng.range(-80.0, 80.0)) * px,
                           800 * px, 800 * px, rng.next() * 6.28, 0.5, TileBlend::Multiply, rng.range(0.3, 1.0)});
    }
  }
  // z takes 150, 500 and 850: three marks from tiles 32-39, centred at x = 800 mm.
  for (double z = 150; z < 1000; z += 350) {
    double size = (500 + 200 * rng.next()) * px;
    draw(carpet, chain, {32 + rng.below(8), 800 * px, z * px, size, size, (rng.next() - 0.5) * 0.3, 0.5,
                         TileBlend::Multiply, 1.0});
  }
  for (int i = 0; i < 14; ++i) {
    double size = (0.92 + 0.16 * rng.next()) * 388.9 * px;
    // Half the marks turn by pi, so tiles 0-15 face either way.
    double flip = rng.next() < 0.5 ? 0.0 : kPi;
    draw(carpet, chain, {rng.below(16), rng.range(500.0, 1100.0) * px, rng.next() * 1000 * px, size, size,
                         flip + (rng.next() - 0.5) * 0.35, 0.5, TileBlend::Multiply, 1.0});
  }
  for (int i = 0; i < 6; ++i) {
    // Six Multiply marks from tiles 16-23, 125 to 275 px across.
    double size = (250 + 300 * rng.next()) * px;
    draw(carpet, chain, {16 + rng.below(8), rng.next() * 1600 * px, rng.next() * 1000 * px, size, size,
                         (rng.next() - 0.5) * 0.8, 0.5, TileBlend::Multiply, 1.0});
  }
  for (int i = 0; i < 40; ++i) {
    // Forty Lighten marks from tiles 40-47, 40 to 90 px across, drawn last over the rest.
    double size = (80 + 100 * rng.next()) * px;
    draw(carpet, chain, {40 + rng.below(8), rng.next() * 1600 * px, rng.next() * 1000 * px, size, size,
                         rng.next() * 6.28, 0.5, TileBlend::Lighten, 1.0});
  }
  return save(dir + "/cabin_scene.png", carpet);
}

}  // namespace qmw::assets
