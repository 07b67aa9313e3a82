// The XPLM window calls of the stand-in simulator.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "XPLMDisplay.h"
#include "host/display_state.h"
#include "host/internal.h"
#include "host/state.h"

namespace {

using host::display_state;
using host::Window;
using host::window_or_mistake;

// Source of window ids. It starts at 0x1000 and only grows, and each value is shifted left by 4,
// so ids are nonzero and multiples of 16.
std::uint64_t g_window_serial = 0x1000;

// A null output pointer is skipped, so callers may ask for only some of the values.
void put(int* out, int value) {
  if (out) *out = value;
}

// How much of the caller's structure is really there (older plugins pass a shorter one).
bool has_field(int struct_size, std::size_t offset, std::size_t size) {
  // A negative size holds no fields, and a field counts only if it fits whole. Example: a size
  // equal to offset + sizeof(int) still holds that int field.
  return struct_size >= 0 && static_cast<std::size_t>(struct_size) >= offset + size;
}

}  // namespace

// Copies the caller's structure up to its structSize, fills in defaults for any fields it lacks,
// and reports missing callbacks. It then gives the window a fresh id and appends it, so it opens
// in front of its layer.
XPLM_API XPLMWindowID XPLMCreateWindowEx(XPLMCreateWindow_t* inParams) {
  return host::guarded("XPLMCreateWindowEx", static_cast<XPLMWindowID>(nullptr), [&]() -> XPLMWindowID {
    if (!inParams) {
      host::mistake("XPLMCreateWindowEx with null parameters");
      return nullptr;
    }
    auto w = std::make_unique<Window>();
    const int size = inParams->structSize;
    // The copy is bounded at both ends: a negative size copies nothing, and a size larger than
    // this structure copies only this structure.
    std::memcpy(&w->params, inParams,
                std::min(sizeof(XPLMCreateWindow_t), static_cast<std::size_t>(std::max(size, 0))));
    // Fields beyond a short structure get defaults: no decoration and the floating-window layer.
    if (!has_field(size, offsetof(XPLMCreateWindow_t, decorateAsFloatingWindow), sizeof(int)))
      w->params.decorateAsFloatingWindow = xplm_WindowDecorationNone;
    if (!has_field(size, offsetof(XPLMCreateWindow_t, layer), sizeof(int)))
      w->params.layer = xplm_WindowLayerFloatingWindows;
    const bool has_right_click =
        has_field(size, offsetof(XPLMCreateWindow_t, handleRightClickFunc), sizeof(void*));
    // A short structure has no right-click handler, and its absence is not reported as a mistake.
    if (!has_right_click) w->params.handleRightClickFunc = nullptr;
    // Rewritten so the stored copy reads as a full structure.
    w->params.structSize = static_cast<int>(sizeof(XPLMCreateWindow_t));

    const XPLMCreateWindow_t& p = w->params;
    // The window is still created after this report.
    if (!p.drawWindowFunc || !p.handleMouseClickFunc || !p.handleKeyFunc || !p.handleCursorFunc ||
        !p.handleMouseWheelFunc || (has_right_click && !p.handleRightClickFunc))
      host::mistake("XPLMCreateWindowEx with a null callback (the simulator calls all of them)");

    // The owner is recorded here; display_registrations_of relies on it to remove the windows a
    // disabled plugin left behind.
    w->owner = host::calling_plugin();
    // Ids are never reused, so a stale id is caught instead of reaching a newer window.
    w->info.id = reinterpret_cast<XPLMWindowID>(static_cast<std::uintptr_t>(++g_window_serial) << 4);
    w->info.owner = w->owner;
    w->info.left = p.left;
    w->info.top = p.top;
    w->info.right = p.right;
    w->info.bottom = p.bottom;
    // Any nonzero visible flag becomes true.
    w->info.visible = p.visible != 0;
    w->info.decoration = p.decorateAsFloatingWindow;
    w->info.layer = p.layer;
    XPLMWindowID id = w->info.id;
    display_state().windows.push_back(std::move(w));  // new windows open in front
    return id;
  });
}

// On a miss, window_or_mistake is called only for its report and will miss as well. Focus is
// cleared before the erase.
XPLM_API void XPLMDestroyWindow(XPLMWindowID inWindowID) {
  host::guarded_void("XPLMDestroyWindow", [&] {
    auto& wins = display_state().windows;
    auto it = std::find_if(wins.begin(), wins.end(),
                           [&](const std::unique_ptr<Window>& w) { return w->info.id == inWindowID; });
    if (it == wins.end()) {
      window_or_mistake(inWindowID, "XPLMDestroyWindow");
      return;
    }
    if (display_state().keyboard_focus == inWindowID) display_state().keyboard_focus = nullptr;
    wins.erase(it);
  });
}

