#include "dirt/dirt_cockpit.h"

namespace qmw::dirt {

// Placeholder bodies: replaced by the cockpit grime.
NamedControls parse_cockpit_controls(std::string_view) { return {}; }
Marks place_cockpit_marks(const std::vector<Control>&, const NamedControls&, uint32_t, const Vec3&) { return {}; }
void panel_axes(const Vec3&, Vec3& e1, Vec3& e2) {
  e1 = {1, 0, 0};
  e2 = {0, 1, 0};
}
KnobCap knob_cap(const Control&, const Vec3&) { return {}; }
std::vector<float> pose_values(ControlKind, const Chain& chain, const std::vector<float>&) {
  return std::vector<float>(chain.size(), 0.0f);
}
Blend blend_of(ControlKind kind) { return kind == ControlKind::Key ? Blend::Over : Blend::Multiply; }

}  // namespace qmw::dirt
