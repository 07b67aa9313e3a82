// The six PNG textures of the dirt effect (read, checked, mip-mapped on the CPU, uploaded
// once per file) and the upload of the geometry that changed into GPU buffers.
#include <GL/gl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "XPLMGraphics.h"
#include "common/files.h"
#include "dirt/dirt.h"
#include "common/log.h"

namespace {

// Any allocation the decoder asks for beyond this fails the decode: a PNG of the asset sizes
// needs far less, and a damaged or hostile file cannot make it allocate gigabytes.
constexpr std::size_t kMaxDecodeAllocation = std::size_t{128} << 20;

void* bounded_malloc(std::size_t bytes) { return bytes > kMaxDecodeAllocation ? nullptr : std::malloc(bytes); }
void* bounded_realloc(void* p, std::size_t bytes) {
  return bytes > kMaxDecodeAllocation ? nullptr : std::realloc(p, bytes);
}

}  // namespace

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 8192
#define STBI_MALLOC(bytes) bounded_malloc(bytes)
#define STBI_REALLOC(p, bytes) bounded_realloc(p, bytes)
#define STBI_FREE(p) std::free(p)
#include <stb_image.h>

namespace qmw {
namespace {

constexpr GLenum kMaxAnisotropy = 0x84FE;  // GL_TEXTURE_MAX_ANISOTROPY_EXT
constexpr int kMaxErrorsDrained = 64;

struct AssetKind {
  const char* noun;        // "atlas" or "stain sheet"
  const char* size_text;   // "2048" or "1024"
  int pixels;
  bool premultiplied;
};

constexpr AssetKind kAtlas{"atlas", "2048", dirt::kAtlasPixels, true};
constexpr AssetKind kSheet{"stain sheet", "1024", dirt::kSheetPixels, false};

// Only a regular file is read, opened without blocking: a FIFO in an asset's place would
// otherwise hold the simulator's frame until someone wrote to it. A file past the bound is
// refused before it is read.
ReadResult read_asset(const std::string& path, std::string& out) {
  ReadBounds bounds;
  bounds.max_bytes = dirt::kMaxAssetBytes;
  return read_file(path, bounds, out);
}

// Decodes a square PNG of exactly `pixels` per side into RGBA bytes; empty when it is not one.
std::vector<uint8_t> decode(const std::string& file, int pixels) {
  if (file.empty() || file.size() > static_cast<std::size_t>(INT32_MAX)) return {};
  const int length = static_cast<int>(file.size());
  const auto* bytes = reinterpret_cast<const stbi_uc*>(file.data());
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(bytes, length, &w, &h, &comp) || w != pixels || h != pixels) return {};
  stbi_uc* data = stbi_load_from_memory(bytes, length, &w, &h, &comp, 4);
  if (!data) return {};
  std::vector<uint8_t> rgba;
  if (w == pixels && h == pixels)
    rgba.assign(data, data + static_cast<std::size_t>(pixels) * static_cast<std::size_t>(pixels) * 4);
  stbi_image_free(data);
  return rgba;
}

}  // namespace

namespace dirt {

std::vector<uint8_t> half(const std::vector<uint8_t>& rgba, int size) {
  if (size < 2) return {};
  const std::size_t n = static_cast<std::size_t>(size);
  const std::size_t m = n / 2;
  std::vector<uint8_t> out(m * m * 4, 0);
  if (rgba.size() < n * n * 4) return out;
  for (std::size_t y = 0; y < m; ++y) {
    const uint8_t* row0 = rgba.data() + (2 * y) * n * 4;
    const uint8_t* row1 = row0 + n * 4;
    uint8_t* dst = out.data() + y * m * 4;
    for (std::size_t x = 0; x < m; ++x) {
      for (std::size_t c = 0; c < 4; ++c) {
        const unsigned sum = row0[8 * x + c] + row0[8 * x + 4 + c] + row1[8 * x + c] + row1[8 * x + 4 + c];
        dst[4 * x + c] = static_cast<uint8_t>((sum + 2) >> 2);
      }
    }
  }
  return out;
}

void premultiply(std::vector<uint8_t>& rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const unsigned a = rgba[i + 3];
    for (std::size_t c = 0; c < 3; ++c) rgba[i + c] = static_cast<uint8_t>((rgba[i + c] * a + 127) / 255);
  }
}

}  // namespace dirt

