// What the host holds a draw callback to: the GL state it watches comes back as it was
// given, no stack is popped below its level, no GL error is left; the unhelpful state it
// can hand over; the phases it calls; duplicate and mid-pass registrations.
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "XPLMDisplay.h"
#include "host/display.h"
#include "host/host.h"
#include "host_fixture.h"

namespace {

using HostGlChecks = qmw_test::HostTest;

using BindBufferFn = void (*)(GLenum, GLuint);
using GenBuffersFn = void (*)(GLsizei, GLuint*);

std::function<void()> g_body;
int g_calls = 0;

int run_body(XPLMDrawingPhase, int, void*) {
  ++g_calls;
  if (g_body) g_body();
  return 1;
}

GLuint a_buffer() {
  auto gen = reinterpret_cast<GenBuffersFn>(OSMesaGetProcAddress("glGenBuffers"));
  GLuint id = 0;
  gen(1, &id);
  return id;
}

void bind(GLenum target, GLuint id) { reinterpret_cast<BindBufferFn>(OSMesaGetProcAddress("glBindBuffer"))(target, id); }

void toggle(GLenum array) {
  if (glIsEnabled(array))
    glDisableClientState(array);
  else
    glEnableClientState(array);
}

struct Leak {
  const char* what;
  std::function<void()> body;
  const char* reported;
};

TEST_F(HostGlChecks, EachLeftChangeIsReportedAndPutBack) {
  host::set_screen(64, 32, 1.0f, 0, 0);
  host::render_frame();  // the context exists from here
  const GLuint buffer = a_buffer();
  const std::vector<Leak> leaks = {
      {"matrix mode", [] { glMatrixMode(GL_PROJECTION); }, "matrix mode"},
      {"normal array", [] { toggle(GL_NORMAL_ARRAY); }, "client arrays"},
      {"vertex array", [] { toggle(GL_VERTEX_ARRAY); }, "client arrays"},
      {"array buffer", [buffer] { bind(GL_ARRAY_BUFFER, buffer); }, "GL_ARRAY_BUFFER binding"},
      {"element buffer", [buffer] { bind(GL_ELEMENT_ARRAY_BUFFER, buffer); }, "GL_ELEMENT_ARRAY_BUFFER binding"},
      {"texture unit", [] { glActiveTexture(GL_TEXTURE2); }, "active texture unit"},
      {"client texture unit", [] { glClientActiveTexture(GL_TEXTURE1); }, "active texture unit"},
      {"blend", [] { glBlendFunc(GL_SRC_ALPHA_SATURATE, GL_ONE); }, "blend function"},
      {"depth", [] { glDepthFunc(GL_NEVER); }, "depth function"},
      {"colour mask", [] { glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE); }, "colour mask"},
      {"viewport", [] { glViewport(0, 0, 10, 10); }, "viewport"},
      {"error", [] { glEnable(0x1234); }, "OpenGL error 0x0500"},
      {"popped below", [] { glPopAttrib(); }, "popped an OpenGL stack below"},
      {"client popped below", [] { glPopClientAttrib(); }, "popped an OpenGL stack below"},
      {"matrix popped below", [] { glPopMatrix(); }, "popped an OpenGL stack below"},
      {"pushed", [] { glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS); }, "unbalanced"},
  };
  XPLMRegisterDrawCallback(run_body, xplm_Phase_Window, 1, nullptr);
  for (const Leak& leak : leaks) {
    for (bool unhelpful : {false, true}) {
      host::set_unhelpful_gl(unhelpful, 7);
      host::clear_mistakes();
      g_body = leak.body;
      host::render_frame();
      const auto seen = host::mistakes();
      ASSERT_EQ(seen.size(), 1u) << leak.what;
      EXPECT_NE(seen[0].find(leak.reported), std::string::npos) << leak.what << ": " << seen[0];
      EXPECT_NE(seen[0].find("phase 50"), std::string::npos) << seen[0];
      // Put back: the next frame of a tidy callback is clean.
      host::clear_mistakes();
      g_body = nullptr;
      host::render_frame();
      EXPECT_TRUE(host::mistakes().empty()) << leak.what;
    }
  }
  XPLMUnregisterDrawCallback(run_body, xplm_Phase_Window, 1, nullptr);
}

TEST_F(HostGlChecks, ATidyCallbackThatSavesAndRestoresIsClean) {
  host::set_screen(64, 32, 1.0f, 0, 0);
  host::set_unhelpful_gl(true, 3);
  host::render_frame();
  const GLuint buffer = a_buffer();
  g_body = [buffer] {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    bind(GL_ARRAY_BUFFER, buffer);
    bind(GL_ARRAY_BUFFER, 0);
    glEnableClientState(GL_COLOR_ARRAY);
    glActiveTexture(GL_TEXTURE1);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthFunc(GL_GEQUAL);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glViewport(1, 1, 5, 5);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopClientAttrib();
    glPopAttrib();
  };
  XPLMRegisterDrawCallback(run_body, xplm_Phase_Window, 0, nullptr);
  host::render_frame();
  EXPECT_TRUE(host::mistakes().empty()) << host::mistakes().front();
  XPLMUnregisterDrawCallback(run_body, xplm_Phase_Window, 0, nullptr);
  g_body = nullptr;
}

