// The status window of the running plugin: created hidden at enable, shown at activation
// unless the pilot holds the lease, toggled by its command and menu item, followed when the
// pilot closes it or someone else shows it, gone after disable, and drawn for real.
#include <cstdlib>

#include "XPLMDisplay.h"
#include "host/display.h"
#include "tests/e2e/harness.h"

namespace {

using namespace e2e;

constexpr const char* kTitle = "Quenmarrow";

class WindowE2e : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    set_simulator_basics();
    set_cl650_icao();
    set_identity();
  }
  // The plugin's window; fails the test when there is not exactly one.
  host::WindowInfo info() {
    const auto list = host::windows();
    EXPECT_EQ(list.size(), 1u);
    return list.empty() ? host::WindowInfo{} : list.front();
  }
  bool shown() { return info().visible; }
  void steps(int n) { host::run_for(0.25 * n); }
};

TEST_F(WindowE2e, CreatedHiddenAtEnableAndShownAtActivation) {
  enable();
  const host::WindowInfo w = info();
  EXPECT_EQ(w.title, kTitle);
  EXPECT_FALSE(w.visible);
  // 560 by 320 boxels, 60 in from the left and 120 down from the top of a 1280x800 desktop.
  EXPECT_EQ(w.left, 60);
  EXPECT_EQ(w.top, 680);
  EXPECT_EQ(w.right, 620);
  EXPECT_EQ(w.bottom, 360);
  EXPECT_EQ(w.decoration, xplm_WindowDecorationRoundRectangle);
  EXPECT_EQ(w.layer, xplm_WindowLayerFloatingWindows);
  EXPECT_EQ(w.positioning_mode, xplm_WindowPositionFree);
  EXPECT_EQ(w.min_width, 320);
  EXPECT_EQ(w.min_height, 160);
  EXPECT_EQ(w.max_width, 1200);
  EXPECT_EQ(w.max_height, 900);
  steps(4);
  EXPECT_FALSE(shown());  // dormant: nothing to say
  load_cl650();
  EXPECT_TRUE(shown());
  host::disable_plugin(id);
  EXPECT_TRUE(host::windows().empty());
  EXPECT_NE(host::log_text().find("INFO window created"), std::string::npos);
}

// Whether activation shows the window, by the lease and the update state the companion left.
TEST_F(WindowE2e, ActivationShowsItUnlessThePilotHoldsTheLeaseWithNoUpdateRequired) {
  struct Case {
    int lease_state;
    int compat_state;
    bool shown;
  };
  const Case cases[] = {{0, 0, true}, {1, 0, false}, {1, 1, false}, {1, 2, true}, {1, 3, true}, {2, 0, true}};
  enable();
  for (const Case& c : cases) {
    ASSERT_TRUE(host::write_int("quenmarrow/lease/state", c.lease_state));
    ASSERT_TRUE(host::write_int("quenmarrow/compat/state", c.compat_state));
    load_cl650();
    EXPECT_EQ(shown(), c.shown) << "lease " << c.lease_state << ", compat " << c.compat_state;
    host::unload_user_aircraft();
    ASSERT_TRUE(host::close_window_titled(kTitle) || !shown());
    steps(2);
    EXPECT_FALSE(shown());
  }
}

TEST_F(WindowE2e, CommandAndMenuItemToggleIt) {
  enable();
  ASSERT_TRUE(host::write_int("quenmarrow/lease/state", 1));
  load_cl650();
  ASSERT_FALSE(shown());
  EXPECT_EQ(host::menu_items("Quenmarrow").at(0), "Show or hide the window");
  ASSERT_TRUE(host::run_command("quenmarrow/ui/toggle"));
  EXPECT_TRUE(shown());
  steps(4);
  EXPECT_TRUE(shown());  // the step keeps what the pilot asked for
  ASSERT_TRUE(host::click_menu("Quenmarrow/Show or hide the window"));
  EXPECT_FALSE(shown());
  steps(4);
  EXPECT_FALSE(shown());
  ASSERT_TRUE(host::click_menu("Quenmarrow/Show or hide the window"));
  EXPECT_TRUE(shown());
  const std::string log = host::log_text();
  EXPECT_NE(log.find("INFO toggle: the simulator says the window is hidden, the plugin says hidden"), std::string::npos)
      << log;
  EXPECT_NE(log.find("INFO toggle: the simulator says the window is visible, the plugin says shown"), std::string::npos);
}

