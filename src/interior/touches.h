#pragma once
// Counts the pilot's touches of the cockpit controls and hands them out as "touches" payloads.
// Main thread only: it reads the controls' datarefs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "XPLMDataAccess.h"
#include "interior/controls.h"

namespace qmw {

struct Touches {
  struct Watched {
    dirt::Control control;
    XPLMDataRef ref = nullptr;
    XPLMDataRef snd_ref = nullptr;  // the control's "_snd" companion, when the aircraft has one
    float last_value = 0.0f;
    float rest_value = 0.0f;
    float last_snd = 0.0f;
    float still_time = 1.0f;
    float since_touch = 0.2f;
    bool primed = false;
    uint32_t touches = 0;
  };

  std::vector<Watched> watched;
  float since_sample = 0.0f;
  uint64_t touches_total = 0;

  void bind(const std::vector<dirt::Control>& controls);
  void unbind();
  void tick(float dt);
  std::vector<std::string> drain_lines(std::size_t max_bytes);
};

}  // namespace qmw
