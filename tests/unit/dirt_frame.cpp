// The dirt effect's frame drawn for real into the stand-in simulator's offscreen context:
// the GL state it leaves, occlusion, GPU buffers against client arrays, buffer release,
// culling from outside, reverse z and the first-frame line.
#define GL_GLEXT_PROTOTYPES
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "tests/unit/dirt_scene.h"
#include "tests/unit/gl_hostile.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "dirt/dirt.h"
#include "dirt/gl_buffers.h"
#include "host/display.h"
#include "host/host.h"

namespace qmw {
namespace {

using test::Camera;
using test::kHeight;
using test::kWidth;

void expect_same(const test::GlSnapshot& before, const test::GlSnapshot& after) {
  EXPECT_EQ(test::differences(before, after), "");
}

class DirtFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    host::reset();
    host::set_screen(kWidth, kHeight, 1.0f, 0, 0);
    gl::hide_buffer_functions(false);
    test::begin_frame();
    test::publish_camera(camera);
  }
  void TearDown() override {
    gl::hide_buffer_functions(false);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(host::mistakes().empty()) << host::mistakes().front();
  }

  // A fresh effect with the scene, drawn once onto a fresh background.
  std::vector<uint8_t> draw(Dirt& d) {
    test::begin_frame();
    d.draw();
    return test::read_frame();
  }

  Camera camera;
};

bool is_background(const uint8_t* p) { return p[0] >= 126 && p[0] <= 129 && p[0] == p[1] && p[1] == p[2]; }

TEST_F(DirtFrame, DrawsMarksBehindTheirOccludersOnly) {
  Dirt d;
  test::set_up(d);
  test::fill_scene(d);
  const std::vector<uint8_t> px = draw(d);
  test::save_frame(px, test::output_dir("dirt_frame") + "cockpit.png");
  auto at = [&](float x, float y, float z) {
    const test::Pixel p = test::project(camera, x, y, z);
    return test::pixel(px, p.x, p.y);
  };
  const uint8_t* strike = at(-0.3f, 0.7f, -7.5f);  // windshield mark, orange over grey
  EXPECT_GT(strike[0], strike[2] + 60);
  EXPECT_TRUE(is_background(at(0.3f, 0.7f, -7.5f)));  // its right, behind the static occluder
  const uint8_t* carpet = at(-0.2f, -0.3f, -8.0f);     // cabin mark darkens
  EXPECT_LT(carpet[0], 110);
  EXPECT_TRUE(is_background(at(-0.8f, -0.3f, -8.0f)));  // behind the moving part
  const uint8_t* grime = at(0.4f, -0.45f, -7.8f);
  EXPECT_LT(grime[0], 60);
  EXPECT_TRUE(is_background(at(0.6f, -0.3f, -7.8f)));  // behind the knob's cap

  // The moving part follows its dataref: one metre to the right it uncovers the cabin mark's left.
  host::set_float("test/part", 1.0f);
  const std::vector<uint8_t> moved = draw(d);
  const test::Pixel left = test::project(camera, -0.8f, -0.3f, -8.0f);
  const test::Pixel middle = test::project(camera, -0.2f, -0.3f, -8.0f);
  EXPECT_LT(test::pixel(moved, left.x, left.y)[0], 110);
  EXPECT_TRUE(is_background(test::pixel(moved, middle.x, middle.y)));
}

