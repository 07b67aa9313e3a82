// Random sample sequences: the detector's invariants hold whatever the simulator sends.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "detector_script.h"

namespace {

// Returns one of the listed values, each with equal chance; the list must not be empty, since
// size() - 1 sets the top of the range.
float pick(std::mt19937& rng, std::initializer_list<float> values) {
  std::uniform_int_distribution<size_t> d(0, values.size() - 1);
  return *(values.begin() + d(rng));
}

}  // namespace

// Each of 200 runs plays a random script, flushes, then checks every collected event: each payload
// parses as a JSON object, each engine's starts and stops alternate, at most one crash comes, and
// no two hard landings come without a takeoff between them.
TEST(DetectorProperty, RandomSequencesKeepTheInvariants) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // A fixed seed makes every test run replay the same sequences.
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int run = 0; run < 200; ++run) {
    qmw::test::Script sc;
    sc.s.environment_known = unit(rng) < 0.7f;
    sc.s.service_known = unit(rng) < 0.5f;
    sc.s.hlis_known = unit(rng) < 0.5f;
    sc.s.payload_known = unit(rng) < 0.5f;
    // unit stays below 1, so a run lasts 200 to 999 steps.
    int steps = 200 + static_cast<int>(unit(rng) * 800.0f);
    for (int i = 0; i < steps; ++i) {
      if (unit(rng) < 0.05f) sc.s.n2[0] = pick(rng, {0, 29.9f, 30, 45, 50, 80, nan});
      if (unit(rng) < 0.05f) sc.s.n2[1] = pick(rng, {0, 29.9f, 30, 45, 50, 80, nan});
      if (unit(rng) < 0.03f) sc.s.apu_known = !sc.s.apu_known;
      if (unit(rng) < 0.05f) sc.s.apu_rpm = pick(rng, {0, 29, 40, 50, 100, nan});
      if (unit(rng) < 0.04f) sc.s.on_ground = !sc.s.on_ground;
      if (unit(rng) < 0.1f) sc.s.ias_kt = pick(rng, {0, 39.9f, 40, 120, 250, nan});
      if (unit(rng) < 0.1f) sc.s.g = pick(rng, {1, 1.5f, 1.8f, 2.5f, nan, inf});
      if (unit(rng) < 0.1f) sc.s.hlis_delta_acc = pick(rng, {0, 0.2f, 0.9f, nan});
      if (unit(rng) < 0.005f) sc.s.crashed = !sc.s.crashed;
      if (unit(rng) < 0.05f) sc.s.doors_known = !sc.s.doors_known;
      // unit(rng) * 2.99 truncates to 0, 1 or 2, so only the three door slots change.
      if (unit(rng) < 0.05f) sc.s.doors[static_cast<int>(unit(rng) * 2.99f)] = pick(rng, {0, 0.1f, 0.5f, 1, nan});
      if (unit(rng) < 0.05f) sc.detector.set_door_source(unit(rng) < 0.5f ? qmw::DoorSource::Simulator : qmw::DoorSource::Aircraft);
      if (unit(rng) < 0.2f) sc.s.fuel_kg += pick(rng, {1, 0.3f, -2, 700, nan});
      if (unit(rng) < 0.05f) sc.s.parking_brake = pick(rng, {0, 0.09f, 1, nan});
      if (unit(rng) < 0.05f) sc.s.agl_m = pick(rng, {-1, 0, 100, 200, 400, nan});
      // About one step in fifty has a zero time step.
      sc.dt = unit(rng) < 0.02f ? 0.0f : 0.25f;
      sc.run();
    }
    // The flush adds the events still pending at the end, so they are checked too.
    sc.flush();

    // seen stays false until an engine's first event, so that event may be either kind; state then
    // holds whether the last one was a start.
    bool state[2] = {false, false};
    bool seen[2] = {false, false};
    int crashes = 0;
    int hard_since_takeoff = 0;
    for (const qmw::Event& e : sc.all) {
      nlohmann::json j;
      ASSERT_NO_THROW(j = nlohmann::json::parse(e.data)) << e.type << " " << e.data;
      ASSERT_TRUE(j.is_object());
      if (e.type == "engine_start" || e.type == "engine_stop") {
        int k = j["engine"].get<int>() - 1;
        bool start = e.type == "engine_start";
        if (seen[k]) {
          EXPECT_NE(state[k], start) << "engine " << k + 1 << " twice " << e.type;
        }
        seen[k] = true;
        state[k] = start;
      }
      if (e.type == "crash") ++crashes;
      // A takeoff resets the count, which also allows one hard landing before the first takeoff.
      if (e.type == "takeoff") hard_since_takeoff = 0;
      if (e.type == "hard_landing") ++hard_since_takeoff;
      EXPECT_LE(hard_since_takeoff, 1);
    }
    EXPECT_LE(crashes, 1);
  }
}
