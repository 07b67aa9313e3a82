#pragma once
// The offscreen OpenGL context that the stand-in simulator draws into (host/render*.cpp).
#include <string>
#include <vector>

namespace host {

// Makes the offscreen context current, creating it (or resizing its buffer to the screen)
// when needed; false when no context can be made.
bool gl_make_current();
// Whether the offscreen context is current on this thread.
bool gl_is_current();
// Keeps the colour buffer's present contents as the last frame (rows top to bottom).
void gl_capture_frame();
// The 2D matrices (column-major) that map global boxels, or for a popped-out window its OS
// pixels, to the screen's pixels.
void boxel_matrices(float modelview[16], float projection[16]);
void os_pixel_matrices(float modelview[16], float projection[16]);

// The 3D view of one frame (host/render_view.cpp), as published in the view datarefs.
struct View {
  std::vector<float> world;       // local OpenGL coordinates (x east, y up, z south) to eye
  std::vector<float> acf;         // aircraft frame relative to the centre of gravity to eye
  std::vector<float> projection;  // perspective, reverse z when reverse_z
  bool reverse_z = false;
  double sun_acf[3] = {0.0, 1.0, 0.0};  // towards the sun, in the aircraft frame
  double ground_y = 0.0;                // local y of the ground below the aircraft
};
// Works the camera out for the present aircraft and publishes the view datarefs.
View publish_3d_view(int width_px, int height_px);

// The user's aircraft (host/render_aircraft.cpp): its attached objects, read once per
// aircraft file, drawn lit in plain colours with depth into the current context.
void draw_aircraft(const View& view);
// Whether the user's aircraft has objects to draw.
bool aircraft_drawable();
// A grey ground plane below the aircraft that writes depth.
void draw_ground(const View& view);
void aircraft_reset();

// GL state around draw callbacks (host/render_checks.cpp).
struct GlSnapshot {
  int attrib = 0, client = 0, modelview = 0, projection = 0;  // stack depths
  int matrix_mode = 0;
  bool arrays[4] = {};  // vertex, normal, colour, texture coordinates (client unit 0)
  int array_buffer = 0, element_buffer = 0;
  int active_texture = 0, client_active_texture = 0;
  int blend[4] = {};  // source and destination, colour and alpha
  int depth_func = 0;
  unsigned char colour_mask[4] = {};
  int viewport[4] = {};
};
// Puts the state as unhelpful as the simulator's may be, drawn from the running seed.
void unhelpful_state(unsigned& seed);
// Before a callback: notes the state and pushes a guard level on every stack.
GlSnapshot begin_checked_call();
// After it: reports (as who) stacks left unbalanced or popped below the guard, every watched
// state left changed and every GL error; then pops the guards and puts the state back.
void end_checked_call(const GlSnapshot& before, const std::string& who);
// The simulator's cache behind XPLMSetGraphicsState and XPLMBindTexture2d (graphics.cpp):
// forget it (the next calls act in full), take the real state into it, or report as a
// mistake of `who` where the real state differs from it (and take the real state).
void graphics_cache_forget();
void graphics_cache_sync();
void graphics_cache_check(const std::string& who);

}  // namespace host
