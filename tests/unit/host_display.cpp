// The stand-in simulator's window registry, close box, pop-out, input dispatch and mistakes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XPLMDisplay.h"
#include "XPLMPlugin.h"
#include "host/display.h"
#include "host/host.h"
#include "host/internal.h"
#include "host/state.h"

namespace {

// Gathers what the window callbacks report; each window gets a Seen as its refcon, and the tests
// compare the recorded strings with the expected ones.
struct Seen {
  std::vector<std::string> calls;  // "click 10,20 1", "right ...", "wheel ...", "cursor ..."
  int draws = 0;
};

// Builds and checks the "x,y" text with the same function, so the recorded and expected strings
// always match in format.
std::string xy(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

void draw(XPLMWindowID, void* ref) { static_cast<Seen*>(ref)->draws++; }
// Records the coordinates and the mouse status as a number: 1 for the press, 2 for a drag and 3
// for the release. It returns 1, so the host counts the click as taken.
int click(XPLMWindowID, int x, int y, XPLMMouseStatus m, void* ref) {
  static_cast<Seen*>(ref)->calls.push_back("click " + xy(x, y) + " " + std::to_string(m));
  return 1;
}
int right_click(XPLMWindowID, int x, int y, XPLMMouseStatus m, void* ref) {
  static_cast<Seen*>(ref)->calls.push_back("right " + xy(x, y) + " " + std::to_string(m));
  return 1;
}
// Ignores keys. It exists only so that no callback is null, since a null callback is recorded as a
// mistake.
void key(XPLMWindowID, char, XPLMKeyFlags, char, void*, int) {}
XPLMCursorStatus cursor(XPLMWindowID, int x, int y, void* ref) {
  static_cast<Seen*>(ref)->calls.push_back("cursor " + xy(x, y));
  return xplm_CursorDefault;
}
// The wheel axis comes before the click count. host::mouse_wheel(120, 130, -2, 0) therefore
// records "wheel 120,130 0 -2", so the host's third argument is the clicks and its fourth is the
// axis.
int wheel(XPLMWindowID, int x, int y, int w, int clicks, void* ref) {
  static_cast<Seen*>(ref)->calls.push_back("wheel " + xy(x, y) + " " + std::to_string(w) + " " +
                                           std::to_string(clicks));
  return 1;
}

// Fills every callback and shares one refcon among them. Coordinates are global boxels with top
// above bottom. structSize tells the SDK which layout of the struct is passed.
XPLMCreateWindow_t params(Seen* seen, int l, int t, int r, int b, int visible = 1) {
  // Value-initialising zeroes every field that is not set below.
  XPLMCreateWindow_t p{};
  p.structSize = sizeof p;
  p.left = l;
  p.top = t;
  p.right = r;
  p.bottom = b;
  p.visible = visible;
  p.drawWindowFunc = draw;
  p.handleMouseClickFunc = click;
  p.handleKeyFunc = key;
  p.handleCursorFunc = cursor;
  p.handleMouseWheelFunc = wheel;
  p.refcon = seen;
  p.decorateAsFloatingWindow = xplm_WindowDecorationRoundRectangle;
  p.layer = xplm_WindowLayerFloatingWindows;
  p.handleRightClickFunc = right_click;
  return p;
}

// The title is what close_window_titled and pop_out_window_titled look windows up by.
XPLMWindowID create(Seen* seen, int l, int t, int r, int b, const char* title, int visible = 1) {
  XPLMCreateWindow_t p = params(seen, l, t, r, b, visible);
  XPLMWindowID id = XPLMCreateWindowEx(&p);
  XPLMSetWindowTitle(id, title);
  return id;
}

class HostDisplay : public ::testing::Test {
 protected:
  // Resetting on both sides keeps windows, screen settings and mistakes from passing between
  // tests.
  void SetUp() override { host::reset(); }
  void TearDown() override { host::reset(); }
};

// The default screen is 1280x800 at the origin. After set_screen(1600, 1000, 2.0, -100, 50) the
// desktop is 800x500 boxels, so it spans left -100 to right 700 and bottom 50 to top 550.
TEST_F(HostDisplay, ScreenBoundsFollowPixelsScaleAndOrigin) {
  int l = 1, t = 1, r = 1, b = 1;
  XPLMGetScreenBoundsGlobal(&l, &t, &r, &b);
  EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({0, 800, 1280, 0}));

  host::set_screen(1600, 1000, 2.0f, -100, 50);
  XPLMGetScreenBoundsGlobal(&l, &t, &r, &b);
  EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({-100, 550, 700, 50}));
  int w = 0, h = 0;
  XPLMGetScreenSize(&w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 500);
  EXPECT_EQ(host::screen_width_px(), 1600);
  EXPECT_EQ(host::screen_height_px(), 1000);
  XPLMGetScreenBoundsGlobal(nullptr, nullptr, nullptr, nullptr);  // null outputs are skipped
}

