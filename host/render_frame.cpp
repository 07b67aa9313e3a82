// One simulated frame drawn offscreen: view datarefs, 3D phases, 2D phases, windows.
#include <GL/gl.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "XPLMGraphics.h"
#include "host/display_state.h"
#include "host/host.h"
#include "host/internal.h"
#include "host/state.h"
#include "host/render.h"

namespace host {
namespace {

// The simulator calls only the modern 3D phase of the 3D drawing; the legacy phases before
// it are never called.
constexpr int k3dPhases[] = {xplm_Phase_Modern3D};
constexpr int k2dPhases[] = {35, 40, 45, 50, 55};
constexpr float kSky[3] = {0.46f, 0.60f, 0.78f};

std::string win_title(XPLMWindowID id) {
  const Window* w = find_window(id);
  return "\"" + (w ? w->info.title : std::string()) + "\"";
}

// "modelview_matrix" and "projection_matrix" hold what the present phase draws with: the 3D
// matrices in the 3D phase, the 2D ones otherwise.
void publish_matrices(const float modelview[16], const float projection[16]) {
  set_floats("sim/graphics/view/modelview_matrix", std::vector<float>(modelview, modelview + 16));
  set_floats("sim/graphics/view/projection_matrix", std::vector<float>(projection, projection + 16));
}

void load_matrices(const float* modelview, const float* projection) {
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(modelview);
}

// The state handed to every callback and window draw function: the plain state (no fog,
// texturing, lighting, alpha test, blending, culling or depth test, depth writes off, no
// client arrays, OpenGL's initial values elsewhere, full viewport), made unhelpful in the
// unhelpful mode or by its one kind.
void handed_state(int width_px, int height_px) {
  plain_gl_state(width_px, height_px);
  graphics_cache_forget();  // the simulator's own state, set in full
  XPLMSetGraphicsState(0, 0, 0, 0, 0, 0, 0);
  DisplayState& ds = display_state();
  if (ds.unhelpful_only >= 0)
    unhelpful_state(ds.unhelpful_seed, width_px, height_px, ds.unhelpful_only);
  else if (ds.unhelpful_gl)
    unhelpful_state(ds.unhelpful_seed, width_px, height_px);
  else
    graphics_cache_sync();  // the simulator's cache knows its own state
}

// Calls one callback or window function with its GL use checked.
template <class F>
void checked(const std::string& who, F&& body) {
  const GlSnapshot before = begin_checked_call();
  body();
  // Before the guards are popped: the cache must match what the callback left behind.
  graphics_cache_check(who);
  end_checked_call(before, who, graphics_cache_bind_unit());
  graphics_cache_sync();
}

void run_callbacks(int phase, int before, int width_px, int height_px, const View& view, const float* mv2,
                   const float* pr2) {
  DisplayState& ds = display_state();
  // Copy: a callback may register or unregister callbacks. One registered during the pass
  // waits for the next frame; one unregistered during it is not called any more.
  const std::vector<DrawCallback> callbacks = ds.draw_callbacks;
  for (const DrawCallback& c : callbacks) {
    if (c.phase != phase || c.before != before || !draw_callback_registered(c)) continue;
    handed_state(width_px, height_px);
    if (phase == xplm_Phase_Modern3D)
      load_matrices(view.world.data(), view.projection.data());
    else
      load_matrices(mv2, pr2);
    checked("a draw callback of plugin " + std::to_string(c.owner) + " (phase " + std::to_string(phase) + ")", [&] {
      CallingScope as(c.owner);
      c.callback(phase, before, c.refcon);
    });
  }
}

// The scene below the plugins' drawing, the same whatever the callbacks are handed: a
// plain sky above a grey ground and the user's aircraft, with their depth, or black
// without an aircraft.
void draw_scene(int width_px, int height_px, const View& view) {
  const bool aircraft = aircraft_drawable();
  plain_gl_state(width_px, height_px);
  glDepthMask(GL_TRUE);
  if (aircraft)
    glClearColor(kSky[0], kSky[1], kSky[2], 1.0f);
  else
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClearDepth(view.reverse_z ? 0.0 : 1.0);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  if (aircraft) draw_ground(view);
  draw_aircraft(view);
}

void render(bool with_windows) {
  if (!gl_make_current()) return;
  DisplayState& ds = display_state();
  const int w = ds.screen.width_px, h = ds.screen.height_px;

  set_ints("sim/graphics/view/viewport", {0, 0, w, h});
  float mv2[16], pr2[16];
  boxel_matrices(mv2, pr2);
  publish_matrices(mv2, pr2);
  const View view = publish_3d_view(w, h);
  draw_scene(w, h, view);

  publish_matrices(view.world.data(), view.projection.data());
  for (int phase : k3dPhases)
    for (int before : {1, 0}) run_callbacks(phase, before, w, h, view, mv2, pr2);
  publish_matrices(mv2, pr2);
  for (int phase : k2dPhases)
    for (int before : {1, 0}) run_callbacks(phase, before, w, h, view, mv2, pr2);

  // Plugin windows on top of everything, front-most last.
  // By id: a draw function may destroy windows.
  std::vector<XPLMWindowID> ids;
  if (with_windows)
    for (Window* win : windows_in_draw_order()) ids.push_back(win->info.id);
  for (XPLMWindowID id : ids) {
    Window* win = find_window(id);
    if (!win || !win->info.visible || !win->params.drawWindowFunc) continue;
    float mv[16], pr[16];
    if (win->info.popped_out)
      os_pixel_matrices(mv, pr);
    else
      boxel_matrices(mv, pr);
    publish_matrices(mv, pr);
    handed_state(w, h);
    load_matrices(mv, pr);
    checked("the draw function of window " + win_title(id), [&] {
      CallingScope as(win->owner);
      win->params.drawWindowFunc(id, win->params.refcon);
    });
  }
  publish_matrices(mv2, pr2);
  gl_capture_frame();
}

}  // namespace

void boxel_matrices(float modelview[16], float projection[16]) {
  const Screen& s = display_state().screen;
  const float l = static_cast<float>(s.left());
  const float b = static_cast<float>(s.bottom());
  const float r = l + static_cast<float>(s.width_px) / s.pixels_per_boxel;
  const float t = b + static_cast<float>(s.height_px) / s.pixels_per_boxel;
  for (int i = 0; i < 16; ++i) modelview[i] = projection[i] = 0.0f;
  modelview[0] = modelview[5] = modelview[10] = modelview[15] = 1.0f;
  projection[0] = 2.0f / (r - l);
  projection[5] = 2.0f / (t - b);
  projection[10] = -1.0f;
  projection[12] = -(r + l) / (r - l);
  projection[13] = -(t + b) / (t - b);
  projection[15] = 1.0f;
}

void os_pixel_matrices(float modelview[16], float projection[16]) {
  const Screen& s = display_state().screen;
  const float r = static_cast<float>(s.width_px);
  const float t = static_cast<float>(s.height_px);
  for (int i = 0; i < 16; ++i) modelview[i] = projection[i] = 0.0f;
  modelview[0] = modelview[5] = modelview[10] = modelview[15] = 1.0f;
  projection[0] = 2.0f / r;
  projection[5] = 2.0f / t;
  projection[10] = -1.0f;
  projection[12] = -1.0f;
  projection[13] = -1.0f;
  projection[15] = 1.0f;
}

void publish_view() {
  const Screen& s = display_state().screen;
  set_ints("sim/graphics/view/viewport", {0, 0, s.width_px, s.height_px});
  float mv2[16], pr2[16];
  boxel_matrices(mv2, pr2);
  publish_matrices(mv2, pr2);
  publish_3d_view(s.width_px, s.height_px);
}

void render_frame() { render(true); }

void render_view_frame() { render(false); }

void display_frame() {
  DisplayState& ds = display_state();
  if (ds.render_every > 0 && ++ds.frames_since_render >= ds.render_every) {
    ds.frames_since_render = 0;
    render_frame();
  } else {
    publish_view();  // the view follows the aircraft whether or not frames are drawn
  }
}

}  // namespace host
