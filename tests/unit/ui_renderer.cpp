// The status window's renderer drawing for real into the stand-in simulator's offscreen
// context, with our own view set up as X-Plane sets it for windows.
#include "window/ui_renderer.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "XPLMDataAccess.h"
#include "XPLMGraphics.h"
#include "host/display.h"
#include "host/host.h"
#include "imgui.h"
#include "tests/unit/gl_hostile.h"
#include "tests/unit/window_canvas.h"
#include "window/window.h"

namespace qmw {
namespace {

using test::Box;
using test::Canvas;
using test::Rgb;

// A desktop whose boxels are 1.5 pixels wide and whose global bounds start at 200,100.
constexpr int kWidthPx = 1000;
constexpr int kHeightPx = 750;
constexpr float kScale = 1.5f;
constexpr int kOriginLeft = 200;
constexpr int kOriginBottom = 100;
// The window's box in pixels: boxels 260..820 by 160..480.
constexpr Box kWindowPx{90, 90, 930, 570};
const Rgb kBackground{20, 40, 140};

struct View {
  float modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float projection[16] = {};
  int viewport[4] = {0, 0, kWidthPx, kHeightPx};
};

// Global boxels onto the framebuffer, as the simulator draws its windows.
View boxel_view() {
  View v;
  const float l = kOriginLeft, b = kOriginBottom, r = l + kWidthPx / kScale, t = b + kHeightPx / kScale;
  v.projection[0] = 2.0f / (r - l);
  v.projection[5] = 2.0f / (t - b);
  v.projection[10] = -1.0f;
  v.projection[12] = -(r + l) / (r - l);
  v.projection[13] = -(t + b) / (t - b);
  v.projection[15] = 1.0f;
  return v;
}

void publish(const View& v) {
  host::set_floats("sim/graphics/view/modelview_matrix", {v.modelview, v.modelview + 16});
  host::set_floats("sim/graphics/view/projection_matrix", {v.projection, v.projection + 16});
  host::set_ints("sim/graphics/view/viewport", {v.viewport, v.viewport + 4});
}

class Renderer : public ::testing::Test {
 protected:
  void SetUp() override {
    host::reset();
    host::set_screen(kWidthPx, kHeightPx, kScale, kOriginLeft, kOriginBottom);
    XPLMBindTexture2d(0, 0);  // makes the simulator's context current outside a frame
    view = boxel_view();
    publish(view);
    glViewport(0, 0, kWidthPx, kHeightPx);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(view.projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view.modelview);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(kBackground.r / 255.0f, kBackground.g / 255.0f, kBackground.b / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  void TearDown() override {
    window.destroy();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(host::mistakes().empty()) << host::mistakes().front();
  }

  void open(std::vector<Line> shown) {
    lines = std::move(shown);
    window.create([this]() -> const std::vector<Line>& { return lines; });
    ASSERT_NE(window.window, nullptr);
    window.set_visible(true);
  }

  View view;
  std::vector<Line> lines;
  Window window;
};

TEST(RendererMath, ProjectPoint) {
  const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const int kViewport[4] = {0, 0, 800, 600};
  float px = 0, py = 0;
  project_point(kIdentity, kIdentity, kViewport, 0, 0, &px, &py);
  EXPECT_FLOAT_EQ(px, 400);
  EXPECT_FLOAT_EQ(py, 300);
  const int kShifted[4] = {10, 20, 800, 600};
  project_point(kIdentity, kIdentity, kShifted, -1, 1, &px, &py);
  EXPECT_FLOAT_EQ(px, 10);
  EXPECT_FLOAT_EQ(py, 620);
  // A projection whose w comes out 0 divides by 1.
  float flat[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  project_point(kIdentity, flat, kViewport, 0.5f, 0, &px, &py);
  EXPECT_FLOAT_EQ(px, 600);
  EXPECT_FLOAT_EQ(py, 300);
  // Column-major: the translation sits in elements 12 and 13.
  float moved[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1};
  project_point(moved, kIdentity, kViewport, 0.5f, 0.25f, &px, &py);
  EXPECT_FLOAT_EQ(px, 400);
  EXPECT_FLOAT_EQ(py, 150);
}

TEST(RendererMath, ScissorBoxRoundsOutward) {
  struct Case {
    float ax, ay, bx, by;
    bool drawn;
    PixelBox box;
  };
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const Case kCases[] = {
      {10.5f, 20.25f, 30.1f, 40.9f, true, {10, 20, 21, 21}},
      {-3.5f, -0.5f, 2.0f, 1.0f, true, {-4, -1, 6, 2}},
      {89.99999f, 90.00002f, 930.00006f, 569.9999f, true, {90, 90, 840, 480}},  // float noise at edges
      {5.0f, 5.0f, 5.0f, 9.0f, false, {}},    // zero width
      {7.5f, 5.0f, 5.1f, 9.0f, false, {}},    // inverted
      {5.0f, 5.0f, 6.0f, 5.0f, false, {}},    // zero height
      {kNaN, 0.0f, 10.0f, 10.0f, false, {}},  // not a number
      {0.0f, 0.0f, 3e38f, 10.0f, false, {}},  // beyond any framebuffer
  };
  for (const Case& c : kCases) {
    PixelBox box;
    SCOPED_TRACE(testing::Message() << c.ax << "," << c.ay << " " << c.bx << "," << c.by);
    ASSERT_EQ(scissor_box(c.ax, c.ay, c.bx, c.by, &box), c.drawn);
    if (!c.drawn) continue;
    EXPECT_EQ(box.x, c.box.x);
    EXPECT_EQ(box.y, c.box.y);
    EXPECT_EQ(box.width, c.box.width);
    EXPECT_EQ(box.height, c.box.height);
  }
}

TEST_F(Renderer, ToPixelsThroughTheViewDatarefs) {
  open({});
  float px = 0, py = 0;
  window.to_pixels(300, 200, &px, &py);  // not looked up yet: passes through
  EXPECT_FLOAT_EQ(px, 300);
  EXPECT_FLOAT_EQ(py, 200);
  window.resolve_matrices();
  window.to_pixels(300, 200, &px, &py);
  EXPECT_NEAR(px, (300 - kOriginLeft) * kScale, 1e-3);
  EXPECT_NEAR(py, (200 - kOriginBottom) * kScale, 1e-3);

  host::set_ints("sim/graphics/view/viewport", {0, 0, kWidthPx, 0});
  window.to_pixels(300, 200, &px, &py);
  EXPECT_FLOAT_EQ(px, 300);
  EXPECT_FLOAT_EQ(py, 200);
  publish(view);
  host::set_floats("sim/graphics/view/projection_matrix", std::vector<float>(8, 1.0f));
  window.to_pixels(300, 200, &px, &py);
  EXPECT_FLOAT_EQ(px, 300);
  EXPECT_FLOAT_EQ(py, 200);
}

// The heading, three bars in their colours and a column of lines that overflows the
// bottom edge: everything lands inside the window and nothing outside it.
TEST_F(Renderer, DrawsLinesInTheirColoursAndNothingOutside) {
  std::vector<Line> shown = {{Tone::Heading, "Quenmarrow 0.2.0-53", 0.5f},
                             {Tone::Normal, "Windshield bugs: level 1 of 4", 0.3f},
                             {Tone::Normal, "Exterior dirt: level 2 of 4", 0.6f},
                             {Tone::Normal, "Cabin: level 4 of 4", 0.9f}};
  for (int i = 0; i < 40; ++i) shown.push_back({Tone::Muted, "  12:34  engine_start " + std::to_string(i), -1});
  open(shown);
  window.draw();
  const ImDrawData* data = ImGui::GetDrawData();
  ASSERT_NE(data, nullptr);
  bool overflows = false;
  for (const ImDrawList* list : data->CmdLists)
    for (const ImDrawVert& v : list->VtxBuffer) overflows = overflows || v.pos.y > data->DisplaySize.y + 2;
  ASSERT_TRUE(overflows) << "the lines should run past the window's bottom edge";
  const Canvas c = test::read_gl(kWidthPx, kHeightPx);

  Canvas blank = c;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      unsigned char* p = &blank.rgba[(static_cast<std::size_t>(y) * c.width + x) * 4];
      p[0] = 20, p[1] = 40, p[2] = 140;
    }
  EXPECT_EQ(test::changed_outside(c, blank, kWindowPx), 0);

  // The window's own background fills it.
  const Rgb ground = c.at(kWindowPx.x1 - 4, kWindowPx.y0 + 4);
  EXPECT_LT(ground.r + ground.g + ground.b, 90.0f);

  const Rgb heading = test::packed(0.95f, 0.75f, 0.3f);
  const Rgb green = test::packed(0.45f, 0.75f, 0.5f);
  const Rgb amber = heading;
  const Rgb red = test::packed(0.9f, 0.4f, 0.35f);
  auto exactly = [](Rgb want) { return [want](Rgb got) { return test::close_to(got, want, 2); }; };

  // Heading text near the top edge, over the window's background.
  const Box top_band{kWindowPx.x0, kWindowPx.y1 - 40, kWindowPx.x1, kWindowPx.y1};
  const auto text = test::find(c, top_band, [&](Rgb p) { return test::covered_by(p, ground, heading, 0.6f); });
  EXPECT_GT(text.count, 40);
  EXPECT_LT(text.bounds.x0, kWindowPx.x0 + 300);  // the heading's text starts at the left half

  // The three bars, one under the other, each filled to its value over the full width.
  const auto g = test::find(c, kWindowPx, exactly(green));
  ASSERT_GT(g.count, 100);
  EXPECT_LT(g.bounds.y1, text.bounds.y0);
  const Box below_green{kWindowPx.x0, kWindowPx.y0, kWindowPx.x1, g.bounds.y0};
  const auto a = test::find(c, below_green, exactly(amber));
  ASSERT_GT(a.count, 100);
  const Box below_amber{kWindowPx.x0, kWindowPx.y0, kWindowPx.x1, a.bounds.y0};
  const auto r = test::find(c, below_amber, exactly(red));
  ASSERT_GT(r.count, 100);
  const float full = static_cast<float>(kWindowPx.x1 - kWindowPx.x0) - 2 * 8 * kScale;
  EXPECT_NEAR(static_cast<float>(g.bounds.x1 - g.bounds.x0) / full, 0.3f, 0.03f);
  EXPECT_NEAR(static_cast<float>(a.bounds.x1 - a.bounds.x0) / full, 0.6f, 0.03f);
  EXPECT_NEAR(static_cast<float>(r.bounds.x1 - r.bounds.x0) / full, 0.9f, 0.03f);
  EXPECT_EQ(g.bounds.x0, a.bounds.x0);
  EXPECT_EQ(g.bounds.x0, r.bounds.x0);
}

// An unknown tone is white; a bar of exactly 0.5 is still green, of exactly 0.75 still amber.
TEST_F(Renderer, ColoursAtTheirEdges) {
  open({{static_cast<Tone>(9), "MMMMMMMMMMMMMMMM", -1}, {Tone::Normal, "", 0.5f}, {Tone::Normal, "", 0.75f}});
  window.draw();
  const Canvas c = test::read_gl(kWidthPx, kHeightPx);
  const Rgb ground = c.at(kWindowPx.x1 - 4, kWindowPx.y0 + 4);
  const Box top_band{kWindowPx.x0, kWindowPx.y1 - 40, kWindowPx.x1, kWindowPx.y1};
  const auto white = test::find(c, top_band, [&](Rgb p) { return test::covered_by(p, ground, Rgb{255, 255, 255}, 0.6f); });
  EXPECT_GT(white.count, 100);
  const auto green = test::find(c, kWindowPx, [](Rgb p) { return test::close_to(p, test::packed(0.45f, 0.75f, 0.5f), 2); });
  const auto amber = test::find(c, kWindowPx, [](Rgb p) { return test::close_to(p, test::packed(0.95f, 0.75f, 0.3f), 2); });
  ASSERT_GT(green.count, 100);
  ASSERT_GT(amber.count, 100);
  EXPECT_LT(green.bounds.y1, white.bounds.y0);
  EXPECT_LT(amber.bounds.y1, green.bounds.y0);
  const float full = static_cast<float>(kWindowPx.x1 - kWindowPx.x0) - 2 * 8 * kScale;
  EXPECT_NEAR(static_cast<float>(green.bounds.x1 - green.bounds.x0) / full, 0.5f, 0.03f);
  EXPECT_NEAR(static_cast<float>(amber.bounds.x1 - amber.bounds.x0) / full, 0.75f, 0.03f);
}

TEST_F(Renderer, RestoresEveryGlStateItChanges) {
  open({{Tone::Heading, "Quenmarrow", -1}, {Tone::Normal, "Cabin", 0.4f}});
  glDisable(GL_SCISSOR_TEST);
  glScissor(1, 2, 3, 4);
  glEnable(GL_CULL_FACE);
  glEnable(GL_STENCIL_TEST);
  glBlendFunc(GL_ONE, GL_ZERO);
  glShadeModel(GL_FLAT);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  glDisableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glMatrixMode(GL_TEXTURE);
  GLint stack_before = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &stack_before);
  float modelview_before[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview_before);

  for (int frame = 0; frame < 3; ++frame) window.draw();
  // The simulator's texture cache knows what the pop put back: a bind of the window's atlas
  // is made, not skipped as already done.
  GLint bound = -1;
  for (ImTextureData* texture : ImGui::GetPlatformIO().Textures) {
    ASSERT_NE(texture->TexID, 0u);
    XPLMBindTexture2d(static_cast<int>(texture->TexID), 0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(texture->TexID));
  }
  XPLMBindTexture2d(0, 0);

  auto ints = [](GLenum what) {
    GLint v[4] = {};
    glGetIntegerv(what, v);
    return std::vector<GLint>(v, v + 4);
  };
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  EXPECT_EQ(ints(GL_SCISSOR_BOX), (std::vector<GLint>{1, 2, 3, 4}));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
  EXPECT_EQ(ints(GL_BLEND_SRC)[0], GL_ONE);
  EXPECT_EQ(ints(GL_BLEND_DST)[0], GL_ZERO);
  EXPECT_EQ(ints(GL_SHADE_MODEL)[0], GL_FLAT);
  EXPECT_EQ(ints(GL_POLYGON_MODE)[0], GL_LINE);
  GLint env = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
  EXPECT_EQ(env, GL_REPLACE);
  EXPECT_EQ(ints(GL_UNPACK_ROW_LENGTH)[0], 7);
  EXPECT_EQ(ints(GL_UNPACK_ALIGNMENT)[0], 8);
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
  EXPECT_TRUE(glIsEnabled(GL_NORMAL_ARRAY));
  EXPECT_EQ(ints(GL_MATRIX_MODE)[0], GL_TEXTURE);
  EXPECT_EQ(ints(GL_MODELVIEW_STACK_DEPTH)[0], stack_before);
  float modelview_after[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview_after);
  EXPECT_EQ(std::memcmp(modelview_before, modelview_after, sizeof modelview_after), 0);
  glMatrixMode(GL_MODELVIEW);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glDisableClientState(GL_NORMAL_ARRAY);
}

// Whatever GL state the simulator hands over, the window draws the picture it draws from a
// clean state and leaves that state as it found it: at its first frame, which uploads the
// font atlas, and at the next one.
TEST_F(Renderer, DrawsTheSamePictureWhateverStateItIsHanded) {
  const test::HostileKit kit;
  ASSERT_TRUE(kit.linked());
  lines = {{Tone::Heading, "Quenmarrow 0.2.0-53", -1},
           {Tone::Normal, "Windshield bugs: level 1 of 4", 0.3f},
           {Tone::Muted, "  12:34  engine_start", -1}};
  // Two frames of a fresh window, each drawn onto the background with the state given.
  auto two_frames = [&](const test::Hostile* hostile) {
    Window::release_orphan_textures();  // the last window's, deleted in the clean state
    window.create([this]() -> const std::vector<Line>& { return lines; });
    window.set_visible(true);
    std::vector<Canvas> frames;
    for (int frame = 0; frame < 2; ++frame) {
      SCOPED_TRACE(frame == 0 ? "uploading frame" : "next frame");
      glClear(GL_COLOR_BUFFER_BIT);
      XPLMSetGraphicsState(0, 1, 0, 0, 1, 0, 0);  // the simulator's to know, set by the window
      if (hostile) hostile->inject(kit);
      const test::GlSnapshot before = test::GlSnapshot::read();
      window.draw();
      const test::GlSnapshot after = test::GlSnapshot::read();
      const GLenum error = glGetError();
      test::clean_state();  // first: pixel transfer would change the reading too
      frames.push_back(test::read_gl(kWidthPx, kHeightPx));
      EXPECT_EQ(test::differences(before, after), "");
      EXPECT_EQ(error, static_cast<GLenum>(GL_NO_ERROR));
    }
    window.destroy();
    return frames;
  };
  const std::vector<Canvas> clean = two_frames(nullptr);
  // Something was drawn: the window's box is not the background any more.
  ASSERT_FALSE(test::close_to(clean[0].at(kWindowPx.x1 - 4, kWindowPx.y0 + 4), kBackground, 8));
  for (const test::Hostile& hostile : test::hostile_states()) {
    SCOPED_TRACE(hostile.what);
    if (!test::supported(hostile)) continue;
    const std::vector<Canvas> frames = two_frames(&hostile);
    for (int frame = 0; frame < 2; ++frame) {
      int differing = 0;
      for (std::size_t i = 0; i < clean[frame].rgba.size(); i += 4)
        differing += std::memcmp(&clean[frame].rgba[i], &frames[frame].rgba[i], 3) != 0;
      EXPECT_EQ(differing, 0) << "frame " << frame;
    }
  }
}

TEST_F(Renderer, NullDrawDataTouchesNothing) {
  open({});
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  GLint depth = 0;
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
  window.render(nullptr, 0, 0);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));  // not even the simulator's graphics state was set
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  GLint after = -1;
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &after);
  EXPECT_EQ(after, depth);
}

