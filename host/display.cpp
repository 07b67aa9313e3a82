// Windows and draw callbacks of the stand-in simulator.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "host/display_state.h"
#include "host/internal.h"
#include "host/render.h"

namespace host {
namespace {

// The single display state that every host function here reads and writes; display_reset returns
// each field to its default.
DisplayState g_display;

// Formats the id as a pointer, so a mistake message names the exact value the plugin passed, null
// included.
std::string describe(XPLMWindowID id) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", id);
  return text;
}

}  // namespace

// Searches the live windows; on a miss it reports the mistake, naming the call and the id, and
// returns null, so callers only check for null and return.
Window* window_or_mistake(XPLMWindowID id, const char* call) {
  Window* window = find_window(id);
  if (!window) mistake(std::string(call) + " on unknown window " + describe(id));
  return window;
}

namespace {

// Measures each edge from the screen's bottom-left origin and scales it to pixels, rounding to
// nearest. Example: origin (100, 50) at 2 pixels per boxel turns a left edge of 110 into os_left
// (110 - 100) * 2 = 20.
void update_os_geometry(Window& w) {
  // A popped-out window keeps its place on screen: its OS box is its boxel box in pixels.
  const Screen& s = g_display.screen;
  const float p = s.pixels_per_boxel;
  w.info.os_left = static_cast<int>(std::lround((w.info.left - s.left()) * p));
  w.info.os_right = static_cast<int>(std::lround((w.info.right - s.left()) * p));
  w.info.os_bottom = static_cast<int>(std::lround((w.info.bottom - s.bottom()) * p));
  w.info.os_top = static_cast<int>(std::lround((w.info.top - s.bottom()) * p));
}

}  // namespace

void set_popped_out(Window& w, bool popped) {
  // Only the change from docked to popped recomputes the OS box, so a window that is already
  // popped out keeps any box set through XPLMSetWindowGeometryOS.
  if (popped && !w.info.popped_out) update_os_geometry(w);
  w.info.popped_out = popped;
}

int Screen::right() const {
  // Pixel width over the scale, rounded, gives the width in boxels. Example: 1280 px at 2 pixels
  // per boxel with origin 0 gives right 640.
  return origin_left + static_cast<int>(std::lround(width_px / pixels_per_boxel));
}
int Screen::top() const {
  return origin_bottom + static_cast<int>(std::lround(height_px / pixels_per_boxel));
}

DisplayState& display_state() { return g_display; }

// Null never names a live window, so it returns at once; otherwise a linear scan by id.
Window* find_window(XPLMWindowID id) {
  if (!id) return nullptr;
  for (auto& w : g_display.windows)
    if (w->info.id == id) return w.get();
  return nullptr;
}

// stable_sort keeps the stored back-to-front order inside each layer, so lower layers come first
// and, within a layer, the window most recently brought to front is last.
std::vector<Window*> windows_in_draw_order() {
  std::vector<Window*> out;
  for (auto& w : g_display.windows) out.push_back(w.get());
  std::stable_sort(out.begin(), out.end(),
                   [](const Window* a, const Window* b) { return a->info.layer < b->info.layer; });
  return out;
}

// ---- host API ----

std::vector<WindowInfo> windows() {
  // Copies each window's info in draw order, so callers get snapshots rather than live windows.
  std::vector<WindowInfo> out;
  for (Window* w : windows_in_draw_order()) out.push_back(w->info);
  return out;
}

void set_screen(int width_px, int height_px, float pixels_per_boxel, int origin_left,
                int origin_bottom) {
  Screen& s = g_display.screen;
  // Clamping both sizes to at least 1 pixel and replacing a non-finite or non-positive scale with
  // 1 keeps right() and top() from dividing by zero or by NaN.
  s.width_px = std::max(1, width_px);
  s.height_px = std::max(1, height_px);
  s.pixels_per_boxel = (std::isfinite(pixels_per_boxel) && pixels_per_boxel > 0) ? pixels_per_boxel : 1.0f;
  s.origin_left = origin_left;
  s.origin_bottom = origin_bottom;
  // The view datarefs follow the new screen at once, with no frame drawn.
  publish_view();
}

int screen_width_px() { return g_display.screen.width_px; }
int screen_height_px() { return g_display.screen.height_px; }