TEST_F(DirtFrame, LeavesTheGlStateAsItFoundIt) {
  Dirt d;
  test::set_up(d);
  test::fill_scene(d);
  d.show_occluders = true;
  // The simulator's state: what XPLMSetGraphicsState sets is the simulator's to know; the
  // rest is set to values the frame changes.
  XPLMSetGraphicsState(0, 1, 0, 0, 1, 0, 0);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glDepthFunc(GL_ALWAYS);
  glAlphaFunc(GL_GREATER, 0.25f);
  glEnable(GL_CULL_FACE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.0f, 3.0f);
  glClearDepth(0.75);
  glColor4f(0.2f, 0.3f, 0.4f, 0.5f);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnableClientState(GL_NORMAL_ARRAY);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kWidth, 0, kHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(3, 4, 0);
  glMatrixMode(GL_TEXTURE);
  gl::Buffer theirs;
  const float data[4] = {1, 2, 3, 4};
  ASSERT_TRUE(theirs.upload(GL_ARRAY_BUFFER, data, sizeof data));
  theirs.bind();

  const test::GlSnapshot before = test::GlSnapshot::read();
  d.draw();
  const test::GlSnapshot after = test::GlSnapshot::read();
  EXPECT_EQ(d.frames, 1u);
  EXPECT_NE(d.windshield.texture, 0u);  // it did bind textures
  expect_same(before, after);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // A texture bound before the frame stays bound, and the simulator's cache knows it: a bind
  // of the frame's own textures is made, not skipped as already done. The cockpit's atlas
  // comes first: the frame binds it last.
  GLuint tex = 0;
  glGenTextures(1, &tex);
  XPLMBindTexture2d(static_cast<int>(tex), 0);
  d.draw();
  GLint bound = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, static_cast<GLint>(tex));
  for (uint32_t ours : {d.cockpit.texture, d.cabin.texture, d.windshield.texture, d.dust.texture}) {
    XPLMBindTexture2d(static_cast<int>(ours), 0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(ours));
  }
  XPLMBindTexture2d(0, 0);
  glDeleteTextures(1, &tex);
  gl::Buffer::unbind(GL_ARRAY_BUFFER);
  theirs.release();
  glMatrixMode(GL_MODELVIEW);
  glDisableClientState(GL_NORMAL_ARRAY);
}

// Pictures that differ: how many pixels, saved for a look.
std::string compare(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, const std::string& path) {
  if (got == want) return "";
  int differing = 0;
  for (std::size_t i = 0; i < got.size() && i < want.size(); i += 4)
    differing += got[i] != want[i] || got[i + 1] != want[i + 1] || got[i + 2] != want[i + 2];
  test::save_frame(got, path);
  return std::to_string(differing) + " pixels differ, see " + path;
}

// Whatever GL state the simulator hands over, the frame draws the picture it draws from a
// clean state and leaves that state as it found it: at the frame that uploads the buffers
// (and, for the unpack states, the textures) and at the next one.
TEST_F(DirtFrame, DrawsTheSamePictureWhateverStateItIsHanded) {
  const test::HostileKit kit;
  ASSERT_TRUE(kit.linked());
  const struct {
    const char* what;
    Camera camera;
  } kViews[] = {
      // Windshield, cockpit and cabin marks, a stain sheet, the static and moving occluders
      // and a knob's cap.
      {"seat", Camera{}},
      // Outside with the door closed: the windshield's marks and sheet, culled.
      {"outside", Camera{2.0f, 0.3f, -4.0f}},
      // In the cabin: its marks alone, no sheet whose drawing would set the alpha test.
      {"cabin", Camera{0.0f, 0.3f, -4.0f}},
  };
  const std::string dir = test::output_dir("dirt_frame_hostile");
  for (const auto& view : kViews) {
    SCOPED_TRACE(view.what);
    camera = view.camera;
    test::publish_camera(camera);
    Dirt d;
    test::set_up(d);
    test::fill_scene(d);
    const std::vector<uint8_t> clean = draw(d);
    test::save_frame(clean, dir + view.what + ".png");
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (std::size_t i = 0; i < test::hostile_states().size(); ++i) {
      const test::Hostile& hostile = test::hostile_states()[i];
      SCOPED_TRACE(hostile.what);
      if (!test::supported(hostile)) continue;
      if (hostile.upload) d.release_textures();
      d.release_buffers();
      for (dirt::Layer* l : {&d.windshield, &d.cabin, &d.seats, &d.tables, &d.cockpit}) l->dirty = true;
      d.interior.dirty = d.fuselage.dirty = true;
      for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame == 0 ? "uploading frame" : "next frame");
        test::begin_frame();
        XPLMSetGraphicsState(0, 1, 0, 0, 1, 0, 0);  // the simulator's to know, set by the frame
        hostile.inject(kit);
        const test::GlSnapshot before = test::GlSnapshot::read();
        d.draw();
        const test::GlSnapshot after = test::GlSnapshot::read();
        const GLenum error = glGetError();
        test::clean_state();  // first: pixel transfer would change the reading too
        const std::vector<uint8_t> px = test::read_frame();
        EXPECT_EQ(test::differences(before, after), "");
        EXPECT_EQ(error, static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(compare(px, clean, dir + view.what + "_" + std::to_string(i) + "_" + std::to_string(frame) + ".png"),
                  "");
      }
    }
  }
}

