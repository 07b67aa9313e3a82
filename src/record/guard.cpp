/*
 * Watches the aircraft for a period after arm and turns what it sees into outcomes: checks at set
 * times, vertical moves toward the learned parked height, levellings, and a release. In every
 * call, also outside a period, it learns the parked height while the aircraft stands still on the
 * ground with the engines off. tick runs once per step with the sample; elapsed, run, held and the
 * move and level counters decide each action and the period's end. The guard only returns outcomes
 * and changes no simulator state itself.
 */
#include "record/guard.h"

#include <cmath>

#include "record/json.h"

namespace qmw {
namespace {

// The engines count as off only when both are below 30.
constexpr float kEnginesOffN2 = 30.0f;
// Each step counts at most 1 s, so a long stall cannot end the period in one call.
constexpr float kMaxStepS = 1.0f;
constexpr float kPeriodS = 60.0f;
constexpr float kLearnFromS = 20.0f;
constexpr float kReleaseHeldS = 15.0f;
constexpr float kRunNeededS = 1.0f;
constexpr float kStandingMs = 1.0f;
constexpr float kLearnMaxAglM = 5.0f;
constexpr float kLearnToleranceM = 0.01f;
constexpr float kLearnStableS = 5.0f;
constexpr float kPendingToleranceM = 0.005f;
constexpr float kOffHeightM = 0.3f;
constexpr float kFloatingMaxM = 60.0f;
constexpr float kLevelShownDeg = 0.05f;
constexpr float kTiltedDeg = 6.0f;
constexpr float kMoveAboveParkedM = 0.25f;
constexpr uint32_t kMaxMoves = 8;
constexpr uint32_t kMaxLevels = 2;
constexpr float kActionGapS = 1.0f;
constexpr float kCalmS = 1.0f;

const char* bool_text(bool b) { return b ? "true" : "false"; }

}  // namespace

// Any kind other than Move, Release and Level is written as load_check.
const char* GuardOutcome::type() const {
  switch (kind) {
    case Kind::Move: return "load_guard";
    case Kind::Release: return "load_release";
    case Kind::Level: return "load_level";
    case Kind::Check:
    default: return "load_check";
  }
}

std::string GuardOutcome::json() const {
  JsonObject o;
  o.add("since_load_s", since_load_s, 1)
      .add("agl_m", agl_m, 2)
      .raw("on_ground", bool_text(on_ground))
      .add("gs_ms", gs_ms, 1)
      .raw("engines_off", bool_text(engines_off));
  if (parked_agl_m) {
    o.add("parked_agl_m", *parked_agl_m, 2);
  } else {
    // Until a height is learned, the field holds the text unknown.
    o.add("parked_agl_m", "unknown");
  }
  o.add("pitch_deg", pitch_deg, 1)
      .add("roll_deg", roll_deg, 1)
      .raw("gears_on_ground", std::to_string(gears_on_ground))
      .raw("gears", std::to_string(gears));
  if (kind == Kind::Move) {
    o.add("move_m", move_m, 2).raw("move_number", std::to_string(moves));
  } else if (kind == Kind::Level) {
    o.raw("level_number", std::to_string(level_number)).raw("rehold", bool_text(rehold));
  } else if (kind == Kind::Release) {
    o.raw("moves", std::to_string(moves))
        .raw("levels", std::to_string(levels))
        .raw("override_lost", std::to_string(override_lost))
        .raw("g_warning_off", bool_text(g_warning_off));
  }
  return o.close();
}

// Starts an active period from defaults, keeping only the learned height, its dirty flag, the
// candidate and level_roll.
void LoadGuard::arm() {
  LoadGuard armed;
  armed.active = true;
  armed.parked_agl_m = parked_agl_m;
  armed.parked_dirty = parked_dirty;
  armed.candidate_agl = candidate_agl;
  armed.level_roll = level_roll;
  *this = armed;
}

void LoadGuard::hold() {
  holding = true;
  track_moves = true;
  held = 0;
  settle = 0;
  // A hold started here lasts at least 8 s before a calm release, whereas a rehold from a
  // levelling uses 0.
  hold_min = 8;
}

// Ends any period and keeps only the learned height and its dirty flag.
void LoadGuard::reset() {
  LoadGuard fresh;
  fresh.parked_agl_m = parked_agl_m;
  fresh.parked_dirty = parked_dirty;
  *this = fresh;
}

std::vector<GuardOutcome> LoadGuard::tick(const Sample& s, float dt) {
  std::vector<GuardOutcome> out;
  // Example: dt 3 gives 1 and -2 gives 0. NaN fails both comparisons and would give 1, hence the
  // extra check.
  float dtc = dt < 0.0f ? 0.0f : (dt < kMaxStepS ? dt : kMaxStepS);
  if (std::isnan(dt)) dtc = 0.0f;
  bool engines_off = s.n2[0] < kEnginesOffN2 && s.n2[1] < kEnginesOffN2;
  if (s.crashed) crashed = true;

  // Simulator time that has really run: a paused or stalled simulator restarts the run.
  float step = 0;
  // step is the simulator time that really passed, capped at dtc. run grows only when the
  // simulator advanced at least a quarter of dtc; with dtc 0.1, an advance of 0.02 resets run to
  // 0.
  float d = s.sim_t - last_sim_t;
  if (last_sim_t >= 0.0f && d > 0.0f) {
    step = d < dtc ? d : dtc;
    run = d >= 0.25f * dtc ? run + step : 0.0f;
  } else {
    run = 0;
  }
  last_sim_t = s.sim_t;

  // Learning the parked height, also while no period runs.
  bool learnable = (!active || elapsed >= kLearnFromS) && !crashed && s.on_ground &&
                   s.gs_ms < kStandingMs && engines_off && std::isfinite(s.agl_m) &&
                   s.agl_m >= 0.0f && s.agl_m < kLearnMaxAglM;
  if (learnable) {
    if (std::fabs(candidate_agl - s.agl_m) > kLearnToleranceM) stable = 0;
    stable += dtc;
    candidate_agl = s.agl_m;
    if (stable >= kLearnStableS &&
        (!parked_agl_m || std::fabs(*parked_agl_m - s.agl_m) > kLearnToleranceM)) {
      parked_agl_m = s.agl_m;
      parked_dirty = true;
    }
  } else {
    stable = 0;
  }

  if (!active) return out;
  elapsed += dtc;
  since_move += dtc;
  since_level += dtc;

  auto outcome = [&](GuardOutcome::Kind kind) {
    GuardOutcome g;
    g.kind = kind;
    g.since_load_s = elapsed;
    g.agl_m = s.agl_m;
    g.on_ground = s.on_ground;
    g.gs_ms = s.gs_ms;
    g.engines_off = engines_off;
    g.parked_agl_m = parked_agl_m;
    g.pitch_deg = s.pitch_deg;
    g.roll_deg = s.roll_deg;
    g.gears = s.gears;
    g.gears_on_ground = s.gears_on_ground;
    return g;
  };

  // End of the period, judged with the hold time before this step.
  if (holding) {
    // A holding period ends with a release after 60 s, or once it has been held 15 s, has lasted
    // 20 s and has run 1 s.
    if (elapsed >= kPeriodS || (held >= kReleaseHeldS && elapsed >= kLearnFromS && run >= kRunNeededS)) {
      active = false;
      holding = false;
      GuardOutcome r = outcome(GuardOutcome::Kind::Release);
      r.moves = moves;
      r.levels = levels;
      out.push_back(r);
      return out;
    }
  } else if (elapsed >= kPeriodS || (elapsed >= kLearnFromS && run >= kRunNeededS)) {
    active = false;
    return out;
  }

  // At most two checks are made, at the times in kGuardCheckAt.
  if (checks < 2 && elapsed >= kGuardCheckAt[checks]) {
    checks += 1;
    out.push_back(outcome(GuardOutcome::Kind::Check));
  }
  // No action is taken until the simulator has run 1 s without a stall.
  if (run < kRunNeededS) return out;

  // The situation.
  float eff = s.agl_m;
  // While the reported height stays within 5 mm of the height at the first pending move, the
  // pending moves are added to it, so repeated moves do not pile up before the simulator applies
  // them.
  if (move_ref) {
    if (std::fabs(s.agl_m - *move_ref) < kPendingToleranceM) {
      eff = *move_ref + pending_move;  // the simulator has not applied the moves yet
    } else {
      move_ref.reset();
      pending_move = 0;
    }
  }
  // Judged against the learned parked height: a move puts the aircraft 0.25 m above it,
  // which must not count as floating again.
  float parked = parked_agl_m ? *parked_agl_m : 0.0f;
  float off_limit = parked_agl_m ? parked + kOffHeightM : kOffHeightM;
  bool floating = !s.on_ground && eff > off_limit && eff <= kFloatingMaxM;
  bool still = holding || s.gs_ms < kStandingMs;
  bool parked_like = engines_off && still;
  bool tilted;
  // level_pitch is set by a levelling. While the attitude still matches it within 0.05 deg, the
  // aircraft is not judged tilted.
  if (level_pitch && std::fabs(s.pitch_deg - *level_pitch) < kLevelShownDeg &&
      std::fabs(s.roll_deg - level_roll) < kLevelShownDeg) {
    tilted = false;  // the levelling has not shown yet
  } else {
    level_pitch.reset();
    tilted = std::fabs(s.pitch_deg) > kTiltedDeg || std::fabs(s.roll_deg) > kTiltedDeg;
  }
  bool low = s.on_ground || eff <= off_limit;
  // case_a is a tilted aircraft near the ground. case_b is an untilted one below -0.3 m or
  // floating. Both need engines off and standing or held.
  bool case_a = parked_like && low && tilted;
  bool case_b = !case_a && parked_like && (eff < -kOffHeightM || floating);

  bool moved = false;
  // Example: parked 0.4 and height 2.0 gives a move of 0.25 + 0.4 - 2.0 = -1.35 m. At most 8 moves
  // are made, 1 s apart.
  if ((case_a && eff < -kOffHeightM) || case_b) {
    if (moves < kMaxMoves && since_move >= kActionGapS) {
      moves += 1;
      since_move = 0;
      GuardOutcome m = outcome(GuardOutcome::Kind::Move);
      m.move_m = kMoveAboveParkedM + parked - eff;
      m.moves = moves;
      m.engines_off = true;
      if (track_moves) {
        if (!move_ref) {
          move_ref = s.agl_m;
          pending_move = m.move_m;
        } else {
          pending_move += m.move_m;
        }
      }
      out.push_back(m);
      moved = true;
    }
  }

  bool levelled = false;
  // At most 2 levellings are made, 1 s apart. One made while not holding starts a new hold with
  // hold_min 0 and is flagged rehold.
  if (case_a && levels < kMaxLevels && since_level >= kActionGapS) {
    levels += 1;
    since_level = 0;
    GuardOutcome l = outcome(GuardOutcome::Kind::Level);
    l.level_number = levels;
    if (!holding) {
      l.rehold = true;
      holding = true;
      track_moves = true;
      held = 0;
      settle = 0;
      hold_min = 0;
    }
    level_pitch = s.pitch_deg;
    level_roll = s.roll_deg;
    out.push_back(l);
    levelled = true;
  }

  // A hold is released once 8 moves are used, 15 s are held, or both levellings are spent on a
  // tilted aircraft. If the situation is calm, 1 s of settling past hold_min also releases it. A
  // step with a move or a levelling never releases.
  if (holding) {
    bool release = false;
    if (levelled) {
      held += step;
      settle = 0;
    } else if (case_a || case_b) {
      held += step;
      settle = 0;
      release = !moved && (moves >= kMaxMoves || held >= kReleaseHeldS || (case_a && levels >= kMaxLevels));
    } else {
      held += step;
      settle += step;
      release = moves >= kMaxMoves || (settle >= kCalmS && held >= hold_min) || held >= kReleaseHeldS;
    }
    if (release) {
      holding = false;
      GuardOutcome r = outcome(GuardOutcome::Kind::Release);
      r.moves = moves;
      r.levels = levels;
      out.push_back(r);
    }
  }
  return out;
}

}  // namespace qmw
