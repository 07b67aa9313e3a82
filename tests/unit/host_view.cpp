// The host's 3D view: the camera it places is where a plugin's reading of the view
// datarefs finds it, points project where the camera looks, reverse z flips the depth, and
// the simulator's standard datarefs exist from start-up with the simulator's types.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "XPLMDataAccess.h"
#include "XPLMDisplay.h"
#include "host/display.h"
#include "host/host.h"
#include "host_fixture.h"

namespace {

using HostView = qmw_test::HostTest;
using Vec = std::array<double, 3>;

constexpr double kRad = 0.017453292519943295;

double read_float(const char* name) { return XPLMGetDataf(XPLMFindDataRef(name)); }
double read_double(const char* name) { return XPLMGetDatad(XPLMFindDataRef(name)); }

// The rotation from the local frame into the aircraft frame, as a plugin builds it from
// psi, theta and phi: Rz(phi) Rx(-theta) Ry(psi), rows.
std::array<Vec, 3> into_aircraft() {
  const double p = read_float("sim/flightmodel/position/psi") * kRad;
  const double t = read_float("sim/flightmodel/position/theta") * kRad;
  const double f = read_float("sim/flightmodel/position/phi") * kRad;
  const double sP = std::sin(p), cP = std::cos(p), sT = std::sin(t), cT = std::cos(t), sF = std::sin(f),
               cF = std::cos(f);
  return {{{cP * cF + sP * sT * sF, -cT * sF, sP * cF - cP * sT * sF},
           {cP * sF - sP * sT * cF, cT * cF, sP * sF + cP * sT * cF},
           {-sP * cT, -sT, cP * cT}}};
}

// The camera in the aircraft frame from the view datarefs, as the dirt effect finds it.
Vec camera_from_datarefs() {
  const Vec d = {read_float("sim/graphics/view/view_x") - read_double("sim/flightmodel/position/local_x"),
                 read_float("sim/graphics/view/view_y") - read_double("sim/flightmodel/position/local_y"),
                 read_float("sim/graphics/view/view_z") - read_double("sim/flightmodel/position/local_z")};
  const auto m = into_aircraft();
  Vec c{};
  for (int r = 0; r < 3; ++r) c[r] = m[r][0] * d[0] + m[r][1] * d[1] + m[r][2] * d[2];
  return c;
}

std::vector<float> floats(const char* name) {
  std::vector<float> v(16);
  EXPECT_EQ(XPLMGetDatavf(XPLMFindDataRef(name), v.data(), 0, 16), 16) << name;
  return v;
}

std::array<double, 4> times(const std::vector<float>& m, const std::array<double, 4>& in) {
  std::array<double, 4> out{};
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) out[r] += m[k * 4 + r] * in[k];
  return out;
}

// Normalised device coordinates of an aircraft-frame point drawn with the acf matrix.
Vec project(const Vec& p) {
  const auto eye = times(floats("sim/graphics/view/acf_matrix"), {p[0], p[1], p[2], 1});
  const auto clip = times(floats("sim/graphics/view/projection_matrix_3d"), eye);
  return {clip[0] / clip[3], clip[1] / clip[3], clip[2] / clip[3]};
}

// A direction seen from the camera (x right, y up, -z ahead) in the aircraft frame.
Vec look(const host::Camera& c, const Vec& v) {
  const double h = c.heading_deg * kRad, p = c.pitch_deg * kRad;
  const double y = v[1] * std::cos(p) - v[2] * std::sin(p);
  const double z1 = v[1] * std::sin(p) + v[2] * std::cos(p);
  return {v[0] * std::cos(h) - z1 * std::sin(h), y, v[0] * std::sin(h) + z1 * std::cos(h)};
}

struct Pose {
  double x, y, z;
  float psi, theta, phi;
};

void place(const Pose& a) {
  host::set_double("sim/flightmodel/position/local_x", a.x);
  host::set_double("sim/flightmodel/position/local_y", a.y);
  host::set_double("sim/flightmodel/position/local_z", a.z);
  host::set_float("sim/flightmodel/position/psi", a.psi);
  host::set_float("sim/flightmodel/position/theta", a.theta);
  host::set_float("sim/flightmodel/position/phi", a.phi);
}