// Reads a texture back as `format` rows of `width` pixels.
std::vector<unsigned char> texture_pixels(ImTextureID id, GLenum format, int width, int height) {
  const int bytes = format == GL_ALPHA ? 1 : 4;
  std::vector<unsigned char> out(static_cast<std::size_t>(width) * height * bytes);
  XPLMBindTexture2d(static_cast<int>(id), 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, out.data());
  return out;
}

TEST_F(Renderer, TexturesAreCreatedUpdatedByRectanglesAndDestroyedWhenUnused) {
  open({});
  ImTextureData texture;
  texture.Create(ImTextureFormat_RGBA32, 8, 4);
  for (int i = 0; i < 8 * 4 * 4; ++i) texture.Pixels[i] = static_cast<unsigned char>(i);
  texture.SetStatus(ImTextureStatus_WantCreate);
  window.update_texture(&texture);
  ASSERT_EQ(texture.Status, ImTextureStatus_OK);
  ASSERT_NE(texture.TexID, 0u);
  const GLuint name = static_cast<GLuint>(texture.TexID);
  EXPECT_TRUE(glIsTexture(name));
  std::vector<unsigned char> expected(texture.Pixels, texture.Pixels + 8 * 4 * 4);
  EXPECT_EQ(texture_pixels(texture.TexID, GL_RGBA, 8, 4), expected);

  // Two rectangles change; the pixels outside them are not uploaded again.
  std::vector<unsigned char> uploaded = expected;
  for (int i = 0; i < 8 * 4 * 4; ++i) texture.Pixels[i] = static_cast<unsigned char>(255 - i);
  const ImTextureRect rects[2] = {{1, 0, 2, 2}, {5, 2, 3, 2}};
  for (const ImTextureRect& r : rects) {
    texture.Updates.push_back(r);
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x)
        for (int k = 0; k < 4; ++k) uploaded[(y * 8 + x) * 4 + k] = texture.Pixels[(y * 8 + x) * 4 + k];
  }
  texture.SetStatus(ImTextureStatus_WantUpdates);
  window.update_texture(&texture);
  EXPECT_EQ(texture.Status, ImTextureStatus_OK);
  EXPECT_EQ(texture_pixels(texture.TexID, GL_RGBA, 8, 4), uploaded);

  // Still drawn this frame: kept, and asked again later.
  texture.SetStatus(ImTextureStatus_WantDestroy);
  texture.UnusedFrames = 0;
  window.update_texture(&texture);
  EXPECT_EQ(texture.Status, ImTextureStatus_WantDestroy);
  EXPECT_TRUE(glIsTexture(name));
  texture.UnusedFrames = 1;
  texture.WantDestroyNextFrame = true;
  window.update_texture(&texture);
  EXPECT_FALSE(glIsTexture(name));
  EXPECT_EQ(texture.TexID, 0u);
  EXPECT_EQ(texture.Status, ImTextureStatus_Destroyed);

  // A texture that still holds pixels and stays in use comes back as a create request.
  texture.SetStatus(ImTextureStatus_WantCreate);
  window.update_texture(&texture);
  texture.SetStatus(ImTextureStatus_WantDestroy);
  texture.UnusedFrames = 3;
  texture.WantDestroyNextFrame = false;
  window.update_texture(&texture);
  EXPECT_EQ(texture.Status, ImTextureStatus_WantCreate);
  EXPECT_EQ(texture.TexID, 0u);
}

