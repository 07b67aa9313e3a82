/*
 * Renders developer previews of the effect's textures to PNG files. preview_atlas premultiplies
 * the atlas, composites it over mid grey with each tile's blend from blend_of, and writes the
 * whole atlas at half size plus eight full-size rows of tiles. preview_sheet alpha-tests and
 * screen-blends a sheet over dark glass at three levels, near and far, then writes a tiled repeat.
 * Both shrink images with half and stop at the first failed write.
 */
#include "preview.h"

#include "paint.h"
#include "textures.h"

namespace qmw::assets {
namespace {

double channel(const std::vector<uint8_t>& rgba, size_t i) { return rgba[i] / 255.0; }

// The 2 x 2 box filter the effect builds its mip levels with.
std::vector<uint8_t> half(const std::vector<uint8_t>& src, int n, int rows = 0) {
  // Odd sizes round down: n = 5 gives m = 2. With rows = 0 the source is n x n; otherwise it is n
  // wide and rows high.
  int m = n / 2;
  int mr = (rows > 0 ? rows : n) / 2;
  std::vector<uint8_t> out(static_cast<size_t>(m) * mr * 4, 0);
  for (int y = 0; y < mr; ++y) {
    for (int x = 0; x < m; ++x) {
      for (int c = 0; c < 4; ++c) {
        auto at = [&](int sx, int sy) { return static_cast<int>(src[(static_cast<size_t>(sy) * n + sx) * 4 + c]); };
        int sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1);
        // Adding 2 before the shift rounds to nearest: 10, 11, 11, 11 sum to 43, and (43 + 2) >> 2
        // gives 11, not 10.
        out[(static_cast<size_t>(y) * m + x) * 4 + c] = static_cast<uint8_t>((sum + 2) >> 2);
      }
    }
  }
  return out;
}

std::string file(const std::string& dir, const std::string& name, const std::string& suffix) {
  return dir + "/" + name + suffix + ".png";
}

}  // namespace

bool preview_atlas(const std::string& dir, const std::string& name, const std::vector<uint8_t>& rgba,
                   TileBlend (*blend_of)(int tile)) {
  // Premultiplied as the effect loads it, then blended over grey as the effect draws it.
  std::vector<uint8_t> pre(rgba.size());
  for (size_t i = 0; i < rgba.size(); i += 4) {
    int a = rgba[i + 3];
    // Rounds to nearest: colour 200 at alpha 128 gives (25600 + 127) / 255 = 100.
    for (int c = 0; c < 3; ++c) pre[i + c] = static_cast<uint8_t>((rgba[i + c] * a + 127) / 255);
    pre[i + 3] = static_cast<uint8_t>(a);
  }
  const double grey = 0.5;
  std::vector<uint8_t> shown(rgba.size());
  for (int y = 0; y < kAtlasSize; ++y) {
    for (int x = 0; x < kAtlasSize; ++x) {
      size_t i = (static_cast<size_t>(y) * kAtlasSize + x) * 4;
      // Tiles run row by row, eight per row: pixel (300, 600) is in tile 2 * 8 + 1 = 17.
      int tile = (y / kTileSize) * 8 + x / kTileSize;
      TileBlend blend = blend_of(tile);
      double a = channel(pre, i + 3);
      bool border = x % kTileSize == 0 || y % kTileSize == 0;
      for (int c = 0; c < 3; ++c) {
        double s = channel(pre, i + c);
        double v = grey;
        if (blend == TileBlend::Over) v = grey * (1 - a) + s;
        if (blend == TileBlend::Multiply) v = grey * s + grey * (1 - a);
        // Lighten ignores alpha: s = 1 gives 0.5 * 0.6 + 0.5 = 0.8, while a transparent texel,
        // premultiplied to 0, leaves grey.
        if (blend == TileBlend::Lighten) v = grey * 0.6 * s + grey;
        shown[i + c] = to_byte(border ? 0.35 : v);
      }
      shown[i + 3] = 255;
    }
  }
  if (!write_png(file(dir, name, "_preview"), half(shown, kAtlasSize), kAtlasSize / 2, kAtlasSize / 2)) return false;
  for (int row = 0; row < 8; ++row) {
    // Each strip is kTileSize whole atlas rows, so strip row holds tiles row * 8 to row * 8 + 7.
    std::vector<uint8_t> strip(shown.begin() + static_cast<ptrdiff_t>(row) * kTileSize * kAtlasSize * 4,
                               shown.begin() + static_cast<ptrdiff_t>(row + 1) * kTileSize * kAtlasSize * 4);
    if (!write_png(file(dir, name, "_row" + std::to_string(row)), strip, kAtlasSize, kTileSize)) return false;
  }
  return true;
}

