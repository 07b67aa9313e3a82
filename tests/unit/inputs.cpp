// Reading numbers and the sample, and the writes back, through the stand-in simulator.
#include "plugin/inputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/host.h"

namespace {

// Resets the host before each test, so datarefs set in one test never reach the next.
class InputsHost : public ::testing::Test {
 protected:
  void SetUp() override { host::reset(); }
};

TEST_F(InputsHost, ReadNumberEveryTypePath) {
  // read_number reads each scalar type as a float and takes an array's first element. A byte
  // dataref, a null ref and a ref that is no longer good all give 0.
  host::set_float("t/f", 1.5f);
  host::set_double("t/d", 2.25);
  host::set_int("t/i", -7);
  host::set_floats("t/fa", {3.5f, 4.5f});
  host::set_ints("t/ia", {9, 10});
  host::set_bytes("t/b", "12");
  EXPECT_EQ(qmw::read_number(XPLMFindDataRef("t/f")), 1.5f);
  EXPECT_EQ(qmw::read_number(XPLMFindDataRef("t/d")), 2.25f);
  EXPECT_EQ(qmw::read_number(XPLMFindDataRef("t/i")), -7.0f);
  EXPECT_EQ(qmw::read_number(XPLMFindDataRef("t/fa")), 3.5f);
  EXPECT_EQ(qmw::read_number(XPLMFindDataRef("t/ia")), 9.0f);
  EXPECT_EQ(qmw::read_number(XPLMFindDataRef("t/b")), 0.0f);
  EXPECT_EQ(qmw::read_number(nullptr), 0.0f);
  // Found while still good, then marked not good, so the handle is stale when read.
  XPLMDataRef bad = XPLMFindDataRef("t/f");
  host::set_good("t/f", false);
  EXPECT_EQ(qmw::read_number(bad), 0.0f);
}

// A dataref that offers more than one type is read as float first; a scalar where the
// sample wants an array gives its value as the first element and 0 for the others.
TEST_F(InputsHost, FloatFirstAndScalarAsArray) {
  // The float and double getters return different values, 1.5 and 2.5, so the result shows which
  // getter read_number used.
  XPLMDataRef both = XPLMRegisterDataAccessor(
      "t/fd", xplmType_Float | xplmType_Double, 0, nullptr, nullptr, [](void*) -> float { return 1.5f; }, nullptr,
      [](void*) -> double { return 2.5; }, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr);
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(qmw::read_number(both), 1.5f);

  // Scalars where the sample expects per-engine arrays. N2 is a float and N1 a double; each lands
  // in element 0, and element 1 is 0.
  host::set_float("sim/cockpit2/engine/indicators/N2_percent", 81.5f);
  host::set_double("sim/cockpit2/engine/indicators/N1_percent", 42.25);
  qmw::Inputs in;
  in.resolve();
  const qmw::Sample s = in.read();
  EXPECT_EQ(s.n2[0], 81.5f);
  EXPECT_EQ(s.n2[1], 0.0f);
  EXPECT_EQ(s.n1[0], 42.25f);
  EXPECT_EQ(s.n1[1], 0.0f);
  XPLMUnregisterDataAccessor(both);
}

TEST_F(InputsHost, EmptySimulatorGivesTheDefaults) {
  // The host's simulator has its standard datarefs from start-up: take them away.
  for (const char* name : {"sim/flightmodel/position/local_y", "sim/flightmodel/position/psi",
                           "sim/flightmodel/position/theta", "sim/flightmodel/position/phi",
                           "sim/graphics/scenery/sun_pitch_degrees"})
    host::remove_dataref(name);
  // With the position and sun datarefs removed, the sample falls back to fixed defaults: g 1, sun
  // pitch 45, day 180 and latitude 45. Every known flag is false, reads of the write-back datarefs
  // give nullopt, and writes return false.
  qmw::Inputs in;
  in.resolve();
  const qmw::Sample s = in.read();
  EXPECT_EQ(s.g, 1.0f);
  EXPECT_EQ(s.sun_pitch_deg, 45.0f);
  EXPECT_EQ(s.day_of_year, 180);
  EXPECT_EQ(s.latitude_deg, 45.0);
  EXPECT_EQ(s.sim_t, 0.0f);
  EXPECT_FALSE(s.on_ground || s.payload_known || s.apu_known || s.hlis_known || s.doors_known ||
               s.environment_known || s.service_known || s.crashed);
  EXPECT_FALSE(in.all_optional_found());
  EXPECT_FALSE(in.set_planepath_override(true));
  EXPECT_FALSE(in.planepath_override().has_value());
  EXPECT_FALSE(in.overg_warning().has_value());
  EXPECT_FALSE(in.set_overg_warning(false));
  EXPECT_FALSE(in.move_vertically(1.0f));
  EXPECT_FALSE(in.level(0, 0));
}

TEST_F(InputsHost, SampleRulesForGearsDoorsNaNAndServices) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Even with NaN in onground_any, the sample still reports on_ground as true.
  host::set_float("sim/flightmodel/failures/onground_any", nan);
  host::set_float("sim/flightmodel2/misc/has_crashed", 0.0f);
  // Three gears have a non-zero type. The fourth reports ground contact but has type 0, so only
  // two of the gears count as on the ground.
  host::set_ints("sim/aircraft/parts/acf_gear_type", {1, 1, 1, 0, 0, 0, 0, 0, 0, 0});
  host::set_ints("sim/flightmodel2/gear/on_ground", {1, 0, 1, 1, 0, 0, 0, 0, 0, 0});
  host::set_floats("sim/cockpit2/engine/indicators/N2_percent", {55.0f, 12.5f});
  host::set_floats("sim/flightmodel2/misc/door_open_ratio", {0.75f, 0.5f});
  host::set_float("CL650/doors/main/door", 1.0f);
  // Without the cargo door, doors_found is false and door_main stays null. The door values then
  // come from door_open_ratio.
  host::set_float("CL650/doors/cabin/door", 1.0f);  // the cargo door is missing
  host::set_float("abus/CL650/modules/OILSVC/0/wires/TANK_OIL_V", 0.012f);
  host::set_float("abus/CL650/modules/OXYGEN/0/wires/PRESS_PHYS", 1.0e7f);
  host::set_double("sim/flightmodel/position/latitude", 51.5);
  // 33.9 days gives day_of_year 33.
  host::set_float("sim/time/local_date_days", 33.9f);
  qmw::Inputs in;
  in.resolve();
  qmw::Sample s = in.read();
  EXPECT_TRUE(s.on_ground);
  EXPECT_FALSE(s.crashed);
  EXPECT_EQ(s.gears, 3);
  EXPECT_EQ(s.gears_on_ground, 2);
  EXPECT_EQ(s.n2[0], 55.0f);
  EXPECT_EQ(s.n2[1], 12.5f);
  EXPECT_FALSE(in.doors_found);
  EXPECT_EQ(in.door_main, nullptr);
  EXPECT_TRUE(s.doors_known);
  EXPECT_EQ(s.doors[0], 0.75f);
  EXPECT_EQ(s.doors[1], 0.0f);
  EXPECT_TRUE(s.service_known);
  EXPECT_EQ(s.oil_tank, 0.012f);
  EXPECT_EQ(s.o2_mass_kg, 0.0f);
  EXPECT_FALSE(in.all_optional_found());
  EXPECT_EQ(s.latitude_deg, 51.5);
  EXPECT_EQ(s.day_of_year, 33);

