/*
 * LiveBugs keeps a windshield bug level as a handed-over base plus fresh strikes, which step()
 * adds from the strike factor while tracking rain minutes per flight and counting a wash at each
 * landing after full rain. index() shrinks both parts by the rain share and the washes and clamps
 * the sum to 0..1. shown_count() turns such a level into a number of marks. MarkFades records, per
 * mark, whether it is shown and when that last changed, so alpha() can ramp it in or out over
 * kFadeSeconds. set_total() must size its lists before update() has anything to change.
 */
#include "dirt/dirt_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qmw::dirt {

namespace {

constexpr double kWashKeepsBase = 0.9;
constexpr double kWashKeepsFresh = 0.5;
// 1 - 0.9 as double arithmetic gives it: the factor for the base under full rain has always
// been 1 + a * (0.9 - 1), one ulp off 1 - 0.1 * a.
constexpr double kRainTakesBase = 0.09999999999999998;
constexpr double kRainTakesFresh = 0.5;

// The share of the full rain effect reached so far, 0..1.
double rain_share(double rain_minutes) { return std::min(rain_minutes / kRainMinutesFull, 1.0); }

}  // namespace

void LiveBugs::set_base(double level) {
  // A negative, NaN or infinite level becomes 0, and anything above 1 becomes 1. Fresh strikes,
  // rain and washes are counted from each handover, so they restart here.
  base = (std::isfinite(level) && level >= 0.0) ? std::min(1.0, level) : 0.0;
  fresh = 0.0;
  rain_minutes = 0.0;
  washes = 0;
}

void LiveBugs::step(const Conditions& conditions, float dt) {
  // The first test also rejects NaN, since NaN > 0 is false.
  if (!(dt > 0.0f) || !std::isfinite(dt)) return;
  const double minutes = static_cast<double>(dt) / 60.0;
  const double factor = strike_factor(conditions);
  // With a factor of 1 and a dt of 30 s, 0.5 min × 0.04 adds 0.02.
  if (std::isfinite(factor)) fresh += factor * kStrikeRatePerMinute * minutes;
  if (conditions.airborne) {
    if (conditions.precipitation >= kRainThreshold) rain_minutes += minutes;
  } else if (was_airborne) {
    if (rain_minutes >= kRainMinutesFull && washes < std::numeric_limits<uint32_t>::max()) ++washes;
    rain_minutes = 0.0;
  }
  was_airborne = conditions.airborne;
}

double LiveBugs::fresh_factor() const {
  const double a = rain_share(rain_minutes);
  // With 1.5 rain minutes and one wash, a is 0.5 and the factor is (1 − 0.25) × 0.5 = 0.375.
  return (1.0 - kRainTakesFresh * a) * std::pow(kWashKeepsFresh, static_cast<double>(washes));
}

double LiveBugs::index() const {
  const double a = rain_share(rain_minutes);
  const double w = static_cast<double>(washes);
  const double level = (1.0 - kRainTakesBase * a) * std::pow(kWashKeepsBase, w) * base +
                       (1.0 - kRainTakesFresh * a) * std::pow(kWashKeepsFresh, w) * fresh;
  if (!(level > 0.0)) return 0.0;  // NaN too: the index is always a level
  return std::min(level, 1.0);
}

void LiveBugs::reset() { *this = LiveBugs{}; }

std::size_t shown_count(double level, std::size_t n) {
  if (!std::isfinite(level) || !(level > 0.0)) return 0;
  // std::round sends halves away from zero, so a level of 0.25 with 10 marks shows 3.
  return static_cast<std::size_t>(std::round(std::min(level, 1.0) * static_cast<double>(n)));
}

void MarkFades::set_total(std::size_t n) {
  changed_at.assign(n, kNeverChanged);
  is_shown.assign(n, false);
  shown = 0;
}

void MarkFades::update(std::size_t n, float now) {
  // Both lists always have the same length; the smaller one bounds every index anyway.
  const std::size_t size = std::min(changed_at.size(), is_shown.size());
  const std::size_t target = std::min(n, size);
  // Marks are shown in index order: the first `shown` entries are on. Growing stamps the newly
  // shown ones, and shrinking stamps the tail it hides.
  if (target == shown) return;
  if (target > shown) {
    for (std::size_t i = shown; i < target; ++i) {
      is_shown[i] = true;
      changed_at[i] = now;
    }
  } else {
    for (std::size_t i = target; i < std::min(shown, size); ++i) {
      is_shown[i] = false;
      changed_at[i] = now;
    }
  }
  shown = target;
  last_change = now;
}

float MarkFades::alpha(std::size_t i, float now) const {
  if (i >= changed_at.size() || i >= is_shown.size()) return 0.0f;
  // Halfway through the 0.6 s fade, r is 0.5. A kNeverChanged stamp makes r huge, which clamps to
  // 1, so an untouched hidden mark has alpha 0.
  float r = (now - changed_at[i]) / kFadeSeconds;
  if (!(r > 0.0f)) r = 0.0f;
  if (r > 1.0f) r = 1.0f;
  return is_shown[i] ? r : 1.0f - r;
}

// True for kFadeSeconds after the last update that changed the count.
bool MarkFades::fading(float now) const { return now - last_change < kFadeSeconds; }

void MarkFades::resize_keeping(std::size_t n) {
  // Existing entries keep their state; new ones start hidden and settled.
  changed_at.resize(n, kNeverChanged);
  is_shown.resize(n, false);
  shown = std::min(shown, n);
}

}  // namespace qmw::dirt
