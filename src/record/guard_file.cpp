#include "record/guard_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <system_error>

#include "plugin/log.h"
#include "record/json.h"

namespace qmw {
namespace {

constexpr const char* kComment =
    "# The height of the aircraft's lowest point above the ground when parked on this PC (decision 062).";
constexpr const char* kKey = "parked_agl_m";
constexpr float kMaxParkedM = 5.0f;
// The file holds two short lines: bound what a damaged or foreign file can make us read.
constexpr size_t kMaxFileBytes = 1 << 20;
constexpr size_t kMaxLineBytes = 256;

bool in_range(float v) { return std::isfinite(v) && v >= 0.0f && v < kMaxParkedM; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The number at the start of the text after leading white space, as strtof would take
// it; empty when there is none.
std::optional<float> leading_number(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  if (i < text.size() && text[i] == '+') {
    ++i;
    if (i < text.size() && text[i] == '-') return std::nullopt;
  }
  float value = 0;
  auto res = std::from_chars(text.data() + i, text.data() + text.size(), value);
  if (res.ec != std::errc()) return std::nullopt;
  return value;
}

std::optional<float> value_of_line(std::string_view line) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string_view key = line.substr(0, eq);
  while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
  if (key != kKey) return std::nullopt;
  std::optional<float> v = leading_number(line.substr(eq + 1));
  if (!v || !in_range(*v)) return std::nullopt;
  return v;
}

std::optional<float> read_file(std::FILE* f) {
  char buffer[4096];
  std::string line;
  line.reserve(kMaxLineBytes);
  size_t total = 0;
  while (total < kMaxFileBytes) {
    size_t n = std::fread(buffer, 1, sizeof buffer, f);
    if (n == 0) break;
    total += n;
    for (size_t i = 0; i < n; ++i) {
      if (buffer[i] == '\n') {
        if (auto v = value_of_line(line)) return v;
        line.clear();
      } else if (line.size() < kMaxLineBytes) {
        line.push_back(buffer[i]);
      }
    }
  }
  if (!line.empty()) return value_of_line(line);
  return std::nullopt;
}

}  // namespace

std::optional<float> read_guard_file(const std::string& path) {
  try {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return std::nullopt;
    std::optional<float> v;
    try {
      v = read_file(f);
    } catch (...) {
      v.reset();
    }
    std::fclose(f);
    return v;
  } catch (...) {
    return std::nullopt;
  }
}

bool write_guard_file(const std::string& path, float parked_agl_m) {
  if (!in_range(parked_agl_m)) return false;
  try {
    std::string text = std::string(kComment) + "\n" + kKey + " = " + fixed_text(parked_agl_m, 3) + "\n";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    return ok;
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
    log_warn("load guard: cannot write " + path + "; the parked height " + fixed_text(*guard.parked_agl_m) +
             " m is kept and saved again later");
  }
  return false;
}

}  // namespace qmw
