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

using Mat = std::vector<double>;  // 4x4, column-major

// Where the pilot's eye sits in the aircraft frame (metres from the centre of gravity).
constexpr double kEyeX = -0.45;
constexpr double kEyeY = 0.95;
constexpr double kEyeZ = -8.6;
constexpr double kHorizontalFovDeg = 60.0;
constexpr double kNear = 0.1;
constexpr double kFar = 30000.0;
constexpr double kDegToRad = 0.017453292519943295;

constexpr int k3dPhases[] = {0, 5, 10, 15, 20, 25, 30, 31};
constexpr int k2dPhases[] = {35, 40, 45, 50, 55};

Mat identity() {
  Mat m(16, 0.0);
  m[0] = m[5] = m[10] = m[15] = 1.0;
  return m;
}

Mat multiply(const Mat& a, const Mat& b) {
  Mat r(16, 0.0);
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[c * 4 + k];
      r[c * 4 + row] = sum;
    }
  return r;
}

Mat translation(double x, double y, double z) {
  Mat m = identity();
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}

// Rotation by deg degrees about a unit axis, as glRotate builds it.
Mat rotation(double deg, double x, double y, double z) {
  const double a = deg * kDegToRad;
  const double c = std::cos(a), s = std::sin(a), t = 1.0 - c;
  Mat m = identity();
  m[0] = t * x * x + c;
  m[1] = t * x * y + s * z;
  m[2] = t * x * z - s * y;
  m[4] = t * x * y - s * z;
  m[5] = t * y * y + c;
  m[6] = t * y * z + s * x;
  m[8] = t * x * z + s * y;
  m[9] = t * y * z - s * x;
  m[10] = t * z * z + c;
  return m;
}

std::vector<float> to_floats(const Mat& m) { return std::vector<float>(m.begin(), m.end()); }

double read_number(const std::string& name) {
  if (auto d = get_double(name)) return *d;
  if (auto f = get_float(name)) return *f;
  return 0.0;
}

struct View {
  std::vector<float> world;       // world (local OpenGL coordinates) to eye
  std::vector<float> acf;         // aircraft frame to eye
  std::vector<float> projection;  // perspective
};

// A cockpit view from the pilot's seat of the user's aircraft, published as X-Plane does.
View publish_3d_view(int width_px, int height_px) {
  const double lx = read_number("sim/flightmodel/position/local_x");
  const double ly = read_number("sim/flightmodel/position/local_y");
  const double lz = read_number("sim/flightmodel/position/local_z");
  const double psi = read_number("sim/flightmodel/position/psi");
  const double theta = read_number("sim/flightmodel/position/theta");
  const double phi = read_number("sim/flightmodel/position/phi");

  // Aircraft frame to world: roll, then pitch, then heading.
  const Mat acf_to_world = multiply(
      translation(lx, ly, lz),
      multiply(rotation(-psi, 0, 1, 0), multiply(rotation(theta, 1, 0, 0), rotation(-phi, 0, 0, 1))));
  const Mat eye = multiply(acf_to_world, translation(kEyeX, kEyeY, kEyeZ));
  const double vx = eye[12], vy = eye[13], vz = eye[14];
  const Mat world = multiply(
      rotation(phi, 0, 0, 1),
      multiply(rotation(-theta, 1, 0, 0), multiply(rotation(psi, 0, 1, 0), translation(-vx, -vy, -vz))));
  const Mat acf = multiply(world, acf_to_world);

  const double aspect = static_cast<double>(width_px) / static_cast<double>(height_px);
  const double f = 1.0 / (std::tan(kHorizontalFovDeg * 0.5 * kDegToRad) / aspect);
  Mat projection(16, 0.0);
  projection[0] = f / aspect;
  projection[5] = f;
  projection[10] = (kFar + kNear) / (kNear - kFar);
  projection[11] = -1.0;
  projection[14] = 2.0 * kFar * kNear / (kNear - kFar);

  View v{to_floats(world), to_floats(acf), to_floats(projection)};
  set_floats("sim/graphics/view/world_matrix", v.world);
  set_floats("sim/graphics/view/acf_matrix", v.acf);
  set_floats("sim/graphics/view/projection_matrix_3d", v.projection);
  set_int("sim/graphics/view/is_reverse_float_z", 0);
  set_float("sim/graphics/view/view_x", static_cast<float>(vx));
  set_float("sim/graphics/view/view_y", static_cast<float>(vy));
  set_float("sim/graphics/view/view_z", static_cast<float>(vz));
  set_float("sim/graphics/view/view_pitch", static_cast<float>(theta));
  set_float("sim/graphics/view/view_heading", static_cast<float>(psi));
  set_float("sim/graphics/view/view_roll", static_cast<float>(phi));
  set_int("sim/graphics/view/view_is_external", 0);
  return v;
}

