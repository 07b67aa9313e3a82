// The status window inside the stand-in simulator: its X-Plane window, its log lines,
// its input and what it draws in the simulator's frames.
#include "window/window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "XPLMDisplay.h"
#include "host/display.h"
#include "host/host.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "tests/unit/count_of.h"
#include "tests/unit/window_canvas.h"

namespace qmw {
namespace {

using test::Box;
using test::Canvas;
using test::Rgb;

// 1.5 pixels a boxel, global bounds starting at 200,100: the window's box is
// 260..820 by 160..480 in boxels, 90..930 by 90..570 in pixels.
constexpr int kWidthPx = 1000;
constexpr int kHeightPx = 750;
// The pixel box follows from the boxel one: x 260-200=60 and 820-200=620, times 1.5, give 90..930;
// y 160-100=60 and 480-100=380, times 1.5, give 90..570, with y1 as the top edge.
constexpr Box kWindowPx{90, 90, 930, 570};

using qmw_test::count_of;

// Each test starts from a reset host with a 1.5-scale screen and three status lines. Teardown
// destroys the window, then reports every mistake the host recorded as a test failure.
class WindowHost : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes before set_screen so that windows, log text and mistakes left by an earlier
    // test do not carry over.
    host::reset();
    host::set_screen(kWidthPx, kHeightPx, 1.5f, 200, 100);
    // The provider returns a reference to this member, so a test that reassigns lines before
    // opening or rendering changes what the window draws.
    lines = {{Tone::Heading, "Quenmarrow 0.2.0-53", -1},
             {Tone::Normal, "No Challenger 650 loaded: the plugin is dormant", -1},
             {Tone::Muted, "Not booked", -1}};
  }

  void TearDown() override {
    // Destroying first means misuse during destruction also shows up in host::mistakes().
    window.destroy();
    for (const std::string& m : host::mistakes()) ADD_FAILURE() << m;
  }

  void open() {
    // The provider captures this and returns lines by reference, so the fixture must outlive the
    // window it creates.
    window.create([this]() -> const std::vector<Line>& { return lines; });
    ASSERT_NE(window.window, nullptr);
  }

  // A copy of the input events still waiting in the window's ImGui context, not yet consumed by a
  // frame.
  std::vector<ImGuiInputEvent> queued() const {
    return {window.context->InputEventsQueue.begin(), window.context->InputEventsQueue.end()};
  }
  // A copy of the events the most recent frame processed, which ImGui keeps in its trail.
  std::vector<ImGuiInputEvent> last_frame_events() const {
    return {window.context->InputEventsTrail.begin(), window.context->InputEventsTrail.end()};
  }

  // Declared before window, so it is destroyed after it, and the provider's target outlives the
  // window.
  std::vector<Line> lines;
  Window window;
};

TEST_F(WindowHost, CreatedHiddenAtItsPlaceWithItsLooksAndLimits) {
  open();
  const auto windows = host::windows();
  ASSERT_EQ(windows.size(), 1u);
  const host::WindowInfo& w = windows[0];
  EXPECT_EQ(w.title, "Quenmarrow");
  EXPECT_EQ(w.left, 260);
  EXPECT_EQ(w.top, 480);
  EXPECT_EQ(w.right, 820);
  EXPECT_EQ(w.bottom, 160);
  EXPECT_FALSE(w.visible);
  EXPECT_FALSE(window.visible());
  EXPECT_EQ(w.decoration, xplm_WindowDecorationRoundRectangle);
  EXPECT_EQ(w.layer, xplm_WindowLayerFloatingWindows);
  EXPECT_EQ(w.positioning_mode, xplm_WindowPositionFree);
  EXPECT_EQ(w.min_width, 320);
  EXPECT_EQ(w.min_height, 160);
  EXPECT_EQ(w.max_width, 1200);
  EXPECT_EQ(w.max_height, 900);
  EXPECT_EQ(count_of(host::log_text(), "[Quenmarrow] INFO window created\n"), 1u);

  // A second create keeps the window and the first provider.
  const XPLMWindowID id = window.window;
  std::vector<Line> other(7, Line{Tone::Normal, "other", -1});
  window.create([&other]() -> const std::vector<Line>& { return other; });
  EXPECT_EQ(window.window, id);
  EXPECT_EQ(host::windows().size(), 1u);
  window.set_visible(true);
  host::render_frame();
  EXPECT_NE(host::log_text().find(", 3 lines, "), std::string::npos) << host::log_text();
  EXPECT_EQ(count_of(host::log_text(), "window created"), 1u);
}

