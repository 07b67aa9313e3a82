// Random sample sequences: the load guard's limits hold whatever the simulator sends.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <random>

#include "record/guard.h"

TEST(LoadGuardProperty, RandomSequencesKeepTheLimits) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A fixed seed makes every run draw the same sequence, so a failure repeats.
  std::mt19937 rng(4242);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  auto pick = [&](std::initializer_list<float> v) {
    // Scales a uniform draw to an index. The 0.9999 factor keeps the index below the list size
    // even if the draw rounds to 1.0.
    return *(v.begin() + static_cast<size_t>(unit(rng) * static_cast<float>(v.size()) * 0.9999f));
  };
  qmw::LoadGuard g;
  qmw::Sample s = qmw::initial_sample();
  // 300 arms, 70% of them held, each starting from a height that may be negative, far up or NaN.
  for (int arm = 0; arm < 300; ++arm) {
    g.arm();
    if (unit(rng) < 0.7f) g.hold();
    s.agl_m = pick({-1.0f, -0.2f, 0.0f, 0.215f, 0.5f, 2.0f, 70.0f, nan});
    s.on_ground = unit(rng) < 0.5f;
    int moves = 0, levels = 0;
    for (int i = 0; i < 400; ++i) {
      if (unit(rng) < 0.1f) s.agl_m = pick({-1.0f, -0.2f, 0.0f, 0.1f, 0.215f, 0.5f, 2.0f, 4.99f, 70.0f, nan});
      if (unit(rng) < 0.05f) s.on_ground = !s.on_ground;
      if (unit(rng) < 0.05f) s.roll_deg = pick({0.0f, 3.0f, 8.0f, -9.0f, nan});
      if (unit(rng) < 0.05f) s.pitch_deg = pick({0.0f, 7.0f, nan});
      if (unit(rng) < 0.03f) s.n2[0] = pick({0.0f, 40.0f, nan});
      if (unit(rng) < 0.05f) s.gs_ms = pick({0.0f, 0.5f, 3.0f, nan});
      if (unit(rng) < 0.002f) s.crashed = !s.crashed;
      // Steps include zero, negative, large and NaN dt. sim_t may stand still, creep, or jump back
      // 5 s.
      float dt = pick({0.25f, 0.25f, 0.25f, 0.0f, -1.0f, 3.0f, nan});
      if (unit(rng) < 0.9f) s.sim_t += pick({0.25f, 0.25f, 0.0f, 0.01f, -5.0f});
      // Whatever the input, each outcome's json() must parse as a JSON object.
      for (const qmw::GuardOutcome& o : g.tick(s, dt)) {
        moves += o.kind == qmw::GuardOutcome::Kind::Move;
        levels += o.kind == qmw::GuardOutcome::Kind::Level;
        nlohmann::json j;
        ASSERT_NO_THROW(j = nlohmann::json::parse(o.json())) << o.json();
        ASSERT_TRUE(j.is_object());
      }
      // Once set, the parked height stays finite and within [0, 5).
      if (g.parked_agl_m) {
        ASSERT_TRUE(std::isfinite(*g.parked_agl_m));
        ASSERT_GE(*g.parked_agl_m, 0.0f);
        ASSERT_LT(*g.parked_agl_m, 5.0f);
      }
    }
    // Within one arm the guard may move at most 8 times and level at most twice.
    EXPECT_LE(moves, 8);
    EXPECT_LE(levels, 2);
    EXPECT_FALSE(g.active);  // 400 steps hold well over 60 s of guard time
    g.reset();
  }
}
