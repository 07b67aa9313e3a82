/*
 * Builds the status window's lines from a WindowInput snapshot. window_lines chooses which
 * sections appear and in which tone, and the helpers turn seconds, counts and fractions into
 * fixed-format text. The code keeps no state, and all numbers go through to_chars, so the output
 * does not depend on the locale. A dormant input gives a short list: compatibility notes, the
 * dormant notice, the lease, maintenance and recent events. An active input adds the airframe,
 * lease, optional condition, slot and flight sections, and also ends with the latest events.
 */
#include "window/window_model.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace qmw {
namespace {

// Decimal integers without grouping, whatever the process locale.
template <typename T>
std::string num(T value) {
  // 32 chars hold any integer type that to_chars accepts here.
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// At least two digits, zero-padded ("%02d" of a non-negative value).
std::string two(int value) {
  // 7 gives "07" and 42 stays "42"; a negative such as -5 already has two chars and is left as
  // "-5".
  std::string text = num(value);
  return text.size() < 2 ? "0" + text : text;
}

// A bar of -1 marks a line with no progress bar, since window.cpp draws a bar only when bar >= 0.
Line plain(Tone tone, std::string text) { return Line{tone, std::move(text), -1.0f}; }

// Takes the first eight characters, or the whole uuid when it is shorter; substr starting at 0
// never throws.
std::string uuid_prefix(const std::string& uuid) { return uuid.substr(0, 8); }

// Splits on either separator: "a/b\\c.txt" gives "c.txt", a path with none comes back whole, and a
// trailing separator gives an empty name.
std::string file_name_of(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Shows only the last eight events, oldest first: with 11 events, first is 3 and indices 3..10 are
// shown. An empty list adds nothing, not even the heading.
void add_recent(std::vector<Line>& lines, const std::vector<RecentEvent>& recent) {
  if (recent.empty()) return;
  lines.push_back(plain(Tone::Heading, "Latest events"));
  std::size_t first = recent.size() > 8 ? recent.size() - 8 : 0;
  for (std::size_t i = first; i < recent.size(); ++i)
    lines.push_back(plain(Tone::Normal, "  " + sim_time_text(recent[i].sim_t) + "  " + recent[i].type));
}

}  // namespace

// Minutes are not capped, so 3725 gives "62:05"; negatives clamp to "0:00".
std::string clock_text(int seconds) {
  if (seconds < 0) seconds = 0;
  return num(seconds / 60) + ":" + two(seconds % 60);
}

// Whole units, truncated: 59 gives "59 s", 119 gives "1 min", 3725 gives "1 h 02 min".
std::string duration_text(int seconds) {
  if (seconds < 0) return "0 s";
  if (seconds < 60) return num(seconds) + " s";
  if (seconds < 3600) return num(seconds / 60) + " min";
  return num(seconds / 3600) + " h " + two(seconds % 3600 / 60) + " min";
}

// 75.9 gives "01:15"; 3725 switches to hours and gives "1:02:05".
std::string sim_time_text(float seconds) {
  // Also rejects NaN; the upper bound keeps the conversion to int defined.
  if (!(seconds >= 0.0f) || !(seconds < 2147483648.0f)) return "00:00";
  int n = static_cast<int>(seconds);
  if (n < 3600) return two(n / 60) + ":" + two(n % 60);
  return num(n / 3600) + ":" + two(n % 3600 / 60) + ":" + two(n % 60);
}

// Clamped to 0..4, so 7 gives "level 4 of 4".
std::string level_text(int level) {
  if (level < 0) level = 0;
  if (level > 4) level = 4;
  return "level " + num(level) + " of 4";
}

// Each level is a fraction. Values in 0..1 are rounded to a percent and dropped when that rounds
// to 0; anything above 1 shows as 100%. NaN, infinite and negative values are skipped. {0.004,
// 0.236, 3} gives "spots 24%, streaks 100%", and when every entry is skipped the result is "none".
std::string stains_line(const std::array<float, 3>& levels) {
  static const char* const kStainNames[3] = {"dust", "spots", "streaks"};
  std::string result;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    float value = levels[i];
    if (!std::isfinite(value) || value < 0.0f) continue;
    long percent = 100;
    if (value <= 1.0f) {
      float scaled = value * 100.0f;
      percent = std::lround(scaled);
      if (percent < 1) continue;
    }
    if (!result.empty()) result += ", ";
    result += kStainNames[i];
    result += " " + num(percent) + "%";
  }
  return result.empty() ? "none" : result;
}

// The text carries the level and the bar carries the value clamped to 0..1; a NaN value passes
// both tests unchanged, so window.cpp draws that line as plain text.
Line condition_bar(const std::string& label, float value, int level, bool shown) {
  std::string text = label + ": " + level_text(level);
  if (!shown) text += " (hidden)";
  float bar = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
  return Line{Tone::Normal, std::move(text), bar};
}

// Seats 0 and 1 and roles 0..2 are named and other numbers are printed: role 5 in seat 3 gives
// "role 5 in the seat 3".
std::string shared_role_text(const SharedCockpit& cockpit) {
  std::string seat = cockpit.my_pilot_seat == 0   ? "left seat"
                     : cockpit.my_pilot_seat == 1 ? "right seat"
                                                  : "seat " + num(cockpit.my_pilot_seat);
  switch (cockpit.my_role) {
    case 0: return "passenger";
    case 1: return "pilot in the " + seat;
    case 2: return "captain in the " + seat;
    default: return "role " + num(cockpit.my_role) + " in the " + seat;
  }
}

// Theirs, Lost and Yours give the same line whatever active is; only the other states depend on
// it. Yours comes back in the normal tone, and window_lines raises it to good.
Line lease_line(bool active, LeaseState state, const std::string& holder, int expires_in_s) {
  switch (state) {
    case LeaseState::Theirs:
      return plain(Tone::Warning, "With " + (holder.empty() ? std::string("someone else") : holder) +
                                      ": fly this aircraft only after booking it yourself");
    case LeaseState::Lost:
      return plain(Tone::Warning,
                   "The aircraft is no longer yours: return it from the app as soon as X-Plane is closed");
    case LeaseState::Yours:
      return plain(Tone::Normal, "Yours: " + duration_text(expires_in_s) + " left at the last heartbeat");
    default:
      break;
  }
  if (!active) return plain(Tone::Muted, "Not booked");
  return plain(Tone::Warning, "Nobody booked this aircraft: this flight will not be recorded");
}

// A countdown of at least one second comes first. Without one, a note containing " left" or "under
// way" still gets the warning; any other note gets the good tone.
Line maintenance_line(const WindowInput& input) {
  const std::string& note = input.maintenance_note;
  int seconds = input.maintenance_seconds_left;
  if (seconds >= 1)
    return plain(Tone::Warning,
                 "Maintenance: " + note + ", " + clock_text(seconds) + " to go. The aircraft is not to be flown");
  if (note.find(" left") != std::string::npos || note.find("under way") != std::string::npos)
    return plain(Tone::Warning, "Maintenance: " + note + ". The aircraft is not to be flown");
  return plain(Tone::Good, "Maintenance: " + note);
}

std::vector<Line> window_lines(const WindowInput& in) {
  std::vector<Line> lines;
  lines.reserve(32);
  lines.push_back(plain(Tone::Heading, "Quenmarrow " + in.version));
  // States 2 and 3 both give the alert, with a fixed text when there is no note; state 1 warns
  // only when there is a note, and other values add nothing.
  if (in.compat_state == 2 || in.compat_state == 3) {
    std::string note =
        in.compat_note.empty() ? "the plugin, the companion and the platform are not in step" : in.compat_note;
    lines.push_back(
        plain(Tone::Alert, "Update required: " + note + ". Nothing of this flight is recorded until they are"));
  } else if (in.compat_state == 1 && !in.compat_note.empty()) {
    lines.push_back(plain(Tone::Warning, "Update available: " + in.compat_note));
  }

  // Returns early: none of the airframe, condition, slot or flight sections is built while
  // dormant.
  if (!in.active) {
    lines.push_back(plain(Tone::Normal, "No Challenger 650 loaded: the plugin is dormant"));
    lines.push_back(lease_line(false, in.lease_state, in.lease_holder, in.lease_expires_in_s));
    if (!in.maintenance_note.empty()) lines.push_back(maintenance_line(in));
    add_recent(lines, in.recent);
    return lines;
  }

  // "the host" is used only in the shared-cockpit and watching lines here; lease_line receives the
  // raw holder and applies its own default.
  const std::string holder = in.lease_holder.empty() ? "the host" : in.lease_holder;
  const SharedCockpit& cockpit = in.shared_cockpit;
  // A guest needs an active shared cockpit; guest lines then replace the identity lines even when
  // an identity is known.
  const bool guest = cockpit.is_active && cockpit.is_guest;

  lines.push_back(plain(Tone::Heading, "Airframe"));
  if (guest) {
    lines.push_back(plain(Tone::Normal, "Shared cockpit: " + holder + "'s aircraft, flown from their PC"));
    lines.push_back(plain(Tone::Muted, "You are " + shared_role_text(cockpit) +
                                           (cockpit.my_name.empty() ? "" : " as " + cockpit.my_name) +
                                           "; nothing of this aircraft is kept on this PC"));
  } else if (in.identity) {
    lines.push_back(plain(Tone::Normal, "Airframe " + in.identity->reg + ", MSN " + num(in.identity->msn) +
                                            ", SELCAL " + in.identity->selcal));
    lines.push_back(plain(Tone::Muted, "uuid " + in.identity->uuid));
  } else {
    lines.push_back(plain(Tone::Normal, "Airframe: identity pending (the CL650 has not registered its datarefs yet)"));
  }
  // True only when both uuids are known and differ. booked_other therefore implies identity is
  // set, which lets the warning below read identity->reg.
  const bool booked_other =
      !in.airframe_uuid.empty() && in.identity && in.airframe_uuid != in.identity->uuid;
  if (!in.airframe_name.empty() && !booked_other)
    lines.push_back(plain(Tone::Muted, "On the platform: " + in.airframe_name +
                                           (in.airframe_version >= 1 ? ", entry " + num(in.airframe_version) : "")));

  lines.push_back(plain(Tone::Heading, "Who has it"));
  Line lease = lease_line(true, in.lease_state, in.lease_holder, in.lease_expires_in_s);
  if (in.lease_state == LeaseState::Yours) lease.tone = Tone::Good;
  lines.push_back(std::move(lease));
  if (in.lease_state == LeaseState::Theirs && !in.airframe_uuid.empty())
    lines.push_back(plain(Tone::Muted, "Your app is watching " + holder + "'s flight: it is recorded under " + holder));
  if (in.lease_state == LeaseState::Yours && booked_other)
    lines.push_back(plain(Tone::Warning, "You booked " + uuid_prefix(in.airframe_uuid) + "..., but " +
                                             in.identity->reg + " (" + uuid_prefix(in.identity->uuid) +
                                             "...) is loaded: its flight will not count"));
  if (cockpit.is_active && !cockpit.is_guest)
    lines.push_back(plain(Tone::Normal, "Shared cockpit on: your app shares the key with the members"));
  if (guest)
    lines.push_back(plain(Tone::Warning, "Shared cockpit as a guest: this PC records nothing of the flight; " +
                                             holder + "'s app does"));
  if (!in.maintenance_note.empty()) lines.push_back(maintenance_line(in));

  if (in.condition_details) {
    lines.push_back(plain(Tone::Heading, "Condition"));
    lines.push_back(
        condition_bar("Windshield bugs", in.dirt_windshield_shown, in.dirt_level_windshield, in.dirt_enabled));
    // Only the windshield bar and the stains line show "(hidden)" when dirt is off; the other
    // three bars pass true.
    lines.push_back(plain(Tone::Muted,
                          "Stains on the glass: " +
                              stains_line({in.stain_targets[0], in.stain_targets[1], in.stain_targets[2]}) +
                              (in.dirt_enabled ? "" : " (hidden)")));
    lines.push_back(condition_bar("Exterior dirt", in.dirt_exterior, in.dirt_level_exterior, true));
    lines.push_back(condition_bar("Cabin", in.dirt_cabin, in.dirt_level_cabin, true));
    lines.push_back(condition_bar("Cockpit grime", in.dirt_cockpit, in.dirt_level_cockpit, true));
    // The hands and grime counts appear only when at least one control is watched.
    if (in.controls_watched != 0)
      lines.push_back(plain(Tone::Muted, "Hands: " + num(in.controls_watched) + " controls watched, " +
                                             num(in.touches_total) + " touches this session; grime: " +
                                             num(in.marks_placed) + " marks placed, " + num(in.marks_shown) +
                                             " shown"));
  }

  // The slot section appears only with at least one second left.
  if (in.slot_seconds_left >= 1) {
    lines.push_back(plain(Tone::Heading, "Your slot"));
    lines.push_back(
        plain(Tone::Good, clock_text(in.slot_seconds_left) + " to start flying; ten more minutes from the app"));
  }

  lines.push_back(plain(Tone::Heading, "Flight"));
  auto state = [](bool on) { return std::string(on ? "running" : "off"); };
  lines.push_back(plain(Tone::Normal, "Engines: 1 " + state(in.engine_running[0]) + ", 2 " +
                                          state(in.engine_running[1]) + "; APU " + state(in.apu_running) + "; " +
                                          (in.airborne ? "airborne" : "on the ground")));
  // Shows only the file name of the events path, without its folders.
  if (in.events_open)
    lines.push_back(plain(Tone::Muted, num(in.events_written) + " events in " + file_name_of(in.events_path)));
  else
    lines.push_back(plain(Tone::Warning, "No event file: the events of this flight are lost (see Log.txt)"));
  add_recent(lines, in.recent);
  return lines;
}

}  // namespace qmw