TEST_F(WindowHost, FirstThreeFramesAfterEachShowAreLogged) {
  open();
  window.set_visible(true);
  EXPECT_TRUE(window.visible());
  for (int i = 0; i < 5; ++i) host::render_frame();
  const std::string log = host::log_text();
  std::vector<std::string> numbers;
  const std::string kHead = "[Quenmarrow] INFO window frame ";
  // Each pass finds the next occurrence of the head, starting one character after the last, until
  // none is left.
  for (std::size_t at = log.find(kHead); at != std::string::npos; at = log.find(kHead, at + 1)) {
    const std::size_t end = log.find('\n', at);
    const std::string line = log.substr(at + kHead.size(), end - at - kHead.size());
    // Only one character is taken as the frame number, which is enough because only frames 0 to 2
    // are logged.
    numbers.push_back(line.substr(0, 1));
    // 560x320 is the boxel size, 820-260 by 480-160, and 260,480 is its left and top.
    const std::string kMiddle = " after show: 560x320 at 260,480, 3 lines, ";
    EXPECT_EQ(line.substr(1, kMiddle.size()), kMiddle) << line;
    unsigned commands = 0, vertices = 0;
    char rest[32] = {};
    // All three conversions must succeed; %31s leaves room for the terminator in rest[32].
    EXPECT_EQ(std::sscanf(line.c_str() + 1 + kMiddle.size(), "%u draw commands, %u %31s", &commands, &vertices, rest),
              3)
        << line;
    EXPECT_GT(commands, 0u);
    EXPECT_GT(vertices, 0u);
    EXPECT_STREQ(rest, "vertices");
  }
  EXPECT_EQ(numbers, (std::vector<std::string>{"0", "1", "2"})) << log;
  EXPECT_EQ(count_of(log, "window frame "), 3u);

  // The close box hides the window behind the plugin's back.
  ASSERT_TRUE(host::close_window_titled("Quenmarrow"));
  EXPECT_FALSE(window.visible());
  // A frame rendered while the window is hidden adds no frame line.
  host::render_frame();
  EXPECT_EQ(count_of(host::log_text(), "window frame "), 3u);

  window.set_visible(true);
  EXPECT_TRUE(window.visible());
  EXPECT_EQ(host::windows().back().title, "Quenmarrow");
  for (int i = 0; i < 4; ++i) host::render_frame();
  // Showing again restarts the numbering, so "frame 0" appears twice and six frame lines are
  // logged in all.
  EXPECT_EQ(count_of(host::log_text(), "window frame 0 after show"), 2u);
  EXPECT_EQ(count_of(host::log_text(), "window frame "), 6u);
  window.set_visible(false);
  EXPECT_FALSE(window.visible());
}