TEST_F(HostDisplay, RegistryKeepsEveryFieldTheWindowCallsSet) {
  Seen seen;
  // The window is created hidden so that the later XPLMSetWindowIsVisible is what makes it
  // visible.
  XPLMWindowID id = create(&seen, 100, 400, 300, 200, "Status", 0);
  ASSERT_NE(id, nullptr);
  XPLMSetWindowResizingLimits(id, 200, 100, 900, 700);
  XPLMSetWindowPositioningMode(id, xplm_WindowPositionFree, -1);
  XPLMSetWindowGeometry(id, 110, 410, 320, 220);
  XPLMSetWindowIsVisible(id, 1);

  auto all = host::windows();
  ASSERT_EQ(all.size(), 1u);
  const host::WindowInfo& w = all[0];
  EXPECT_EQ(w.id, id);
  // The owner is -1 because no CallingScope is active here; in CallbacksRunAsTheOwningPlugin it is
  // 5.
  EXPECT_EQ(w.owner, -1);
  EXPECT_EQ(w.title, "Status");
  EXPECT_EQ(std::vector<int>({w.left, w.top, w.right, w.bottom}),
            std::vector<int>({110, 410, 320, 220}));
  EXPECT_TRUE(w.visible);
  EXPECT_EQ(w.decoration, xplm_WindowDecorationRoundRectangle);
  EXPECT_EQ(w.layer, xplm_WindowLayerFloatingWindows);
  EXPECT_EQ(w.positioning_mode, xplm_WindowPositionFree);
  EXPECT_EQ(std::vector<int>({w.min_width, w.min_height, w.max_width, w.max_height}),
            std::vector<int>({200, 100, 900, 700}));
  EXPECT_FALSE(w.popped_out);

  int l = 0, t = 0, r = 0, b = 0;
  XPLMGetWindowGeometry(id, &l, &t, &r, &b);
  EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({110, 410, 320, 220}));
  EXPECT_EQ(XPLMGetWindowIsVisible(id), 1);
  EXPECT_EQ(XPLMGetWindowRefCon(id), &seen);
  EXPECT_EQ(XPLMWindowIsInVR(id), 0);
  EXPECT_EQ(host::registrations().windows, 1);

  // Destroying a live window removes it from the registry and is not a mistake.
  XPLMDestroyWindow(id);
  EXPECT_TRUE(host::windows().empty());
  EXPECT_TRUE(host::mistakes().empty());
}

TEST_F(HostDisplay, CentredAndFullScreenModesPlaceTheWindowOnTheDesktop) {
  host::set_screen(1000, 600, 1.0f, 0, 0);
  Seen seen;
  XPLMWindowID id = create(&seen, 0, 100, 200, 0, "A");
  // A 200x100 window centred on a 1000x600 screen sits at left (1000-200)/2 = 400, right 600,
  // bottom (600-100)/2 = 250 and top 350.
  XPLMSetWindowPositioningMode(id, xplm_WindowCenterOnMonitor, 0);
  int l = 0, t = 0, r = 0, b = 0;
  XPLMGetWindowGeometry(id, &l, &t, &r, &b);
  EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({400, 350, 600, 250}));
  XPLMSetWindowPositioningMode(id, xplm_WindowFullScreenOnMonitor, 0);
  XPLMGetWindowGeometry(id, &l, &t, &r, &b);
  EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({0, 600, 1000, 0}));
}

