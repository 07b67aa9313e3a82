// The dirt effect's textures: refused assets warn once and leave their layer undrawn, an
// oversized file is refused before decoding, shared atlases load once, texels come out
// premultiplied (atlases) or as drawn (stain sheets) with a full mip chain, and releasing the
// textures deletes them so that the next frame loads them afresh.
#define GL_GLEXT_PROTOTYPES
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "tests/unit/dirt_scene.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "dirt/dirt.h"
#include "host/host.h"
#include "tests/unit/count_of.h"

namespace qmw {
namespace {

using qmw_test::count_of;

// Encodes RGBA pixels as a PNG in memory. The callback receives the std::string as its context and
// appends each block stb hands it. Compression level 1 keeps 2048 px images quick to encode; it is
// a global stb setting, so it also holds for later writes.
std::string png_bytes(int w, int h, const std::vector<uint8_t>& rgba) {
  std::string out;
  stbi_write_png_compression_level = 1;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
      &out, w, h, 4, rgba.data(), w * 4);
  return out;
}

// Parent folders are made first, so a case whose assets folder was just removed can still write
// its file; binary mode passes the bytes through unchanged.
void write_file(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A 2048 px PNG whose compressed pixels inflate to `bytes` zeros: one literal, then matches
// of 258 bytes at distance 1 in a fixed-Huffman deflate block (13 bits each).
std::string inflating_png(uint64_t bytes) {
  std::string z = "\x78\x01";
  // acc holds bits not yet written and bits counts them. put ORs new bits in above them and emits
  // whole bytes, so at most 7 bits are ever left pending.
  uint64_t acc = 0;
  int bits = 0;
  auto put = [&](uint32_t value, int count) {  // LSB first
    acc |= static_cast<uint64_t>(value) << bits;
    bits += count;
    while (bits >= 8) {
      z.push_back(static_cast<char>(acc & 0xff));
      acc >>= 8;
      bits -= 8;
    }
  };
  // Reverses the low count bits before put. For example, c = 0b110 with count 3 becomes r = 0b011,
  // which lands in the stream as 1, 1, 0.
  auto code = [&](uint32_t c, int count) {  // Huffman codes go most significant bit first
    uint32_t r = 0;
    for (int i = 0; i < count; ++i) r |= ((c >> i) & 1u) << (count - 1 - i);
    put(r, count);
  };
  put(1, 1);               // the final block
  put(1, 2);               // fixed Huffman codes
  code(0x30, 8);           // literal 0
  // n counts output bytes and starts at 1 for the literal. The loop stops before a match would
  // pass bytes, so the output falls short by under 258. For 1100 << 20 = 1153433600 bytes that is
  // 4470672 matches of 13 bits, about 7.26 MB.
  for (uint64_t n = 1; n + 258 <= bytes; n += 258) {
    code(0xC5, 8);         // length 258
    code(0, 5);            // distance 1
  }
  code(0, 7);              // end of block
  // put only emits whole bytes, so seven zero bits push out any end-of-block bits still pending;
  // leftover padding is dropped.
  put(0, 7);
  // PNG stores chunk lengths and the header's dimensions most significant byte first.
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  auto chunk = [&](const char* type, const std::string& data) {
    return be32(static_cast<uint32_t>(data.size())) + type + data + be32(0);  // checksums are not checked
  };
  // The header claims 2048 x 2048, so a size check on the header passes. Only inflating reveals
  // that the data is about 70 times what such an image needs.
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         chunk("IHDR", be32(2048) + be32(2048) + std::string("\x08\x06\x00\x00\x00", 5)) + chunk("IDAT", z) +
         chunk("IEND", "");
}

// VmHWM is the process's peak resident size in kB and never falls, so callers compare readings
// taken before and after. std::stod stops at " kB". The function returns 0 if no such line exists.
double peak_resident_bytes() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) * 1024.0;
  return 0.0;
}

