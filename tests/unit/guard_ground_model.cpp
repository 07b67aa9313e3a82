// The stand-in simulator's ground model, which the load guard's scenarios rely on.
#include <gtest/gtest.h>

#include "host/host.h"

namespace {

const char* kAgl = "sim/flightmodel/position/y_agl";
const char* kLocalY = "sim/flightmodel/position/local_y";
const char* kOverride = "sim/operation/override/override_planepath";

// Resets the host and builds an aircraft at the given height and roll, pitched 0.5, at 20 frames
// per second. Of ten gear entries, three are of type 1, none touch the ground, and the path
// override is off. local_y is 100 plus the height, so the ground lies at local_y 100.
void aircraft(float agl, float roll) {
  host::reset();
  host::set_frame_rate(20);
  host::set_float(kAgl, agl);
  host::set_double(kLocalY, 100.0 + agl);
  host::set_float("sim/flightmodel/position/theta", 0.5f);
  host::set_float("sim/flightmodel/position/phi", roll);
  host::set_int("sim/flightmodel/failures/onground_any", 0);
  host::set_ints("sim/aircraft/parts/acf_gear_type", {1, 1, 1, 0, 0, 0, 0, 0, 0, 0});
  host::set_ints("sim/flightmodel2/gear/on_ground", std::vector<int>(10, 0));
  host::set_ints(kOverride, {0});
}

// Sums the ten on_ground flags, which counts the gear touching the ground.
int gears_down() {
  int n = 0;
  for (int v : host::get_ints("sim/flightmodel2/gear/on_ground")) n += v;
  return n;
}

}  // namespace

// With qmw_host/ground_model left unset, five seconds change neither the height nor the on-ground
// flag.
TEST(GroundModel, OffUnlessSwitchedOn) {
  aircraft(2.0f, 0.0f);
  host::run_for(5.0);
  EXPECT_EQ(host::get_float(kAgl), 2.0f);
  EXPECT_EQ(host::get_int("sim/flightmodel/failures/onground_any"), 0);
}

TEST(GroundModel, HeldWhereThePluginPutsItThenSettles) {
  aircraft(2.0f, 8.0f);
  // The ground model needs this switch, and the override on as well, to hold the aircraft.
  host::set_int("qmw_host/ground_model", 1);
  host::set_ints(kOverride, {1});
  host::run_for(3.0);
  EXPECT_FLOAT_EQ(*host::get_float(kAgl), 2.0f);  // held
  EXPECT_EQ(host::get_int("sim/flightmodel/failures/onground_any"), 0);
  // The plugin moves it down 1.535 m through local_y: the height follows at once.
  host::set_double(kLocalY, *host::get_double(kLocalY) - 1.535);
  host::run_frames(1);
  EXPECT_NEAR(*host::get_float(kAgl), 0.465f, 1e-4);
  EXPECT_EQ(host::get_int("sim/flightmodel/failures/onground_any"), 0);
  EXPECT_EQ(*host::get_float("sim/flightmodel/position/phi"), 8.0f);  // attitude kept while held
  host::set_ints(kOverride, {0});
  // Releasing the override does not drop it at once: after half a second it is still at 0.465. By
  // 2.5 s it rests at 0.215 m, so local_y is 100.215, it is on the ground and level, and three
  // gear are down.
  host::run_for(0.5);
  EXPECT_NEAR(*host::get_float(kAgl), 0.465f, 1e-4);  // not at once
  host::run_for(2.0);
  EXPECT_NEAR(*host::get_float(kAgl), 0.215f, 1e-5);
  EXPECT_NEAR(*host::get_double(kLocalY), 100.215, 1e-4);
  EXPECT_EQ(host::get_int("sim/flightmodel/failures/onground_any"), 1);
  EXPECT_EQ(*host::get_float("sim/flightmodel/position/phi"), 0.0f);
  EXPECT_EQ(*host::get_float("sim/flightmodel/position/theta"), 0.0f);
  EXPECT_EQ(gears_down(), 3);
}

// Starts 0.5 m below the ground with 8 degrees of roll. Even while held, that counts as on the
// ground.
TEST(GroundModel, SunkAndTiltedOnTheGround) {
  aircraft(-0.5f, 8.0f);
  host::set_int("qmw_host/ground_model", 1);
  // Sets the resting height to 0.3 m instead of the 0.215 m seen when this is unset.
  host::set_float("qmw_host/parked_agl_m", 0.3f);
  host::set_ints(kOverride, {1});
  host::run_frames(2);
  EXPECT_EQ(host::get_int("sim/flightmodel/failures/onground_any"), 1);
  EXPECT_EQ(gears_down(), 2);  // one gear lifted while tilted
  host::set_float("sim/flightmodel/position/phi", 0.0f);  // levelled by the plugin
  host::run_frames(1);
  EXPECT_EQ(gears_down(), 3);
  host::set_ints(kOverride, {0});
  host::run_for(3.0);
  EXPECT_NEAR(*host::get_float(kAgl), 0.3f, 1e-5);
  // A scenario puts it 1.5 m up while held: it stays there, and moves with local_y.
  host::set_ints(kOverride, {1});
  host::set_float(kAgl, 1.5f);
  host::run_for(2.0);
  EXPECT_FLOAT_EQ(*host::get_float(kAgl), 1.5f);
  // Lowering local_y by 1 m takes the held height from 1.5 to 0.5 within one frame.
  host::set_double(kLocalY, *host::get_double(kLocalY) - 1.0);
  host::run_frames(1);
  EXPECT_NEAR(*host::get_float(kAgl), 0.5f, 1e-5);
}
