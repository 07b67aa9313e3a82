// Engines, APU, crash, takeoff and landing, driven by short sample scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "detector_script.h"
#include "record/json.h"

using qmw::Event;
using qmw::test::Script;
using qmw::test::types;
using Types = std::vector<std::string>;

// The first run primes with both engines off. Engine 2 then starts at exactly 50 and stops only
// below 30: 49.9 and 30.0 give nothing.
TEST(DetectorEngines, StartStopLoadAndHysteresis) {
  Script sc;
  sc.s.payload_known = true;
  sc.s.payload_kg = 1234.4f;
  // The payload of 1234.4 kg is written rounded as 1234 in the first "load" event.
  sc.run();
  std::vector<std::pair<float, Types>> steps = {
      {40.0f, {}}, {49.9f, {}}, {50.0f, {"load", "engine_start"}}, {30.0f, {}}, {29.9f, {"engine_stop"}},
      {50.0f, {"load", "engine_start"}}};
  for (auto& [n2, want] : steps) {
    // Index 1 is engine 2, so the events report "engine":2.
    sc.s.n2[1] = n2;
    auto e = sc.run();
    EXPECT_EQ(types(e), want) << "n2 " << n2;
  }
  ASSERT_GE(sc.all.size(), 3u);
  EXPECT_EQ(sc.all[0].data, R"({"payload_kg":1234,"on_ground":true})");
  EXPECT_EQ(sc.all[1].data, R"({"engine":2,"n2":50.0})");
  EXPECT_EQ(sc.all[2].type, "engine_stop");
  EXPECT_EQ(sc.all[2].data, R"({"engine":2,"n2":29.9})");
}

TEST(DetectorEngines, BothTogetherSecondAloneAndNaN) {
  Script sc;
  sc.run();
  sc.s.n2[0] = sc.s.n2[1] = 60.0f;
  auto e = sc.run();
  // Both engines crossing in one sample give a single "load", followed by the starts in engine
  // order.
  EXPECT_EQ(types(e), (Types{"load", "engine_start", "engine_start"}));
  EXPECT_EQ(e[0].data, R"({"on_ground":true})");  // no payload value
  EXPECT_EQ(e[1].data, R"({"engine":1,"n2":60.0})");
  EXPECT_EQ(e[2].data, R"({"engine":2,"n2":60.0})");
  sc.s.n2[1] = 0.0f;
  EXPECT_EQ(types(sc.run()), (Types{"engine_stop"}));
  sc.s.n2[1] = 55.0f;  // engine 1 still runs: no "load"
  EXPECT_EQ(types(sc.run()), (Types{"engine_start"}));
  // NaN N2 values give no event and leave both engines marked running.
  sc.s.n2[0] = sc.s.n2[1] = std::nanf("");
  EXPECT_TRUE(sc.run().empty());
  EXPECT_TRUE(sc.detector.engine_running[0] && sc.detector.engine_running[1]);
}

// Samples without an APU value give nothing. The first value of 100 marks the APU running without
// an apu_start. After that, 35 gives nothing, 29 stops it, 49 gives nothing and 50 starts it.
TEST(DetectorApu, PrimesAtFirstValueAndFollowsThresholds) {
  Script sc;
  sc.run(3);  // no APU value yet
  sc.s.apu_known = true;
  sc.s.apu_rpm = 100.0f;
  EXPECT_TRUE(sc.run().empty());
  EXPECT_TRUE(sc.detector.apu_running);
  std::vector<std::pair<float, Types>> steps = {{35.0f, {}}, {29.0f, {"apu_stop"}}, {49.0f, {}}, {50.0f, {"apu_start"}}};
  for (auto& [rpm, want] : steps) {
    sc.s.apu_rpm = rpm;
    EXPECT_EQ(types(sc.run()), want) << rpm;
  }
  EXPECT_EQ(sc.all[0].data, R"({"rpm":29.0})");
  EXPECT_EQ(sc.all[1].data, R"({"rpm":50.0})");
}