TEST_F(HostView, TheCameraIsFoundWhereItWasPutAndPointsAheadProjectToTheCentre) {
  host::set_screen(320, 200, 1.0f, 0, 0);
  const Pose poses[] = {{0, 0, 0, 0, 0, 0},
                        {1200, 35, -800, 90, 10, 5},
                        {-15000.5, 3200, 42000.25, 237.5f, -12, -35},
                        {3.5, -2, 7, 359, 85, 170}};
  const host::Camera cameras[] = {host::Camera{},
                                  {0.6, 0.7, -6.2, 25, -10, 75, false},
                                  {-0.4, 1.1, 3.5, -90, 5, 60, false},
                                  {12, 4, 25, 200, -20, 45, true}};
  for (const Pose& a : poses)
    for (const host::Camera& c : cameras) {
      place(a);
      host::set_camera(c);
      host::run_frames(1);  // the view follows the aircraft every frame
      const Vec found = camera_from_datarefs();
      // view_x, view_y and view_z are floats: far from the origin they carry a few millimetres.
      const double tolerance = 1e-5 + 1.2e-7 * (std::fabs(a.x) + std::fabs(a.y) + std::fabs(a.z));
      EXPECT_NEAR(found[0], c.x, tolerance) << a.psi << " " << c.z;
      EXPECT_NEAR(found[1], c.y, tolerance) << a.psi << " " << c.z;
      EXPECT_NEAR(found[2], c.z, tolerance) << a.psi << " " << c.z;

      // Five metres ahead of the camera lies at the centre; one right of that, right of it
      // by the field of view's share; one up, above it.
      const Vec ahead = look(c, {0, 0, -5});
      const Vec right = look(c, {1, 0, -5});
      const Vec up = look(c, {0, 1, -5});
      auto at = [&](const Vec& d) { return Vec{c.x + d[0], c.y + d[1], c.z + d[2]}; };
      const Vec centre = project(at(ahead));
      EXPECT_NEAR(centre[0], 0, 1e-4);
      EXPECT_NEAR(centre[1], 0, 1e-4);
      EXPECT_GT(centre[2], -1);
      EXPECT_LT(centre[2], 1);
      const Vec r = project(at(right));
      EXPECT_NEAR(r[0], 0.2 / std::tan(c.fov_deg * 0.5 * kRad), 1e-4);
      EXPECT_NEAR(r[1], 0, 1e-4);
      const Vec u = project(at(up));
      EXPECT_NEAR(u[0], 0, 1e-4);
      EXPECT_NEAR(u[1], 0.2 / std::tan(c.fov_deg * 0.5 * kRad) * 320.0 / 200.0, 1e-4);

      // The view's heading and pitch are where the camera looks in the local frame.
      const double vh = read_float("sim/graphics/view/view_heading") * kRad;
      const double vp = read_float("sim/graphics/view/view_pitch") * kRad;
      const Vec seen = {std::sin(vh) * std::cos(vp), std::sin(vp), -std::cos(vh) * std::cos(vp)};
      const auto m = into_aircraft();  // rows: local to aircraft; columns: aircraft to local
      const Vec a_dir = look(c, {0, 0, -1});
      for (int k = 0; k < 3; ++k) {
        const double local = m[0][k] * a_dir[0] + m[1][k] * a_dir[1] + m[2][k] * a_dir[2];
        EXPECT_NEAR(seen[k], local, 1e-5) << k;
      }
      EXPECT_EQ(XPLMGetDatai(XPLMFindDataRef("sim/graphics/view/view_is_external")), c.external ? 1 : 0);
    }
}

