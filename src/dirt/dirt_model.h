#pragma once
// Live bug strikes on the windshield and the fades of marks that appear and disappear.
// Pure computation, no simulator calls.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "record/strike_factors.h"

namespace qmw::dirt {

inline constexpr double kStrikeRatePerMinute = 0.04;  // at a strike factor of 1
inline constexpr float kRainThreshold = 0.3f;         // precipitation that washes and stops strikes
inline constexpr double kRainMinutesFull = 3.0;       // minutes for the full rain effect and a wash
inline constexpr float kFadeSeconds = 0.6f;
inline constexpr float kNeverChanged = -1e9f;

struct LiveBugs {
  double base = 0.0;          // the companion's level last handed over, 0..1
  double fresh = 0.0;         // strikes since then, same units
  double rain_minutes = 0.0;  // airborne in rain during the current flight
  uint32_t washes = 0;        // landings after enough rain since the base was handed over
  bool was_airborne = false;

  void set_base(double level);
  void step(const Conditions& conditions, float dt);
  double fresh_factor() const;
  double index() const;
  void reset();
};

// How many of n marks a level 0..1 shows.
std::size_t shown_count(double level, std::size_t n);

struct MarkFades {
  std::size_t shown = 0;
  std::vector<float> changed_at;
  std::vector<bool> is_shown;
  float last_change = kNeverChanged;

  void set_total(std::size_t n);
  void update(std::size_t n, float now);
  float alpha(std::size_t i, float now) const;
  bool fading(float now) const;
  void resize_keeping(std::size_t n);
};

}  // namespace qmw::dirt
