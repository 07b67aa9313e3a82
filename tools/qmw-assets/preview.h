// Pictures of how the textures look when drawn, for a developer's eyes only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qmw::assets {

bool write_png(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height);

// How the effect blends a tile: over (premultiplied), darkening multiply, or lightening (fine marks).
enum class TileBlend { Over, Multiply, Lighten };

// The atlas at half size over mid grey, each tile blended as `blend_of(tile)` says, plus each
// row of tiles at full size.
bool preview_atlas(const std::string& dir, const std::string& name, const std::vector<uint8_t>& rgba,
                   TileBlend (*blend_of)(int tile));

// The sheet over dark glass at shown levels 0.3, 0.6 and 1.0, near (full detail) and far
// (its mip level 2), plus 2 x 2 repeats at level 1.0 to show the seams.
bool preview_sheet(const std::string& dir, const std::string& name, const std::vector<uint8_t>& rgba,
                   bool wrap_t);

// Windshield strikes and grit, and carpet marks and crumbs, scattered at their real sizes.
bool preview_scenes(const std::string& dir, const std::vector<uint8_t>& windshield, const std::vector<uint8_t>& cabin);

}  // namespace qmw::assets