class DirtTextures : public ::testing::Test {
 protected:
  // host::reset clears the fake host's log, mistakes and datarefs, so no test sees another's
  // warnings.
  void SetUp() override {
    host::reset();
    XPLMBindTexture2d(0, 0);  // the simulator's context, current
  }
  void TearDown() override {
    // Every test must leave no pending GL error and no recorded misuse of the host API.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(host::mistakes().empty()) << host::mistakes().front();
  }
};

TEST_F(DirtTextures, RefusedAssetsWarnOnceAndAreNotTriedAgain) {
  const std::string good_atlas = png_bytes(2048, 2048, test::image(2048, 9, 9, 9, 255));
  std::string huge_header = png_bytes(1, 1, {1, 2, 3, 4});
  // The header says 40000 x 40000 (the decoder does not check the header's checksum).
  for (int k : {16, 20}) {
    huge_header[k] = 0;
    huge_header[k + 1] = 0;
    huge_header[k + 2] = static_cast<char>(40000 >> 8);
    huge_header[k + 3] = static_cast<char>(40000 & 0xff);
  }
  std::string padded = good_atlas;  // a good atlas, then bytes beyond the bound
  // The file is one byte over kMaxAssetBytes but otherwise a valid atlas, so only the byte bound
  // can refuse it.
  padded.resize(dirt::kMaxAssetBytes + 1, '\0');
  struct Case {
    const char* what;
    bool sheet;
    bool exists;
    std::string bytes;
    const char* message;
  } const kCases[] = {
      {"missing atlas", false, false, "", "cannot read the atlas "},
      {"missing sheet", true, false, "", "cannot read the stain sheet "},
      {"1024 px atlas", false, true, png_bytes(1024, 1024, test::image(1024, 1, 2, 3, 4)),
       "the atlas is not a 2048 px PNG: "},
      {"2048 x 1024 atlas", false, true, png_bytes(2048, 1024, test::image(2048, 1, 2, 3, 4)),
       "the atlas is not a 2048 px PNG: "},
      {"2048 px sheet", true, true, good_atlas, "the stain sheet is not a 1024 px PNG: "},
      {"zero bytes", false, true, "", "the atlas is not a 2048 px PNG: "},
      {"not a PNG", false, true, std::string(5000, 'x'), "the atlas is not a 2048 px PNG: "},
      {"cut short", false, true, good_atlas.substr(0, good_atlas.size() / 2), "the atlas is not a 2048 px PNG: "},
      {"header claims 40000 px", false, true, huge_header, "the atlas is not a 2048 px PNG: "},
      {"beyond the size bound", false, true, padded, "the atlas is not a 2048 px PNG: "},
  };
  // index gives each case its own folder, refused_0 to refused_9; the last is the padded case,
  // whose large file is removed at the end.
  int index = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::reset();
    XPLMBindTexture2d(0, 0);
    Dirt d;
    d.plugin_dir = test::output_dir("dirt_textures/refused_" + std::to_string(index++));
    // Clears files left by an earlier run, so a "missing" case really has no file.
    std::filesystem::remove_all(d.plugin_dir + "assets");
    const std::string relative = c.sheet ? "assets/sheet.png" : "assets/atlas.png";
    if (c.exists) write_file(d.plugin_dir + relative, c.bytes);
    const std::string warning = std::string("dirt: ") + c.message + d.plugin_dir + relative + "\n";
    // Two rounds of two loads make four refused loads of one path. The tried flag and the
    // one-warning rule must hold across all four.
    for (int attempt = 0; attempt < 2; ++attempt) {
      // Two layers (or sheets) naming the same file: both try, one warning.
      if (c.sheet) {
        dirt::StainSheet a, b;
        a.path = b.path = relative;
        EXPECT_FALSE(d.load_sheet_texture(a));
        EXPECT_FALSE(d.load_sheet_texture(b));
        EXPECT_TRUE(a.tried && a.texture == 0);
      } else {
        d.cabin.atlas = d.seats.atlas = relative;
        EXPECT_FALSE(d.load_texture(d.cabin));
        EXPECT_FALSE(d.load_texture(d.seats));
        EXPECT_TRUE(d.cabin.tried && d.cabin.texture == 0);
      }
    }
    // A refused asset adds nothing to the texture list, so release_textures has nothing to delete
    // for it.
    EXPECT_TRUE(d.textures.empty());
    EXPECT_EQ(count_of(host::log_text(), warning), 1u) << host::log_text();
    EXPECT_EQ(count_of(host::log_text(), "uploaded"), 0u);
  }
  std::filesystem::remove(test::output_dir("dirt_textures/refused_9") + "assets/atlas.png");
}

