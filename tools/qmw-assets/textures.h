// The dirt effect's textures: 8-bit straight (not premultiplied) RGBA, first row first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qmw::assets {

constexpr int kAtlasSize = 2048;  // 8 x 8 tiles
constexpr int kTileSize = 256;
constexpr int kTileMargin = 16;   // fully transparent pixels on every side of a tile
constexpr int kSheetSize = 1024;

std::vector<uint8_t> draw_windshield_atlas();
std::vector<uint8_t> draw_cabin_atlas();
std::vector<uint8_t> draw_cockpit_atlas();
std::vector<uint8_t> draw_dust_sheet();
std::vector<uint8_t> draw_spots_sheet();
std::vector<uint8_t> draw_streaks_sheet();

}  // namespace qmw::assets