TEST_F(HostDisplay, CloseBoxHidesTheWindowBehindThePluginsBack) {
  Seen seen;
  XPLMWindowID id = create(&seen, 0, 100, 100, 0, "Quenmarrow");
  // Returns false for an unknown title. For a known one it only hides the window and never calls
  // the plugin.
  EXPECT_FALSE(host::close_window_titled("Other"));
  EXPECT_TRUE(host::close_window_titled("Quenmarrow"));
  EXPECT_EQ(XPLMGetWindowIsVisible(id), 0);
  EXPECT_TRUE(seen.calls.empty());  // the plugin is not asked
  EXPECT_FALSE(host::close_window_titled("Quenmarrow"));  // already hidden
  XPLMSetWindowIsVisible(id, 1);
  EXPECT_EQ(XPLMGetWindowIsVisible(id), 1);
}

// Screen origin (-100, 50) at 2 px per boxel. Boxels (0, 300, 200, 100) become OS pixels
// ((0+100)*2, (300-50)*2, (200+100)*2, (100-50)*2) = (200, 500, 600, 100).
TEST_F(HostDisplay, PoppedOutWindowKeepsItsPlaceInOsPixels) {
  host::set_screen(1600, 1000, 2.0f, -100, 50);
  Seen seen;
  XPLMWindowID id = create(&seen, 0, 300, 200, 100, "Pop");
  EXPECT_EQ(XPLMWindowIsPoppedOut(id), 0);
  host::pop_out_window_titled("Pop", true);
  EXPECT_EQ(XPLMWindowIsPoppedOut(id), 1);
  int l = 0, t = 0, r = 0, b = 0;
  XPLMGetWindowGeometryOS(id, &l, &t, &r, &b);
  EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({200, 500, 600, 100}));
  // While popped out, OS geometry that is set reads back unchanged.
  XPLMSetWindowGeometryOS(id, 10, 410, 310, 10);
  XPLMGetWindowGeometryOS(id, &l, &t, &r, &b);
  EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({10, 410, 310, 10}));
  host::pop_out_window_titled("Pop", false);
  EXPECT_EQ(XPLMWindowIsPoppedOut(id), 0);

  // Choosing the pop-out positioning mode also pops the window out, just as the host's pop-out
  // call does.
  XPLMSetWindowPositioningMode(id, xplm_WindowPopOut, -1);
  EXPECT_EQ(XPLMWindowIsPoppedOut(id), 1);
  EXPECT_EQ(host::windows()[0].positioning_mode, xplm_WindowPopOut);
  // A popped-out window takes no input in desktop coordinates.
  EXPECT_FALSE(host::mouse_click(50, 200));
}

