// The 3D view: one camera, and every view dataref derived from it in the simulator's
// conventions (local frame x east, y up, z south; aircraft frame x right, y up, z aft,
// relative to the centre of gravity; matrices column-major).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/display_state.h"
#include "host/host.h"
#include "host/render.h"

namespace host {
namespace {

using Mat = std::vector<double>;  // 4x4, column-major

constexpr double kNear = 0.1;
constexpr double kFar = 30000.0;
constexpr double kDegToRad = 0.017453292519943295;
// The ground lies y_agl below the centre of gravity, but never nearer than this: the
// stand-in ground model's parked height is not the aircraft's.
constexpr double kMinGroundDepthM = 2.0;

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

// Rotation by deg degrees about a unit axis, right-handed, as glRotate builds it.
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

// The inverse of a rotation followed by a translation.
Mat rigid_inverse(const Mat& m) {
  Mat r = identity();
  for (int c = 0; c < 3; ++c)
    for (int row = 0; row < 3; ++row) r[c * 4 + row] = m[row * 4 + c];
  for (int row = 0; row < 3; ++row)
    r[12 + row] = -(r[row] * m[12] + r[4 + row] * m[13] + r[8 + row] * m[14]);
  return r;
}

std::vector<float> to_floats(const Mat& m) { return std::vector<float>(m.begin(), m.end()); }

double read_number(const std::string& name) {
  if (auto d = get_double(name)) return std::isfinite(*d) ? *d : 0.0;
  return 0.0;
}

double clamped(double v, double lo, double hi, double fallback) {
  return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

}  // namespace

View publish_3d_view(int width_px, int height_px) {
  const DisplayState& ds = display_state();
  const Camera& cam = ds.camera;
  const double lx = read_number("sim/flightmodel/position/local_x");
  const double ly = read_number("sim/flightmodel/position/local_y");
  const double lz = read_number("sim/flightmodel/position/local_z");
  // The attitude as a plugin reads it: floats.
  const double psi = static_cast<float>(read_number("sim/flightmodel/position/psi"));
  const double theta = static_cast<float>(read_number("sim/flightmodel/position/theta"));
  const double phi = static_cast<float>(read_number("sim/flightmodel/position/phi"));

  // Aircraft frame to local: roll, then pitch, then heading, then the position.
  const Mat attitude =
      multiply(rotation(-psi, 0, 1, 0), multiply(rotation(theta, 1, 0, 0), rotation(-phi, 0, 0, 1)));
  const Mat acf_to_local = multiply(translation(lx, ly, lz), attitude);
  // The camera in the aircraft frame: turned right by its heading, then up by its pitch.
  const Mat camera_in_acf = multiply(translation(cam.x, cam.y, cam.z),
                                     multiply(rotation(-cam.heading_deg, 0, 1, 0), rotation(cam.pitch_deg, 1, 0, 0)));
  const Mat camera_to_local = multiply(acf_to_local, camera_in_acf);
  const Mat world = rigid_inverse(camera_to_local);
  const Mat acf = multiply(world, acf_to_local);
  const double vx = camera_to_local[12], vy = camera_to_local[13], vz = camera_to_local[14];

  // The camera's own heading, pitch and roll in the local frame, undone in that order.
  const double fx = -camera_to_local[8], fy = -camera_to_local[9], fz = -camera_to_local[10];
  const double heading = std::atan2(fx, -fz) / kDegToRad;
  const double pitch = std::asin(std::clamp(fy, -1.0, 1.0)) / kDegToRad;
  const Mat unturned = multiply(multiply(rotation(-pitch, 1, 0, 0), rotation(heading, 0, 1, 0)), camera_to_local);
  const double roll = std::atan2(unturned[4], unturned[5]) / kDegToRad;

  const double fov = clamped(cam.fov_deg, 1.0, 170.0, 60.0);
  const double aspect = static_cast<double>(width_px) / static_cast<double>(std::max(1, height_px));
  const double across = 1.0 / std::tan(fov * 0.5 * kDegToRad);
  Mat projection(16, 0.0);
  projection[0] = across;
  projection[5] = across * aspect;
  projection[11] = -1.0;
  if (ds.reverse_z) {  // near plane to depth 1, far plane to depth 0
    projection[10] = (kFar + kNear) / (kFar - kNear);
    projection[14] = 2.0 * kFar * kNear / (kFar - kNear);
  } else {
    projection[10] = (kFar + kNear) / (kNear - kFar);
    projection[14] = 2.0 * kFar * kNear / (kNear - kFar);
  }

  View v;
  v.world = to_floats(world);
  v.acf = to_floats(acf);
  v.projection = to_floats(projection);
  v.reverse_z = ds.reverse_z;
  const double sun_p = read_number("sim/graphics/scenery/sun_pitch_degrees") * kDegToRad;
  const double sun_h = read_number("sim/graphics/scenery/sun_heading_degrees") * kDegToRad;
  const double sun[3] = {std::sin(sun_h) * std::cos(sun_p), std::sin(sun_p), -std::cos(sun_h) * std::cos(sun_p)};
  for (int r = 0; r < 3; ++r)  // the transposed attitude takes it into the aircraft frame
    v.sun_acf[r] = attitude[r * 4] * sun[0] + attitude[r * 4 + 1] * sun[1] + attitude[r * 4 + 2] * sun[2];
  const double agl = get_float("sim/flightmodel/position/y_agl").value_or(0.0f);
  v.ground_y = ly - std::max(std::isfinite(agl) ? agl : 0.0, kMinGroundDepthM);

  set_floats("sim/graphics/view/world_matrix", v.world);
  set_floats("sim/graphics/view/acf_matrix", v.acf);
  set_floats("sim/graphics/view/projection_matrix_3d", v.projection);
  set_int("sim/graphics/view/is_reverse_float_z", ds.reverse_z ? 1 : 0);
  set_float("sim/graphics/view/view_x", static_cast<float>(vx));
  set_float("sim/graphics/view/view_y", static_cast<float>(vy));
  set_float("sim/graphics/view/view_z", static_cast<float>(vz));
  set_float("sim/graphics/view/view_pitch", static_cast<float>(pitch));
  set_float("sim/graphics/view/view_heading", static_cast<float>(heading < 0 ? heading + 360.0 : heading));
  set_float("sim/graphics/view/view_roll", static_cast<float>(roll));
  set_int("sim/graphics/view/view_is_external", cam.external ? 1 : 0);
  set_float("sim/graphics/view/field_of_view_deg", static_cast<float>(fov));
  return v;
}

void set_camera(const Camera& camera) {
  display_state().camera = camera;
  publish_view();
}

Camera camera() { return display_state().camera; }

void set_reverse_z(bool on) {
  display_state().reverse_z = on;
  publish_view();
}

void set_sun(double pitch_deg, double heading_deg) {
  set_float("sim/graphics/scenery/sun_pitch_degrees", static_cast<float>(pitch_deg));
  set_float("sim/graphics/scenery/sun_heading_degrees", static_cast<float>(heading_deg));
}

}  // namespace host
