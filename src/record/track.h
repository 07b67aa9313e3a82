#pragma once
// The track of the flight: when a sample is due and its payload.
#include <string>

#include "common/sample.h"

namespace qmw {

struct Recorder {
  float since_last = 1e9f;  // the first due sample comes at once
  bool was_airborne = false;
  float burst_left = 0;

  void reset() { *this = Recorder{}; }
  // Once per flight-loop step: every second while force or airborne, every step for
  // five seconds after a touchdown.
  bool due(bool force, bool airborne, float dt);
};

// The payload of one "sample" line of the track file.
std::string track_line(const Sample& s);

}  // namespace qmw