// A deactivation and an activation before the next frame: that frame releases the buffers
// and uploads the new arrays before it pushes any state, and the buffers the simulator has
// bound stay bound.
TEST_F(DirtFrame, AReleaseWithDirtyArraysKeepsTheSimulatorsBuffersBound) {
  const test::HostileKit kit;
  Dirt d;
  test::set_up(d);
  test::fill_scene(d);
  const std::vector<uint8_t> clean = draw(d);
  const GLuint old_id = d.windshield.vbo.id;
  ASSERT_NE(old_id, 0u);
  d.deactivate();
  test::fill_scene(d);
  d.active = true;
  ASSERT_TRUE(d.release_pending);
  ASSERT_TRUE(d.windshield.dirty);

  test::begin_frame();
  XPLMSetGraphicsState(0, 1, 0, 0, 1, 0, 0);
  const test::GlExtra& x = test::gl_extra();
  x.bind_buffer(GL_ARRAY_BUFFER, kit.garbage);
  x.bind_buffer(GL_ELEMENT_ARRAY_BUFFER, kit.garbage);
  const test::GlSnapshot before = test::GlSnapshot::read();
  d.draw();
  const test::GlSnapshot after = test::GlSnapshot::read();
  const std::vector<uint8_t> px = test::read_frame();
  test::clean_state();
  EXPECT_EQ(test::differences(before, after), "");
  EXPECT_FALSE(d.release_pending);
  EXPECT_NE(d.windshield.vbo.id, 0u);
  EXPECT_EQ(compare(px, clean, test::output_dir("dirt_frame_hostile") + "release.png"), "");
}

// One effect object throughout, so its textures load once: its buffers are released and the
// driver then offers none.
TEST_F(DirtFrame, GpuBuffersAndClientArraysDrawTheSamePicture) {
  Dirt d;
  test::set_up(d);
  test::fill_scene(d);
  d.show_occluders = true;
  std::vector<uint8_t> pictures[2];
  for (int hidden = 0; hidden < 2; ++hidden) {
    if (hidden) {
      d.release_buffers();
      gl::hide_buffer_functions(true);
      for (dirt::Layer* l : {&d.windshield, &d.cabin, &d.cockpit}) l->dirty = true;
      d.interior.dirty = d.fuselage.dirty = true;
      d.frames = 0;  // a first frame again, with its line
    }
    const std::size_t seen = host::log_text().size();
    pictures[hidden] = draw(d);
    EXPECT_EQ(d.on_gpu, hidden == 0);
    for (const dirt::Layer* l : {&d.windshield, &d.cabin, &d.cockpit}) EXPECT_EQ(l->vbo.id != 0, hidden == 0);
    EXPECT_EQ(d.interior.vbo.id != 0 && d.interior.ibo.id != 0, hidden == 0);
    const std::string log = host::log_text().substr(seen);
    EXPECT_EQ(log.find("dirt: no GPU buffers from this driver, drawing from the CPU arrays") != std::string::npos,
              hidden == 1);
    EXPECT_NE(log.find(hidden ? "marks shown, buffers from the CPU" : "marks shown, buffers on the GPU"),
              std::string::npos)
        << log;
    test::save_frame(pictures[hidden], test::output_dir("dirt_frame") + (hidden ? "client.png" : "gpu.png"));
  }
  EXPECT_TRUE(pictures[0] == pictures[1]);
}

TEST_F(DirtFrame, ADeactivationThenAFrameDeletesEveryBuffer) {
  Dirt d;
  test::set_up(d);
  test::fill_scene(d);
  test::fill_layer(d, d.seats, {test::quad(-0.2f, -0.2f, 0.2f, 0.2f, -9.0f)});
  test::fill_layer(d, d.tables, {test::quad(-0.2f, -0.2f, 0.2f, 0.2f, -9.0f)});
  draw(d);
  std::vector<gl::Buffer*> buffers = {&d.interior.vbo, &d.interior.ibo, &d.fuselage.vbo, &d.fuselage.ibo};
  for (dirt::Layer* l : {&d.windshield, &d.cabin, &d.seats, &d.tables, &d.cockpit}) buffers.push_back(&l->vbo);
  std::vector<GLuint> ids;
  for (gl::Buffer* b : buffers) {
    ASSERT_NE(b->id, 0u);
    ids.push_back(b->id);
  }
  d.deactivate();
  EXPECT_TRUE(d.release_pending);
  for (GLuint id : ids) EXPECT_TRUE(glIsBuffer(id));
  draw(d);  // inactive now: releases and draws nothing
  for (gl::Buffer* b : buffers) EXPECT_EQ(b->id, 0u);
  for (GLuint id : ids) EXPECT_FALSE(glIsBuffer(id)) << id;
  EXPECT_FALSE(d.release_pending);

  // Released at once (as at plugin disable, when no frame follows): the same.
  test::fill_scene(d);
  d.active = true;
  draw(d);
  ASSERT_NE(d.windshield.vbo.id, 0u);
  ids = {d.windshield.vbo.id, d.interior.vbo.id, d.interior.ibo.id};
  d.deactivate();
  d.release_buffers();
  for (gl::Buffer* b : buffers) EXPECT_EQ(b->id, 0u);
  for (GLuint id : ids) EXPECT_FALSE(glIsBuffer(id)) << id;
  EXPECT_FALSE(d.release_pending);
}