// A FIFO or a folder in an asset's place cannot be read as a file: the frame goes on at once.
TEST_F(DirtTextures, AFifoOrAFolderInTheAtlasPlaceIsRefusedWithoutWaiting) {
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "fifo" : "folder");
    host::reset();
    XPLMBindTexture2d(0, 0);
    Dirt d;
    d.plugin_dir = test::output_dir(std::string("dirt_textures/special_") + (fifo ? "fifo" : "folder"));
    const std::string path = d.plugin_dir + "assets/atlas.png";
    std::filesystem::remove_all(d.plugin_dir + "assets");
    std::filesystem::create_directories(d.plugin_dir + "assets");
    if (fifo) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else {
      std::filesystem::create_directories(path);
    }
    // Should the reader wait on the FIFO, a writer lets it go after 10 s so the test ends.
    std::atomic<bool> done{false};
    // Polls every 5 ms for up to 10 s. A non-blocking open for writing releases a reader stuck
    // opening the FIFO; a folder needs no rescue.
    std::thread rescuer([&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!done.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (!done.load() && fifo) ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
    });
    const auto start = std::chrono::steady_clock::now();
    d.windshield.atlas = "assets/atlas.png";
    EXPECT_FALSE(d.load_texture(d.windshield));
    done.store(true);
    rescuer.join();
    // A reader freed only by the rescuer would take 10 s and fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(count_of(host::log_text(), "dirt: cannot read the atlas " + path + "\n"), 1u) << host::log_text();
    std::filesystem::remove_all(d.plugin_dir + "assets");
  }
}

TEST_F(DirtTextures, ACompressionBombIsRefusedWithoutGigabytes) {
  Dirt d;
  d.plugin_dir = test::output_dir("dirt_textures/bomb");
  const std::string bomb = inflating_png(uint64_t{1100} << 20);  // 1.1 GB of pixels in about 7 MB
  // The bomb fits under the byte bound, so its refusal has to come from the decode itself.
  ASSERT_LT(bomb.size(), dirt::kMaxAssetBytes);
  write_file(d.plugin_dir + "atlas.png", bomb);
  d.windshield.atlas = "atlas.png";
  const double before = peak_resident_bytes();
  EXPECT_FALSE(d.load_texture(d.windshield));
  // The allowance is 320 MiB, far below the 1.1 GB the stream would inflate to.
  EXPECT_LT(peak_resident_bytes() - before, 320.0 * (1 << 20));
  EXPECT_NE(host::log_text().find("dirt: the atlas is not a 2048 px PNG: " + d.plugin_dir + "atlas.png"),
            std::string::npos);
  std::filesystem::remove(d.plugin_dir + "atlas.png");
}

