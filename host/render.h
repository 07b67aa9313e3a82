#pragma once
// The offscreen OpenGL context that the stand-in simulator draws into (host/render*.cpp).
#include <string>
#include <vector>

#include "host/gl_snapshot.h"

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

// GL state around draw callbacks.
// The texture units whose GL_TEXTURE_2D enable and binding the simulator's cache manages
// (XPLMSetGraphicsState's count, XPLMBindTexture2d's units); on the others, and for every
// other target, an enable is a plugin's to put back.
constexpr int kCachedTextureUnits = 4;
// The state handed to a callback in the plain mode (gl_plain.cpp): OpenGL's initial state
// for everything watched, the viewport over the whole screen, nothing cached enabled, the
// texture-matrix stacks of the watched units one level deep.
void plain_gl_state(int width_px, int height_px);
// Puts the state as unhelpful as the simulator's may be, drawn from the running seed
// (gl_unhelpful.cpp), from the plain state with the cache forgotten; the simulator's cache is
// synchronised with it before what is left behind the cache's back. With only >= 0, just
// that kind of unhelpful_kinds() is put in place, in its most spoiling variant.
// unhelpful_forget drops the buffers, textures, vertex array object and sampler object it
// made with the context.
void unhelpful_state(unsigned& seed, int width_px, int height_px, int only = -1);
void unhelpful_forget();
// Unbinds the unhelpful state's own textures from the active unit, wherever they are bound
// (other bindings stay, as in the simulator).
void unhelpful_unbind();
// Before a callback (render_checks.cpp): notes the state and pushes a guard level on every
// stack.
GlSnapshot begin_checked_call();
// After it: reports (as who) stacks left unbalanced or popped below the guard, every watched
// item left changed and every GL error; then pops the guards and puts the state back. The
// active texture unit is not the callback's doing when it is bind_unit (GL_TEXTUREi), the
// unit that the simulator's own XPLMBindTexture2d left active.
void end_checked_call(const GlSnapshot& before, const std::string& who, int bind_unit = -1);
// The simulator's cache behind XPLMSetGraphicsState and XPLMBindTexture2d (graphics.cpp):
// forget it (the next calls act in full), take the real state into it, or report as a
// mistake of `who` where the real state differs from it (and take the real state).
void graphics_cache_forget();
void graphics_cache_sync();
void graphics_cache_check(const std::string& who);
// Notes the present state as handed over behind the cache's back (after a sync): the check
// holds a callback to what differs from that, not to what differed when it was called.
void graphics_cache_note_handed();
// The unit (GL_TEXTUREi) that the last bind XPLMBindTexture2d made since the last sync or
// forget left active, or -1.
int graphics_cache_bind_unit();

}  // namespace host