TEST_F(DirtFrame, NothingToDrawTouchesNothing) {
  struct Case {
    const char* what;
    void (*change)(Dirt&, Camera&);
    bool counted;
  } const kCases[] = {
      {"no marks shown", [](Dirt& d, Camera&) {
         for (dirt::Layer* l : {&d.windshield, &d.cabin, &d.cockpit}) {
           l->quad_fades.update(0, -100.0f);
           l->fine_fades.update(0, -100.0f);
         }
         d.dust.shown = 0.004f;
       }, true},
      {"windshield only, seen from the cabin", [](Dirt& d, Camera& c) {
         for (dirt::Layer* l : {&d.cabin, &d.cockpit}) l->built = false;
         c.z = 0.0f;
       }, true},
      {"outside with the door closed and no windshield work", [](Dirt& d, Camera& c) {
         d.windshield.built = false;
         d.dust.shown = 0.0f;
         c.x = 2.0f;
       }, true},
      {"effect switched off", [](Dirt& d, Camera&) { d.settings.windshield_dirt = false; }, false},
      {"not active", [](Dirt& d, Camera&) { d.active = false; }, false},
      {"no projection", [](Dirt& d, Camera&) { d.refs[1] = nullptr; }, false},
      {"acf matrix not set up", [](Dirt&, Camera&) {
         host::set_floats("sim/graphics/view/acf_matrix", std::vector<float>(16, 0.0f));
       }, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::reset();
    host::set_screen(kWidth, kHeight, 1.0f, 0, 0);
    Camera cam;
    test::publish_camera(cam);
    Dirt d;
    test::set_up(d);
    test::fill_scene(d);
    c.change(d, cam);
    if (c.what != std::string("acf matrix not set up")) test::publish_camera(cam);
    test::begin_frame();
    glClearDepth(0.5);
    glClear(GL_DEPTH_BUFFER_BIT);
    const std::vector<uint8_t> before = test::read_frame();
    const test::GlSnapshot state = test::GlSnapshot::read();
    d.draw();
    EXPECT_TRUE(test::read_frame() == before);
    float depth = 0.0f;
    glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_NEAR(depth, 0.5f, 1e-6f);  // not cleared
    expect_same(state, test::GlSnapshot::read());
    EXPECT_EQ(d.frames, c.counted ? 1u : 0u);
    EXPECT_EQ(host::log_text().find("first frame"), std::string::npos);
    EXPECT_EQ(d.windshield.vbo.id, 0u);  // nothing uploaded either
  }
}

TEST_F(DirtFrame, OutsideCullsMarksFacingAwayAndTheShellHidesThroughTheDoor) {
  struct Case {
    const char* what;
    float x, y, z;
    bool door_open, reverse_z;
    bool strike_seen, back_seen;
    const char* line;
  } const kCases[] = {
      {"cockpit", 0.0f, 0.3f, -6.0f, false, false, true, true,
       "dirt: first frame, camera in the cockpit, reverse z no, 4 marks shown, buffers on the GPU"},
      {"cockpit, reverse z", 0.0f, 0.3f, -6.0f, false, true, true, true,
       "dirt: first frame, camera in the cockpit, reverse z yes, 4 marks shown, buffers on the GPU"},
      {"outside, door closed", 2.0f, 0.3f, -4.0f, false, false, true, false,
       "dirt: first frame, camera outside, reverse z no, 2 marks shown, buffers on the GPU"},
      // Near the open door the shell is drawn: its front cap hides the glass from here.
      {"outside near the open door", 2.0f, 0.3f, -4.0f, true, false, false, false,
       "dirt: first frame, camera outside, reverse z no, 4 marks shown, buffers on the GPU"},
      {"outside, above the open door", 0.0f, 2.55f, -4.0f, true, false, true, false,
       "dirt: first frame, camera outside, reverse z no, 2 marks shown, buffers on the GPU"},
  };
  // One effect object for all cases (its textures load once); each case's frame is a first.
  Dirt d;
  test::set_up(d);
  test::fill_scene(d);
  d.dust.shown = 0.0f;
  // Two windshield marks: one facing the camera ahead (+z), one facing away (-z).
  test::fill_layer(d, d.windshield, {test::quad(-0.45f, 0.45f, -0.05f, 0.95f, -7.5f),
                                     test::quad(0.05f, 0.45f, 0.45f, 0.95f, -7.5f, 1.0f, {0, 0, -1})});
  d.interior.mesh = test::rectangle(-3.0f, -3.0f, -2.5f, -2.5f, -7.0f);  // out of the way
  dirt::fill_xyz(d.interior);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    camera = Camera{c.x, c.y, c.z, 0.0f, c.reverse_z};
    test::publish_camera(camera);
    d.door_open = c.door_open;
    d.frames = 0;
    const std::size_t seen = host::log_text().size();
    const std::vector<uint8_t> px = draw(d);
    const test::Pixel strike = test::project(camera, -0.25f, 0.7f, -7.5f);
    const test::Pixel back = test::project(camera, 0.25f, 0.7f, -7.5f);
    EXPECT_EQ(!is_background(test::pixel(px, strike.x, strike.y)), c.strike_seen);
    EXPECT_EQ(!is_background(test::pixel(px, back.x, back.y)), c.back_seen);
    const std::string log = host::log_text().substr(seen);
    EXPECT_NE(log.find(std::string(c.line) + "\n"), std::string::npos) << log;
    if (c.what == std::string("outside near the open door")) {
      EXPECT_TRUE(d.shell_door_open);
      EXPECT_EQ(d.fuselage.mesh.indices.size() < 1656u * 3, true);
    }
  }
}

