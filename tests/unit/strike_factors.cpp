// The bug-strike factors, one table each, with their breakpoints and NaN.
#include "record/strike_factors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "record/events.h"

namespace qd = qmw::dirt;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Compares fn against a table of input and expected pairs. A NaN expectation demands a NaN result,
// since NaN is never near anything. Every other row must land within tol, which is 1e-12 unless a
// caller loosens it.
template <typename Fn>
void check(const char* name, Fn fn, std::initializer_list<std::pair<float, double>> table, double tol = 1e-12) {
  for (auto [in, want] : table) {
    double got = fn(in);
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(got)) << name << "(" << in << ") = " << got;
    } else {
      EXPECT_NEAR(got, want, tol) << name << "(" << in << ")";
    }
  }
}

const double kNaND = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(StrikeFactors, Altitude) {
  // The factor is 1.0 up to 152.4 m and falls linearly to 0 at 304.8 m, so 228.6 m, halfway, gives
  // 0.5. Heights below ground keep 1.0. The 1e-6 tolerance covers the float inputs.
  check("altitude", qd::altitude_factor,
        {{152.4f, 1.0}, {228.6f, 0.5}, {304.8f, 0.0}, {1000, 0.0}, {-20, 1.0}, {kNaN, kNaND}}, 1e-6);
}

TEST(StrikeFactors, Temperature) {
  // The factor rises from 0 at 10 °C to 1 at 22 °C, so 16 °C gives 0.5. It stays at 1 to 30 °C,
  // then falls through 0.75 at 32 °C and 0.5 at 34 °C to 0 at 37 °C.
  check("temperature", qd::temperature_factor,
        {{10, 0.0}, {16, 0.5}, {22, 1.0}, {30, 1.0}, {32, 0.75}, {34, 0.5}, {35.5f, 0.25}, {37, 0.0}, {40, 0.0},
         {-20, 0.0}, {kNaN, kNaND}});
}

TEST(StrikeFactors, Daylight) {
  // The factor is 1.0 for sun pitch from -6 to 6 degrees and 0.5 from 15 up, so 10.5, halfway,
  // gives 0.75. Below -6 it falls to 0.1 at -12, so -9 gives 0.55.
  check("daylight", qd::daylight_factor,
        {{15, 0.5}, {40, 0.5}, {10.5f, 0.75}, {6, 1.0}, {0, 1.0}, {-6, 1.0}, {-9, 0.55}, {-12, 0.1}, {-30, 0.1},
         {kNaN, kNaND}});
}

TEST(StrikeFactors, Season) {
  struct Case {
    int month;
    double lat;
    double want;
  };
  const Case cases[] = {{6, 50, 1.0},  {12, 50, 0.3}, {12, 10, 0.5}, {12, -35, 1.0}, {1, -35, 0.7}, {4, 0, 0.5},
                        {13, 50, 0.3}, {0, 50, 0.3},  {9, 50, 0.8},  {10, 50, 0.5},  {-11, 50, 0.3}, {7, 50, 0.7},
                        {3, -23.4, 0.8}, {6, kNaND, 1.0}};
  // Months outside 1 to 12 (0, 13 and -11) get 0.3 at latitude 50, as December does. A NaN
  // latitude with June gives 1.0, the same as June at 50.
  for (const Case& c : cases) EXPECT_EQ(qd::season_factor(c.month, c.lat), c.want) << c.month << " " << c.lat;
}

TEST(StrikeFactors, Speed) {
  // The factor is 0 below 40 kt, jumps to 0.4 and holds it to 48 kt, then rises through 0.5 at 60
  // kt and 1.0 at 120 kt to 1.5 from 180 kt on.
  check("speed", qd::speed_factor,
        {{39.9f, 0.0}, {40, 0.4}, {48, 0.4}, {60, 0.5}, {120, 1.0}, {180, 1.5}, {300, 1.5}, {kNaN, kNaND}});
}