  // The aircraft registers the rest later.
  host::set_float("CL650/doors/cargo/door", 0.25f);
  // resolve_missing picks up datarefs registered after resolve. Once all three door refs exist,
  // the doors come from them: main 1.0, cargo 0.25.
  in.resolve_missing();
  s = in.read();
  EXPECT_TRUE(in.doors_found);
  EXPECT_EQ(s.doors[2], 0.25f);
  EXPECT_EQ(s.doors[0], 1.0f);

  // After reset the values read 0 even though N2 is still set in the host.
  in.reset();
  EXPECT_EQ(in.read().n2[0], 0.0f);
}

TEST_F(InputsHost, WritesBack) {
  // A 20-element override array, of which set_planepath_override writes element 0.
  host::set_ints("sim/operation/override/override_planepath", std::vector<int>(20, 0));
  host::set_int("sim/operation/prefs/warn_overgforce", 1);
  host::set_double("sim/flightmodel/position/local_y", 100.25);
  host::set_float("sim/flightmodel/position/local_vy", 3.0f);
  host::set_float("sim/flightmodel/position/P", 2.0f);
  host::set_float("sim/flightmodel/position/psi", 90.0f);
  host::set_float("sim/flightmodel/position/theta", 5.0f);
  host::set_float("sim/flightmodel/position/phi", -3.0f);
  host::set_floats("sim/flightmodel/position/q", {1, 0, 0, 0});
  qmw::Inputs in;
  in.resolve();
  EXPECT_TRUE(in.set_planepath_override(true));
  EXPECT_EQ(host::get_ints("sim/operation/override/override_planepath")[0], 1);
  EXPECT_EQ(in.planepath_override(), std::optional<bool>(true));
  EXPECT_EQ(in.overg_warning(), std::optional<bool>(true));
  EXPECT_TRUE(in.set_overg_warning(false));
  EXPECT_EQ(host::get_int("sim/operation/prefs/warn_overgforce"), std::optional<int>(0));

  // Moves local_y by -0.5, from 100.25 to 99.75, and zeroes local_vy and P.
  EXPECT_TRUE(in.move_vertically(-0.5f));
  EXPECT_EQ(host::get_double("sim/flightmodel/position/local_y"), std::optional<double>(99.75));
  EXPECT_EQ(host::get_float("sim/flightmodel/position/local_vy"), std::optional<float>(0.0f));
  EXPECT_EQ(host::get_float("sim/flightmodel/position/P"), std::optional<float>(0.0f));

  // Zeroes theta and phi and keeps psi at 90. q therefore holds cos 45° in its first element and
  // sin 45° in its last, both sqrt(0.5).
  EXPECT_TRUE(in.level(0, 0));
  const std::vector<float> q = host::get_floats("sim/flightmodel/position/q");
  ASSERT_EQ(q.size(), 4u);
  EXPECT_NEAR(q[0], std::sqrt(0.5f), 1e-6);
  EXPECT_NEAR(q[1], 0.0f, 1e-6);
  EXPECT_NEAR(q[2], 0.0f, 1e-6);
  EXPECT_NEAR(q[3], std::sqrt(0.5f), 1e-6);
  EXPECT_EQ(host::get_float("sim/flightmodel/position/theta"), std::optional<float>(0.0f));
  EXPECT_EQ(host::get_float("sim/flightmodel/position/phi"), std::optional<float>(0.0f));
}

}  // namespace