TEST_F(Renderer, AlphaTexturesAreReadOneBytePerPixel) {
  open({});
  ImTextureData texture;
  texture.Create(ImTextureFormat_Alpha8, 5, 3);  // odd rows: no four-byte row alignment
  ASSERT_EQ(texture.BytesPerPixel, 1);
  for (int i = 0; i < 15; ++i) texture.Pixels[i] = static_cast<unsigned char>(10 * i + 1);
  texture.SetStatus(ImTextureStatus_WantCreate);
  window.update_texture(&texture);
  ASSERT_NE(texture.TexID, 0u);
  EXPECT_EQ(texture_pixels(texture.TexID, GL_ALPHA, 5, 3), std::vector<unsigned char>(texture.Pixels, texture.Pixels + 15));

  texture.Pixels[2 * 5 + 4] = 250;
  texture.Pixels[0] = 7;
  texture.Updates.push_back({4, 2, 1, 1});
  texture.Updates.push_back({0, 0, 1, 1});
  texture.SetStatus(ImTextureStatus_WantUpdates);
  window.update_texture(&texture);
  const auto back = texture_pixels(texture.TexID, GL_ALPHA, 5, 3);
  EXPECT_EQ(back[14], 250);
  EXPECT_EQ(back[0], 7);
  const GLuint name = static_cast<GLuint>(texture.TexID);
  glDeleteTextures(1, &name);
}

