#pragma once
// The load guard: the first minute after a load of the aircraft with the engines off.
// It decides moves to the learned parked height, levellings and the release; the plugin
// carries them out.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/sample.h"

namespace qmw {

// Guard times in seconds of the two scheduled checks.
inline constexpr float kGuardCheckAt[2] = {2.0f, 10.0f};

struct GuardOutcome {
  enum class Kind : uint32_t { Check = 0, Move = 1, Release = 2, Level = 3 };

  Kind kind = Kind::Check;
  float since_load_s = 0;
  float agl_m = 0;
  bool on_ground = false;
  float gs_ms = 0;
  bool engines_off = false;
  std::optional<float> parked_agl_m;
  float pitch_deg = 0;
  float roll_deg = 0;
  int gears = 0;
  int gears_on_ground = 0;
  float move_m = 0;
  uint32_t moves = 0;
  uint32_t level_number = 0;
  bool rehold = false;
  uint32_t levels = 0;
  uint32_t override_lost = 0;
  bool g_warning_off = false;

  // The event type of the outcome: "load_check", "load_guard", "load_release", "load_level".
  const char* type() const;
  std::string json() const;
};

struct LoadGuard {
  bool active = false;
  bool holding = false;
  bool track_moves = false;
  float elapsed = 0;
  float last_sim_t = -1;
  float run = 0;
  float held = 0;
  float settle = 0;
  float hold_min = 8;
  std::optional<float> move_ref;
  float pending_move = 0;
  uint32_t checks = 0;
  uint32_t moves = 0;
  float since_move = 1;
  uint32_t levels = 0;
  float since_level = 1;
  std::optional<float> level_pitch;
  float level_roll = 0;
  bool crashed = false;
  bool parked_dirty = false;
  std::optional<float> parked_agl_m;
  float candidate_agl = 0;
  float stable = 0;

  void arm();
  void hold();
  void reset();
  std::vector<GuardOutcome> tick(const Sample& s, float dt);
};

}  // namespace qmw
