// The views scenario through qmw-sim with the built plugin file: the shape aircraft's 3D view
// saved from the seat, the cabin and outside, in reverse z and with the GL state unhelpful
// (the same picture as the plain one); the demo CL650 at full dirt from the seat, where the
// plugin draws, the same from unhelpful GL state as from the plain one; without a mistake of
// the plugin.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/e2e/harness.h"

namespace {

using namespace e2e;

struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
};

Image load(const fs::path& path) {
  Image image;
  int n = 0;
  unsigned char* data = stbi_load(path.c_str(), &image.width, &image.height, &n, 4);
  if (!data) return image;
  image.rgba.assign(data, data + static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
  stbi_image_free(data);
  return image;
}

TEST(Views, EveryPictureIsSavedAndReverseZLooksTheSame) {
  const fs::path out = fs::temp_directory_path() / ("qmw-views-" + std::to_string(::getpid()));
  fs::remove_all(out);
  const std::string command = "'" QMW_SIM_EXE "' --plugin '" QMW_PLUGIN_FILE "' --scenario '" QMW_SOURCE_DIR
                              "/scenarios/views.flight' --out '" + out.string() + "' > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << "qmw-sim failed or the host saw mistakes";
  for (const char* name : {"view_pilot", "view_panel", "view_cabin", "view_outside", "view_outside_rear",
                           "view_pilot_reverse_z", "view_unhelpful", "cl650_dirt", "cl650_dirt_unhelpful",
                           "cl650_clean"}) {
    const Image image = load(out / (std::string(name) + ".png"));
    EXPECT_EQ(image.width, 960) << name;
    EXPECT_EQ(image.height, 600) << name;
  }
  const Image normal = load(out / "view_pilot.png");
  const Image reverse = load(out / "view_pilot_reverse_z.png");
  ASSERT_EQ(normal.rgba.size(), reverse.rgba.size());
  EXPECT_LT(differing_pixels(normal.rgba, reverse.rgba), normal.rgba.size() / 4 / 1000)
      << "pixels that differ in reverse z";
  // The unhelpful GL state changes nothing of the scene (the plugin, with no CL650 to draw
  // on, draws nothing here).
  const Image unhelpful = load(out / "view_unhelpful.png");
  EXPECT_TRUE(unhelpful.rgba == normal.rgba) << "the unhelpful picture differs from the plain one";
  // On the CL650 the plugin draws the dirt over much of the picture, and draws it the same
  // from unhelpful GL state.
  const Image dirt = load(out / "cl650_dirt.png");
  const Image clean = load(out / "cl650_clean.png");
  const Image dirt_unhelpful = load(out / "cl650_dirt_unhelpful.png");
  ASSERT_EQ(dirt.rgba.size(), clean.rgba.size());
  ASSERT_EQ(dirt.rgba.size(), dirt_unhelpful.rgba.size());
  EXPECT_GT(differing_pixels(dirt.rgba, clean.rgba), dirt.rgba.size() / 4 / 10) << "pixels the dirt changes";
  EXPECT_EQ(differing_pixels(dirt_unhelpful.rgba, dirt.rgba), 0u) << "pixels that differ from unhelpful GL state";
  // From outside, the aircraft stands in the middle of the picture: neither sky nor ground.
  const Image outside = load(out / "view_outside.png");
  const std::size_t middle = (300 * 960 + 480) * 4;
  const int r = outside.rgba[middle], g = outside.rgba[middle + 1], b = outside.rgba[middle + 2];
  EXPECT_FALSE(b > r + 40) << "sky in the middle";
  EXPECT_FALSE(std::abs(r - 107) < 4 && std::abs(g - 112) < 4) << "ground in the middle";
  fs::remove_all(out);
}

}  // namespace
