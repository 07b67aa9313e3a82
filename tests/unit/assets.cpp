// The dirt effect's committed textures: sizes, tile margins, what each family of marks needs
// to look right under its blend, the stain sheets' thresholds and seams, and that the generator
// in tools/qmw-assets writes exactly the committed bytes.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kTile = 256;
constexpr int kMargin = 16;

struct Image {
  int width = 0;
  int height = 0;
  int channels = 0;  // as stored in the file
  std::vector<unsigned char> rgba;
  int at(int x, int y, int c) const { return rgba[(static_cast<size_t>(y) * width + x) * 4 + c]; }
};

fs::path asset(const std::string& name) { return fs::path(QMW_SOURCE_DIR) / "assets" / name; }

Image load(const fs::path& path) {
  Image image;
  unsigned char* data = stbi_load(path.string().c_str(), &image.width, &image.height, &image.channels, 4);
  if (data == nullptr) return image;
  image.rgba.assign(data, data + static_cast<size_t>(image.width) * image.height * 4);
  stbi_image_free(data);
  return image;
}

std::vector<char> bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct TileStats {
  long covered = 0;         // pixels with alpha above 0
  long margin_covered = 0;  // of them, in the tile's outer 16 px
  double luminance = 0;     // mean straight luminance of the covered pixels, weighted by alpha
  double weight = 0;
  double centroid_y = 0;    // alpha-weighted row inside the tile
  double core_y = 0;        // mean row of the dense dark pixels (a bug's remains)
  long core = 0;
};

TileStats tile_stats(const Image& atlas, int k) {
  TileStats s;
  int ox = (k % 8) * kTile;
  int oy = (k / 8) * kTile;
  for (int y = 0; y < kTile; ++y) {
    for (int x = 0; x < kTile; ++x) {
      int a = atlas.at(ox + x, oy + y, 3);
      if (a == 0) continue;
      ++s.covered;
      if (x < kMargin || y < kMargin || x >= kTile - kMargin || y >= kTile - kMargin) ++s.margin_covered;
      double w = a / 255.0;
      double lum = (0.299 * atlas.at(ox + x, oy + y, 0) + 0.587 * atlas.at(ox + x, oy + y, 1) +
                    0.114 * atlas.at(ox + x, oy + y, 2)) / 255.0;
      s.luminance += lum * w;
      s.centroid_y += y * w;
      s.weight += w;
      if (a >= 153 && lum < 0.35) {
        s.core_y += y;
        ++s.core;
      }
    }
  }
  if (s.weight > 0) {
    s.luminance /= s.weight;
    s.centroid_y /= s.weight;
  }
  if (s.core > 0) s.core_y /= static_cast<double>(s.core);
  return s;
}

struct AtlasCase {
  const char* file;
  int used;  // tiles 0 .. used-1 carry marks
};

class Atlas : public ::testing::TestWithParam<AtlasCase> {};

