// The dirt effect's frame: where the camera is, how bright the marks look, then one pushed
// GL state with a depth-only pass of occluders and the stain sheets and marks over it.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "XPLMDataAccess.h"
#include "XPLMGraphics.h"
#include "XPLMProcessing.h"
#include "common/gl_drawing.h"
#include "common/log.h"
#include "dirt/dirt.h"

namespace qmw {
namespace {

// Pi over 180; dividing by it turns the acos result back into degrees.
constexpr double kDegToRad = 0.017453292519943295;
constexpr float kSheetLevelMin = 0.004f;
constexpr float kSheetLight = 0.55f;
constexpr float kMaxLight = 1.6f;
constexpr float kNoSunPitch = 45.0f;
// When the first twelve entries of the aircraft matrix are all below this in size, the matrix is
// taken as not yet filled and the frame is skipped.
constexpr float kUnsetMatrix = 1e-6f;

enum Ref : std::size_t {
  kAcfMatrix, kProjection, kReverseZ, kViewX, kViewY, kViewZ, kViewPitch, kViewHeading, kViewRoll,
  kLocalX, kLocalY, kLocalZ, kPsi, kTheta, kPhi, kSunPitch, kSunHeading
};

float read_float(XPLMDataRef ref, float fallback) { return ref ? XPLMGetDataf(ref) : fallback; }
double read_double(XPLMDataRef ref) { return ref ? XPLMGetDatad(ref) : 0.0; }

const char* place_text(int place) {
  if (place == dirt::kPlaceCockpit) return "in the cockpit";
  if (place == dirt::kPlaceCabin) return "in the cabin";
  return "outside";
}

bool sheet_shown(const dirt::StainSheet& s) { return !s.indices.empty() && s.shown > kSheetLevelMin; }
bool on_gpu_or_empty(const dirt::Layer& l) { return l.indices.empty() || l.vbo.id != 0; }

}  // namespace

// Everything is caught because an exception must not cross back into the simulator; 1 is returned
// either way.
int Dirt::draw_callback(XPLMDrawingPhase, int, void* refcon) {
  if (!refcon) return 1;
  try {
    static_cast<Dirt*>(refcon)->draw();
  } catch (...) {
    // Nothing may leave a callback; draw() has already given back the GL state.
  }
  return 1;
}

void Dirt::draw() {
  // Pending buffer releases are synced before any early return, so they happen even while the
  // effect is off or hidden.
  if (release_pending) sync_buffers();
  if (!active || !settings.windshield_dirt || !(windshield.built || cabin.built) || !refs[kAcfMatrix] ||
      !refs[kProjection])
    return;
  ++frames;

  float projection[16], acf[16];
  if (XPLMGetDatavf(refs[kProjection], projection, 0, 16) < 16 || XPLMGetDatavf(refs[kAcfMatrix], acf, 0, 16) < 16)
    return;
  if (std::all_of(acf, acf + 12, [](float v) { return std::fabs(v) < kUnsetMatrix; })) return;

  // The camera in the aircraft's frame, relative to the centre of gravity.
  const double dx = static_cast<double>(read_float(refs[kViewX], 0.0f)) - read_double(refs[kLocalX]);
  const double dy = static_cast<double>(read_float(refs[kViewY], 0.0f)) - read_double(refs[kLocalY]);
  const double dz = static_cast<double>(read_float(refs[kViewZ], 0.0f)) - read_double(refs[kLocalZ]);
  const double psi = read_float(refs[kPsi], 0.0f) * kDegToRad;
  const double theta = read_float(refs[kTheta], 0.0f) * kDegToRad;
  const double phi = read_float(refs[kPhi], 0.0f) * kDegToRad;
  const double sP = std::sin(psi), cP = std::cos(psi), sT = std::sin(theta), cT = std::cos(theta);
  const double sF = std::sin(phi), cF = std::cos(phi);
  // Example: with psi, theta and phi all zero the sines are 0 and the cosines 1, so cam comes out
  // as (dx, dy, dz) unchanged.
  const float cam[3] = {
      static_cast<float>((cP * cF + sP * sT * sF) * dx - cT * sF * dy + (sP * cF - cP * sT * sF) * dz),
      static_cast<float>((cP * sF - sP * sT * cF) * dx + cT * cF * dy + (sP * sF + cP * sT * cF) * dz),
      static_cast<float>(-sP * cT * dx - sT * dy + cP * cT * dz)};
  const int place = dirt::camera_place(cam[0], cam[1], cam[2]);
  const bool outside = place == dirt::kPlaceOutside;

  // Light: the sun's height, and looking into the sun.
  const float p = read_float(refs[kSunPitch], kNoSunPitch);
  float light = dirt::brightness(p);
  if (refs[kSunHeading]) {
    const double h = read_float(refs[kViewHeading], 0.0f) * kDegToRad;
    const double v = read_float(refs[kViewPitch], 0.0f) * kDegToRad;
    const double s = XPLMGetDataf(refs[kSunHeading]) * kDegToRad;
    const double sp = p * kDegToRad;
    // The view and sun directions as vectors first: their dot product rounds as theirs does.
    const double view[3] = {std::sin(h) * std::cos(v), std::sin(v), -std::cos(h) * std::cos(v)};
    const double sun[3] = {std::sin(s) * std::cos(sp), std::sin(sp), -std::cos(s) * std::cos(sp)};
    const double dot = view[0] * sun[0] + view[1] * sun[1] + view[2] * sun[2];
    float factor = 1.0f;
    // Rounding can push the dot just outside [-1, 1], where acos gives NaN: looking straight into
    // the sun takes 1.6, straight away from it takes 1.
    if (dot > 1.0)
      factor = 1.6f;
    else if (dot < -1.0)
      factor = 1.0f;
    else
      factor = dirt::backlight(static_cast<float>(std::acos(dot) / kDegToRad));
    // The backlight factor scales the sun-height brightness, capped at kMaxLight; without a sun
    // heading ref, only the brightness is used.
    light = std::min(kMaxLight, factor * dirt::brightness(p));
  }
  const float t = XPLMGetElapsedTime();

  // From outside, the interior only counts while a door is open and the camera is near the
  // fuselage.
  const bool inside_visible = !outside || (door_open && dirt::near_fuselage(cam[0], cam[1], cam[2]));
  // The windshield and its sheets are never drawn from the cabin; the cockpit layer, below, only
  // from inside.
  const bool w = place != dirt::kPlaceCabin &&
                 (layer_visible(windshield) || sheet_shown(dust) || sheet_shown(spots) || sheet_shown(streaks));
  const bool in = inside_visible && (layer_visible(cabin) || layer_visible(seats) || layer_visible(tables) ||
                                     (!outside && layer_visible(cockpit)));
  if (!w && !in) return;

  // No fog, one texture unit, no lighting, no alpha test, blending, no depth test or writes.
  const gl::Drawing saved = gl::begin_drawing(0xFFFFFFFF, {0, 1, 0, 0, 1, 0, 0});
  // Both stacks are popped after the try block, so a throw inside still leaves them as they were
  // found.
  const gl::MatrixLevel projection_level = gl::push_matrix(GL_PROJECTION);
  const gl::MatrixLevel modelview_level = gl::push_matrix(GL_MODELVIEW);
  bool gpu = true;
  bool reverse_z = false;
  std::size_t shown = 0;
  bool drawn = false;
  try {
    sync_buffers();
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(acf);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    // With reverse z the depth buffer is cleared to 0 and nearer means greater, so GL_GREATER
    // takes the place of GL_LESS.
    reverse_z = refs[kReverseZ] && XPLMGetDatai(refs[kReverseZ]) != 0;
    glClearDepth(reverse_z ? 0.0 : 1.0);
    // Clearing drops the scene's depth, so marks are then tested only against the occluders drawn
    // in this pass.
    glClear(GL_DEPTH_BUFFER_BIT);
    const GLenum nearer = reverse_z ? GL_GREATER : GL_LESS;
    const GLenum nearer_or_equal = reverse_z ? GL_GEQUAL : GL_LEQUAL;

    if (inside_visible) {
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(nearer);
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
      glEnable(GL_POLYGON_OFFSET_FILL);
      // The offset pushes occluder depth away from the camera in either depth convention, so marks
      // lying on those same surfaces still pass the nearer-or-equal test.
      if (reverse_z)
        glPolygonOffset(-2.0f, -16.0f);
      else
        glPolygonOffset(2.0f, 16.0f);
      draw_occluders(interior);
      if (outside) {
        // The shell is rebuilt and uploaded only when the door state differs from the one it was
        // last built for.
        if (shell_door_open != door_open) {
          shell_door_open = door_open;
          fuselage.mesh = dirt::fuselage_shell(door_open);
          dirt::fill_xyz(fuselage);
          fuselage.dirty = true;
          sync_buffers();
        }
        draw_occluders(fuselage);
      }
      pose_cockpit();
      paint_knob_caps();
      gpu = interior.vbo.id != 0 && interior.ibo.id != 0;
      glDisable(GL_POLYGON_OFFSET_FILL);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      if (show_occluders) {
        glDepthFunc(nearer_or_equal);
        paint_occluders(interior);
        glDepthFunc(nearer);
      }
    }

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(nearer_or_equal);
    // Marks are depth-tested but write no depth, so overlapping marks do not hide each other.
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    if (w) {
      const float sheet_light = kSheetLight * dirt::brightness(p);
      for (dirt::StainSheet* sheet : {&dust, &spots, &streaks})
        if (sheet_shown(*sheet)) draw_sheet(*sheet, sheet_light, outside, cam);
      // The windshield is culled to marks facing the camera only when it is seen from outside.
      draw_layer(windshield, light, t, outside, cam, dirt::Blend::Over, nullptr, nullptr);
      gpu = gpu && on_gpu_or_empty(windshield);
      shown = windshield.quad_fades.shown;
    }
    if (in) {
      for (dirt::Layer* layer : {&cabin, &seats, &tables}) {
        draw_layer(*layer, 1.0f, t, false, cam, dirt::Blend::Multiply, nullptr, nullptr);
        gpu = gpu && on_gpu_or_empty(*layer);
      }
      // The cockpit draw needs 16 floats per grime part; on a size mismatch the cockpit is posed
      // again first.
      if (grime_matrices.size() != grime_parts.size() * 16) pose_cockpit();
      if (!outside)
        draw_layer(cockpit, dirt::brightness(p), t, false, cam, dirt::Blend::Multiply, &grime_matrices,
                   &grime_blends);
      gpu = gpu && on_gpu_or_empty(cockpit);
      shown += cabin.quad_fades.shown + seats.quad_fades.shown + tables.quad_fades.shown +
               cockpit.quad_fades.shown;
    }
    drawn = true;
  } catch (...) {
    fail("the frame could not be drawn");
  }
  on_gpu = gpu;
  gl::pop_matrix(modelview_level);
  gl::pop_matrix(projection_level);
  glMatrixMode(GL_MODELVIEW);
  gl::end_drawing(saved);

  // Only the frame counted as 1 logs; if that frame returned early or failed, no first-frame line
  // is ever written.
  if (drawn && frames == 1)
    log_info(std::string("dirt: first frame, camera ") + place_text(place) + ", reverse z " +
             (reverse_z ? "yes" : "no") + ", " + std::to_string(shown) + " marks shown, buffers " +
             (on_gpu ? "on the GPU" : "from the CPU"));
}

}  // namespace qmw
