// Saving the last frame as a PNG file.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/display.h"

namespace host {
namespace {

// Callback for stb's write-to-function interface: appends each chunk the encoder hands over to the
// byte vector passed as context, so the whole PNG is built in memory before any file is opened; a
// size of zero or less adds nothing.
void append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (size > 0) out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

// Encodes the frame as 4-channel rows of width*4 bytes. Returns false on an empty frame, a size of
// zero, an encoder failure, an unopenable path, a short write, or a failed flush or close.
bool save_png(const std::string& path) {
  const std::vector<unsigned char> pixels = read_pixels();
  const int width = frame_width_px();
  const int height = frame_height_px();
  if (pixels.empty() || width <= 0 || height <= 0) return false;
  std::vector<unsigned char> png;
  if (!stbi_write_png_to_func(append, &png, width, height, 4, pixels.data(), width * 4)) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  const bool flushed = std::fflush(f) == 0;
  const bool closed = std::fclose(f) == 0;
  return written && flushed && closed;
}

}  // namespace host