TEST_P(Atlas, IsA2048PxRgbaPictureOfTilesWithTransparentMargins) {
  Image atlas = load(asset(GetParam().file));
  ASSERT_EQ(atlas.width, 2048) << GetParam().file;
  ASSERT_EQ(atlas.height, 2048);
  EXPECT_EQ(atlas.channels, 4);
  for (int k = 0; k < 64; ++k) {
    TileStats s = tile_stats(atlas, k);
    EXPECT_EQ(s.margin_covered, 0) << GetParam().file << " tile " << k << " bleeds into its margin";
    if (k < GetParam().used) {
      EXPECT_GT(s.covered, 300) << GetParam().file << " tile " << k << " is empty";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Assets, Atlas,
                         ::testing::Values(AtlasCase{"dirt_atlas.png", 64}, AtlasCase{"cabin_atlas.png", 64},
                                           AtlasCase{"cockpit_atlas.png", 32}));

TEST(WindshieldAtlas, StrikesSitAtTheAnchorWithTheirSmearUpTheGlass) {
  Image atlas = load(asset("dirt_atlas.png"));
  ASSERT_EQ(atlas.width, 2048);
  for (int k = 0; k < 48; ++k) {
    TileStats s = tile_stats(atlas, k);
    // The quad puts its point 72 % of the tile's height below the first row: the remains lie there.
    EXPECT_NEAR(s.core_y, 0.72 * kTile, 12.0) << "tile " << k;
    // Large and medium strikes smear towards the first row (up the glass, downstream).
    if (k < 32) {
      EXPECT_LT(s.centroid_y, 0.72 * kTile - (k < 16 ? 8.0 : 3.0)) << "tile " << k;
    }
    EXPECT_LT(s.luminance, 0.75) << "tile " << k;
  }
  for (int k = 48; k < 64; ++k) EXPECT_GT(tile_stats(atlas, k).luminance, 0.6) << "grit tile " << k << " is not light";
}

// Sum over a tile's columns of the alpha change from row y to row y + 1.
long row_step(const Image& atlas, int k, int y) {
  int ox = (k % 8) * kTile;
  int oy = (k / 8) * kTile;
  long sum = 0;
  for (int x = 0; x < kTile; ++x) sum += std::abs(atlas.at(ox + x, oy + y + 1, 3) - atlas.at(ox + x, oy + y, 3));
  return sum;
}

TEST(WindshieldAtlas, LargeAndMediumStrikesEndSoftlyBelowTheImpact) {
  Image atlas = load(asset("dirt_atlas.png"));
  ASSERT_EQ(atlas.width, 2048);
  // The smear runs from the impact towards the first row; the row of pixels whose centres lie
  // just past the impact is where a smear cut off at the impact would show as a straight line.
  const int below = static_cast<int>(0.72 * kTile);  // first row centred below the impact
  const int above = below - 1;
  int sharpest = 0;
  for (int k = 0; k < 32; ++k) {
    long across = row_step(atlas, k, above);
    long largest_elsewhere = 0;
    for (int y = 0; y + 1 < kTile; ++y) {
      if (y != above) largest_elsewhere = std::max(largest_elsewhere, row_step(atlas, k, y));
    }
    if (across >= largest_elsewhere) ++sharpest;
    // A soft edge changes alpha across the impact's row about as much as across its neighbours;
    // a cut changes it several times as much.
    double neighbours = 0;
    for (int d = 1; d <= 3; ++d) neighbours += row_step(atlas, k, above - d) + row_step(atlas, k, above + d);
    neighbours /= 6.0;
    EXPECT_LT(static_cast<double>(across), 2.0 * neighbours)
        << "tile " << k << ": a hard edge at the impact's row (" << across << " against " << neighbours << " nearby)";
  }
  EXPECT_LE(sharpest, 2) << "the impact's row holds the sharpest alpha step of " << sharpest << " of 32 strike tiles";
}

TEST(CabinAtlas, MainMarksDarkenAndCrumbsAreLight) {
  Image atlas = load(asset("cabin_atlas.png"));
  ASSERT_EQ(atlas.width, 2048);
  for (int k = 0; k < 64; ++k) {
    double lum = tile_stats(atlas, k).luminance;
    if (k >= 40 && k < 48) {
      EXPECT_GT(lum, 0.8) << "crumb tile " << k;  // drawn lightening
    } else {
      EXPECT_LT(lum, 0.7) << "tile " << k;  // drawn multiplying: a darker tint
    }
  }
}

struct SheetCase {
  const char* file;
  bool wraps_t;
  int scale;  // px over which neighbours are alike
};

class Sheet : public ::testing::TestWithParam<SheetCase> {};

// The sheet averaged over blocks of n x n pixels (as one of its mip levels).
struct Blocks {
  int n = 1;
  int side = 1024;
  std::vector<double> v;
  double at(int x, int y, int c) const { return v[(static_cast<size_t>(y) * side + x) * 4 + c]; }
};

Blocks blocks(const Image& img, int n) {
  Blocks b{n, 1024 / n, std::vector<double>(static_cast<size_t>(1024 / n) * (1024 / n) * 4, 0.0)};
  for (int y = 0; y < 1024; ++y) {
    for (int x = 0; x < 1024; ++x) {
      for (int c = 0; c < 4; ++c) b.v[((y / n) * b.side + x / n) * 4 + c] += img.at(x, y, c) / double(n * n);
    }
  }
  return b;
}

// Mean absolute difference between two block rows or columns over all four channels.
double step(const Blocks& b, bool columns, int i, int j) {
  double sum = 0;
  for (int k = 0; k < b.side; ++k) {
    for (int c = 0; c < 4; ++c) sum += std::fabs(columns ? b.at(i, k, c) - b.at(j, k, c) : b.at(k, i, c) - b.at(k, j, c));
  }
  return sum / (b.side * 4.0);
}

TEST_P(Sheet, ThresholdsColoursAndSeams) {
  Image sheet = load(asset(GetParam().file));
  ASSERT_EQ(sheet.width, 1024) << GetParam().file;
  ASSERT_EQ(sheet.height, 1024);
  EXPECT_EQ(sheet.channels, 4);
  long stained = 0;
  long early = 0;
  long coloured_but_never = 0;
  for (int y = 0; y < 1024; ++y) {
    for (int x = 0; x < 1024; ++x) {
      int a = sheet.at(x, y, 3);
      bool colour = sheet.at(x, y, 0) + sheet.at(x, y, 1) + sheet.at(x, y, 2) > 0;
      // Where there is no stain the screen blend must leave the glass as it is.
      if (a == 255 && colour) ++coloured_but_never;
      if (a < 255 && colour) {
        ++stained;
        if (a <= 0.3 * 255) ++early;
      }
    }
  }
  EXPECT_EQ(coloured_but_never, 0);
  EXPECT_GT(stained, 1024L * 1024 / 50) << "hardly any stain";
  // Stains grow with the level: some show at 0.3, most only later.
  EXPECT_GT(early, stained / 20);
  EXPECT_LT(early, stained * 3 / 4);

  // Seamless: at the scale where neighbours look alike (single pixels for streaks, 8 px blocks
  // for the grainy dust and spots), the step across the wrap is no larger than the steps between
  // neighbours and well below the difference between unrelated rows or columns, which is what a
  // seam would look like.
  const Blocks b = blocks(sheet, GetParam().scale);
  auto check_wrap = [&](bool columns, const char* axis) {
    double largest = 0;
    double unrelated = 0;
    for (int i = 0; i + 1 < b.side; ++i) {
      largest = std::max(largest, step(b, columns, i, i + 1));
      unrelated += step(b, columns, i, (i + b.side / 2) % b.side);
    }
    unrelated /= b.side - 1;
    double wrap = step(b, columns, b.side - 1, 0);
    EXPECT_LE(wrap, largest) << "seam in " << axis;
    EXPECT_LT(wrap, 0.6 * unrelated) << "seam in " << axis;
  };
  check_wrap(true, "s");
  if (GetParam().wraps_t) check_wrap(false, "t");
}

INSTANTIATE_TEST_SUITE_P(Assets, Sheet,
                         ::testing::Values(SheetCase{"stains_dust.png", true, 8}, SheetCase{"stains_spots.png", true, 8},
                                           SheetCase{"stains_streaks.png", false, 1}));

TEST(AssetTool, RegeneratesTheCommittedFilesByteForByte) {
  const fs::path out = fs::temp_directory_path() / ("qmw-assets-" + std::to_string(::getpid()));
  fs::remove_all(out);
  ASSERT_TRUE(fs::create_directories(out));
  const std::string command = std::string("\"") + QMW_ASSETS_TOOL + "\" \"" + out.string() + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const char* name : {"dirt_atlas.png", "cabin_atlas.png", "cockpit_atlas.png", "stains_dust.png",
                           "stains_spots.png", "stains_streaks.png"}) {
    std::vector<char> made = bytes(out / name);
    EXPECT_FALSE(made.empty()) << name;
    EXPECT_TRUE(made == bytes(asset(name))) << name << " differs from the committed file";
  }
  fs::remove_all(out);
}

}  // namespace