TEST_F(HostView, ThePilotsEyeSitsInTheCockpitAndCanBeMoved) {
  const host::Camera eye = host::camera();
  EXPECT_TRUE(-1.2 <= eye.x && eye.x <= 1.2 && -0.6 <= eye.y && eye.y <= 1.4 && -8.3 <= eye.z && eye.z <= -4.9);
  const Vec found = camera_from_datarefs();
  EXPECT_NEAR(found[0], eye.x, 1e-5);
  EXPECT_NEAR(found[1], eye.y, 1e-5);
  EXPECT_NEAR(found[2], eye.z, 1e-5);
  EXPECT_EQ(read_float("sim/graphics/view/field_of_view_deg"), 60.0f);
  host::set_camera({1.0, 0.2, 4.0, 180, 0, 90, false});
  EXPECT_NEAR(camera_from_datarefs()[2], 4.0, 1e-5);
  EXPECT_EQ(read_float("sim/graphics/view/field_of_view_deg"), 90.0f);
  host::reset();
  EXPECT_EQ(host::camera().z, eye.z);
  EXPECT_EQ(read_float("sim/graphics/view/field_of_view_deg"), 60.0f);
}

// What "modelview_matrix" and "projection_matrix" held when each callback ran.
struct Held {
  int phase;
  std::vector<float> modelview, projection;
};
std::vector<Held> g_held;
int note_matrices(XPLMDrawingPhase phase, int, void*) {
  g_held.push_back(
      {phase, floats("sim/graphics/view/modelview_matrix"), floats("sim/graphics/view/projection_matrix")});
  return 1;
}

TEST_F(HostView, TheModelviewAndProjectionDatarefsHoldThe3dMatricesOnlyInThe3dPhase) {
  host::set_screen(320, 200, 1.0f, 0, 0);
  place({1200, 35, -800, 90, 10, 5});
  host::set_camera({0.6, 0.7, -6.2, 25, -10, 75, false});
  for (int before : {1, 0}) {
    ASSERT_EQ(XPLMRegisterDrawCallback(note_matrices, xplm_Phase_Modern3D, before, nullptr), 1);
    ASSERT_EQ(XPLMRegisterDrawCallback(note_matrices, xplm_Phase_Window, before, nullptr), 1);
  }
  g_held.clear();
  host::render_frame();
  const std::vector<float> mv2 = floats("sim/graphics/view/modelview_matrix");
  const std::vector<float> pr2 = floats("sim/graphics/view/projection_matrix");
  const std::vector<float> world = floats("sim/graphics/view/world_matrix");
  const std::vector<float> pr3 = floats("sim/graphics/view/projection_matrix_3d");
  ASSERT_NE(mv2, world);
  ASSERT_NE(pr2, pr3);
  // Outside the 3D phase: the 2D matrices that map the screen's boxels (a point of the
  // desktop's middle to the middle of the screen).
  const auto middle = times(pr2, times(mv2, {160, 100, 0, 1}));
  EXPECT_NEAR(middle[0] / middle[3], 0, 1e-6);
  EXPECT_NEAR(middle[1] / middle[3], 0, 1e-6);
  ASSERT_EQ(g_held.size(), 4u);
  for (const Held& h : g_held) {
    const bool in_3d = h.phase == xplm_Phase_Modern3D;
    EXPECT_EQ(h.modelview, in_3d ? world : mv2) << h.phase;
    EXPECT_EQ(h.projection, in_3d ? pr3 : pr2) << h.phase;
  }
  for (int before : {1, 0}) {
    XPLMUnregisterDrawCallback(note_matrices, xplm_Phase_Modern3D, before, nullptr);
    XPLMUnregisterDrawCallback(note_matrices, xplm_Phase_Window, before, nullptr);
  }
}

TEST_F(HostView, ReverseZPutsTheNearPlaneAtDepthOne) {
  place({100, 20, -30, 45, 0, 0});
  const host::Camera c{};
  const Vec near_point = {c.x, c.y, c.z - 0.1};
  const Vec far_point = {c.x, c.y, c.z - 1000};
  EXPECT_EQ(XPLMGetDatai(XPLMFindDataRef("sim/graphics/view/is_reverse_float_z")), 0);
  EXPECT_NEAR(project(near_point)[2], -1, 1e-4);
  EXPECT_LT(project(near_point)[2], project(far_point)[2]);
  host::set_reverse_z(true);
  EXPECT_EQ(XPLMGetDatai(XPLMFindDataRef("sim/graphics/view/is_reverse_float_z")), 1);
  EXPECT_NEAR(project(near_point)[2], 1, 1e-4);
  EXPECT_GT(project(near_point)[2], project(far_point)[2]);
  EXPECT_NEAR(project({c.x + 0.5, c.y, c.z - 5})[0], 0.1 / std::tan(30 * kRad), 1e-4);
}

