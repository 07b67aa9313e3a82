#pragma once
#include <cstdint>
#include <string>

namespace qmw {

// Colour and role of a window line.
enum class Tone : std::int32_t { Normal = 0, Muted = 1, Warning = 2, Heading = 3, Good = 4, Alert = 5 };

// Who holds the airframe's lease, as the companion publishes it.
enum class LeaseState : std::int32_t { NotBooked = 0, Yours = 1, Theirs = 2, Lost = 3 };

// One line of the status window; a negative bar means no bar.
struct Line {
  Tone tone = Tone::Normal;
  std::string text;
  float bar = -1.0f;

  bool operator==(const Line&) const = default;
};

}  // namespace qmw
