// qmw-assets OUT_DIR [--preview DIR]
// Draws the dirt effect's six textures into OUT_DIR (the repository's assets/ folder holds the
// committed result); with --preview also pictures of how they look when drawn.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "preview.h"
#include "textures.h"

namespace qmw::assets {
namespace {

// Sink for stbi_write_png_to_func: the context is the output vector, and each chunk is appended in
// the order it arrives, so the vector ends up holding the whole PNG.
void append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

TileBlend windshield_blend(int) { return TileBlend::Over; }
// Tiles 40 to 47 (row 5 of the 8 x 8 atlas) are previewed with Lighten; every other tile uses
// Multiply.
TileBlend cabin_blend(int tile) { return tile >= 40 && tile < 48 ? TileBlend::Lighten : TileBlend::Multiply; }
// Row 1 (tiles 8 to 15) holds the cockpit keys, which are drawn Over; the other rows use Multiply.
TileBlend cockpit_blend(int tile) { return tile >= 8 && tile < 16 ? TileBlend::Over : TileBlend::Multiply; }

}  // namespace

// The whole file is built in memory, then written and closed with every error checked.
bool write_png(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height) {
  std::vector<uint8_t> png;
  stbi_write_png_compression_level = 9;  // fixed, so the bytes never change
  // Four channels with a stride of width * 4 bytes; a result of 0 means encoding failed.
  if (stbi_write_png_to_func(append, &png, width, height, 4, rgba.data(), width * 4) == 0) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // The call is placed before && ok so that flush and close still run after a failed fwrite, and
  // the file is always closed.
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

}  // namespace qmw::assets

int main(int argc, char** argv) {
  using namespace qmw::assets;
  std::string out;
  std::string preview;
  // The first argument that does not start with '-' becomes OUT_DIR. A second positional, an
  // unknown flag, or --preview with no value clears out so that usage is printed; for example,
  // "qmw-assets a b" ends with out empty.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--preview" && i + 1 < argc) {
      preview = argv[++i];
    } else if (out.empty() && !arg.empty() && arg[0] != '-') {
      out = arg;
    } else {
      out.clear();
      break;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: qmw-assets OUT_DIR [--preview DIR]\n");
    // Exit code 2 marks bad arguments, and 1 marks write failures.
    return 2;
  }
  struct Item {
    const char* name;
    std::vector<uint8_t> (*draw)();
    int size;
    TileBlend (*blend)(int);
    bool wrap_t;
  };
  // An item with a blend function is previewed as an atlas; a null blend selects preview_sheet,
  // which takes wrap_t instead.
  const Item items[] = {
      {"dirt_atlas", draw_windshield_atlas, kAtlasSize, windshield_blend, false},
      {"cabin_atlas", draw_cabin_atlas, kAtlasSize, cabin_blend, false},
      {"cockpit_atlas", draw_cockpit_atlas, kAtlasSize, cockpit_blend, false},
      {"stains_dust", draw_dust_sheet, kSheetSize, nullptr, true},
      {"stains_spots", draw_spots_sheet, kSheetSize, nullptr, true},
      {"stains_streaks", draw_streaks_sheet, kSheetSize, nullptr, false},
  };
  int status = 0;
  std::vector<std::vector<uint8_t>> drawn;
  drawn.reserve(std::size(items));  // references into it stay valid
  for (const Item& item : items) {
    drawn.push_back(item.draw());
    const std::vector<uint8_t>& rgba = drawn.back();
    std::string path = out + "/" + item.name + ".png";
    if (!write_png(path, rgba, item.size, item.size)) {
      std::fprintf(stderr, "qmw-assets: cannot write %s\n", path.c_str());
      status = 1;
      // A failed write skips only this item's previews. Its pixels stay in drawn, so the indices
      // used after the loop still match.
      continue;
    }
    if (preview.empty()) continue;
    bool ok = item.blend != nullptr ? preview_atlas(preview, item.name, rgba, item.blend)
                                    : preview_sheet(preview, item.name, rgba, item.wrap_t);
    if (!ok) {
      std::fprintf(stderr, "qmw-assets: cannot write the previews of %s into %s\n", item.name, preview.c_str());
      status = 1;
    }
  }
  // drawn[0] and drawn[1] are the dirt and cabin atlases only because of the order of items;
  // reordering items changes what the scenes receive.
  if (!preview.empty() && !preview_scenes(preview, drawn[0], drawn[1])) {
    std::fprintf(stderr, "qmw-assets: cannot write the scenes into %s\n", preview.c_str());
    status = 1;
  }
  return status;
}