TEST_F(HostView, StandardDatarefsExistFromStartUpWithTheSimulatorsTypes) {
  struct Case {
    const char* name;
    XPLMDataTypeID type;
  };
  const XPLMDataTypeID float_double = xplmType_Float | xplmType_Double;
  const Case cases[] = {
      {"sim/flightmodel/position/local_x", float_double},
      {"sim/flightmodel/position/local_y", float_double},
      {"sim/flightmodel/position/local_z", float_double},
      {"sim/flightmodel/position/psi", xplmType_Float},
      {"sim/flightmodel/position/theta", xplmType_Float},
      {"sim/flightmodel/position/phi", xplmType_Float},
      {"sim/graphics/view/acf_matrix", xplmType_FloatArray},
      {"sim/graphics/view/projection_matrix_3d", xplmType_FloatArray},
      {"sim/graphics/view/is_reverse_float_z", xplmType_Int},
      {"sim/graphics/view/view_x", xplmType_Float},
      {"sim/graphics/view/view_y", xplmType_Float},
      {"sim/graphics/view/view_z", xplmType_Float},
      {"sim/graphics/view/view_pitch", xplmType_Float},
      {"sim/graphics/view/view_heading", xplmType_Float},
      {"sim/graphics/view/view_roll", xplmType_Float},
      {"sim/graphics/view/field_of_view_deg", xplmType_Float},
      {"sim/graphics/scenery/sun_pitch_degrees", xplmType_Float},
      {"sim/graphics/scenery/sun_heading_degrees", xplmType_Float},
  };
  for (const Case& c : cases) {
    XPLMDataRef ref = XPLMFindDataRef(c.name);
    ASSERT_NE(ref, nullptr) << c.name;
    EXPECT_EQ(XPLMGetDataRefTypes(ref), c.type) << c.name;
  }
  // Whichever setter a test uses, the type stays the simulator's and both reads agree.
  host::set_float("sim/flightmodel/position/local_x", 12.5f);
  EXPECT_EQ(read_double("sim/flightmodel/position/local_x"), 12.5);
  host::set_double("sim/flightmodel/position/local_x", 1e6 + 0.25);
  EXPECT_EQ(read_double("sim/flightmodel/position/local_x"), 1e6 + 0.25);
  EXPECT_EQ(read_float("sim/flightmodel/position/local_x"), static_cast<float>(1e6 + 0.25));
  host::set_double("sim/flightmodel/position/psi", 90.0);
  host::set_int("sim/flightmodel/position/psi", 91);
  EXPECT_EQ(XPLMGetDataRefTypes(XPLMFindDataRef("sim/flightmodel/position/psi")), xplmType_Float);
  EXPECT_EQ(read_float("sim/flightmodel/position/psi"), 91.0f);
  host::remove_dataref("sim/flightmodel/position/local_y");
  EXPECT_EQ(XPLMFindDataRef("sim/flightmodel/position/local_y"), nullptr);
  host::set_float("sim/flightmodel/position/local_y", 3.0f);  // comes back as it was
  EXPECT_EQ(XPLMGetDataRefTypes(XPLMFindDataRef("sim/flightmodel/position/local_y")), float_double);

  host::set_sun(-4, 270);
  EXPECT_EQ(read_float("sim/graphics/scenery/sun_pitch_degrees"), -4.0f);
  EXPECT_EQ(read_float("sim/graphics/scenery/sun_heading_degrees"), 270.0f);
  EXPECT_TRUE(host::mistakes().empty());
}

}  // namespace
