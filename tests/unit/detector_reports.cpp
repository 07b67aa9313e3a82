// Environment and service reports, and the detector's flush.
#include <gtest/gtest.h>

#include "detector_script.h"
#include "record/json.h"

using qmw::Event;
using qmw::test::Script;
using qmw::test::types;
using Types = std::vector<std::string>;

namespace {

// A running engine and known weather, which the environment reports need; the script itself starts
// on the ground at sim_t 100 with 5000 kg of fuel.
Script running_with_weather() {
  Script sc;
  sc.s.n2[0] = 80.0f;
  sc.s.environment_known = true;
  sc.s.oat_c = 20.0f;
  return sc;
}

// Keeps the events of one type, in the order they came.
std::vector<Event> only(const std::vector<Event>& events, const std::string& type) {
  std::vector<Event> out;
  for (const Event& e : events) {
    if (e.type == type) out.push_back(e);
  }
  return out;
}

}  // namespace

TEST(DetectorEnvironment, CadenceAndKeys) {
  Script sc = running_with_weather();
  sc.run();  // the priming step takes the first sample
  // The priming step does not advance time, so this is the script's start, 100 s.
  float first_t = sc.s.sim_t;
  sc.run(240);  // 60 s
  auto env = only(sc.all, "environment");
  // Samples at 100, 110, ..., 160 s make seven, 40 steps apart, and the one at 160 s closes the
  // minute's report.
  ASSERT_EQ(env.size(), 1u);
  auto j = nlohmann::json::parse(env[0].data);
  EXPECT_EQ(j["samples"], 7);
  EXPECT_DOUBLE_EQ(j["since_sim_t"].get<double>(), first_t);
  EXPECT_EQ(qmw::test::keys(env[0].data),
            (Types{"since_sim_t", "samples", "on_ground_ratio", "agl_mean_m", "agl_max_m", "precipitation_mean",
                   "precipitation_max", "oat_mean_c", "surface_type", "on_dusty_mean", "wipers_max", "bug_factor_mean",
                   "low_ratio", "band_ratio", "water_ratio", "sun_pitch_mean_deg", "wind_mean_ms", "ias_mean_kt",
                   "day_of_year", "latitude_deg"}));
  // All on the ground: no airborne samples.
  EXPECT_EQ(env[0].data,
            R"({"since_sim_t":100.00,"samples":7,"on_ground_ratio":1.00,"agl_mean_m":0,"agl_max_m":0,)"
            R"("precipitation_mean":0.00,"precipitation_max":0.00,"oat_mean_c":20.0,"surface_type":0,)"
            R"("on_dusty_mean":0.00,"wipers_max":0,"bug_factor_mean":0.000,"low_ratio":0.00,"band_ratio":0.00,)"
            R"("water_ratio":0.00,"sun_pitch_mean_deg":45.0,"wind_mean_ms":0.0,"ias_mean_kt":0.0,)"
            R"("day_of_year":180,"latitude_deg":45.0})");
  // The next minute, 170 to 220 s, gives a second report of six samples, since the one at 160 s
  // went into the first.
  sc.run(240);
  env = only(sc.all, "environment");
  ASSERT_EQ(env.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(env[1].data)["samples"], 6);
}