TEST_F(DirtFrame, ReverseZDrawsTheSamePicture) {
  Dirt d;
  test::set_up(d);
  test::fill_scene(d);
  std::vector<uint8_t> pictures[2];
  for (int reverse = 0; reverse < 2; ++reverse) {
    camera.reverse_z = reverse == 1;
    test::publish_camera(camera);
    pictures[reverse] = draw(d);
  }
  int differing = 0;
  for (std::size_t i = 0; i < pictures[0].size(); ++i)
    differing += std::abs(static_cast<int>(pictures[0][i]) - static_cast<int>(pictures[1][i])) > 2;
  EXPECT_EQ(differing, 0);
}


// Looking near the sun the marks brighten by the angle between the view and the sun, from the
// dot product of the two direction vectors. Views where a product taken in another grouping
// rounds to a different float light catch any other grouping.
TEST_F(DirtFrame, BacklightFollowsTheAngleBetweenViewAndSunVectors) {
  constexpr double kDeg = 0.017453292519943295;
  const struct {
    float heading, pitch, sun_heading, sun_pitch;
  } kViews[] = {{138.0f, -11.1f, 138.0f, 24.5f}, {352.8f, 43.3f, 352.8f, 6.1f}, {227.4f, 55.5f, 227.4f, 17.4f}};
  Dirt d;
  test::set_up(d);
  test::fill_scene(d);
  for (const auto& v : kViews) {
    SCOPED_TRACE(v.heading);
    host::set_float("sim/graphics/view/view_heading", v.heading);
    host::set_float("sim/graphics/view/view_pitch", v.pitch);
    host::set_sun(v.sun_pitch, v.sun_heading);
    draw(d);
    const double h = v.heading * kDeg, p = v.pitch * kDeg, s = v.sun_heading * kDeg, q = v.sun_pitch * kDeg;
    const double view[3] = {std::sin(h) * std::cos(p), std::sin(p), -std::cos(h) * std::cos(p)};
    const double sun[3] = {std::sin(s) * std::cos(q), std::sin(q), -std::cos(s) * std::cos(q)};
    const double dot = view[0] * sun[0] + view[1] * sun[1] + view[2] * sun[2];
    const float angle = static_cast<float>(std::acos(dot) / kDeg);
    const float light = std::min(1.6f, dirt::backlight(angle) * dirt::brightness(v.sun_pitch));
    ASSERT_EQ(d.windshield.colours.size(), 32u);
    // A strike of strength 1, fully faded in, over: its colour is the light itself.
    EXPECT_EQ(d.windshield.colours[0], light);
    EXPECT_EQ(d.windshield.colours[3], 1.0f);
  }
}

}  // namespace
}  // namespace qmw