// The size is given in boxels, not pixels. Example: 1280x800 px at 2 pixels per boxel gives
// 640x400.
XPLM_API void XPLMGetScreenSize(int* outWidth, int* outHeight) {
  host::guarded_void("XPLMGetScreenSize", [&] {
    const host::Screen& s = display_state().screen;
    put(outWidth, s.right() - s.left());
    put(outHeight, s.top() - s.bottom());
  });
}

// The screen's global boxel bounds, the same values that set_screen's origin and scale produce.
XPLM_API void XPLMGetScreenBoundsGlobal(int* outLeft, int* outTop, int* outRight, int* outBottom) {
  host::guarded_void("XPLMGetScreenBoundsGlobal", [&] {
    const host::Screen& s = display_state().screen;
    put(outLeft, s.left());
    put(outTop, s.top());
    put(outRight, s.right());
    put(outBottom, s.bottom());
  });
}

// A single monitor, index 0, is reported in global boxels. A null callback does nothing.
XPLM_API void XPLMGetAllMonitorBoundsGlobal(XPLMReceiveMonitorBoundsGlobal_f inMonitorBoundsCallback,
                                            void* inRefcon) {
  host::guarded_void("XPLMGetAllMonitorBoundsGlobal", [&] {
    if (!inMonitorBoundsCallback) return;
    const host::Screen& s = display_state().screen;
    inMonitorBoundsCallback(0, s.left(), s.top(), s.right(), s.bottom(), inRefcon);
  });
}

// The same monitor in OS pixels: left and bottom at 0, right and top at the pixel size.
XPLM_API void XPLMGetAllMonitorBoundsOS(XPLMReceiveMonitorBoundsOS_f inMonitorBoundsCallback,
                                        void* inRefcon) {
  host::guarded_void("XPLMGetAllMonitorBoundsOS", [&] {
    if (!inMonitorBoundsCallback) return;
    const host::Screen& s = display_state().screen;
    inMonitorBoundsCallback(0, 0, s.height_px, s.width_px, 0, inRefcon);
  });
}

// The last point given to the mouse input functions, in global boxels.
XPLM_API void XPLMGetMouseLocationGlobal(int* outX, int* outY) {
  host::guarded_void("XPLMGetMouseLocationGlobal", [&] {
    put(outX, display_state().mouse_x);
    put(outY, display_state().mouse_y);
  });
}

// Reports the boxel box as stored, without checking it against the screen.
XPLM_API void XPLMGetWindowGeometry(XPLMWindowID inWindowID, int* outLeft, int* outTop,
                                   int* outRight, int* outBottom) {
  host::guarded_void("XPLMGetWindowGeometry", [&] {
    Window* w = window_or_mistake(inWindowID, "XPLMGetWindowGeometry");
    if (!w) return;
    put(outLeft, w->info.left);
    put(outTop, w->info.top);
    put(outRight, w->info.right);
    put(outBottom, w->info.bottom);
  });
}

// The box is stored as given: there is no left < right check, no resizing limit is applied, and
// the OS box of a popped-out window does not follow.
XPLM_API void XPLMSetWindowGeometry(XPLMWindowID inWindowID, int inLeft, int inTop, int inRight,
                                   int inBottom) {
  host::guarded_void("XPLMSetWindowGeometry", [&] {
    Window* w = window_or_mistake(inWindowID, "XPLMSetWindowGeometry");
    if (!w) return;
    w->info.left = inLeft;
    w->info.top = inTop;
    w->info.right = inRight;
    w->info.bottom = inBottom;
  });
}

// The OS box is kept apart from the boxel box; it changes only on pop-out or through the setter
// below.
XPLM_API void XPLMGetWindowGeometryOS(XPLMWindowID inWindowID, int* outLeft, int* outTop,
                                     int* outRight, int* outBottom) {
  host::guarded_void("XPLMGetWindowGeometryOS", [&] {
    Window* w = window_or_mistake(inWindowID, "XPLMGetWindowGeometryOS");
    if (!w) return;
    put(outLeft, w->info.os_left);
    put(outTop, w->info.os_top);
    put(outRight, w->info.os_right);
    put(outBottom, w->info.os_bottom);
  });
}

// Stored as given, with no effect on the boxel box.
XPLM_API void XPLMSetWindowGeometryOS(XPLMWindowID inWindowID, int inLeft, int inTop, int inRight,
                                     int inBottom) {
  host::guarded_void("XPLMSetWindowGeometryOS", [&] {
    Window* w = window_or_mistake(inWindowID, "XPLMSetWindowGeometryOS");
    if (!w) return;
    w->info.os_left = inLeft;
    w->info.os_top = inTop;
    w->info.os_right = inRight;
    w->info.os_bottom = inBottom;
  });
}