// A minute in which every input changes from sample to sample: maxima, means, the mean
// strike factor, and the day and latitude of the latest sample.
TEST(DetectorEnvironment, ChangingInputs) {
  struct Taken {
    int wipers;
    float precipitation, oat_c, sun_pitch_deg, wind_ms, ias_kt;
    int day_of_year;
    double latitude_deg;
  };
  const Taken taken[] = {
      {0, 0.0f, 20.0f, 10.0f, 1.0f, 100.0f, 100, 10.0}, {1, 0.1f, 18.0f, 20.0f, 2.0f, 110.0f, 101, 20.0},
      {2, 0.2f, 16.0f, 30.0f, 3.0f, 120.0f, 102, 30.0}, {3, 0.5f, 14.0f, 40.0f, 4.0f, 130.0f, 103, 40.0},
      {1, 0.0f, 12.0f, 50.0f, 5.0f, 140.0f, 104, 50.0}, {0, 0.0f, 10.0f, 60.0f, 6.0f, 150.0f, 105, 60.0},
      {2, 0.2f, 8.0f, 70.0f, 7.0f, 160.0f, 106, -33.5},
  };
  Script sc = running_with_weather();
  sc.s.on_ground = false;
  sc.s.agl_m = 100.0f;
  double bug_sum = 0;
  bool first = true;
  for (const Taken& t : taken) {
    // 39 quiet steps plus the sampling step put samples 40 steps, 10 s, apart, so each entry of
    // taken lands in a sample of its own.
    if (!first) sc.run(39);  // between two samples the inputs stand still
    sc.s.wipers = t.wipers;
    sc.s.precipitation = t.precipitation;
    sc.s.oat_c = t.oat_c;
    sc.s.sun_pitch_deg = t.sun_pitch_deg;
    sc.s.wind_ms = t.wind_ms;
    sc.s.ias_kt = t.ias_kt;
    sc.s.day_of_year = t.day_of_year;
    sc.s.latitude_deg = t.latitude_deg;
    // The expected mean strike factor is worked out from the very sample the detector sees on the
    // next step.
    bug_sum += qmw::dirt::strike_factor(qmw::conditions_of(sc.s, true));
    sc.run();
    first = false;
  }
  const auto env = only(sc.all, "environment");
  ASSERT_EQ(env.size(), 1u);
  const auto j = nlohmann::json::parse(env[0].data);
  EXPECT_EQ(j["samples"], 7);
  EXPECT_EQ(j["wipers_max"], 3);
  // Precipitation sums to 1.0 over 7 samples, a mean of 0.14 with maximum 0.5; the temperatures
  // sum to 98, a mean of 14.0.
  EXPECT_NE(env[0].data.find(R"("precipitation_mean":0.14,"precipitation_max":0.50,"oat_mean_c":14.0,)"),
            std::string::npos)
      << env[0].data;
  // Sun pitch 10 to 70 averages 40, wind 1 to 7 averages 4, and speeds 100 to 160 average 130.
  EXPECT_EQ(qmw::json_number(j["sun_pitch_mean_deg"].get<double>(), 1), "40.0");
  EXPECT_EQ(qmw::json_number(j["wind_mean_ms"].get<double>(), 1), "4.0");
  EXPECT_EQ(qmw::json_number(j["ias_mean_kt"].get<double>(), 1), "130.0");
  // Day and latitude are those of the last sample, not means.
  EXPECT_EQ(j["day_of_year"], 106);
  EXPECT_EQ(qmw::json_number(j["latitude_deg"].get<double>(), 1), "-33.5");
  ASSERT_GT(bug_sum, 0.0);
  EXPECT_EQ(qmw::json_number(j["bug_factor_mean"].get<double>(), 3), qmw::json_number(bug_sum / 7.0, 3));
  EXPECT_EQ(j["on_ground_ratio"], 0.0);
}

TEST(DetectorEnvironment, RatiosOfHeightsAndWater) {
  Script sc = running_with_weather();
  sc.run();
  struct Step {
    bool ground;
    float agl;
    int surface;
  };
  // The expectations below count two of the surfaces 7, 1, 0 and 4 as water and take 4, the last,
  // as the surface type.
  const Step steps[] = {{true, -3.0f, 7}, {false, 100.0f, 1}, {false, 200.0f, 0}, {false, 400.0f, 4}};
  // The first sample is taken at the priming step with the script's defaults: start over.
  sc.detector.reset();
  // A new start time lets since_sim_t show that the report begins at the first sample after the
  // reset.
  sc.s.sim_t = 500.0f;
  bool first = true;
  for (const Step& st : steps) {
    sc.s.on_ground = st.ground;
    sc.s.agl_m = st.agl;
    sc.s.surface_type = st.surface;
    sc.s.ias_kt = st.ground ? 0.0f : 200.0f;
    // The first run after the reset primes and samples at once; the other three wait 40 steps
    // each.
    sc.run(first ? 1 : 40);  // 10 s apart
    first = false;
  }
  // Less than a minute has passed, so only the flush brings the report out.
  auto e = sc.flush();
  auto env = only(e, "environment");
  ASSERT_EQ(env.size(), 1u);
  auto j = nlohmann::json::parse(env[0].data);
  EXPECT_EQ(j["samples"], 4);
  // One sample of four is low, one in the band and one on the ground: each ratio comes to 0.25.
  EXPECT_EQ(qmw::json_number(j["low_ratio"].get<double>(), 2), "0.25");
  EXPECT_EQ(qmw::json_number(j["band_ratio"].get<double>(), 2), "0.25");
  EXPECT_EQ(qmw::json_number(j["on_ground_ratio"].get<double>(), 2), "0.25");
  EXPECT_EQ(qmw::json_number(j["water_ratio"].get<double>(), 2), "0.50");
  EXPECT_EQ(j["surface_type"], 4);
  EXPECT_EQ(j["agl_max_m"], 400);
  // IAS 0, 200, 200, 200 would average 150 over all samples; 200 shows the mean takes only the
  // three airborne ones.
  EXPECT_EQ(qmw::json_number(j["ias_mean_kt"].get<double>(), 1), "200.0");
  EXPECT_EQ(j["since_sim_t"], 500.0);
}