TEST_F(WindowE2e, CloseBoxAndShowingBehindOurBackAreFollowed) {
  enable();
  load_cl650();
  ASSERT_TRUE(shown());
  ASSERT_TRUE(host::close_window_titled(kTitle));
  steps(1);
  EXPECT_EQ(count_of(host::log_text(), "INFO window closed by its close box"), 1u);
  steps(8);
  EXPECT_FALSE(shown());  // the plugin now wants it hidden and does not show it again
  EXPECT_EQ(count_of(host::log_text(), "INFO window closed by its close box"), 1u);

  // Someone else shows it: the plugin takes it as wanted.
  XPLMSetWindowIsVisible(info().id, 1);
  steps(1);
  EXPECT_EQ(count_of(host::log_text(), "INFO window shown behind our back"), 1u);
  steps(8);
  EXPECT_TRUE(shown());

  // Closed again, a toggle shows it at once: it acts on what the pilot sees.
  ASSERT_TRUE(host::close_window_titled(kTitle));
  ASSERT_TRUE(host::run_command("quenmarrow/ui/toggle"));
  EXPECT_TRUE(shown());
  EXPECT_NE(host::log_text().find("INFO toggle: the simulator says the window is hidden, the plugin says shown"),
            std::string::npos);
}

TEST_F(WindowE2e, NoWindowRemainsAfterDisableAndANewOneComesWithTheNextEnable) {
  enable();
  load_cl650();
  host::disable_plugin(id);
  EXPECT_TRUE(host::windows().empty());
  EXPECT_EQ(host::registrations().windows, 0);
  enable();
  EXPECT_EQ(host::windows().size(), 1u);
  EXPECT_TRUE(shown());  // the CL650 is still loaded: activated again
}

// Pixels of a colour near (r, g, b) in bytes, inside and outside a box of pixel rows
// counted from the top.
struct Count {
  int inside = 0;
  int outside = 0;
};
Count pixels_near(int r, int g, int b, int x0, int y0, int x1, int y1) {
  const auto rgba = host::read_pixels();
  const int width = host::frame_width_px();
  const int height = host::frame_height_px();
  Count count;
  if (static_cast<long>(rgba.size()) != 4L * width * height) return count;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      if (std::abs(p[0] - r) > 6 || std::abs(p[1] - g) > 6 || std::abs(p[2] - b) > 6) continue;
      (x >= x0 && x < x1 && y >= y0 && y < y1 ? count.inside : count.outside) += 1;
    }
  }
  return count;
}

TEST_F(WindowE2e, ShownWindowDrawsItsHeadingInTheHeadingColourInsideItsBox) {
  enable();
  host::set_rendering(true);
  steps(2);
  // The heading colour (0.95, 0.75, 0.3) as bytes; the window spans x 60..620 and, from
  // the top of the 800-pixel screen, rows 120..440.
  const Count hidden = pixels_near(242, 191, 77, 60, 120, 620, 440);
  EXPECT_EQ(hidden.inside + hidden.outside, 0);
  load_cl650();
  steps(2);
  const Count seen = pixels_near(242, 191, 77, 60, 120, 620, 440);
  EXPECT_GT(seen.inside, 20);
  EXPECT_EQ(seen.outside, 0);
  // The first three frames after the show are logged.
  EXPECT_EQ(count_of(host::log_text(), "INFO window frame "), 3u);
  EXPECT_NE(host::log_text().find("INFO window frame 0 after show: 560x320 at 60,680, "), std::string::npos)
      << host::log_text();
}

// The window looks the same whatever GL state the simulator hands its draw function.
TEST_F(WindowE2e, DrawnTheSameFromUnhelpfulGlState) {
  enable();
  load_cl650();
  steps(2);
  ASSERT_TRUE(shown());
  host::render_frame();
  host::render_frame();
  const auto plain = host::read_pixels();
  ASSERT_FALSE(plain.empty());
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    host::set_unhelpful_gl(true, seed);
    host::render_frame();
    const auto unhelpful = host::read_pixels();
    ASSERT_EQ(unhelpful.size(), plain.size());
    EXPECT_EQ(differing_pixels(plain, unhelpful), 0u) << "seed " << seed;
  }
}

}  // namespace
