#pragma once
// The guard file: the parked height learned on this PC, kept across simulator restarts.
#include <optional>
#include <string>

#include "record/guard.h"

namespace qmw {

// The first valid "parked_agl_m" value in [0, 5) of the file; empty when the file cannot
// be read, is not a regular file or holds none. A value line without a number is no
// value. Lines of any length are read with bounded memory. Only the file's first 8 MiB are
// read: a longer file gives one warning, and a value before that point stands.
std::optional<float> read_guard_file(const std::string& path);

// Replaces the file with the comment line and the value with three decimals: written to a
// fresh file beside it and renamed over the file, so the old file stays whole until then. True
// only when the value is in [0, 5) and the data was written, flushed, the file closed
// and renamed without error.
bool write_guard_file(const std::string& path, float parked_agl_m);

// At activation: the stored height, unless a learned one still waits to be saved (it is
// newer than the file).
void load_parked_height(const std::string& path, LoadGuard& guard);

// Saving the learned height with a failing disk: the value stays in memory and marked
// dirty, a new attempt comes at most every kGuardRetryS seconds, and the failure is
// logged once until a save succeeds again.
inline constexpr double kGuardRetryS = 5.0;

struct GuardSaver {
  std::optional<double> failed_at;  // the clock of the last failed attempt
  bool warned = false;

  // When guard.parked_dirty and a height is known: writes it (now = any monotonic
  // clock in seconds); force ignores the retry pause (deactivation, disable). Clears
  // parked_dirty on success. True when the file was written.
  bool save(const std::string& path, LoadGuard& guard, double now, bool force = false);
};

}  // namespace qmw
