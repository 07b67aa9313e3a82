// The track sampler's cadence and the track line.
#include "record/track.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

using qmw::Recorder;

namespace {

// Which of n calls are due, as a text of 1 and 0.
std::string pattern(Recorder& r, int n, bool force, bool airborne, float dt = 0.25f) {
  std::string out;
  for (int i = 0; i < n; ++i) out += r.due(force, airborne, dt) ? '1' : '0';
  return out;
}

}  // namespace

TEST(Recorder, Cadence) {
  Recorder r;
  EXPECT_EQ(pattern(r, 1, true, false, 0.0f), "1");  // at once after reset
  EXPECT_EQ(pattern(r, 8, true, false), "00010001");
  Recorder quiet;
  EXPECT_EQ(pattern(quiet, 4, false, false), "0000");
  EXPECT_EQ(pattern(quiet, 1, true, false), "1");
  Recorder flying;
  EXPECT_EQ(pattern(flying, 5, false, true), "10001");
}

TEST(Recorder, BurstAfterTouchdown) {
  Recorder r;
  pattern(r, 8, true, true);
  // Touchdown with the engines cut at once: the step and the next 19 calls.
  EXPECT_EQ(pattern(r, 22, false, false), std::string(20, '1') + "00");
  // A new touchdown during a burst starts a fresh 5 s.
  Recorder b;
  pattern(b, 4, true, true);
  pattern(b, 10, true, false);
  pattern(b, 2, true, true);  // airborne again during the burst
  EXPECT_EQ(pattern(b, 21, false, false), std::string(20, '1') + "0");
  b.reset();
  EXPECT_EQ(b.since_last, 1e9f);
  EXPECT_FALSE(b.was_airborne);
  EXPECT_EQ(b.burst_left, 0.0f);
}

TEST(TrackLine, KeysOrderAndDecimals) {
  qmw::Sample s = qmw::initial_sample();
  s.latitude_deg = 47.1234567;
  s.longitude_deg = -122.3;
  s.elevation_m = 1000.0f;
  s.agl_m = 10.0f;
  s.ias_kt = 140.04f;
  s.gs_ms = -0.0004f;
  s.mach = 0.2345f;
  s.vs_fpm = -700.4f;
  s.hdg_deg = 359.96f;
  s.pitch_deg = 2.5f;
  s.roll_deg = -0.04f;
  s.flap_deg = 20.0f;
  s.gear_deploy = 1.0f;
  s.n1[0] = 88.88f;
  s.n1[1] = std::nanf("");
  s.itt[0] = 700.5f;
  s.itt[1] = 650.0f;
  s.fuel_kg = 4321.6f;
  s.on_ground = false;
  EXPECT_EQ(qmw::track_line(s),
            R"({"lat":47.123457,"lon":-122.300000,"alt_ft":3281,"agl_ft":33,"ias_kt":140.0,"gs_kt":0.0,)"
            R"("mach":0.235,"vs_fpm":-700,"hdg_deg":360.0,"pitch_deg":2.5,"roll_deg":0.0,"g":1.00,"flap_deg":20.0,)"
            R"("gear":1.00,"speedbrake":0.00,"n1_1":88.9,"n1_2":null,"itt_1":700,"itt_2":650,"fuel_kg":4322,)"
            R"("on_ground":false})");
  auto j = nlohmann::ordered_json::parse(qmw::track_line(s));
  EXPECT_EQ(j.size(), 21u);
}
