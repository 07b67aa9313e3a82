#pragma once
// The stand-in simulator's windows and drawing, as tests and scenarios drive them.
#include <string>
#include <vector>

#include "XPLMDisplay.h"

namespace host {

struct WindowInfo {
  XPLMWindowID id = nullptr;
  int owner = -1;  // plugin id that created the window
  std::string title;
  int left = 0, top = 0, right = 0, bottom = 0;  // global desktop boxels
  bool visible = false;
  int decoration = 0;
  int layer = 0;
  int positioning_mode = 0;
  int positioning_monitor = -1;
  int min_width = 0, min_height = 0, max_width = 0, max_height = 0;
  bool popped_out = false;
  int os_left = 0, os_top = 0, os_right = 0, os_bottom = 0;  // OS window, pixels
};

// Every live window, front-most last.
std::vector<WindowInfo> windows();

// The desktop: width and height in pixels, boxel scale, and where the global boxel bounds
// start (left, bottom). Default 1280x800 px, scale 1, origin 0,0.
void set_screen(int width_px, int height_px, float pixels_per_boxel, int origin_left,
                int origin_bottom);
int screen_width_px();
int screen_height_px();

// When on, every frame of run_frames renders offscreen (off by default).
void set_rendering(bool on);
// Every frames-th frame of run_frames renders offscreen, the next one first (1 is every
// frame, as set_rendering(true); 0 none).
void set_rendering_every(int frames);
void render_frame();
// The last rendered frame; RGBA rows top to bottom, width*height*4 bytes (empty before any).
std::vector<unsigned char> read_pixels();
int frame_width_px();   // size of the last rendered frame (0 before any)
int frame_height_px();
bool save_png(const std::string& path);

// The close box: hides the window without asking its plugin.
bool close_window_titled(const std::string& title);
void pop_out_window_titled(const std::string& title, bool popped_out);

// Input in global boxels, delivered to the front-most visible window under the point.
// Button 0 is the left button, 1 the right. Each returns whether a window took it.
bool mouse_click(int x, int y, int button = 0);
bool mouse_move(int x, int y);
// Press at (x0, y0), drag to (x1, y1) and release there; the pressed window gets all three.
bool mouse_drag(int x0, int y0, int x1, int y1, int button = 0);
bool mouse_wheel(int x, int y, int clicks, int wheel = 0);

// Registered draw callbacks, all plugins.
int draw_callback_count();

// --- the 3D view ---
// The camera in the aircraft frame: metres from the centre of gravity (x right, y up, z aft),
// heading (to the right) and pitch (up) in degrees relative to the aircraft's nose, and the
// horizontal field of view in degrees. The default is the pilot's eye in the left seat.
struct Camera {
  double x = -0.5, y = 0.6, z = -6.6;
  double heading_deg = 0.0, pitch_deg = 0.0;
  double fov_deg = 60.0;
  bool external = false;  // an outside view ("sim/graphics/view/view_is_external")
};
// Takes effect at once: the view datarefs follow.
void set_camera(const Camera& camera);
Camera camera();
// Reverse z: depth cleared to 0, depth test GL_GREATER, a reverse-z projection and
// "sim/graphics/view/is_reverse_float_z" 1.
void set_reverse_z(bool on);
// Sets "sim/graphics/scenery/sun_pitch_degrees" and "sun_heading_degrees" (degrees true).
void set_sun(double pitch_deg, double heading_deg);
// When on, every draw callback and window draw function starts from GL state as unhelpful
// as the simulator's may be, drawn from seed: the XPLMSetGraphicsState state, the bound
// texture, blend and depth functions, culling and client arrays in random combinations, the
// vertex array on, the colour arbitrary; buffers of garbage bound on GL_ARRAY_BUFFER and
// GL_ELEMENT_ARRAY_BUFFER; texture unit 1 active on the server and the client, with its
// texture-coordinate array on; the scissor test on with a box that cuts some of the screen
// off; the stencil test on with a function that always fails; texture matrices of units 0
// and 1 that scale and shift; some colour channels masked; GL_UNPACK_ALIGNMENT 2 or 8.
// Besides, each as it comes, the kinds of unhelpful_kinds(): a red cube map, 3D, 1D or
// rectangle texture enabled on unit 0; colour sum with a red secondary colour; blend
// equation reverse-subtract for colour, alpha or both; a colour logic op; a user clip plane
// that clips everything; polygon stipple dropping every other pixel; flat shading; a LOD
// bias on unit 0; texture generation on unit 0 or 1; sample coverage or alpha-to-coverage;
// the edge-flag array on; a generic vertex attribute array on; a vertex array object of the
// host's left bound (with the arrays above in it as well); and behind the simulator's cache
// (enabled directly, so XPLMSetGraphicsState believes them as it set them): fog in pink,
// alpha test dropping faint pixels, lighting, and GL_TEXTURE_2D on unit 1 with a red texture
// bound there; and, where the context has them, a depth range of 0.5..0.5 or 1..0, a sampler
// object on unit 0 that filters nearest and clamps to the edge, depth clamping, vertex colour
// clamping off, and unit 0's texture-matrix stack full (a different matrix on each level).
// The scene below the callbacks is the same as in the plain mode.
void set_unhelpful_gl(bool on, unsigned seed = 1);
// The kinds of unhelpful state that can be handed over one at a time, by name ("cube_map",
// "fog", ...).
std::vector<std::string> unhelpful_kinds();
// From now on every draw callback and window draw function starts from the plain state with
// exactly this kind put in place, in its most spoiling variant, whatever set_unhelpful_gl
// says; "" goes back to set_unhelpful_gl's choice. False, changing nothing, for an unknown
// kind.
bool set_unhelpful_only(const std::string& kind, unsigned seed = 1);
// One frame of the 3D view alone: the user's aircraft and every draw callback, no plugin
// windows. Kept as the last frame (read_pixels, save_png).
void render_view_frame();

}  // namespace host
