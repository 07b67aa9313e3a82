#pragma once
// A short script of samples for the detector: change the current sample, run steps.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "record/events.h"

namespace qmw::test {

struct Script {
  Detector detector;
  Sample s = initial_sample();
  float dt = 0.25f;
  std::vector<Event> all;

  Script() {
    s.on_ground = true;
    s.sim_t = 100.0f;
    s.mass_kg = 30000.0f;
    s.fuel_kg = 5000.0f;
  }

  // Runs n steps with the current sample; the simulator time advances by dt before each
  // step but the first. Returns the events of these steps.
  std::vector<Event> run(int n = 1) {
    std::vector<Event> got;
    for (int i = 0; i < n; ++i) {
      if (!detector.first_sample) s.sim_t += dt;
      std::vector<Event> e = detector.step(s, dt);
      got.insert(got.end(), e.begin(), e.end());
    }
    all.insert(all.end(), got.begin(), got.end());
    return got;
  }

  std::vector<Event> flush() {
    std::vector<Event> e = detector.flush();
    all.insert(all.end(), e.begin(), e.end());
    return e;
  }
};

inline std::vector<std::string> types(const std::vector<Event>& events) {
  std::vector<std::string> out;
  for (const Event& e : events) out.push_back(e.type);
  return out;
}

inline std::vector<std::string> keys(const std::string& json_text) {
  std::vector<std::string> out;
  nlohmann::ordered_json j = nlohmann::ordered_json::parse(json_text);
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

inline const Event* find(const std::vector<Event>& events, const std::string& type) {
  for (const Event& e : events) {
    if (e.type == type) return &e;
  }
  return nullptr;
}

}  // namespace qmw::test
