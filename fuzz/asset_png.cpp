// The atlas and stain-sheet loader on arbitrary bytes: never crashes, never lets the decoder
// allocate without bound, and makes a texture only of a PNG of exactly the required size.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "XPLMGraphics.h"
#include "dirt/dirt.h"
#include "host/host.h"
#include "scratch_file.h"

// The software GL library keeps a few small blocks of its own to the end of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One effect object: its warning is logged once, so the host's log stays small.
  static qmw::Dirt* dirt = [] {
    host::reset();
    XPLMBindTexture2d(0, 0);  // the simulator's context, current
    auto* d = new qmw::Dirt;
    d->plugin_dir = qmw_fuzz::scratch_dir().string() + "/";
    d->dust.path = "asset.bin";
    return d;
  }();
  if (qmw_fuzz::write_input("asset.bin", data, size).empty()) return 0;
  dirt->dust.tried = false;
  dirt->dust.texture = 0;
  const bool loaded = dirt->load_sheet_texture(dirt->dust);
  int w = 0, h = 0, comp = 0;
  const bool sized = size > 0 && size <= qmw::dirt::kMaxAssetBytes &&
                     stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &comp) && w == 1024 && h == 1024;
  if (loaded && !sized) std::abort();
  dirt->release_textures();
  return 0;
}
