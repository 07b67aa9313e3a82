// The load guard, driven by short sample scripts.
#include "record/guard.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using qmw::GuardOutcome;
using qmw::LoadGuard;
using Kind = GuardOutcome::Kind;

namespace {

struct GuardScript {
  LoadGuard guard;
  qmw::Sample s = qmw::initial_sample();
  float dt = 0.25f;
  bool advance = true;  // the simulator time moves
  std::vector<GuardOutcome> all;

  explicit GuardScript(std::optional<float> parked = std::nullopt, bool held = true) {
    s.sim_t = 50.0f;
    s.gears = 3;
    guard.parked_agl_m = parked;
    guard.arm();
    if (held) guard.hold();
  }
  std::vector<GuardOutcome> tick(int n = 1) {
    std::vector<GuardOutcome> got;
    for (int i = 0; i < n; ++i) {
      if (advance) s.sim_t += dt;
      auto o = guard.tick(s, dt);
      got.insert(got.end(), o.begin(), o.end());
    }
    all.insert(all.end(), got.begin(), got.end());
    return got;
  }
  // Runs until the period ends or n ticks passed.
  void until_end(int n = 400) {
    for (int i = 0; i < n && guard.active; ++i) tick();
  }
  int count(Kind k) const {
    int c = 0;
    for (auto& o : all) c += o.kind == k;
    return c;
  }
  const GuardOutcome* first(Kind k) const {
    for (auto& o : all) {
      if (o.kind == k) return &o;
    }
    return nullptr;
  }
};

}  // namespace

TEST(LoadGuard, FloatingHeldIsMovedOnceAndReleasedInCalm) {
  struct Case {
    const char* name;
    std::optional<float> parked;
    float agl;
    bool sim_applies;  // the simulator shows the move at once
    const char* move;
  };
  const Case cases[] = {
      {"1.0 m, parked 0.02, move pending", 0.02f, 1.0f, false, "-0.73"},
      {"2.0 m, no parked height", std::nullopt, 2.0f, false, "-1.75"},
      {"2.0 m, parked 0.215, move pending", 0.215f, 2.0f, false, "-1.53"},
      {"2.0 m, parked 0.215, move applied", 0.215f, 2.0f, true, "-1.53"},
      {"sunk 0.5 m, parked 0.1", 0.1f, -0.5f, true, "0.85"},
  };
  for (const Case& c : cases) {
    GuardScript g(c.parked);
    g.s.agl_m = c.agl;
    g.s.on_ground = c.agl < 0;
    for (int i = 0; i < 240 && g.guard.holding; ++i) {
      auto o = g.tick();
      for (auto& x : o) {
        if (x.kind == Kind::Move && c.sim_applies) g.s.agl_m += x.move_m;
      }
    }
    EXPECT_EQ(g.count(Kind::Move), 1) << c.name;
    ASSERT_NE(g.first(Kind::Move), nullptr) << c.name;
    auto mj = nlohmann::json::parse(g.first(Kind::Move)->json());
    EXPECT_EQ(mj["move_m"].dump(), c.move) << c.name;
    EXPECT_EQ(mj["move_number"], 1) << c.name;
    if (c.parked == 0.02f) {
      EXPECT_EQ(g.first(Kind::Move)->json(),
                R"({"since_load_s":1.2,"agl_m":1.00,"on_ground":false,"gs_ms":0.0,"engines_off":true,)"
                R"("parked_agl_m":0.02,"pitch_deg":0.0,"roll_deg":0.0,"gears_on_ground":0,"gears":3,)"
                R"("move_m":-0.73,"move_number":1})");
      EXPECT_EQ(g.first(Kind::Move)->type(), std::string("load_guard"));
    }
    // Moved when the simulator had run a second (the fifth step of 0.25 s).
    EXPECT_FLOAT_EQ(g.first(Kind::Move)->since_load_s, 1.25f) << c.name;
    const GuardOutcome* r = g.first(Kind::Release);
    ASSERT_NE(r, nullptr) << c.name;
    EXPECT_EQ(r->moves, 1u) << c.name;
    // Released after 1 s of calm once 8 s were held.
    EXPECT_GE(g.guard.held, 8.0f) << c.name;
    EXPECT_LT(g.guard.held, 8.5f) << c.name;
    EXPECT_TRUE(g.guard.active) << c.name;
  }
}