void set_rendering(bool on) { set_rendering_every(on ? 1 : 0); }

void set_rendering_every(int frames) {
  // A negative count is treated as 0, no rendering. Example: 3 starts the counter at 2, so the
  // next frame reaches the count.
  g_display.render_every = frames > 0 ? frames : 0;
  // The next simulated frame is drawn, then every frames-th one after it.
  g_display.frames_since_render = g_display.render_every > 0 ? g_display.render_every - 1 : 0;
}

void set_unhelpful_gl(bool on, unsigned seed) {
  g_display.unhelpful_gl = on;
  g_display.unhelpful_seed = seed;
}

// An empty name stores -1, which means no single kind. An unknown name returns false before the
// seed or the kind is touched.
bool set_unhelpful_only(const std::string& kind, unsigned seed) {
  int index = -1;
  if (!kind.empty()) {
    const std::vector<std::string> kinds = unhelpful_kinds();
    const auto at = std::find(kinds.begin(), kinds.end(), kind);
    if (at == kinds.end()) return false;
    // The stored value is the name's position in the list unhelpful_kinds returns.
    index = static_cast<int>(at - kinds.begin());
  }
  g_display.unhelpful_only = index;
  g_display.unhelpful_seed = seed;
  return true;
}

// Hides only the first visible window with this title and skips hidden ones, so repeated calls
// close same-titled windows one by one. Focus is dropped so keys never go to a hidden window.
bool close_window_titled(const std::string& title) {
  for (auto& w : g_display.windows) {
    if (w->info.title == title && w->info.visible) {
      w->info.visible = false;
      if (g_display.keyboard_focus == w->info.id) g_display.keyboard_focus = nullptr;
      return true;
    }
  }
  return false;
}

// Changes every window with the title, not only the first. Popping back in sets free positioning.
void pop_out_window_titled(const std::string& title, bool popped_out) {
  for (auto& w : g_display.windows)
    if (w->info.title == title) {
      // Runs before the mode is set, so the OS box is taken from the current boxel box on the
      // first pop-out.
      set_popped_out(*w, popped_out);
      w->info.positioning_mode = popped_out ? xplm_WindowPopOut : xplm_WindowPositionFree;
    }
}

int draw_callback_count() { return static_cast<int>(g_display.draw_callbacks.size()); }

int window_count() { return static_cast<int>(g_display.windows.size()); }

// ---- internal contract ----

int display_registrations_of(int plugin_id) {
  int left = 0;
  auto& wins = g_display.windows;
  for (auto it = wins.begin(); it != wins.end();) {
    if ((*it)->owner == plugin_id) {
      mistake("plugin " + std::to_string(plugin_id) + " left window \"" + (*it)->info.title +
              "\" after disable");
      // Focus is cleared before the erase so it never names a window that no longer exists.
      if (g_display.keyboard_focus == (*it)->info.id) g_display.keyboard_focus = nullptr;
      it = wins.erase(it);
      ++left;
    } else {
      ++it;
    }
  }
  auto& cbs = g_display.draw_callbacks;
  for (auto it = cbs.begin(); it != cbs.end();) {
    if (it->owner == plugin_id) {
      mistake("plugin " + std::to_string(plugin_id) + " left a draw callback (phase " +
              std::to_string(it->phase) + ") after disable");
      it = cbs.erase(it);
      ++left;
    } else {
      ++it;
    }
  }
  return left + key_registrations_of(plugin_id);
}

// The rendering and key registries reset first, then the fields return to their defaults.
// publish_view comes last so the view datarefs describe the default screen and camera.
void display_reset() {
  render_reset();
  key_reset();
  g_display.windows.clear();
  g_display.draw_callbacks.clear();
  g_display.screen = Screen{};
  g_display.render_every = 0;
  g_display.frames_since_render = 0;
  g_display.keyboard_focus = nullptr;
  g_display.mouse_x = 0;
  g_display.mouse_y = 0;
  g_display.camera = Camera{};
  g_display.reverse_z = false;
  g_display.unhelpful_gl = false;
  g_display.unhelpful_seed = 1;
  g_display.unhelpful_only = -1;
  aircraft_reset();
  publish_view();  // present from the start, as the simulator's own datarefs are
}

}  // namespace host