struct Seen {
  bool vertex_array = false;
  float grey = 0;
  float depth = 1;
  std::vector<int> combination;
};

TEST_F(HostGlChecks, TheUnhelpfulStateIsGreyWithDepthAndVariesWithTheSeed) {
  host::set_screen(64, 32, 1.0f, 0, 0);
  std::vector<Seen> seen;
  g_body = [&seen] {
    Seen s;
    s.vertex_array = glIsEnabled(GL_VERTEX_ARRAY) == GL_TRUE;
    float rgba[4];
    glReadPixels(32, 16, 1, 1, GL_RGBA, GL_FLOAT, rgba);
    s.grey = rgba[0];
    glReadPixels(32, 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &s.depth);  // the ground, below the horizon
    for (GLenum cap : {GL_FOG, GL_LIGHTING, GL_ALPHA_TEST, GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE, GL_NORMAL_ARRAY,
                       GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY})
      s.combination.push_back(glIsEnabled(cap));
    GLint f = 0;
    glGetIntegerv(GL_BLEND_DST_RGB, &f);
    s.combination.push_back(f);
    glGetIntegerv(GL_DEPTH_FUNC, &f);
    s.combination.push_back(f);
    seen.push_back(s);
  };
  XPLMRegisterDrawCallback(run_body, xplm_Phase_Window, 1, nullptr);
  host::set_unhelpful_gl(true, 11);
  for (int k = 0; k < 12; ++k) host::render_frame();
  ASSERT_EQ(seen.size(), 12u);
  int different = 0;
  for (const Seen& s : seen) {
    EXPECT_TRUE(s.vertex_array);
    EXPECT_NEAR(s.grey, 0.5f, 0.01f);
    EXPECT_LT(s.depth, 1.0f);  // depth already written
    different += s.combination != seen[0].combination ? 1 : 0;
  }
  EXPECT_GT(different, 6);
  // The same seed, the same combinations.
  const std::vector<Seen> first = seen;
  seen.clear();
  host::set_unhelpful_gl(true, 11);
  for (int k = 0; k < 12; ++k) host::render_frame();
  for (std::size_t k = 0; k < seen.size(); ++k) EXPECT_EQ(seen[k].combination, first[k].combination) << k;
  // Off: the plain state and the black, empty scene.
  host::set_unhelpful_gl(false);
  seen.clear();
  host::render_frame();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].vertex_array);
  EXPECT_EQ(seen[0].grey, 0.0f);
  EXPECT_EQ(seen[0].depth, 1.0f);
  EXPECT_TRUE(host::mistakes().empty());
  XPLMUnregisterDrawCallback(run_body, xplm_Phase_Window, 1, nullptr);
  g_body = nullptr;
}

std::vector<int> g_phases;
int note_phase(XPLMDrawingPhase phase, int, void*) {
  g_phases.push_back(phase);
  return 1;
}
int second(XPLMDrawingPhase, int, void*) {
  g_phases.push_back(-2);
  return 1;
}
int unregister_second(XPLMDrawingPhase, int, void*) {
  XPLMUnregisterDrawCallback(second, xplm_Phase_Window, 0, nullptr);
  return 1;
}

TEST_F(HostGlChecks, LegacyPhasesAreNeverCalledAndRegistrationsAreChecked) {
  host::set_screen(64, 32, 1.0f, 0, 0);
  g_phases.clear();
  // The legacy 3D phases by number: first scene, terrain, airports, vectors, objects,
  // airplanes, last scene.
  for (XPLMDrawingPhase phase : std::vector<int>{0, 5, 10, 15, 20, 25, 30, xplm_Phase_Modern3D, xplm_Phase_Window})
    EXPECT_EQ(XPLMRegisterDrawCallback(note_phase, phase, 0, nullptr), 1);
  host::render_frame();
  EXPECT_EQ(g_phases, (std::vector<int>{xplm_Phase_Modern3D, xplm_Phase_Window}));
  EXPECT_TRUE(host::mistakes().empty());

  // The same registration twice is a mistake and stays one registration.
  const int count = host::draw_callback_count();
  EXPECT_EQ(XPLMRegisterDrawCallback(note_phase, xplm_Phase_Window, 0, nullptr), 0);
  EXPECT_EQ(host::draw_callback_count(), count);
  ASSERT_EQ(host::mistakes().size(), 1u);
  EXPECT_NE(host::mistakes()[0].find("already registered"), std::string::npos);
  host::clear_mistakes();
  EXPECT_EQ(XPLMRegisterDrawCallback(note_phase, xplm_Phase_Window, 1, nullptr), 1);  // before: another one

  // Unregistered by an earlier callback of the same pass: not called in that pass.
  XPLMRegisterDrawCallback(unregister_second, xplm_Phase_Window, 0, nullptr);
  XPLMRegisterDrawCallback(second, xplm_Phase_Window, 0, nullptr);
  g_phases.clear();
  host::render_frame();
  EXPECT_EQ(g_phases, (std::vector<int>{xplm_Phase_Modern3D, xplm_Phase_Window, xplm_Phase_Window}));
  EXPECT_TRUE(host::mistakes().empty());
  host::reset();
}

}  // namespace