// Two crashed samples give one crash, and reset arms it again. The data is rounded: 12.34 to 12.3,
// 140.06 to 140.1, -2500.4 to -2500 and 3.456 to 3.46.
TEST(DetectorCrash, OnlyOncePerReset) {
  Script sc;
  sc.run();
  sc.s.crashed = true;
  sc.s.on_ground = false;
  sc.s.agl_m = 12.34f;
  sc.s.ias_kt = 140.06f;
  sc.s.vs_fpm = -2500.4f;
  sc.s.g = 3.456f;
  sc.run(2);
  ASSERT_EQ(types(sc.all), (Types{"crash"}));
  EXPECT_EQ(sc.all[0].data, R"({"on_ground":false,"agl_m":12.3,"ias_kt":140.1,"vs_fpm":-2500,"g":3.46})");
  sc.detector.reset();
  sc.run(2);
  EXPECT_EQ(types(sc.all), (Types{"crash", "crash"}));
}

TEST(DetectorFlight, TakeoffAfterTwoSecondsAboveFortyKnots) {
  struct Case {
    const char* name;
    float ias;
    int ground_at;  // air sample index that touches the ground again, -1 none
    int takeoff_at;  // 1-based air sample of the takeoff, 0 none
  };
  const Case cases[] = {
      {"takeoff on the eighth sample", 120.0f, -1, 8},
      {"ground in between restarts", 120.0f, 3, 12},
      {"hop below 40 kt", 39.9f, -1, 0},
  };
  for (const Case& c : cases) {
    Script sc;
    sc.run();
    int got = 0;
    for (int i = 1; i <= 14; ++i) {
      // With ground_at 3, sample 4 touches the ground, so the count restarts and the eight samples
      // 5 to 12 end in a takeoff at 12.
      sc.s.on_ground = (i == c.ground_at + 1 && c.ground_at >= 0);
      sc.s.ias_kt = c.ias;
      // The mass changes with each sample, so the takeoff's mass_kg shows which sample it came
      // from, such as 30008 for the eighth.
      sc.s.mass_kg = 30000.0f + static_cast<float>(i);
      auto e = sc.run();
      if (!e.empty() && e[0].type == "takeoff" && got == 0) {
        got = i;
        EXPECT_EQ(e[0].data, "{\"ias_kt\":" + qmw::json_number(c.ias, 1) + ",\"mass_kg\":" +
                                 std::to_string(30000 + i) + "}");
      }
    }
    EXPECT_EQ(got, c.takeoff_at) << c.name;
    sc.s.on_ground = true;
    sc.run(12);
    // Twelve samples on the ground give a landing only after a takeoff.
    EXPECT_EQ(qmw::test::find(sc.all, "landing") != nullptr, c.takeoff_at != 0) << c.name;
  }
}

// A flight script: airborne at the given sim time, touchdown, then the given samples.
struct Touch {
  float t;
  bool ground;
  float g;
  bool hlis_known;
  float hlis;
};

// The helper starts airborne at 250 kt from sim time 90. Each touch then sets sim_t to t minus dt,
// so that sample's time is exactly t.
static std::vector<Event> landing(const std::vector<Touch>& touches, float hlis_before, bool hlis) {
  Script sc;
  sc.s.on_ground = false;
  sc.s.ias_kt = 250.0f;
  sc.s.hlis_known = hlis;
  sc.s.hlis_delta_acc = hlis_before;
  sc.s.sim_t = 90.0f;
  sc.s.vs_fpm = -640.0f;
  sc.run(3);  // loaded in flight
  std::vector<Event> got;
  for (const Touch& t : touches) {
    sc.s.sim_t = t.t - sc.dt;  // run() adds dt
    sc.s.on_ground = t.ground;
    sc.s.g = t.g;
    sc.s.hlis_known = t.hlis_known;
    sc.s.hlis_delta_acc = t.hlis;
    sc.s.vs_fpm = t.ground ? -100.0f : -640.0f;
    sc.s.ias_kt = 120.0f;
    sc.s.pitch_deg = 3.04f;
    sc.s.roll_deg = -0.26f;
    sc.s.mass_kg = 25000.4f;
    auto e = sc.run();
    got.insert(got.end(), e.begin(), e.end());
  }
  return got;
}