// The measured gap is used as is only when it lies strictly between 0 and 1 s. Zero, negative, a
// full second or more, and the huge gap since the clock's epoch all fall back to 1/60.
TEST(WindowFrameTime, OneSixtiethUnlessStrictlyBetweenZeroAndOneSecond) {
  using std::chrono::milliseconds;
  using std::chrono::steady_clock;
  struct Case {
    const char* what;
    steady_clock::duration measured;
    float seconds;
  };
  const Case cases[] = {
      {"first frame (never laid out)", steady_clock::now() - steady_clock::time_point{}, 1.0f / 60.0f},
      {"after a pause of a second", milliseconds(1000), 1.0f / 60.0f},
      {"after a longer pause", milliseconds(4500), 1.0f / 60.0f},
      {"measured zero", milliseconds(0), 1.0f / 60.0f},
      {"negative", milliseconds(-20), 1.0f / 60.0f},
      {"a plain frame", milliseconds(50), 0.05f},
      {"just below a second", milliseconds(999), 0.999f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(frame_seconds(c.measured), c.seconds) << c.what;
}

TEST_F(WindowHost, FirstFrameAndFrameAfterAPauseTakeOneSixtieth) {
  open();
  window.set_visible(true);
  // GetIO reads whichever ImGui context is current, so the window's own context is made current
  // first.
  const auto ui_delta = [this] {
    ImGui::SetCurrentContext(window.context);
    return ImGui::GetIO().DeltaTime;
  };
  // A default time point measures the gap from the clock's epoch, which is the table's "first
  // frame" case.
  window.last_frame = {};  // as before any frame
  host::render_frame();
  EXPECT_FLOAT_EQ(ui_delta(), 1.0f / 60.0f);
  window.last_frame = std::chrono::steady_clock::now() - std::chrono::milliseconds(1500);
  host::render_frame();
  EXPECT_FLOAT_EQ(ui_delta(), 1.0f / 60.0f);
  // A last frame in the future yields a negative gap, which gives 1/60.
  window.last_frame = std::chrono::steady_clock::now() + std::chrono::seconds(1);  // the clock went back
  host::render_frame();
  EXPECT_FLOAT_EQ(ui_delta(), 1.0f / 60.0f);
  window.last_frame = std::chrono::steady_clock::now() - std::chrono::milliseconds(200);
  host::render_frame();
  // 200 ms of pause plus the frame's own time gives at least 0.2 s but less than a second, so the
  // measured value is kept.
  EXPECT_GE(ui_delta(), 0.2f);
  EXPECT_LT(ui_delta(), 1.0f);
}

TEST_F(WindowHost, PoppedOutWindowUsesItsOsGeometry) {
  open();
  window.set_visible(true);
  // Once popped out, the log reports the OS window's pixel geometry: 840x480 at 90,570, the width,
  // height, left and top of kWindowPx.
  host::pop_out_window_titled("Quenmarrow", true);
  host::render_frame();
  EXPECT_NE(host::log_text().find("window frame 0 after show: 840x480 at 90,570, "), std::string::npos)
      << host::log_text();
}

TEST_F(WindowHost, EmptyGeometryIsLoggedOncePerShow) {
  open();
  window.set_visible(true);
  // Left equals right (300 and 300), so the width is zero. Three such frames log the empty
  // geometry once and no frame lines.
  XPLMSetWindowGeometry(window.window, 300, 400, 300, 380);
  for (int i = 0; i < 3; ++i) host::render_frame();
  EXPECT_EQ(count_of(host::log_text(), "[Quenmarrow] INFO window drawn with an empty geometry: 300,400 300,380\n"), 1u);
  EXPECT_EQ(count_of(host::log_text(), "window frame "), 0u);
  // The frame counter moved on: the next laid-out frames are numbered from 1.
  XPLMSetWindowGeometry(window.window, 260, 480, 820, 160);
  // Of the three frames after the geometry is restored, only 1 and 2 are logged, because only
  // frames 0 to 2 after a show are logged and 0 went to the empty frames.
  for (int i = 0; i < 3; ++i) host::render_frame();
  EXPECT_EQ(count_of(host::log_text(), "window frame 1 after show"), 1u);
  EXPECT_EQ(count_of(host::log_text(), "window frame 2 after show"), 1u);
  EXPECT_EQ(count_of(host::log_text(), "window frame "), 2u);
}

TEST_F(WindowHost, MouseAndWheelReachTheUi) {
  open();
  window.set_visible(true);
  host::render_frame();
  EXPECT_TRUE(last_frame_events().empty());  // just shown: no cursor position yet

  // The host returns true when the event reached the window.
  ASSERT_TRUE(host::mouse_move(400, 300));
  host::render_frame();
  const auto moved = last_frame_events();
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].Type, ImGuiInputEventType_MousePos);
  EXPECT_FLOAT_EQ(moved[0].MousePos.PosX, 140);  // 400 - 260
  EXPECT_FLOAT_EQ(moved[0].MousePos.PosY, 180);  // 480 - 300

  // A click queues a button down and a button up. A wheel of 2 on the default axis is vertical,
  // and -3 on axis 1 is horizontal. None of these events has been consumed yet, since no frame
  // ran.
  ASSERT_TRUE(host::mouse_click(410, 310));
  ASSERT_TRUE(host::mouse_wheel(410, 310, 2));
  ASSERT_TRUE(host::mouse_wheel(410, 310, -3, 1));
  const auto events = queued();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].Type, ImGuiInputEventType_MouseButton);
  EXPECT_EQ(events[0].MouseButton.Button, 0);
  EXPECT_TRUE(events[0].MouseButton.Down);
  EXPECT_EQ(events[1].Type, ImGuiInputEventType_MouseButton);
  EXPECT_FALSE(events[1].MouseButton.Down);
  EXPECT_EQ(events[2].Type, ImGuiInputEventType_MouseWheel);
  EXPECT_FLOAT_EQ(events[2].MouseWheel.WheelX, 0);
  EXPECT_FLOAT_EQ(events[2].MouseWheel.WheelY, 2);
  EXPECT_FLOAT_EQ(events[3].MouseWheel.WheelX, -3);
  EXPECT_FLOAT_EQ(events[3].MouseWheel.WheelY, 0);

  // A right click is taken and changes nothing.
  EXPECT_TRUE(host::mouse_click(410, 310, 1));
  EXPECT_EQ(queued().size(), 4u);

  // The frames drain the queue, and the last position is 410-260=150 by 480-310=170.
  for (int i = 0; i < 4; ++i) host::render_frame();
  EXPECT_TRUE(queued().empty());
  EXPECT_FLOAT_EQ(window.context->IO.MousePos.x, 150);
  EXPECT_FLOAT_EQ(window.context->IO.MousePos.y, 170);

  // Showing again forgets the cursor until X-Plane reports it anew.
  window.set_visible(true);
  host::render_frame();
  for (const ImGuiInputEvent& e : last_frame_events()) EXPECT_NE(e.Type, ImGuiInputEventType_MousePos);
}

