/*
 * Gives the dirt helpers fixed results (camera outside, never near the fuselage or in a door
 * opening, brightness and backlight 1, an empty shell mesh, sheets and occluders left unfilled)
 * and gives the Dirt members empty bodies or false, so no texture loads and no layer counts as
 * visible.
 */
#include "dirt/dirt.h"

namespace qmw {

// Placeholder bodies: replaced by the frame drawing, textures, layers and sheets.
namespace dirt {
int camera_place(float, float, float) { return kPlaceOutside; }
bool near_fuselage(float, float, float) { return false; }
bool in_door_opening(float, float, float) { return false; }
float brightness(float) { return 1.0f; }
float backlight(float) { return 1.0f; }
Mesh fuselage_shell(bool) { return {}; }
void build_sheet(StainSheet&, const Panes&, float) {}
void fill_xyz(Occluders&) {}
}  // namespace dirt

// Forwards to draw() only when a refcon is given; returning 1 leaves the simulator's own drawing
// of the phase in place.
int Dirt::draw_callback(XPLMDrawingPhase, int, void* refcon) {
  if (refcon) static_cast<Dirt*>(refcon)->draw();
  return 1;
}
void Dirt::draw() {}
void Dirt::sync_buffers() {}
bool Dirt::load_texture(dirt::Layer&) { return false; }
bool Dirt::load_sheet_texture(dirt::StainSheet&) { return false; }
void Dirt::draw_layer(dirt::Layer&, float, float, bool, const float*, dirt::Blend, const std::vector<float>*,
                      const std::vector<dirt::Blend>*) {}
void Dirt::draw_sheet(dirt::StainSheet&, float, bool, const float*) {}
bool Dirt::layer_visible(const dirt::Layer&) const { return false; }
void Dirt::draw_occluders(dirt::Occluders&) {}
void Dirt::draw_moving_parts(dirt::Occluders&) {}
void Dirt::paint_occluders(dirt::Occluders&) {}
void Dirt::pose_cockpit() {}
void Dirt::paint_knob_caps() {}

}  // namespace qmw
