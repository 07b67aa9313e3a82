/*
 * Plain value types that carry one copied snapshot of everything the status window's lines are
 * built from. Building the lines therefore reads only this struct, never live state, and two
 * snapshots can be compared or kept apart freely. The struct draws on Identity, SharedCockpit and
 * LeaseState from the shared headers.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/identity.h"
#include "common/line.h"

namespace qmw {

// Simulator time and type of one written event.
struct RecentEvent {
  float sim_t = 0;
  std::string type;
};

// Everything the window's lines are built from; owns copies of all of it.
struct WindowInput {
  std::string version;
  bool active = false;
  // Holds no value when no identity is at hand.
  std::optional<Identity> identity;
  LeaseState lease_state = LeaseState::NotBooked;
  std::string lease_holder;
  int lease_expires_in_s = 0;
  std::string airframe_uuid;
  SharedCockpit shared_cockpit;
  std::string maintenance_note;
  int maintenance_seconds_left = 0;
  int compat_state = 0;
  std::string compat_note;
  std::string airframe_name;
  int airframe_version = 0;
  float dirt_windshield_shown = 0;
  // Exactly three entries, as doors in Sample also has.
  float stain_targets[3] = {0, 0, 0};
  float dirt_exterior = 0;
  float dirt_cabin = 0;
  int dirt_level_windshield = 0;
  int dirt_level_exterior = 0;
  int dirt_level_cabin = 0;
  float dirt_cockpit = 0;
  int dirt_level_cockpit = 0;
  // These four counters are 64-bit, so long sessions do not wrap them.
  std::uint64_t controls_watched = 0;
  std::uint64_t touches_total = 0;
  std::uint64_t marks_placed = 0;
  std::uint64_t marks_shown = 0;
  bool dirt_enabled = false;
  bool condition_details = false;
  int slot_seconds_left = 0;
  bool engine_running[2] = {false, false};
  bool apu_running = false;
  bool airborne = false;
  bool events_open = false;
  std::string events_path;
  std::uint32_t events_written = 0;
  // Copies of the events, so the window keeps them after the writer moves on; may be empty.
  std::vector<RecentEvent> recent;
};

}  // namespace qmw