// Windows are never in VR here, so this reports the size of the desktop box.
XPLM_API void XPLMGetWindowGeometryVR(XPLMWindowID inWindowID, int* outWidthBoxels,
                                     int* outHeightBoxels) {
  host::guarded_void("XPLMGetWindowGeometryVR", [&] {
    Window* w = window_or_mistake(inWindowID, "XPLMGetWindowGeometryVR");
    if (!w) return;
    put(outWidthBoxels, w->info.right - w->info.left);
    put(outHeightBoxels, w->info.top - w->info.bottom);
  });
}

// Only checks that the id is live; the sizes are ignored.
XPLM_API void XPLMSetWindowGeometryVR(XPLMWindowID inWindowID, int, int) {
  host::guarded_void("XPLMSetWindowGeometryVR", [&] {
    window_or_mistake(inWindowID, "XPLMSetWindowGeometryVR");  // never in VR here
  });
}

// An unknown id is reported and gives 0.
XPLM_API int XPLMGetWindowIsVisible(XPLMWindowID inWindowID) {
  return host::guarded("XPLMGetWindowIsVisible", static_cast<int>(0), [&]() -> int {
    Window* w = window_or_mistake(inWindowID, "XPLMGetWindowIsVisible");
    return w && w->info.visible ? 1 : 0;
  });
}

// Hiding a window drops its keyboard focus; showing it does not give focus back.
XPLM_API void XPLMSetWindowIsVisible(XPLMWindowID inWindowID, int inIsVisible) {
  host::guarded_void("XPLMSetWindowIsVisible", [&] {
    Window* w = window_or_mistake(inWindowID, "XPLMSetWindowIsVisible");
    if (!w) return;
    w->info.visible = inIsVisible != 0;
    if (!w->info.visible && display_state().keyboard_focus == inWindowID)
      display_state().keyboard_focus = nullptr;
  });
}

// An unknown id is reported and gives 0.
XPLM_API int XPLMWindowIsPoppedOut(XPLMWindowID inWindowID) {
  return host::guarded("XPLMWindowIsPoppedOut", static_cast<int>(0), [&]() -> int {
    Window* w = window_or_mistake(inWindowID, "XPLMWindowIsPoppedOut");
    return w && w->info.popped_out ? 1 : 0;
  });
}

// Always 0 here, after the id is checked.
XPLM_API int XPLMWindowIsInVR(XPLMWindowID inWindowID) {
  return host::guarded("XPLMWindowIsInVR", static_cast<int>(0), [&]() -> int {
    window_or_mistake(inWindowID, "XPLMWindowIsInVR");
    return 0;
  });
}

// Stores the four gravities on the window, in the order left, top, right, bottom.
XPLM_API void XPLMSetWindowGravity(XPLMWindowID inWindowID, float inLeftGravity, float inTopGravity,
                                  float inRightGravity, float inBottomGravity) {
  host::guarded_void("XPLMSetWindowGravity", [&] {
    Window* w = window_or_mistake(inWindowID, "XPLMSetWindowGravity");
    if (!w) return;
    w->gravity[0] = inLeftGravity;
    w->gravity[1] = inTopGravity;
    w->gravity[2] = inRightGravity;
    w->gravity[3] = inBottomGravity;
  });
}

// Stored without checks; XPLMSetWindowGeometry does not enforce them.
XPLM_API void XPLMSetWindowResizingLimits(XPLMWindowID inWindowID, int inMinWidthBoxels,
                                         int inMinHeightBoxels, int inMaxWidthBoxels,
                                         int inMaxHeightBoxels) {
  host::guarded_void("XPLMSetWindowResizingLimits", [&] {
    Window* w = window_or_mistake(inWindowID, "XPLMSetWindowResizingLimits");
    if (!w) return;
    w->info.min_width = inMinWidthBoxels;
    w->info.min_height = inMinHeightBoxels;
    w->info.max_width = inMaxWidthBoxels;
    w->info.max_height = inMaxHeightBoxels;
  });
}