TEST(LoadGuard, TiltedOnTheGroundIsLevelledWithRehold) {
  GuardScript g(std::nullopt, /*held=*/false);
  g.s.on_ground = true;
  g.s.roll_deg = 8.0f;
  g.s.gears_on_ground = 2;
  std::vector<GuardOutcome> first_level;
  for (int i = 0; i < 8 && first_level.empty(); ++i) {
    for (auto& o : g.tick()) {
      if (o.kind == Kind::Level) first_level.push_back(o);
    }
  }
  ASSERT_EQ(first_level.size(), 1u);
  EXPECT_TRUE(first_level[0].rehold);
  EXPECT_EQ(first_level[0].level_number, 1u);
  EXPECT_TRUE(g.guard.holding);
  EXPECT_EQ(g.guard.hold_min, 0.0f);
  EXPECT_EQ(first_level[0].json(),
            R"({"since_load_s":1.2,"agl_m":0.00,"on_ground":true,"gs_ms":0.0,"engines_off":true,)"
            R"("parked_agl_m":"unknown","pitch_deg":0.0,"roll_deg":8.0,"gears_on_ground":2,"gears":3,)"
            R"("level_number":1,"rehold":true})");
  // Calm (the levelling counts as shown until the attitude moves): released after 1 s.
  g.tick(3);
  EXPECT_EQ(g.count(Kind::Release), 0);
  g.tick();
  EXPECT_EQ(g.count(Kind::Release), 1);
  EXPECT_FALSE(g.guard.holding);
  // The simulator still shows the old attitude: no second Level.
  g.tick(8);
  EXPECT_EQ(g.count(Kind::Level), 1);
  // The attitude moves but stays tilted: levelled again, holding again.
  g.s.roll_deg = 7.0f;
  g.tick();
  EXPECT_EQ(g.count(Kind::Level), 2);
  EXPECT_TRUE(g.guard.holding);
}

// Tilted just above the ground: below the learned parked height + 0.3 m the aircraft
// counts as standing low and is levelled, never moved; without a learned height the same
// height is floating and its first action is a move.
TEST(LoadGuard, TiltedBetweenOffHeightAndParkedHeight) {
  struct Case {
    const char* name;
    std::optional<float> parked;
    float agl;
    bool levelled;
  };
  const Case cases[] = {
      {"0.4 m, parked 0.215", 0.215f, 0.4f, true},
      {"0.5 m, parked 0.215", 0.215f, 0.5f, true},
      {"0.6 m, parked 0.215", 0.215f, 0.6f, false},
      {"0.4 m, nothing learned", std::nullopt, 0.4f, false},
  };
  for (const Case& c : cases) {
    GuardScript g(c.parked);
    g.s.on_ground = false;
    g.s.agl_m = c.agl;
    g.s.roll_deg = 8.0f;
    g.tick(5);  // the simulator has run a second: the first action
    ASSERT_EQ(g.all.size(), 1u) << c.name;
    EXPECT_EQ(g.all[0].kind, c.levelled ? Kind::Level : Kind::Move) << c.name;
    if (c.levelled) {
      g.tick(40);
      EXPECT_EQ(g.count(Kind::Move), 0) << c.name;
    }
  }
}

TEST(LoadGuard, LimitsOfMovesAndLevels) {
  // A simulator that never settles: the raw height keeps jumping by a centimetre.
  GuardScript g;
  g.s.agl_m = 2.0f;
  for (int i = 0; i < 200 && g.guard.holding; ++i) {
    g.s.agl_m = (i % 2 == 0) ? 2.0f : 2.01f;
    g.tick();
  }
  EXPECT_EQ(g.count(Kind::Move), 8);
  ASSERT_NE(g.first(Kind::Release), nullptr);
  EXPECT_EQ(g.first(Kind::Release)->moves, 8u);
  EXPECT_EQ(g.all.back().kind, Kind::Release);

  GuardScript t;
  t.s.on_ground = true;
  for (int i = 0; i < 200 && t.guard.holding; ++i) {
    t.s.roll_deg = (i % 2 == 0) ? 8.0f : 8.2f;
    t.tick();
  }
  EXPECT_EQ(t.count(Kind::Level), 2);
  EXPECT_EQ(t.count(Kind::Release), 1);
  EXPECT_EQ(t.first(Kind::Release)->levels, 2u);
}

TEST(LoadGuard, PausedSimulatorOnlyChecksAndEndsAtSixtySeconds) {
  GuardScript g;
  g.s.agl_m = 2.0f;
  g.advance = false;
  g.until_end();
  ASSERT_EQ(g.all.size(), 3u);
  EXPECT_EQ(g.all[0].kind, Kind::Check);
  EXPECT_FLOAT_EQ(g.all[0].since_load_s, 2.0f);
  EXPECT_EQ(g.all[1].kind, Kind::Check);
  EXPECT_FLOAT_EQ(g.all[1].since_load_s, 10.0f);
  EXPECT_EQ(g.all[2].kind, Kind::Release);
  EXPECT_FLOAT_EQ(g.all[2].since_load_s, 60.0f);
  EXPECT_EQ(g.guard.held, 0.0f);
  EXPECT_FALSE(g.guard.active);
}

TEST(LoadGuard, CheckAndMoveInOneStep) {
  GuardScript g;
  g.s.agl_m = 2.0f;
  g.advance = false;
  g.tick(4);  // 1 s of guard time, the simulator stalled
  g.advance = true;
  g.tick(3);  // the run is still short
  EXPECT_TRUE(g.all.empty());
  auto o = g.tick();  // 2.0 s: the check, and the simulator has run a second
  ASSERT_EQ(o.size(), 2u);
  EXPECT_EQ(o[0].kind, Kind::Check);
  EXPECT_EQ(o[1].kind, Kind::Move);
}