TEST(DetectorEnvironment, NegativeHeightsAndStoppedEngines) {
  Script sc = running_with_weather();
  sc.s.agl_m = -2.0f;
  // 41 steps give the priming sample and one more 40 steps later: two samples.
  sc.run(41);
  sc.s.n2[0] = 0.0f;
  sc.run(400);  // stopped: no report while they stay stopped
  EXPECT_TRUE(only(sc.all, "environment").empty());
  // The flush still reports the two samples taken while the engine ran.
  auto env = only(sc.flush(), "environment");
  ASSERT_EQ(env.size(), 1u);
  auto j = nlohmann::json::parse(env[0].data);
  EXPECT_EQ(j["samples"], 2);
  // Every height is -2 m: the maximum reads 0 while the mean keeps -2.
  EXPECT_EQ(j["agl_max_m"], 0);
  EXPECT_EQ(j["agl_mean_m"], -2);
  // Flush right after: no samples pending.
  EXPECT_TRUE(only(sc.flush(), "environment").empty());
}

// Each case turns service on after two quiet steps, and the report comes on the very step it does.
TEST(DetectorService, PayloadCadenceAndFlush) {
  struct Case {
    float gauge_psi, press_pa, oil;
    const char* text;
  };
  // The first case reads the gauge's 1850 psi; the second, gauge at 0, reads 689475.7 Pa, which is
  // 100 psi. Oil 0.0123 reads 12.30 L and oxygen mass 0.254 rounds to 0.25.
  const Case cases[] = {
      {1850.0f, 0.0f, 0.0123f, R"({"oil_tank_l":12.30,"oxygen_psi":1850,"oxygen_kg":0.25,"engines_running":false,"on_ground":true})"},
      {0.0f, 689475.7f, 0.0f, R"({"oil_tank_l":0.00,"oxygen_psi":100,"oxygen_kg":0.25,"engines_running":false,"on_ground":true})"},
  };
  for (const Case& c : cases) {
    Script sc;
    sc.run(2);
    sc.s.service_known = true;
    sc.s.o2_gauge_psi = c.gauge_psi;
    sc.s.o2_press_pa = c.press_pa;
    sc.s.oil_tank = c.oil;
    sc.s.o2_mass_kg = 0.254f;
    auto e = sc.run();
    ASSERT_EQ(types(e), (Types{"service"}));
    EXPECT_EQ(e[0].data, c.text);
  }
  // The cadence: a report on the first step, the next 600 s (2400 steps) later, and one more from
  // the flush.
  Script sc;
  sc.s.service_known = true;
  sc.run();                                    // at once
  sc.run(2399);                                // 599.75 s
  EXPECT_EQ(only(sc.all, "service").size(), 1u);
  sc.run();                                    // 600 s
  EXPECT_EQ(only(sc.all, "service").size(), 2u);
  EXPECT_EQ(types(sc.flush()), (Types{"service"}));
}

// One airborne step at 200 kt, a touchdown, then engines stopped and 1 kg added in 0.25 s, 4 kg/s,
// which starts a refuel: the flush brings out landing, refuel, environment and service in that
// order.
TEST(DetectorFlush, OrderOfPendingEvents) {
  Script sc = running_with_weather();
  sc.s.service_known = true;
  sc.s.on_ground = false;
  sc.s.ias_kt = 200.0f;
  sc.run();
  sc.s.on_ground = true;
  sc.run();  // touchdown: window open
  sc.s.n2[0] = 0.0f;
  sc.s.fuel_kg += 1.0f;
  sc.run();  // refuel under way
  EXPECT_EQ(types(sc.flush()), (Types{"landing", "refuel", "environment", "service"}));
}
