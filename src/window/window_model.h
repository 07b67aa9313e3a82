#pragma once
// The status window's text: pure functions from a snapshot to the lines drawn.
#include <array>
#include <string>
#include <vector>

#include "common/identity.h"
#include "common/window_input.h"
#include "common/line.h"

namespace qmw {

// "%d:%02d" of whole minutes and seconds; negative counts as 0.
std::string clock_text(int seconds);

// "7 s", "59 min", "1 h 05 min": rounded down, negative gives "0 s".
std::string duration_text(int seconds);

// "MM:SS" below an hour, "H:MM:SS" from an hour on; negative, not finite or
// too large for an int gives "00:00".
std::string sim_time_text(float seconds);

// "level N of 4" with N clamped to 0..4.
std::string level_text(int level);

// Dust, spots and streaks in per cent ("dust 20%, streaks 100%"), or "none".
std::string stains_line(const std::array<float, 3>& levels);

// A Normal line "label: level N of 4" with a bar of the value clamped to 0..1
// (not a number stays not a number).
Line condition_bar(const std::string& label, float value, int level, bool shown);

// "passenger", "pilot in the left seat", "role 5 in the seat 3", ...
std::string shared_role_text(const SharedCockpit& cockpit);

// Who holds the lease, as one line without a bar.
Line lease_line(bool active, LeaseState state, const std::string& holder, int expires_in_s);

// The maintenance note with its countdown; called only for a non-empty note.
Line maintenance_line(const WindowInput& input);

// The whole window, top to bottom.
std::vector<Line> window_lines(const WindowInput& input);

}  // namespace qmw