// ImGui's reset marker is not a function: the renderer puts its own state back and goes on.
TEST_F(Renderer, ResetRenderStateMarkerIsNotCalled) {
  open({});
  window.draw();  // the font atlas exists from here on
  ImGui::SetCurrentContext(window.context);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(560, 320);
  ImGui::NewFrame();
  ImDrawList* list = ImGui::GetForegroundDrawList();
  static int calls = 0;
  calls = 0;
  list->AddCallback([](const ImDrawList*, const ImDrawCmd*) { ++calls; }, nullptr);
  list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
  list->AddRectFilled(ImVec2(100, 100), ImVec2(200, 150), IM_COL32(255, 0, 255, 255));
  ImGui::Render();
  glClear(GL_COLOR_BUFFER_BIT);
  glBlendFunc(GL_ONE, GL_ONE);  // what a stray callback might leave
  window.render(ImGui::GetDrawData(), 260, 480);
  EXPECT_EQ(calls, 1);
  const Canvas c = test::read_gl(kWidthPx, kHeightPx);
  // Boxel (260 + 150, 480 - 125) is pixel (315, 382.5).
  EXPECT_TRUE(test::close_to(c.at(315, 382), Rgb{255, 0, 255}, 1));
  EXPECT_TRUE(test::close_to(c.at(315, 600), kBackground, 0));
}

