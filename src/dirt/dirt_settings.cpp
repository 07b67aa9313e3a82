#include "dirt/dirt_settings.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/files.h"

namespace qmw::dirt {

namespace {

constexpr std::string_view kComment = "# Quenmarrow settings (Plugins > Quenmarrow)";
constexpr std::string_view kDirtKey = "windshield_dirt";
// The file holds two short lines. A foreign or damaged file larger than this is read only
// this far, up to its last whole line, so it cannot make us allocate without end.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && is_blank(text[first])) ++first;
  std::size_t last = text.size();
  while (last > first && is_blank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

bool is_off(std::string_view value) { return value == "0" || value == "false" || value == "off"; }

// Up to kMaxFileBytes + 1 bytes of a regular file; false when it cannot be read. Opened
// without blocking so that a FIFO in the file's place cannot hang the simulator.
bool read_prefix(const std::string& path, std::string& out) {
  ReadBounds bounds;
  bounds.max_bytes = kMaxFileBytes + 1;
  bounds.refuse_larger = false;
  out.clear();
  const ReadResult r = read_chunks(path, bounds, [&](std::string_view piece) {
    out.append(piece);
    return true;
  });
  return r.ok() || r.status == ReadStatus::TooLarge;
}

}  // namespace

Settings parse_settings(std::string_view text) {
  Settings settings;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (trim(line.substr(0, eq)) != kDirtKey) continue;
    settings.windshield_dirt = !is_off(trim(line.substr(eq + 1)));
  }
  return settings;
}

std::string settings_text(const Settings& settings) {
  std::string text(kComment);
  text += '\n';
  text += kDirtKey;
  text += settings.windshield_dirt ? "=1\n" : "=0\n";
  return text;
}

Settings load_settings(const std::string& prefs_dir) {
  try {
    std::string text;
    if (!read_prefix(prefs_dir + kSettingsFile, text)) return {};
    if (text.size() > kMaxFileBytes) {
      // Cut to whole lines: a line broken off at the bound would read as something else.
      const std::size_t last_line_end = text.rfind('\n', kMaxFileBytes);
      text.resize(last_line_end == std::string::npos ? 0 : last_line_end + 1);
    }
    return parse_settings(text);
  } catch (...) {
    return {};
  }
}

bool save_settings(const std::string& prefs_dir, const Settings& settings) {
  try {
    std::error_code ignored;
    std::filesystem::create_directories(prefs_dir, ignored);
    const std::string path = prefs_dir + kSettingsFile;
    const std::string text = settings_text(settings);
    // A fresh file renamed over the old one once whole: a crash or a full disk in between
    // leaves the pilot's choice as it was, and nothing planted in the file's place (a FIFO)
    // is ever opened.
    Replacement fresh;
    if (!begin_replacing(path, fresh)) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), fresh.file) == text.size();
    return finish_replacing(fresh, path, written);
  } catch (...) {
    return false;
  }
}

}  // namespace qmw::dirt