TEST_F(HostDisplay, InputGoesToTheFrontMostVisibleWindowUnderThePoint) {
  Seen back, front, hidden;
  XPLMWindowID a = create(&back, 0, 200, 200, 0, "back");
  XPLMWindowID b = create(&front, 100, 300, 300, 100, "front");
  create(&hidden, 0, 400, 400, 0, "hidden", 0);
  // The window created later starts in front.
  EXPECT_EQ(XPLMIsWindowInFront(b), 1);
  EXPECT_EQ(XPLMIsWindowInFront(a), 0);

  struct Case {
    int x, y;
    bool taken;
    Seen* who;
    std::string call;
  };
  const Case cases[] = {
      {150, 150, true, &front, "click 150,150 1"},  // overlap: the newer window is in front
      {50, 50, true, &back, "click 50,50 1"},
      {250, 250, true, &front, "click 250,250 1"},
      {350, 350, false, nullptr, ""},  // only the hidden window is there
      {200, 50, false, nullptr, ""},   // right edge is outside
  };
  // Each click is a press followed by a release at the same point. It goes only to the front
  // window that is visible and contains the point, and the right and top edges count as outside.
  for (const Case& c : cases) {
    back.calls.clear();
    front.calls.clear();
    EXPECT_EQ(host::mouse_click(c.x, c.y), c.taken) << c.x << "," << c.y;
    if (c.who) {
      ASSERT_EQ(c.who->calls.size(), 2u);
      EXPECT_EQ(c.who->calls[0], c.call);
      EXPECT_EQ(c.who->calls[1], "click " + xy(c.x, c.y) + " 3");
    }
    EXPECT_EQ(back.calls.size() + front.calls.size(), c.who ? 2u : 0u);
  }
  EXPECT_TRUE(hidden.calls.empty());

  // Raising the back window makes it take the overlap, and mouse_click with button 1 goes to its
  // right-click handler instead.
  XPLMBringWindowToFront(a);
  EXPECT_EQ(XPLMIsWindowInFront(a), 1);
  back.calls.clear();
  front.calls.clear();
  EXPECT_TRUE(host::mouse_click(150, 150, 1));
  EXPECT_EQ(back.calls, std::vector<std::string>({"right 150,150 1", "right 150,150 3"}));
  EXPECT_TRUE(front.calls.empty());

  back.calls.clear();
  // The wheel and cursor calls also go to the front window under the point. mouse_move also
  // updates the global mouse location.
  EXPECT_TRUE(host::mouse_wheel(120, 130, -2, 0));
  EXPECT_TRUE(host::mouse_move(10, 20));
  EXPECT_EQ(back.calls, std::vector<std::string>({"wheel 120,130 0 -2", "cursor 10,20"}));
  int mx = 0, my = 0;
  XPLMGetMouseLocationGlobal(&mx, &my);
  EXPECT_EQ(xy(mx, my), "10,20");

  // A drag stays with the window that took the press, even beyond its edge.
  back.calls.clear();
  // Press at (20,30), then a drag and a release at (500,600), all sent to the window that took the
  // press. A drag starting where no window is returns false.
  EXPECT_TRUE(host::mouse_drag(20, 30, 500, 600));
  EXPECT_EQ(back.calls, std::vector<std::string>({"click 20,30 1", "click 500,600 2", "click 500,600 3"}));
  EXPECT_TRUE(front.calls.empty());
  EXPECT_FALSE(host::mouse_drag(900, 900, 20, 30));
}

TEST_F(HostDisplay, InputUsesGlobalBoxelsWithAnOffsetScreen) {
  // Global boxels reach the callbacks unchanged, with no offset for the screen origin. A point
  // outside the window, here (150,150), is not taken.
  host::set_screen(800, 600, 1.5f, 2000, -300);
  Seen seen;
  create(&seen, 2100, -100, 2200, -200, "w");
  EXPECT_FALSE(host::mouse_click(150, 150));
  EXPECT_TRUE(host::mouse_click(2150, -150));
  EXPECT_EQ(seen.calls.front(), "click 2150,-150 1");
}

void destroy_self(XPLMWindowID id, void*) { XPLMDestroyWindow(id); }
// Destroys its own window while the press is being handled, so the host must not send the release
// that would follow.
int destroy_on_click(XPLMWindowID id, int, int, XPLMMouseStatus, void*) {
  XPLMDestroyWindow(id);
  return 1;
}

TEST_F(HostDisplay, WindowDestroyedByItsOwnClickHandlerGetsNoMoreCalls) {
  Seen seen;
  XPLMCreateWindow_t p = params(&seen, 0, 100, 100, 0);
  p.handleMouseClickFunc = destroy_on_click;
  XPLMCreateWindowEx(&p);
  // The press still counts as taken. The window is gone, and no mistake is recorded for the missed
  // release.
  EXPECT_TRUE(host::mouse_click(50, 50));
  EXPECT_TRUE(host::windows().empty());
  EXPECT_TRUE(host::mistakes().empty());
  (void)destroy_self;
}