// A texture's edge texels are sampled by themselves: a glyph row at the atlas's top edge,
// sampled at t = 0 with linear filtering, keeps its full colour. A border-clamped texture
// would blend in the transparent border colour and dim it by half.
TEST_F(Renderer, TopTexelRowKeepsItsColourAtTheEdge) {
  open({});
  window.draw();  // the font atlas exists from here on
  ImTextureData texture;
  texture.Create(ImTextureFormat_RGBA32, 4, 4);
  std::memset(texture.Pixels, 0, 4 * 4 * 4);  // transparent below the top row
  for (int x = 0; x < 4; ++x) {
    unsigned char* p = texture.Pixels + x * 4;
    p[0] = 255;
    p[3] = 255;  // the top row: opaque red
  }
  texture.SetStatus(ImTextureStatus_WantCreate);
  window.update_texture(&texture);
  ASSERT_NE(texture.TexID, 0u);

  ImGui::SetCurrentContext(window.context);
  ImGui::GetIO().DisplaySize = ImVec2(560, 320);
  ImGui::NewFrame();
  // Every vertex samples at t = 0, across the middle of the row.
  ImGui::GetForegroundDrawList()->AddImage(ImTextureRef(texture.TexID), ImVec2(100, 100), ImVec2(200, 150),
                                           ImVec2(0.25f, 0.0f), ImVec2(0.75f, 0.0f));
  ImGui::Render();
  glClear(GL_COLOR_BUFFER_BIT);
  window.render(ImGui::GetDrawData(), 260, 480);
  const Canvas c = test::read_gl(kWidthPx, kHeightPx);
  // The quad's middle, boxel (410, 355), is pixel (315, 382.5).
  EXPECT_TRUE(test::close_to(c.at(315, 382), Rgb{255, 0, 0}, 2))
      << int(c.at(315, 382).r) << "," << int(c.at(315, 382).g) << "," << int(c.at(315, 382).b);
  const GLuint name = static_cast<GLuint>(texture.TexID);
  glDeleteTextures(1, &name);
  XPLMBindTexture2d(0, 0);
}

