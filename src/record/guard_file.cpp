#include "record/guard_file.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "common/files.h"
#include "common/log.h"
#include "common/numbers.h"
#include "record/json.h"

namespace qmw {
namespace {

constexpr const char* kComment =
    "# The height of the aircraft's lowest point above the ground when parked on this PC (decision 062).";
constexpr const char* kKey = "parked_agl_m";
constexpr float kMaxParkedM = 5.0f;
// Bounds on what one line of a damaged or foreign file can make us hold: a key longer
// than ours cannot be ours, and of the value only its first bytes after the blanks are
// kept, far more than a number needs.
constexpr size_t kMaxKeyBytes = 64;
constexpr size_t kMaxValueBytes = 256;
// The file is read on the main thread at activation; a real one is two short lines, so
// nothing past this is looked at (gigabytes would hold the simulator for a minute).
constexpr uint64_t kMaxGuardBytes = uint64_t{8} << 20;

bool in_range(float v) { return std::isfinite(v) && v >= 0.0f && v < kMaxParkedM; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The number at the start of the text as strtof takes it; empty when there is none (a
// value line without a number sets no height).
std::optional<float> leading_number(std::string_view text) {
  const FloatRead read = read_float(text);
  if (read.length == 0) return std::nullopt;
  return read.value;
}

// One line met byte by byte, without holding it: whether its key (the text before the
// first '=' without trailing blanks and tabs) is ours, and the start of its value.
struct LineScan {
  bool after_eq = false;
  bool key_broken = false;  // more than the key, or a blank inside or before it
  bool blank_pending = false;
  std::string key;
  std::string value;

  void take(char c) {
    if (after_eq) {
      if (value.empty() && is_space(c)) return;  // leading white space is skipped
      if (value.size() < kMaxValueBytes) value.push_back(c);
      return;
    }
    if (c == '=') {
      after_eq = true;
      return;
    }
    if (c == ' ' || c == '\t') {
      blank_pending = true;
    } else if (blank_pending || key.size() >= kMaxKeyBytes) {
      key_broken = true;
    } else {
      key.push_back(c);
    }
  }

  std::optional<float> result() const {
    if (!after_eq || key_broken || key != kKey) return std::nullopt;
    std::optional<float> v = leading_number(value);
    if (!v || !in_range(*v)) return std::nullopt;
    return v;
  }

  void clear() {
    after_eq = key_broken = blank_pending = false;
    key.clear();
    value.clear();
  }
};

std::optional<float> read_lines_of(const std::string& path) {
  ReadBounds bounds;
  bounds.max_bytes = kMaxGuardBytes;
  bounds.refuse_larger = false;  // a value near the top of a huge file still counts
  LineScan line;
  std::optional<float> found;
  // Met byte by byte without holding a line: a line of any length costs nothing.
  const ReadResult r = read_chunks(path, bounds, [&](std::string_view piece) {
    for (const char c : piece) {
      if (c == '\n') {
        found = line.result();
        if (found) return false;
        line.clear();
      } else {
        line.take(c);
      }
    }
    return true;
  });
  if (found) return found;
  if (r.status == ReadStatus::TooLarge) {
    // The line being read when the bound came is not whole: it gives no value.
    log_warn("load guard: " + log_escaped(path) + " is longer than any guard file: only its first " +
             std::to_string(kMaxGuardBytes) + " bytes were read");
    return std::nullopt;
  }
  if (!r.ok()) return std::nullopt;
  return line.result();
}

}  // namespace

std::optional<float> read_guard_file(const std::string& path) {
  try {
    // Without blocking on a pipe, and only a regular file: a device could be endless.
    return read_lines_of(path);
  } catch (...) {
    return std::nullopt;
  }
}

bool write_guard_file(const std::string& path, float parked_agl_m) {
  if (!in_range(parked_agl_m)) return false;
  try {
    std::string text = std::string(kComment) + "\n" + kKey + " = " + fixed_text(parked_agl_m, 3) + "\n";
    // The old file stays whole until the new one is complete: a crash or a full disk in
    // between leaves the learned height as it was. The new file is a fresh one of its own
    // name, so nothing planted beside the file (a FIFO) can block this open.
    Replacement fresh;
    if (!begin_replacing(path, fresh)) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), fresh.file) == text.size();
    return finish_replacing(fresh, path, written);
  } catch (...) {
    return false;
  }
}

void load_parked_height(const std::string& path, LoadGuard& guard) {
  if (guard.parked_dirty && guard.parked_agl_m) return;
  guard.parked_agl_m = read_guard_file(path);
  guard.parked_dirty = false;
}

bool GuardSaver::save(const std::string& path, LoadGuard& guard, double now, bool force) {
  if (!guard.parked_dirty || !guard.parked_agl_m) return false;
  if (!force && failed_at && now - *failed_at < kGuardRetryS && now >= *failed_at) return false;
  if (write_guard_file(path, *guard.parked_agl_m)) {
    guard.parked_dirty = false;
    failed_at.reset();
    warned = false;
    return true;
  }
  failed_at = now;
  if (!warned) {
    warned = true;
    log_warn("load guard: cannot write " + log_escaped(path) + "; the parked height " +
             fixed_text(*guard.parked_agl_m) + " m is kept and saved again later");
  }
  return false;
}

}  // namespace qmw
