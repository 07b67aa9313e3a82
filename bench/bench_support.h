#pragma once
// Shared set-up of the interior benchmarks: one synthetic aircraft per process, in a temp folder.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "synthetic_aircraft.h"

namespace qmw::bench {

inline const SyntheticAircraft& aircraft() {
  static const SyntheticAircraft kAircraft = [] {
    const auto dir = std::filesystem::temp_directory_path() / ("qmw_bench_aircraft_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    return write_synthetic_aircraft(dir, 100ull << 20);
  }();
  return kAircraft;
}

// Removes the aircraft's folder when the program ends.
struct AircraftCleanup {
  ~AircraftCleanup() {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                    ("qmw_bench_aircraft_" + std::to_string(getpid())), ec);
  }
};

// Peak resident memory in bytes (VmHWM); reset_peak() starts a new measuring window.
inline double peak_bytes() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) * 1024.0;
  }
  return 0.0;
}
inline double resident_bytes() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) * 1024.0;
  }
  return 0.0;
}
inline void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace qmw::bench