// Stores the mode and monitor, then moves the window. Width and height are taken before the move,
// so centring keeps the size. Example: on a screen spanning 0..640, a width of 200 gives left (640
// - 200) / 2 = 220 and right 420.
XPLM_API void XPLMSetWindowPositioningMode(XPLMWindowID inWindowID,
                                          XPLMWindowPositioningMode inPositioningMode,
                                          int inMonitorIndex) {
  host::guarded_void("XPLMSetWindowPositioningMode", [&] {
    Window* w = window_or_mistake(inWindowID, "XPLMSetWindowPositioningMode");
    if (!w) return;
    w->info.positioning_mode = inPositioningMode;
    w->info.positioning_monitor = inMonitorIndex;
    const host::Screen& s = display_state().screen;
    const int width = w->info.right - w->info.left;
    const int height = w->info.top - w->info.bottom;
    switch (inPositioningMode) {
      case xplm_WindowPopOut:
        // Popping out converts the current boxel box into the OS box; the boxel box stays.
        host::set_popped_out(*w, true);
        break;
      case xplm_WindowCenterOnMonitor:
        host::set_popped_out(*w, false);
        // Integer division rounds toward zero, so an odd spare width puts the extra boxel on the
        // right.
        w->info.left = s.left() + (s.right() - s.left() - width) / 2;
        w->info.right = w->info.left + width;
        w->info.bottom = s.bottom() + (s.top() - s.bottom() - height) / 2;
        w->info.top = w->info.bottom + height;
        break;
      case xplm_WindowFullScreenOnMonitor:
      case xplm_WindowFullScreenOnAllMonitors:
        host::set_popped_out(*w, false);
        // Both full-screen modes fill the single screen.
        w->info.left = s.left();
        w->info.right = s.right();
        w->info.bottom = s.bottom();
        w->info.top = s.top();
        break;
      default:
        // Every other mode docks the window and leaves its box unchanged.
        host::set_popped_out(*w, false);
        break;
    }
  });
}

// A null title becomes empty; close_window_titled and pop_out_window_titled find windows by this
// title.
XPLM_API void XPLMSetWindowTitle(XPLMWindowID inWindowID, const char* inWindowTitle) {
  host::guarded_void("XPLMSetWindowTitle", [&] {
    Window* w = window_or_mistake(inWindowID, "XPLMSetWindowTitle");
    if (!w) return;
    w->info.title = inWindowTitle ? inWindowTitle : "";
  });
}

// An unknown id is reported and gives null.
XPLM_API void* XPLMGetWindowRefCon(XPLMWindowID inWindowID) {
  return host::guarded("XPLMGetWindowRefCon", static_cast<void*>(nullptr), [&]() -> void* {
    Window* w = window_or_mistake(inWindowID, "XPLMGetWindowRefCon");
    return w ? w->params.refcon : nullptr;
  });
}

XPLM_API void XPLMSetWindowRefCon(XPLMWindowID inWindowID, void* inRefcon) {
  host::guarded_void("XPLMSetWindowRefCon", [&] {
    Window* w = window_or_mistake(inWindowID, "XPLMSetWindowRefCon");
    // The mouse handlers read this refcon from params, so the new value reaches the next callback.
    if (w) w->params.refcon = inRefcon;
  });
}

XPLM_API void XPLMTakeKeyboardFocus(XPLMWindowID inWindow) {
  host::guarded_void("XPLMTakeKeyboardFocus", [&] {
    // Null is allowed. An unknown id is reported and leaves focus unchanged.
    if (inWindow && !window_or_mistake(inWindow, "XPLMTakeKeyboardFocus")) return;
    display_state().keyboard_focus = inWindow;  // null gives the keyboard back to the simulator
  });
}

XPLM_API int XPLMHasKeyboardFocus(XPLMWindowID inWindow) {
  return host::guarded("XPLMHasKeyboardFocus", static_cast<int>(0), [&]() -> int {
    // With null, this returns 1 when no window holds focus.
    if (inWindow && !window_or_mistake(inWindow, "XPLMHasKeyboardFocus")) return 0;
    return display_state().keyboard_focus == inWindow ? 1 : 0;
  });
}

XPLM_API void XPLMBringWindowToFront(XPLMWindowID inWindow) {
  host::guarded_void("XPLMBringWindowToFront", [&] {
    auto& wins = display_state().windows;
    auto it = std::find_if(wins.begin(), wins.end(),
                           [&](const std::unique_ptr<Window>& w) { return w->info.id == inWindow; });
    if (it == wins.end()) {
      window_or_mistake(inWindow, "XPLMBringWindowToFront");
      return;
    }
    // rotate moves this window to the end of the list and keeps the others in order, but layer
    // still decides draw order.
    std::rotate(it, it + 1, wins.end());
  });
}

XPLM_API int XPLMIsWindowInFront(XPLMWindowID inWindow) {
  return host::guarded("XPLMIsWindowInFront", static_cast<int>(0), [&]() -> int {
    Window* w = window_or_mistake(inWindow, "XPLMIsWindowInFront");
    if (!w) return 0;
    // In front of every other visible window of its layer.
    auto order = host::windows_in_draw_order();
    // Scanning from the front of the draw order, the first visible window in the same layer
    // decides the answer, so a hidden window always gives 0.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      if ((*it)->info.layer != w->info.layer || !(*it)->info.visible) continue;
      return *it == w ? 1 : 0;
    }
    // Reached only when the layer has no visible window.
    return 0;
  });
}