TEST(DetectorLanding, WindowGivesOneLandingAndHardLanding) {
  // Touchdown at 100, a bounce at 101 with 1.9 g and ground again at 102 give one landing, with
  // g_max taken from the bounce. The pitch of 3.04, roll of -0.26 and mass of 25000.4 are written
  // as 3.0, -0.3 and 25000.
  auto e = landing({{100.0f, true, 1.5f, false, 0}, {101.0f, false, 1.9f, false, 0}, {102.0f, true, 1.0f, false, 0}},
                   0, false);
  ASSERT_EQ(types(e), (Types{"landing", "hard_landing"}));
  EXPECT_EQ(e[0].data,
            R"({"touchdown_sim_t":100.00,"g_max":1.90,"vs_fpm":-640,"pitch_deg":3.0,"roll_deg":-0.3,"ias_kt":120.0,"mass_kg":25000})");
  EXPECT_EQ(e[1].data, R"({"g_max":1.90,"source":"g"})");
}

TEST(DetectorLanding, HlisJudgesWhenKnown) {
  struct Case {
    float before, peak, g;
    const char* delta;
    bool hard;
  };
  // The delta is the peak minus the value before touchdown: 0.85 - 0.20 gives 0.65, which is hard
  // at 1.2 g. A delta of 0.55 is not hard even at 2.5 g, because HLIS decides when it is known. A
  // peak below the value before (0.30 against 0.50) is written 0.00.
  const Case cases[] = {
      {0.20f, 0.85f, 1.2f, "0.65", true},
      {0.20f, 0.75f, 2.5f, "0.55", false},
      {0.50f, 0.30f, 1.0f, "0.00", false},
  };
  for (const Case& c : cases) {
    auto e = landing({{100.0f, true, c.g, true, 0.1f}, {100.5f, true, c.g, true, c.peak}, {102.0f, true, 1.0f, true, 0.1f}},
                     c.before, true);
    ASSERT_GE(e.size(), 1u);
    auto j = nlohmann::json::parse(e[0].data);
    EXPECT_EQ(qmw::json_number(j["hlis_delta_acc"].get<double>(), 2), c.delta);
    EXPECT_EQ(qmw::test::keys(e[0].data).back(), "hlis_delta_acc");
    EXPECT_EQ(e.size() == 2, c.hard) << c.peak;
    if (c.hard) {
      EXPECT_EQ(e[1].data, std::string(R"({"g_max":)") + qmw::json_number(c.g, 2) + R"(,"hlis_delta_acc":)" +
                               c.delta + R"(,"source":"hlis"})");
    }
  }
}

// A value that is not finite on the touchdown sample does not start the maximum: the
// values after it still count, and one that never comes is written null.
TEST(DetectorLanding, NotFiniteTouchdownValuesDoNotHideTheWindow) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::vector<Touch> touches;
    float hlis_before;
    bool hlis;
    const char* g_max;
    const char* delta;  // empty: no HLIS value
    bool hard;
  };
  // An infinite g on the touchdown sample is ignored, so g_max is the later 1.2 and the landing is
  // not hard. When the value before touchdown is NaN, the touchdown sample's 0.2 becomes the base,
  // and 0.9 - 0.2 gives 0.70.
  const Case cases[] = {
      {"NaN g, then 2.5 g", {{100.0f, true, nan, false, 0}, {101.0f, true, 2.5f, false, 0}, {102.0f, true, 1.0f, false, 0}},
       0, false, "2.50", "", true},
      {"infinite g, then 1.2 g", {{100.0f, true, inf, false, 0}, {101.0f, true, 1.2f, false, 0}, {102.0f, true, 1.0f, false, 0}},
       0, false, "1.20", "", false},
      {"NaN g throughout", {{100.0f, true, nan, false, 0}, {102.0f, true, nan, false, 0}}, 0, false, "null", "", false},
      {"NaN HLIS at touchdown, then a peak", {{100.0f, true, 1.1f, true, nan}, {101.0f, true, 1.1f, true, 0.9f},
                                              {102.0f, true, 1.0f, true, 0.1f}},
       0.2f, true, "1.10", "0.70", true},
      {"NaN HLIS before touchdown", {{100.0f, true, 1.1f, true, 0.2f}, {101.0f, true, 1.1f, true, 0.9f},
                                     {102.0f, true, 1.0f, true, 0.1f}},
       nan, true, "1.10", "0.70", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = landing(c.touches, c.hlis_before, c.hlis);
    ASSERT_GE(e.size(), 1u);
    ASSERT_EQ(e[0].type, "landing");
    const auto j = nlohmann::json::parse(e[0].data);
    EXPECT_EQ(j["g_max"].is_null() ? std::string("null") : qmw::json_number(j["g_max"].get<double>(), 2), c.g_max);
    // An empty delta marks a case without HLIS values.
    if (*c.delta == '\0') {
      EXPECT_FALSE(j.contains("hlis_delta_acc"));
    } else {
      EXPECT_EQ(qmw::json_number(j["hlis_delta_acc"].get<double>(), 2), c.delta);
    }
    EXPECT_EQ(types(e), c.hard ? (Types{"landing", "hard_landing"}) : (Types{"landing"}));
  }
}