TEST_F(DirtTextures, ALayerWithoutItsAtlasIsSkipped) {
  host::set_screen(test::kWidth, test::kHeight, 1.0f, 0, 0);
  test::Camera camera;
  test::publish_camera(camera);
  Dirt d;
  test::set_up(d);
  test::fill_scene(d);
  d.windshield.atlas = "assets/no_such_atlas.png";
  test::begin_frame();
  // The second draw shows the missing atlas is not tried again; the log check below expects a
  // single warning.
  d.draw();
  d.draw();
  const std::vector<uint8_t> px = test::read_frame();
  // With the default camera, depth = -6 - (-7.5) = 1.5, so the strike lands at about pixel (74,
  // 109). That point lies inside the windshield mark and under the dust sheet.
  const test::Pixel strike = test::project(camera, -0.3f, 0.7f, -7.5f);
  const test::Pixel carpet = test::project(camera, -0.2f, -0.3f, -8.0f);
  const uint8_t* s = test::pixel(px, strike.x, strike.y);
  // The dirt atlas is orange (230, 140, 40). Red staying below blue plus 40 shows no windshield
  // mark was drawn.
  EXPECT_LT(s[0], s[2] + 40);  // no orange strike there, only the dust sheet
  // The cabin atlas is grey 90, so red below 110 over the 128 background shows the cabin layer
  // still drew.
  EXPECT_LT(test::pixel(px, carpet.x, carpet.y)[0], 110);  // the cabin is drawn
  EXPECT_EQ(count_of(host::log_text(), "dirt: cannot read the atlas "), 1u);
}

TEST_F(DirtTextures, SharedAtlasLoadsOnceAndReleasingLoadsAfresh) {
  Dirt d;
  test::set_up(d);
  // The cabin, seats and tables layers name one atlas, so one GL texture serves all three.
  for (dirt::Layer* l : {&d.cabin, &d.seats, &d.tables}) ASSERT_TRUE(d.load_texture(*l));
  ASSERT_TRUE(d.load_sheet_texture(d.dust));
  EXPECT_EQ(d.cabin.texture, d.seats.texture);
  EXPECT_EQ(d.cabin.texture, d.tables.texture);
  const std::string line = "dirt: atlas " + d.plugin_dir + "assets/cabin_atlas.png uploaded as texture " +
                           std::to_string(d.cabin.texture) + "\n";
  // Two uploads in all: the shared atlas once and the dust sheet once.
  EXPECT_EQ(count_of(host::log_text(), "uploaded as texture"), 2u);
  EXPECT_EQ(count_of(host::log_text(), line), 1u) << host::log_text();
  EXPECT_EQ(count_of(host::log_text(), "dirt: stain sheet " + d.plugin_dir + "assets/stains_dust.png uploaded as texture "),
            1u);
  ASSERT_EQ(d.textures.size(), 2u);

  const std::vector<GLuint> names = {d.cabin.texture, d.dust.texture};
  for (GLuint n : names) EXPECT_TRUE(glIsTexture(n));
  // Releasing deletes the GL names, empties the list and clears every tried flag, so each layer
  // and sheet loads again on demand.
  d.release_textures();
  for (GLuint n : names) EXPECT_FALSE(glIsTexture(n));
  EXPECT_TRUE(d.textures.empty());
  for (const dirt::Layer* l : {&d.windshield, &d.cabin, &d.seats, &d.tables, &d.cockpit})
    EXPECT_TRUE(!l->tried && l->texture == 0);
  for (const dirt::StainSheet* s : {&d.dust, &d.spots, &d.streaks}) EXPECT_TRUE(!s->tried && s->texture == 0);
  ASSERT_TRUE(d.load_texture(d.seats));  // afresh
  // Loading the seats layer alone uploads the shared atlas a second time.
  EXPECT_EQ(count_of(host::log_text(), "assets/cabin_atlas.png uploaded as texture"), 2u);
  d.release_textures();
}

TEST_F(DirtTextures, DisableGivesTheTexturesBackAndTheNextEnableLoadsThemAfresh) {
  Dirt d;
  test::set_up(d);
  ASSERT_TRUE(d.load_texture(d.windshield));
  ASSERT_TRUE(d.load_sheet_texture(d.streaks));
  const std::vector<GLuint> names = {d.windshield.texture, d.streaks.texture};
  // disable gives the textures back just as release_textures does.
  d.disable();
  for (GLuint n : names) EXPECT_FALSE(glIsTexture(n)) << n;
  EXPECT_TRUE(d.textures.empty());
  // Enabling again starts with no textures, so the windshield's atlas is uploaded afresh, the
  // second upload in the log.
  test::set_up(d);
  ASSERT_TRUE(d.load_texture(d.windshield));
  EXPECT_EQ(count_of(host::log_text(), "assets/dirt_atlas.png uploaded as texture"), 2u) << host::log_text();
  d.disable();
}