TEST_F(HostDisplay, KeyboardFocusGoesToOneWindowAtATime) {
  Seen seen;
  XPLMWindowID a = create(&seen, 0, 100, 100, 0, "a");
  XPLMWindowID b = create(&seen, 0, 100, 100, 0, "b");
  // Taking focus for b removes it from a. Destroying the focused window hands focus back to the
  // simulator, which XPLMHasKeyboardFocus(nullptr) reports.
  XPLMTakeKeyboardFocus(a);
  EXPECT_EQ(XPLMHasKeyboardFocus(a), 1);
  XPLMTakeKeyboardFocus(b);
  EXPECT_EQ(XPLMHasKeyboardFocus(a), 0);
  EXPECT_EQ(XPLMHasKeyboardFocus(b), 1);
  XPLMDestroyWindow(b);
  EXPECT_EQ(XPLMHasKeyboardFocus(nullptr), 1);  // back with the simulator
}

// Registrations are matched by callback, phase, the before flag and refcon, so one function serves
// several registrations.
int phase_callback(XPLMDrawingPhase, int, void*) { return 1; }

TEST_F(HostDisplay, MistakesAreRecorded) {
  Seen seen;
  struct Case {
    const char* what;
    void (*make)(XPLMCreateWindow_t&);
  };
  const Case nulls[] = {
      {"draw", [](XPLMCreateWindow_t& p) { p.drawWindowFunc = nullptr; }},
      {"click", [](XPLMCreateWindow_t& p) { p.handleMouseClickFunc = nullptr; }},
      {"key", [](XPLMCreateWindow_t& p) { p.handleKeyFunc = nullptr; }},
      {"cursor", [](XPLMCreateWindow_t& p) { p.handleCursorFunc = nullptr; }},
      {"wheel", [](XPLMCreateWindow_t& p) { p.handleMouseWheelFunc = nullptr; }},
      {"right click", [](XPLMCreateWindow_t& p) { p.handleRightClickFunc = nullptr; }},
  };
  // Each null callback is recorded once, at creation. The input calls that follow (left click,
  // right click, wheel, move) must then skip the missing callback.
  for (const Case& c : nulls) {
    host::clear_mistakes();
    XPLMCreateWindow_t p = params(&seen, 0, 100, 100, 0);
    c.make(p);
    XPLMWindowID id = XPLMCreateWindowEx(&p);
    EXPECT_EQ(host::mistakes().size(), 1u) << c.what;
    // Input and drawing never call the missing callback.
    host::mouse_click(50, 50, 0);
    host::mouse_click(50, 50, 1);
    host::mouse_wheel(50, 50, 1);
    host::mouse_move(50, 50);
    XPLMDestroyWindow(id);
  }

  host::clear_mistakes();
  Seen other;
  // Ids are not reused, so the stale id for "gone" cannot reach "next". The second destroy, the
  // set and the get on that id are the three recorded mistakes.
  XPLMWindowID gone = create(&other, 0, 10, 10, 0, "gone");
  XPLMDestroyWindow(gone);
  XPLMWindowID next = create(&other, 0, 10, 10, 0, "next");
  XPLMDestroyWindow(gone);  // a stale id never reaches the newer window
  EXPECT_NE(next, gone);
  EXPECT_EQ(host::windows().size(), 1u);
  XPLMSetWindowIsVisible(gone, 1);
  EXPECT_EQ(XPLMGetWindowIsVisible(gone), 0);
  EXPECT_EQ(host::mistakes().size(), 3u);

  host::clear_mistakes();
  EXPECT_EQ(XPLMUnregisterDrawCallback(phase_callback, xplm_Phase_Window, 0, nullptr), 0);
  EXPECT_EQ(host::mistakes().size(), 1u);
  EXPECT_EQ(XPLMRegisterDrawCallback(phase_callback, xplm_Phase_Window, 0, nullptr), 1);
  EXPECT_EQ(XPLMUnregisterDrawCallback(phase_callback, xplm_Phase_Window, 1, nullptr), 0);
  EXPECT_EQ(XPLMUnregisterDrawCallback(phase_callback, xplm_Phase_Window, 0, nullptr), 1);
  EXPECT_EQ(host::mistakes().size(), 2u);
  EXPECT_EQ(XPLMRegisterDrawCallback(phase_callback, 77, 0, nullptr), 0);  // no such phase
}