TEST_F(WindowHost, DestroyRemovesWindowAndStopsDrawing) {
  open();
  window.set_visible(true);
  host::render_frame();
  window.destroy();
  EXPECT_TRUE(host::windows().empty());
  EXPECT_FALSE(window.visible());
  EXPECT_EQ(window.context, nullptr);
  // With no window left, this call and the next frame do nothing, so the single frame line logged
  // before destroy stays the only one.
  window.set_visible(true);  // nothing to show
  host::render_frame();
  EXPECT_EQ(count_of(host::log_text(), "window frame "), 1u);
  open();  // the next enable creates it again
  EXPECT_EQ(host::windows().size(), 1u);
}

// What the pilot sees in the simulator's frame: the heading in its colour at the top of
// the window, a bar in its colour under it, and nothing anywhere else on the screen.
TEST_F(WindowHost, PilotSeesHeadingAndBarInsideTheWindowOnly) {
  lines = {{Tone::Heading, "Quenmarrow 0.2.0-53", -1},
           {Tone::Normal, "No Challenger 650 loaded: the plugin is dormant", -1},
           {Tone::Normal, "Cabin: level 2 of 4", 0.45f}};
  // Thirty more lines make the list longer than the window can show.
  for (int i = 0; i < 30; ++i) lines.push_back({Tone::Muted, "  00:12  door_open", -1});
  open();
  // Rendering is switched on so that read_host returns pixels. The hidden frame is the baseline
  // the shown frame is compared against.
  host::set_rendering(true);
  host::render_frame();
  const Canvas hidden = test::read_host();
  ASSERT_EQ(hidden.width, kWidthPx);
  window.set_visible(true);
  host::run_frames(2);
  const Canvas shown = test::read_host();
  ASSERT_EQ(shown.width, kWidthPx);

  // No pixel outside the window's box may change between the hidden and the shown frame.
  EXPECT_EQ(test::changed_outside(shown, hidden, kWindowPx), 0);
  // The background colour is sampled 4 px inside the window's bottom-right corner.
  const Rgb ground = shown.at(kWindowPx.x1 - 4, kWindowPx.y0 + 4);
  const Rgb heading = test::packed(0.95f, 0.75f, 0.3f);
  const Box top_band{kWindowPx.x0, kWindowPx.y1 - 40, kWindowPx.x1, kWindowPx.y1};
  // Text pixels are those that lie between the background and the heading colour, at least 0.6 of
  // the way to the heading colour.
  const auto text = test::find(shown, top_band, [&](Rgb p) { return test::covered_by(p, ground, heading, 0.6f); });
  EXPECT_GT(text.count, 40);
  const auto bar = test::find(shown, kWindowPx, [](Rgb p) { return test::close_to(p, test::packed(0.45f, 0.75f, 0.5f), 2); });
  ASSERT_GT(bar.count, 100);
  // Because y grows upwards, the bar's top must lie below the heading text's bottom.
  EXPECT_LT(bar.bounds.y1, text.bounds.y0);
  EXPECT_GT(bar.bounds.y0, kWindowPx.y1 - 140);  // third line from the top
  // The bar's width over 816 px must match its 0.45 fill to within 0.03.
  EXPECT_NEAR(static_cast<float>(bar.bounds.x1 - bar.bounds.x0) / (840 - 24), 0.45f, 0.03f);
}

}  // namespace
}  // namespace qmw