// Textures of a destroyed UI context wait for the next window's draw to be deleted.
TEST_F(Renderer, TexturesOfADestroyedContextAreDeletedAtTheNextDraw) {
  open({{Tone::Normal, "text", -1}});
  window.draw();
  std::vector<GLuint> names;
  for (ImTextureData* t : ImGui::GetPlatformIO().Textures)
    if (t->TexID != 0) names.push_back(static_cast<GLuint>(t->TexID));
  ASSERT_FALSE(names.empty());
  window.destroy();
  EXPECT_EQ(orphan_textures().size(), names.size());
  for (GLuint n : names) EXPECT_TRUE(glIsTexture(n));

  Window next;
  next.create([this]() -> const std::vector<Line>& { return lines; });
  next.set_visible(true);
  EXPECT_EQ(orphan_textures().size(), names.size());  // creating alone deletes nothing
  // The simulator's texture on unit 0 and unit 1 active: the unbind that goes with the
  // deletion leaves the unit found active.
  GLuint theirs = 0;
  glGenTextures(1, &theirs);
  XPLMBindTexture2d(static_cast<int>(theirs), 0);
  glActiveTexture(GL_TEXTURE1);
  next.draw();
  EXPECT_TRUE(orphan_textures().empty());
  GLint unit = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
  EXPECT_EQ(unit, GL_TEXTURE1);
  glActiveTexture(GL_TEXTURE0);
  glDeleteTextures(1, &theirs);
  XPLMBindTexture2d(0, 0);
  for (GLuint n : names) {
    bool reused = false;
    for (ImTextureData* t : ImGui::GetPlatformIO().Textures) reused = reused || t->TexID == n;
    if (!reused) {
      EXPECT_FALSE(glIsTexture(n)) << n;
    }
  }
  next.destroy();
}

}  // namespace
}  // namespace qmw