TEST(StrikeFactors, Wind) {
  // Unlike the other tables, a NaN wind gives 1.0, the calm value, not NaN.
  check("wind", qd::wind_factor,
        {{0, 1.0}, {-3, 1.0}, {4, 1.0}, {6, 0.8}, {8, 0.6}, {12, 0.2}, {13.5f, 0.1}, {15, 0.0}, {20, 0.0},
         {kNaN, 1.0}});
  EXPECT_EQ(qd::wind_factor(10), 0.6 + (0.2 - 0.6) * 0.5);  // the double difference, exactly
}

TEST(StrikeFactors, SurfaceAndWater) {
  EXPECT_EQ(qd::surface_factor(true), 0.05);
  EXPECT_EQ(qd::surface_factor(false), 1.0);
  // Among the surface types tried, only 1 and 7 count as water.
  for (int t : {1, 7}) EXPECT_TRUE(qd::over_water(t)) << t;
  for (int t : {0, 2, 6, 8, -1}) EXPECT_FALSE(qd::over_water(t)) << t;
}

TEST(StrikeFactors, MonthOfDay) {
  const std::pair<int, int> table[] = {{0, 1},  {30, 1},  {31, 2},   {58, 2},   {59, 3},   {180, 6}, {181, 7},
                                       {333, 11}, {334, 12}, {364, 12}, {365, 12}, {-5, 1}};
  // Day 0 is the first day of a 365-day year, so day 58 is still month 2 and day 59 starts month
  // 3. Day 365 stays in December, and a negative day gives January.
  for (auto [day, month] : table) EXPECT_EQ(qd::month_of_day(day), month) << day;
}

TEST(StrikeFactors, Product) {
  qd::Conditions best;
  best.agl_m = 0;
  best.oat_c = 25;
  best.sun_pitch_deg = 0;
  best.month = 6;
  best.latitude_deg = 50;
  best.ias_kt = 180;
  best.precipitation = 0.29f;
  best.wind_ms = 0;
  // Every factor here is 1 except speed at 180 kt, which gives 1.5. Precipitation 0.29 sits just
  // under the 0.3 at which the product becomes 0.
  EXPECT_DOUBLE_EQ(qd::strike_factor(best), 1.5);
  qd::Conditions c = best;
  c.precipitation = 0.3f;
  EXPECT_EQ(qd::strike_factor(c), 0.0);
  c = best;
  c.over_water = true;
  EXPECT_DOUBLE_EQ(qd::strike_factor(c), 1.5 * 0.05);
  c = best;
  c.ias_kt = 39.9f;
  EXPECT_EQ(qd::strike_factor(c), 0.0);
  c = best;
  c.oat_c = kNaN;  // a product that is not a number
  // A NaN temperature makes the product NaN, and the result expected for it is 2.0.
  EXPECT_EQ(qd::strike_factor(c), 2.0);
  c = best;
  c.precipitation = kNaN;  // not at or above 0.3: the product counts
  EXPECT_DOUBLE_EQ(qd::strike_factor(c), 1.5);
}

TEST(StrikeFactors, ConditionsOfSample) {
  qmw::Sample s = qmw::initial_sample();
  s.surface_type = 7;
  s.agl_m = 12;
  s.ias_kt = 99;
  s.latitude_deg = -33.5;
  // Month 6 and sun pitch 45 are not set above, so they come from the initial sample. Surface type
  // 7 makes over_water true, and airborne is the flag passed in.
  qd::Conditions c = qmw::conditions_of(s, true);
  EXPECT_EQ(c.month, 6);
  EXPECT_TRUE(c.over_water);
  EXPECT_TRUE(c.airborne);
  EXPECT_EQ(c.agl_m, 12.0f);
  EXPECT_EQ(c.ias_kt, 99.0f);
  EXPECT_EQ(c.latitude_deg, -33.5);
  EXPECT_EQ(c.sun_pitch_deg, 45.0f);
}