TEST_F(DirtTextures, TexelsAndMipChain) {
  // Top row (the PNG's first) half-transparent orange, the rest opaque blue.
  auto picture = [](int size) {
    std::vector<uint8_t> px = test::image(size, 0, 0, 255, 255);
    for (int x = 0; x < size; ++x) {
      uint8_t* p = &px[static_cast<std::size_t>(x) * 4];
      p[0] = 255, p[1] = 128, p[2] = 0, p[3] = 128;
    }
    return px;
  };
  Dirt d;
  d.plugin_dir = test::output_dir("dirt_textures/texels");
  test::write_asset(d.plugin_dir + "atlas.png", 2048, picture(2048));
  test::write_asset(d.plugin_dir + "sheet.png", 1024, picture(1024));
  d.windshield.atlas = "atlas.png";
  d.dust.path = "sheet.png";
  // Two sheets naming one file share a texture. The expectations below check that shared texture
  // with repeat on t, even though streaks sets clamp_t.
  d.streaks.path = "sheet.png";  // the same file: the same texture
  d.streaks.clamp_t = true;
  ASSERT_TRUE(d.load_texture(d.windshield));
  ASSERT_TRUE(d.load_sheet_texture(d.dust));
  ASSERT_TRUE(d.load_sheet_texture(d.streaks));
  EXPECT_EQ(d.dust.texture, d.streaks.texture);

  struct Expect {
    GLuint texture;
    int size, levels;
    uint8_t first[4];
    GLint wrap_s, wrap_t;
  } const kExpect[] = {
      {d.windshield.texture, 2048, 12, {128, 64, 0, 128}, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
      {d.dust.texture, 1024, 11, {255, 128, 0, 128}, GL_REPEAT, GL_REPEAT},
  };
  for (const Expect& e : kExpect) {
    glBindTexture(GL_TEXTURE_2D, e.texture);
    std::vector<uint8_t> level0(static_cast<std::size_t>(e.size) * e.size * 4);
    // Reads the level back tightly packed into the buffer sized for it.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, level0.data());
    for (int c = 0; c < 4; ++c) EXPECT_EQ(level0[c], e.first[c]) << c;  // t = 0 is the PNG's first row
    // The index size * 4 + 2 is the blue channel of the second row's first texel.
    EXPECT_EQ(level0[static_cast<std::size_t>(e.size) * 4 + 2], 255);   // the next row is blue
    GLint w = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, e.levels - 1, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(w, 1);
    GLint s = 0, t = 0, min = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    EXPECT_EQ(s, e.wrap_s);
    EXPECT_EQ(t, e.wrap_t);
    EXPECT_EQ(min, GL_LINEAR_MIPMAP_LINEAR);
    // The last level averages the whole picture, one row in 2048 (or 1024) orange.
    uint8_t last[4] = {};
    glGetTexImage(GL_TEXTURE_2D, e.levels - 1, GL_RGBA, GL_UNSIGNED_BYTE, last);
    // One orange row in 2048 gives the atlas's last level a red of about 0.06 (128 / 2048). For
    // the sheet it is about 0.25 (255 / 1024). Blue comes to about 254.9 and 254.75.
    EXPECT_LE(last[0], 2);
    EXPECT_GE(last[2], 253);
  }
  // Unbinds before release_textures deletes the names.
  glBindTexture(GL_TEXTURE_2D, 0);
  d.release_textures();
}

}  // namespace
}  // namespace qmw
