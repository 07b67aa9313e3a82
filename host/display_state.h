#pragma once
// The graphics side's shared state: windows, draw callbacks, the screen and input.
#include <memory>
#include <string>
#include <vector>

#include "XPLMDisplay.h"
#include "host/display.h"

namespace host {

struct Window {
  int owner = -1;
  XPLMCreateWindow_t params{};  // callbacks and refcon as created (refcon kept up to date)
  WindowInfo info;
  float gravity[4] = {0, 1, 0, 1};
};

struct DrawCallback {
  XPLMDrawCallback_f callback = nullptr;
  XPLMDrawingPhase phase = 0;
  int before = 0;
  void* refcon = nullptr;
  int owner = -1;
};

struct Screen {
  int width_px = 1280;
  int height_px = 800;
  float pixels_per_boxel = 1.0f;
  int origin_left = 0;
  int origin_bottom = 0;
  // Global desktop bounds in boxels.
  int left() const { return origin_left; }
  int bottom() const { return origin_bottom; }
  int right() const;
  int top() const;
};

struct DisplayState {
  std::vector<std::unique_ptr<Window>> windows;  // back to front
  std::vector<DrawCallback> draw_callbacks;      // in registration order
  Screen screen;
  int render_every = 0;         // frames are drawn every this many simulated frames; 0: never
  int frames_since_render = 0;  // simulated frames since the last drawn one
  XPLMWindowID keyboard_focus = nullptr;
  int mouse_x = 0;
  int mouse_y = 0;
  Camera camera;
  bool reverse_z = false;
  bool unhelpful_gl = false;
  unsigned unhelpful_seed = 1;
  int unhelpful_only = -1;  // the one kind of unhelpful state handed over, whatever unhelpful_gl says; -1: none
};

DisplayState& display_state();

// The live window with this id, or null.
Window* find_window(XPLMWindowID id);
// Windows in drawing order: by layer, then back to front (front-most last).
std::vector<Window*> windows_in_draw_order();

// The live window, or null after reporting the plugin's mistake in `call`.
Window* window_or_mistake(XPLMWindowID id, const char* call);
// Pops the window out (its OS box becomes its boxel box in pixels) or back in.
void set_popped_out(Window& w, bool popped);
int window_count();

// Key sniffers and hot keys (host/display_callbacks.cpp): leftovers of a disabled plugin are
// reported and forgotten; reset forgets all.
int key_registrations_of(int plugin_id);
void key_reset();

// Rendering side (host/render*.cpp): forget the offscreen context's frame on reset;
// publish the view datarefs for the present screen and aircraft without drawing.
void render_reset();
void publish_view();
// Whether this draw callback is still registered (one unregistered during a pass is not
// called later in the pass).
bool draw_callback_registered(const DrawCallback& c);

}  // namespace host
