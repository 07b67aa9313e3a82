// Live bugs (base, fresh strikes, rain and washes) and the fades of shown marks.
#include "dirt/dirt_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qd = qmw::dirt;

namespace {

// NaN and infinities feed the cases where a level or a step length must be cleaned up or ignored.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const float kNaNf = std::numeric_limits<float>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

qd::Conditions rain(bool airborne) {
  qd::Conditions c;
  c.airborne = airborne;
  c.precipitation = 0.3f;
  return c;
}

// A product of factors that is not a number counts as the strongest strikes, 2.
qd::Conditions strongest() {
  qd::Conditions c;
  c.ias_kt = std::numeric_limits<float>::quiet_NaN();
  return c;
}

// Whole minutes as one-minute steps, the rest as one step, so the minutes add up exactly.
void fly(qd::LiveBugs& bugs, const qd::Conditions& c, double minutes) {
  // For example, 2.9 minutes makes two 60 s steps and then one 54 s step, so rain_minutes reaches
  // 2.9 to within the test's tolerance.
  const double whole = std::floor(minutes);
  for (int i = 0; i < static_cast<int>(whole); ++i) bugs.step(c, 60.0f);
  if (minutes > whole) bugs.step(c, static_cast<float>((minutes - whole) * 60.0));
}

// Every field is compared with exact equality, so a step that should do nothing must leave each
// value bit for bit as it was.
void expect_same(const qd::LiveBugs& a, const qd::LiveBugs& b) {
  EXPECT_EQ(a.base, b.base);
  EXPECT_EQ(a.fresh, b.fresh);
  EXPECT_EQ(a.rain_minutes, b.rain_minutes);
  EXPECT_EQ(a.washes, b.washes);
  EXPECT_EQ(a.was_airborne, b.was_airborne);
}

}  // namespace

TEST(LiveBugs, BaseIsSanitisedAndStartsAfresh) {
  // Each pair is (level passed in, base expected). Levels above 1 clamp to 1, while negatives, NaN
  // and infinity all give 0.
  const std::pair<double, double> cases[] = {{1.7, 1.0}, {-0.2, 0.0}, {kNaN, 0.0}, {kInf, 0.0}, {0.4, 0.4}, {0.0, 0.0}};
  for (auto [level, want] : cases) {
    qd::LiveBugs bugs;
    bugs.fresh = 0.3;
    bugs.rain_minutes = 2.0;
    bugs.washes = 2;
    bugs.was_airborne = true;
    bugs.set_base(level);
    EXPECT_EQ(bugs.base, want) << level;
    EXPECT_EQ(bugs.fresh, 0.0);
    EXPECT_EQ(bugs.rain_minutes, 0.0);
    EXPECT_EQ(bugs.washes, 0u);
    EXPECT_TRUE(bugs.was_airborne) << "the airborne state is the flight's, not the base's";
  }
}

TEST(LiveBugs, StepsThatAreNotForwardChangeNothing) {
  // A zero, negative, NaN or infinite step is expected to count no time, even in conditions that
  // would otherwise change the state.
  for (float dt : {0.0f, -1.0f, kNaNf, std::numeric_limits<float>::infinity()}) {
    qd::LiveBugs bugs;
    bugs.set_base(0.5);
    bugs.fresh = 0.1;
    bugs.rain_minutes = 4.0;
    const qd::LiveBugs before = bugs;
    bugs.step(rain(true), dt);   // would become airborne and count rain
    bugs.step(strongest(), dt);  // would add strikes
    expect_same(bugs, before);
  }
}

TEST(LiveBugs, StrikesGrowWithTheFactor) {
  qd::LiveBugs bugs;
  qd::Conditions c;
  c.agl_m = 100.0f;
  c.oat_c = 25.0f;
  c.month = 7;
  c.latitude_deg = 45.0;
  c.ias_kt = 150.0f;
  const double f = qd::strike_factor(c);
  ASSERT_GT(f, 0.0);
  bugs.step(c, 30.0f);
  // A 30 s step is half a minute, so fresh grows by the factor times 0.04 per minute times 0.5.
  EXPECT_DOUBLE_EQ(bugs.fresh, f * 0.04 * 0.5);

  qd::LiveBugs strong;
  strong.set_base(0.3);
  fly(strong, strongest(), 30.0);
  // The strongest factor, 2, over 30 minutes gives 2 × 0.04 × 30 = 2.4 of fresh dirt. The index
  // then caps at 1 even with a base of 0.3.
  EXPECT_NEAR(strong.fresh, 2.4, 1e-9);
  EXPECT_EQ(strong.index(), 1.0);
}

TEST(LiveBugs, LandingAfterEnoughRainWashes) {
  struct Case {
    double rain_minutes;
    uint32_t washes;
  };
  // The wash threshold is three rain minutes: 3.0 and 10.0 give one wash, 2.9 gives none.
  for (const Case& k : {Case{10.0, 1}, Case{3.0, 1}, Case{2.9, 0}, Case{0.0, 0}}) {
    qd::LiveBugs bugs;
    // A ground step first, so the rain flight that follows starts from a state that was on the
    // ground.
    bugs.step(qd::Conditions{}, 1.0f);  // on the ground
    fly(bugs, rain(true), k.rain_minutes);
    EXPECT_NEAR(bugs.rain_minutes, k.rain_minutes, 1e-9);
    bugs.step(rain(false), 1.0f);  // touchdown: rain on the ground does not count
    EXPECT_EQ(bugs.washes, k.washes) << k.rain_minutes;
    EXPECT_EQ(bugs.rain_minutes, 0.0);
    EXPECT_FALSE(bugs.was_airborne);
  }
  // Light rain, below the threshold, neither attenuates nor washes.
  qd::LiveBugs bugs;
  qd::Conditions drizzle = rain(true);
  drizzle.precipitation = 0.29f;
  fly(bugs, drizzle, 5.0);
  EXPECT_EQ(bugs.rain_minutes, 0.0);
}

