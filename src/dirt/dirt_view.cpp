// Where the camera stands relative to the aircraft and how bright the marks look from there.
#include "dirt/dirt.h"

namespace qmw::dirt {

// The cockpit box lies inside the cabin box, so it is tested first; a point in neither box is
// outside.
int camera_place(float x, float y, float z) {
  if (x >= -1.2f && x <= 1.2f && y >= -0.6f && y <= 1.4f && z >= -8.3f && z <= -4.9f) return kPlaceCockpit;
  if (x >= -1.5f && x <= 1.5f && y >= -1.3f && y <= 1.9f && z >= -8.6f && z <= 12.0f) return kPlaceCabin;
  return kPlaceOutside;
}

bool near_fuselage(float x, float y, float z) {
  return x >= -4.5f && x <= 4.5f && y >= -2.5f && y <= 2.5f && z >= -9.6f && z <= 13.0f;
}

bool in_door_opening(float x, float y, float z) {
  return x <= 0.0f && z >= -5.1858f && z <= -4.1858f && y >= -0.7496f && y <= 1.1004f;
}

float brightness(float sun_pitch_deg) {
  if (sun_pitch_deg >= 10.0f) return 1.0f;
  if (sun_pitch_deg <= -6.0f) return 0.35f;
  // 0.0625 is 1/16, the width of the −6 to 10 degree ramp. At 2 degrees: 0.35 + 8 × 0.65 / 16 =
  // 0.675.
  return 0.35f + (sun_pitch_deg + 6.0f) * 0.65f * 0.0625f;
}

float backlight(float angle_deg) {
  if (angle_deg <= 30.0f) return 1.6f;
  if (angle_deg >= 60.0f) return 1.0f;
  // At 45 degrees: 1.0 + 15 × 0.6 / 30 = 1.3.
  return 1.0f + (60.0f - angle_deg) * 0.6f / 30.0f;
}

}  // namespace qmw::dirt
