// A draw callback or window that leaves the GL stacks unbalanced is reported and mended.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "XPLMDisplay.h"
#include "host/display.h"
#include "host/host.h"

namespace {

// Depth of the attribute stack that tidy saw on its latest call; -1 until tidy has run once.
GLint g_depth_seen = -1;

// Pushes an attribute level and a projection matrix and pops neither, so it returns with two
// stacks one level deeper than it found them.
int leaky(XPLMDrawingPhase, int, void*) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  return 1;
}

int tidy(XPLMDrawingPhase, int, void*) {
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &g_depth_seen);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPopAttrib();
  return 1;
}

TEST(HostDisplayStacks, UnbalancedCallbackIsReportedAndTheNextOneStartsClean) {
  host::reset();
  host::set_screen(64, 32, 1.0f, 0, 0);
  XPLMRegisterDrawCallback(tidy, xplm_Phase_Window, 0, nullptr);
  host::render_frame();
  const GLint clean_depth = g_depth_seen;  // the host's own guard level lies below a callback
  EXPECT_LE(clean_depth, 1);
  XPLMRegisterDrawCallback(leaky, xplm_Phase_Modern3D, 0, nullptr);
  host::render_frame();
  ASSERT_EQ(host::mistakes().size(), 1u);
  EXPECT_NE(host::mistakes()[0].find("unbalanced"), std::string::npos);
  // The host pops leaky's extra levels after the Modern3D phase, so tidy in the later window phase
  // finds the same depth as in the first frame.
  EXPECT_EQ(g_depth_seen, clean_depth);
  host::clear_mistakes();
  XPLMUnregisterDrawCallback(leaky, xplm_Phase_Modern3D, 0, nullptr);
  host::render_frame();
  // With leaky unregistered, a frame of tidy alone gives no report.
  EXPECT_TRUE(host::mistakes().empty());
  XPLMUnregisterDrawCallback(tidy, xplm_Phase_Window, 0, nullptr);
  host::reset();
}

}  // namespace