bool preview_sheet(const std::string& dir, const std::string& name, const std::vector<uint8_t>& rgba, bool wrap_t) {
  const Colour glass{0.07, 0.08, 0.10};
  const double levels[3] = {0.3, 0.6, 1.0};
  // Alpha test (texel alpha <= level) and the screen blend over the glass.
  auto render = [&](const std::vector<uint8_t>& tex, int n, double level) {
    std::vector<uint8_t> out(static_cast<size_t>(n) * n * 4);
    for (size_t i = 0; i < out.size(); i += 4) {
      // At level 0.3, a texel of alpha 0.2 shows, while one of alpha 0.5 counts as colour 0 and
      // leaves the glass as it is.
      bool pass = channel(tex, i + 3) <= level;
      const double bg[3] = {glass.r, glass.g, glass.b};
      for (int c = 0; c < 3; ++c) {
        double s = pass ? channel(tex, i + c) : 0.0;
        // Equal to 1 - (1 - bg)(1 - s), so it only lightens, and s = 0 keeps the glass.
        out[i + c] = to_byte(bg[c] * (1 - s) + s);
      }
      out[i + 3] = 255;
    }
    return out;
  };
  const int panel = kSheetSize / 2;
  std::vector<uint8_t> board(static_cast<size_t>(panel) * 3 * panel * 2 * 4, 255);
  // Nearest-neighbour copy of a panel-sized square to (px, py), each source texel repeated scale
  // times each way; n * scale must reach panel, as 512 * 1 and 256 * 2 do.
  auto put = [&](const std::vector<uint8_t>& img, int n, int scale, int px, int py) {
    for (int y = 0; y < panel; ++y) {
      for (int x = 0; x < panel; ++x) {
        size_t from = (static_cast<size_t>(y / scale) * n + x / scale) * 4;
        size_t to = (static_cast<size_t>(py + y) * panel * 3 + px + x) * 4;
        for (int c = 0; c < 4; ++c) board[to + c] = img[from + c];
      }
    }
  };
  // Mip level 2 (1024 to 512 to 256), filtered before the alpha test so averaged thresholds decide
  // what shows from afar.
  std::vector<uint8_t> far = half(half(rgba, kSheetSize), kSheetSize / 2);
  for (int i = 0; i < 3; ++i) {
    // Near panels render at full size and halve the result to fit; far panels render level 2 and
    // double each texel.
    put(half(render(rgba, kSheetSize, levels[i]), kSheetSize), panel, 1, i * panel, 0);
    put(render(far, kSheetSize / 4, levels[i]), kSheetSize / 4, 2, i * panel, panel);
  }
  if (!write_png(file(dir, name, "_levels"), board, panel * 3, panel * 2)) return false;
  std::vector<uint8_t> full = render(rgba, kSheetSize, 1.0);
  int rows = wrap_t ? 2 : 1;
  std::vector<uint8_t> tiled(static_cast<size_t>(kSheetSize) * 2 * kSheetSize * rows * 4);
  for (int y = 0; y < kSheetSize * rows; ++y) {
    for (int x = 0; x < kSheetSize * 2; ++x) {
      // Modulo repeats the sheet, so opposite edges meet and any seam shows.
      size_t from = (static_cast<size_t>(y % kSheetSize) * kSheetSize + x % kSheetSize) * 4;
      size_t to = (static_cast<size_t>(y) * kSheetSize * 2 + x) * 4;
      for (int c = 0; c < 4; ++c) tiled[to + c] = full[from + c];
    }
  }
  // Halved before writing: kSheetSize wide and kSheetSize * rows / 2 high.
  return write_png(file(dir, name, "_tiled"), half(tiled, kSheetSize * 2, kSheetSize * rows), kSheetSize, kSheetSize * rows / 2);
}

}  // namespace qmw::assets