namespace {

// Loads one asset into a texture, or finds it loaded; 0 when it cannot be had.
uint32_t load_asset(Dirt& dirt, const std::string& relative, const AssetKind& kind, bool clamp_t) {
  const std::string path = dirt.plugin_dir + relative;
  for (const auto& [known, name] : dirt.textures)
    if (known == path) return static_cast<uint32_t>(name);

  std::string file;
  const ReadResult read = read_asset(path, file);
  // A file too large for any asset is no PNG of the size asked for; the reason for any
  // other failure is the read's.
  if (!read.ok() && read.status != ReadStatus::TooLarge) {
    dirt.fail(std::string("cannot read the ") + kind.noun + " " + path);
    return 0;
  }
  std::vector<uint8_t> pixels;
  if (read.ok()) pixels = decode(file, kind.pixels);
  file = {};
  if (pixels.empty()) {
    dirt.fail(std::string("the ") + kind.noun + " is not a " + kind.size_text + " px PNG: " + path);
    return 0;
  }
  if (kind.premultiplied) dirt::premultiply(pixels);

  int texture = 0;
  XPLMGenerateTextureNumbers(&texture, 1);
  if (texture <= 0) return 0;
  XPLMBindTexture2d(texture, 0);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // The image's first row goes up first, so it lies at t = 0.
  for (int level = 0, size = kind.pixels;; ++level) {
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    if (size <= 1) break;
    pixels = dirt::half(pixels, size);
    size /= 2;
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, kind.premultiplied ? GL_CLAMP_TO_EDGE : GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, kind.premultiplied || clamp_t ? GL_CLAMP_TO_EDGE : GL_REPEAT);
  glTexParameterf(GL_TEXTURE_2D, kMaxAnisotropy, 8.0f);
  // A driver without anisotropic filtering leaves an error; so may the upload. Neither matters.
  for (int i = 0; i < kMaxErrorsDrained && glGetError() != GL_NO_ERROR; ++i) {
  }

  dirt.textures.emplace_back(path, texture);
  log_info(std::string("dirt: ") + kind.noun + " " + log_escaped(path) + " uploaded as texture " +
           std::to_string(texture));
  return static_cast<uint32_t>(texture);
}

}  // namespace

bool Dirt::load_texture(dirt::Layer& layer) {
  if (layer.tried) return layer.texture != 0;
  layer.tried = true;
  layer.texture = load_asset(*this, layer.atlas, kAtlas, false);
  return layer.texture != 0;
}

bool Dirt::load_sheet_texture(dirt::StainSheet& sheet) {
  if (sheet.tried) return sheet.texture != 0;
  sheet.tried = true;
  sheet.texture = load_asset(*this, sheet.path, kSheet, sheet.clamp_t);
  return sheet.texture != 0;
}

void Dirt::release_textures() {
  for (const auto& entry : textures) {
    const GLuint name = static_cast<GLuint>(entry.second);
    if (name != 0) glDeleteTextures(1, &name);
  }
  textures.clear();
  for (dirt::Layer* layer : {&windshield, &cabin, &seats, &tables, &cockpit}) {
    layer->texture = 0;
    layer->tried = false;
  }
  for (dirt::StainSheet* sheet : {&dust, &spots, &streaks}) {
    sheet->texture = 0;
    sheet->tried = false;
  }
}

void Dirt::release_buffers() {
  for (dirt::Layer* layer : {&windshield, &cabin, &seats, &tables, &cockpit}) layer->vbo.release();
  for (dirt::Occluders* occ : {&interior, &fuselage}) {
    occ->vbo.release();
    occ->ibo.release();
  }
  release_pending = false;
}

void Dirt::sync_buffers() {
  dirt::Layer* const layers[] = {&windshield, &cabin, &seats, &tables, &cockpit};
  dirt::Occluders* const occluders[] = {&interior, &fuselage};
  if (release_pending) release_buffers();
  bool any_dirty = false;
  for (const dirt::Layer* layer : layers) any_dirty = any_dirty || layer->dirty;
  for (const dirt::Occluders* occ : occluders) any_dirty = any_dirty || occ->dirty;
  if (!any_dirty) return;
  if (!gl::load_buffer_functions()) {
    if (frames < 2) log_warn("dirt: no GPU buffers from this driver, drawing from the CPU arrays");
    for (dirt::Layer* layer : layers) layer->dirty = false;
    for (dirt::Occluders* occ : occluders) occ->dirty = false;
    return;
  }
  for (dirt::Occluders* occ : occluders) {
    if (!occ->dirty) continue;
    occ->dirty = false;
    if (occ->xyz.empty()) continue;
    const bool ok = occ->vbo.upload(GL_ARRAY_BUFFER, occ->xyz.data(), occ->xyz.size() * sizeof(float)) &&
                    occ->ibo.upload(GL_ELEMENT_ARRAY_BUFFER, occ->mesh.indices.data(),
                                    occ->mesh.indices.size() * sizeof(uint32_t));
    if (!ok) {
      occ->vbo.release();
      occ->ibo.release();
      log_warn("dirt: the " + occ->name + " occluders could not be uploaded, drawing them from the CPU");
    }
  }
  for (dirt::Layer* layer : layers) {
    if (!layer->dirty) continue;
    layer->dirty = false;
    if (layer->vertices.empty()) continue;
    if (!layer->vbo.upload(GL_ARRAY_BUFFER, layer->vertices.data(), layer->vertices.size() * sizeof(float))) {
      layer->vbo.release();
      log_warn("dirt: the " + layer->name + " marks could not be uploaded, drawing them from the CPU");
    }
  }
}

}  // namespace qmw