TEST(LiveBugs, RainAndWashesAttenuate) {
  qd::LiveBugs bugs;
  bugs.base = 0.5;
  bugs.fresh = 0.2;
  bugs.rain_minutes = 1.5;
  // Worked: 1.5 of 3 rain minutes is half the effect. The base keeps 0.5 × 0.95 = 0.475, fresh
  // keeps 0.2 × 0.75 = 0.15, and together they make 0.625.
  EXPECT_NEAR(bugs.index(), 0.625, 1e-15);
  EXPECT_DOUBLE_EQ(bugs.fresh_factor(), 0.75);

  // The base's rain factor is 1 + a * (0.9 - 1) to the last bit, not 1 - 0.1 * a.
  bugs.fresh = 0.0;
  bugs.rain_minutes = 2.5;
  const double a = 2.5 / 3.0;
  EXPECT_EQ(bugs.index(), (1.0 + a * (0.9 - 1.0)) * 0.5);
  EXPECT_NE(bugs.index(), (1.0 - 0.1 * a) * 0.5);

  bugs.fresh = 0.2;
  bugs.rain_minutes = 30.0;  // the full effect is reached after three minutes
  bugs.washes = 2;
  // With the rain effect full, fresh keeps 0.5 and each wash halves it again. The base keeps 0.9
  // for rain and 0.9 per wash, so the index is 0.3645 + 0.025 = 0.3895.
  EXPECT_DOUBLE_EQ(bugs.fresh_factor(), 0.5 * 0.25);
  EXPECT_NEAR(bugs.index(), 0.9 * 0.81 * 0.5 + 0.5 * 0.25 * 0.2, 1e-15);

  bugs.reset();
  EXPECT_EQ(bugs.index(), 0.0);
  EXPECT_EQ(bugs.fresh_factor(), 1.0);
}

TEST(ShownCount, RoundsTheShareOfTheList) {
  struct Case {
    double level;
    std::size_t n;
    std::size_t want;
  };
  // For example, 0.5 of 3 is 1.5, which rounds to 2, and 0.005 of 100 is 0.5, which rounds to 1. A
  // level of 1.5 is capped, so all 10 of 10 show.
  const Case cases[] = {{0.5, 3, 2},   {1.5, 10, 10}, {0.0001, 100, 0}, {0.005, 100, 1}, {0.25, 2, 1},
                        {0.0, 10, 0},  {-0.5, 10, 0}, {kNaN, 10, 0},    {kInf, 10, 0},   {1.0, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(qd::shown_count(c.level, c.n), c.want) << c.level << " of " << c.n;
}

TEST(MarkFades, MarksFadeInAndOut) {
  qd::MarkFades fades;
  fades.set_total(3);
  EXPECT_EQ(fades.alpha(0, 0.0f), 0.0f) << "a hidden mark that never changed";
  EXPECT_FALSE(fades.fading(0.0f));

  // Asking for 5 of 3 marks shows all 3. The fade-in is halfway 0.3 s after the change and over
  // before 0.7 s.
  fades.update(5, 10.0f);
  EXPECT_EQ(fades.shown, 3u);
  EXPECT_NEAR(fades.alpha(0, 10.3f), 0.5f, 1e-5f);
  EXPECT_EQ(fades.alpha(2, 11.0f), 1.0f);
  EXPECT_EQ(fades.alpha(0, 9.0f), 0.0f) << "before the change";
  EXPECT_TRUE(fades.fading(10.5f));
  EXPECT_FALSE(fades.fading(10.7f));
  EXPECT_EQ(fades.alpha(3, 11.0f), 0.0f) << "past the end";

  fades.update(3, 20.0f);
  EXPECT_EQ(fades.last_change, 10.0f) << "the same count changes nothing";
}

TEST(MarkFades, FallingLevelsHideFromTheEnd) {
  qd::MarkFades fades;
  fades.set_total(5);
  fades.update(5, 1.0f);
  // Falling from 5 shown to 3 fades out marks 3 and 4 from the time of this change.
  fades.update(3, 5.0f);
  EXPECT_EQ(fades.shown, 3u);
  EXPECT_NEAR(fades.alpha(3, 5.3f), 0.5f, 1e-5f);
  EXPECT_NEAR(fades.alpha(4, 5.3f), 0.5f, 1e-5f);
  EXPECT_EQ(fades.alpha(4, 6.0f), 0.0f);
  EXPECT_EQ(fades.alpha(2, 5.3f), 1.0f) << "marks that stay are untouched";

  // resize_keeping keeps the fade state of marks whose index survives and cuts the shown count to
  // the new total. Marks it adds start hidden and unchanged.
  fades.resize_keeping(4);
  EXPECT_EQ(fades.shown, 3u);
  EXPECT_NEAR(fades.alpha(3, 5.3f), 0.5f, 1e-5f) << "a kept mark keeps its fade";
  fades.resize_keeping(2);
  EXPECT_EQ(fades.shown, 2u);
  fades.resize_keeping(4);
  EXPECT_EQ(fades.alpha(3, 5.3f), 0.0f) << "an added mark is hidden and never changed";

  fades.set_total(0);
  EXPECT_EQ(fades.last_change, 5.0f) << "set_total leaves the last change";
  // On an empty list the request for 2 marks is cut to 0, and no change is recorded.
  fades.update(2, 7.0f);
  EXPECT_EQ(fades.shown, 0u);
  EXPECT_EQ(fades.last_change, 5.0f);
}