TEST(DetectorLanding, OneHardLandingPerFlightAndFlushAndPause) {
  Script sc;
  sc.s.on_ground = false;
  sc.s.ias_kt = 150.0f;
  sc.run();
  // Ten airborne samples at 150 kt outlast the takeoff's two seconds, and twelve ground samples
  // let the landing window close.
  auto fly_and_land = [&](float g) {
    sc.s.on_ground = false;
    sc.s.ias_kt = 150.0f;
    sc.run(10);
    sc.s.on_ground = true;
    sc.s.g = g;
    sc.run(12);
  };
  fly_and_land(2.0f);
  fly_and_land(2.0f);
  // The first flight began airborne, so it logs no takeoff. Each 2 g touchdown gives its own hard
  // landing, one per flight.
  EXPECT_EQ(types(sc.all), (Types{"landing", "hard_landing", "takeoff", "landing", "hard_landing"}));

  // Touchdown then a paused simulator: the window waits for time or a flush.
  sc.all.clear();
  sc.s.on_ground = false;
  sc.run(10);
  sc.s.on_ground = true;
  // With dt at 0 the sim time stands still, so twenty ground samples do not close the window and
  // only the takeoff is logged.
  sc.dt = 0.0f;
  sc.run(20);
  EXPECT_EQ(types(sc.all), (Types{"takeoff"}));
  sc.dt = 0.25f;
  sc.run(2);  // 0.5 s after touchdown
  EXPECT_EQ(types(sc.flush()), (Types{"landing", "hard_landing"}));
}

// A first sample off the ground at 40 kt or more counts as airborne, with no takeoff event.
// Engines already running on that sample are marked running without engine_start events. A landing
// follows only if the first sample counted as airborne.
TEST(DetectorFirstSample, AirborneOnlyWhenFlyingFast) {
  struct Case {
    const char* name;
    bool on_ground;
    float ias;
    bool airborne;
  };
  const Case cases[] = {
      {"in flight at 250 kt", false, 250.0f, true},
      {"at exactly 40 kt", false, 40.0f, true},
      {"standing off the ground", false, 0.0f, false},
      {"off the ground at 39.9 kt", false, 39.9f, false},
      {"on the ground at speed", true, 100.0f, false},
  };
  for (const Case& c : cases) {
    Script sc;
    sc.s.n2[0] = sc.s.n2[1] = 80.0f;
    sc.s.on_ground = c.on_ground;
    sc.s.ias_kt = c.ias;
    EXPECT_TRUE(sc.run().empty()) << c.name;
    EXPECT_EQ(sc.detector.airborne, c.airborne) << c.name;
    EXPECT_TRUE(sc.detector.engine_running[0] && sc.detector.engine_running[1]) << c.name;
    sc.s.on_ground = true;  // put down
    sc.s.ias_kt = 0.0f;
    sc.run(12);
    EXPECT_EQ(types(sc.all), c.airborne ? Types{"landing"} : Types{}) << c.name;
  }
}