TEST_F(HostDisplay, LeftoversOfAPluginAreCountedReportedAndForgotten) {
  Seen seen;
  create(&seen, 0, 10, 10, 0, "left");
  XPLMRegisterDrawCallback(phase_callback, xplm_Phase_Window, 0, nullptr);
  XPLMRegisterDrawCallback(phase_callback, xplm_Phase_Modern3D, 1, nullptr);
  EXPECT_EQ(host::registrations().draw_callbacks, 2);
  // Plugin 7 owns nothing, so nothing is reported. Plugin -1 owns one window and two draw
  // callbacks: each is recorded as a mistake and removed, and both counts drop to 0.
  EXPECT_EQ(host::display_registrations_of(7), 0);
  EXPECT_TRUE(host::mistakes().empty());
  EXPECT_EQ(host::display_registrations_of(-1), 3);
  EXPECT_EQ(host::mistakes().size(), 3u);
  EXPECT_EQ(host::registrations().windows, 0);
  EXPECT_EQ(host::registrations().draw_callbacks, 0);
}

std::vector<int> g_ids;  // XPLMGetMyID as each callback saw it
void draw_id(XPLMWindowID, void*) { g_ids.push_back(XPLMGetMyID()); }
int click_id(XPLMWindowID, int, int, XPLMMouseStatus, void*) {
  g_ids.push_back(XPLMGetMyID());
  return 1;
}
int wheel_id(XPLMWindowID, int, int, int, int, void*) {
  g_ids.push_back(XPLMGetMyID());
  return 1;
}
XPLMCursorStatus cursor_id(XPLMWindowID, int, int, void*) {
  g_ids.push_back(XPLMGetMyID());
  return xplm_CursorDefault;
}
int phase_id(XPLMDrawingPhase, int, void*) {
  g_ids.push_back(XPLMGetMyID());
  return 1;
}

TEST_F(HostDisplay, CallbacksRunAsTheOwningPlugin) {
  {
    // While this scope lives, new registrations are owned by plugin 5. After it ends, the host
    // still switches to 5 around each callback.
    host::CallingScope as(5);  // as if plugin 5's entry point were running
    XPLMCreateWindow_t p = params(nullptr, 0, 100, 100, 0);
    p.drawWindowFunc = draw_id;
    p.handleMouseClickFunc = click_id;
    p.handleRightClickFunc = click_id;
    p.handleMouseWheelFunc = wheel_id;
    p.handleCursorFunc = cursor_id;
    XPLMCreateWindowEx(&p);
    XPLMRegisterDrawCallback(phase_id, xplm_Phase_Window, 0, nullptr);
  }
  EXPECT_EQ(host::windows()[0].owner, 5);
  g_ids.clear();
  host::mouse_click(10, 10);
  host::mouse_click(10, 10, 1);
  host::mouse_wheel(10, 10, 1);
  host::mouse_move(10, 10);
  host::render_frame();
  // Eight calls, all as plugin 5: a press and a release (2), a right press and release (2), the
  // wheel (1), the cursor (1), the window draw (1) and the phase callback (1).
  EXPECT_EQ(g_ids, std::vector<int>(8, 5));
  EXPECT_EQ(host::display_registrations_of(5), 2);
}

}  // namespace