std::string win_title(XPLMWindowID id) {
  const Window* w = find_window(id);
  return "\"" + (w ? w->info.title : std::string()) + "\"";
}

void publish_2d(const float modelview[16], const float projection[16]) {
  set_floats("sim/graphics/view/modelview_matrix", std::vector<float>(modelview, modelview + 16));
  set_floats("sim/graphics/view/projection_matrix", std::vector<float>(projection, projection + 16));
}

void load_matrices(const float* modelview, const float* projection) {
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(modelview);
}

// The state X-Plane hands every callback: no fog, texturing, lighting, alpha test,
// blending or depth test, depth writes off, full viewport.
void default_state(int width_px, int height_px) {
  glViewport(0, 0, width_px, height_px);
  glDisable(GL_SCISSOR_TEST);
  glColor4f(1, 1, 1, 1);
  graphics_cache_forget();  // the simulator's own state, set in full
  XPLMSetGraphicsState(0, 0, 0, 0, 0, 0, 0);
  graphics_cache_sync();
}

struct StackDepths {
  GLint attrib = 0, client = 0, modelview = 0, projection = 0;
  bool operator==(const StackDepths&) const = default;
};

StackDepths stack_depths() {
  StackDepths d;
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &d.attrib);
  glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &d.client);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &d.modelview);
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &d.projection);
  return d;
}

// A callback that leaves a GL stack deeper or shallower than it found it breaks the
// simulator's own drawing: report it and put the stacks back.
void check_stacks(const StackDepths& before, const std::string& who) {
  const StackDepths after = stack_depths();
  if (after == before) return;
  mistake(who + " left the OpenGL attribute or matrix stacks unbalanced");
  for (GLint i = after.attrib; i > before.attrib; --i) glPopAttrib();
  for (GLint i = after.client; i > before.client; --i) glPopClientAttrib();
  glMatrixMode(GL_MODELVIEW);
  for (GLint i = after.modelview; i > before.modelview; --i) glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  for (GLint i = after.projection; i > before.projection; --i) glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  while (glGetError() != GL_NO_ERROR) {
  }
}

void run_callbacks(int phase, int before) {
  // Copy: a callback may register or unregister callbacks.
  const std::vector<DrawCallback> callbacks = display_state().draw_callbacks;
  for (const DrawCallback& c : callbacks) {
    if (c.phase != phase || c.before != before) continue;
    const StackDepths depths = stack_depths();
    {
      CallingScope as(c.owner);
      c.callback(phase, before, c.refcon);
    }
    const std::string who =
        "a draw callback of plugin " + std::to_string(c.owner) + " (phase " + std::to_string(phase) + ")";
    check_stacks(depths, who);
    graphics_cache_check(who);
  }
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
  publish_2d(mv2, pr2);
  publish_3d_view(s.width_px, s.height_px);
}

void render_frame() {
  if (!gl_make_current()) return;
  const Screen& s = display_state().screen;
  const int w = s.width_px, h = s.height_px;

  set_ints("sim/graphics/view/viewport", {0, 0, w, h});
  float mv2[16], pr2[16];
  boxel_matrices(mv2, pr2);
  publish_2d(mv2, pr2);
  const View view = publish_3d_view(w, h);

  glViewport(0, 0, w, h);
  glDepthMask(GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClearDepth(1.0);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

  for (int phase : k3dPhases)
    for (int before : {1, 0}) {
      default_state(w, h);
      load_matrices(view.world.data(), view.projection.data());
      run_callbacks(phase, before);
    }
  for (int phase : k2dPhases)
    for (int before : {1, 0}) {
      default_state(w, h);
      load_matrices(mv2, pr2);
      run_callbacks(phase, before);
    }

  // Plugin windows on top of everything, front-most last.
  // By id: a draw function may destroy windows.
  std::vector<XPLMWindowID> ids;
  for (Window* win : windows_in_draw_order()) ids.push_back(win->info.id);
  for (XPLMWindowID id : ids) {
    Window* win = find_window(id);
    if (!win || !win->info.visible || !win->params.drawWindowFunc) continue;
    float mv[16], pr[16];
    if (win->info.popped_out)
      os_pixel_matrices(mv, pr);
    else
      boxel_matrices(mv, pr);
    publish_2d(mv, pr);
    default_state(w, h);
    load_matrices(mv, pr);
    const StackDepths depths = stack_depths();
    {
      CallingScope as(win->owner);
      win->params.drawWindowFunc(id, win->params.refcon);
    }
    check_stacks(depths, "the draw function of window " + win_title(id));
    graphics_cache_check("the draw function of window " + win_title(id));
  }
  publish_2d(mv2, pr2);
  gl_capture_frame();
}

void display_frame() {
  if (display_state().rendering)
    render_frame();
  else
    publish_view();  // the view follows the aircraft whether or not frames are drawn
}

}  // namespace host