TEST(LoadGuard, CheckPayloadExact) {
  GuardScript g(0.12f, false);
  g.s.agl_m = 0.123f;
  g.s.on_ground = true;
  g.s.gs_ms = 0.04f;
  g.s.pitch_deg = 0.3f;
  g.s.roll_deg = -0.04f;
  g.s.gears_on_ground = 3;
  g.advance = false;
  g.tick(8);
  ASSERT_EQ(g.all.size(), 1u);
  EXPECT_EQ(g.all[0].type(), std::string("load_check"));
  EXPECT_EQ(g.all[0].json(),
            R"({"since_load_s":2.0,"agl_m":0.12,"on_ground":true,"gs_ms":0.0,"engines_off":true,"parked_agl_m":0.12,)"
            R"("pitch_deg":0.3,"roll_deg":0.0,"gears_on_ground":3,"gears":3})");
  GuardOutcome r;
  r.kind = Kind::Release;
  r.moves = 2;
  r.levels = 1;
  r.override_lost = 3;
  r.g_warning_off = true;
  EXPECT_EQ(r.type(), std::string("load_release"));
  auto keys = nlohmann::ordered_json::parse(r.json());
  std::vector<std::string> names;
  for (auto it = keys.begin(); it != keys.end(); ++it) names.push_back(it.key());
  EXPECT_EQ(names, (std::vector<std::string>{"since_load_s", "agl_m", "on_ground", "gs_ms", "engines_off", "parked_agl_m",
                                             "pitch_deg", "roll_deg", "gears_on_ground", "gears", "moves", "levels",
                                             "override_lost", "g_warning_off"}));
  EXPECT_EQ(keys["override_lost"], 3);
  EXPECT_EQ(keys["g_warning_off"], true);
}

TEST(LoadGuard, LearningTheParkedHeight) {
  struct Case {
    const char* name;
    std::optional<float> parked;
    float agl;
    bool crash;
    int ticks;  // idle guard ticks of 0.25 s
    std::optional<float> want;
  };
  const Case cases[] = {
      {"5 s stable learns", std::nullopt, 0.215f, false, 20, 0.215f},
      {"4.75 s is not enough", std::nullopt, 0.215f, false, 19, std::nullopt},
      {"within 1 cm keeps the old", 0.21f, 0.215f, false, 40, 0.21f},
      {"more than 1 cm replaces", 0.2f, 0.215f, false, 40, 0.215f},
      {"a crash stops it", std::nullopt, 0.215f, true, 40, std::nullopt},
      {"5 m is out of range", std::nullopt, 5.0f, false, 40, std::nullopt},
      {"below ground is out of range", std::nullopt, -0.01f, false, 40, std::nullopt},
  };
  for (const Case& c : cases) {
    LoadGuard g;
    g.parked_agl_m = c.parked;
    if (c.crash) {
      g.arm();
      g.active = false;
    }
    qmw::Sample s = qmw::initial_sample();
    s.on_ground = true;
    s.agl_m = c.agl;
    s.crashed = c.crash;
    for (int i = 0; i < c.ticks; ++i) {
      s.sim_t += 0.25f;
      g.tick(s, 0.25f);
      s.crashed = false;
    }
    EXPECT_EQ(g.parked_agl_m, c.want) << c.name;
    EXPECT_EQ(g.parked_dirty, c.want != c.parked) << c.name;
  }
  // While a period runs the learning starts only at 20 s of guard time.
  GuardScript a(std::nullopt, false);
  a.s.on_ground = true;
  a.s.agl_m = 0.3f;
  a.advance = false;  // a stalled simulator keeps the period going
  a.tick(99);         // 24.75 s
  EXPECT_FALSE(a.guard.parked_agl_m.has_value());
  a.tick(1);  // 25 s: 5 s since 20 s
  EXPECT_EQ(a.guard.parked_agl_m, 0.3f);
}

TEST(LoadGuard, ArmAndResetKeepWhatTheyShould) {
  LoadGuard g;
  g.parked_agl_m = 0.2f;
  g.parked_dirty = true;
  g.candidate_agl = 0.3f;
  g.level_roll = 4.0f;
  g.moves = 3;
  g.arm();
  EXPECT_TRUE(g.active);
  EXPECT_EQ(g.moves, 0u);
  EXPECT_EQ(g.last_sim_t, -1.0f);
  EXPECT_EQ(g.candidate_agl, 0.3f);
  EXPECT_EQ(g.level_roll, 4.0f);
  EXPECT_TRUE(g.parked_dirty);
  g.reset();
  EXPECT_FALSE(g.active);
  EXPECT_EQ(g.parked_agl_m, 0.2f);
  EXPECT_TRUE(g.parked_dirty);
  EXPECT_EQ(g.candidate_agl, 0.0f);
}
