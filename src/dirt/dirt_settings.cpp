#include "dirt/dirt_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  int error = 0;
  const int fd = open_regular(path, O_RDONLY, error);
  if (fd < 0) return false;
  bool ok = true;
  out.resize(kMaxFileBytes + 1);
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  ::close(fd);
  return ok;
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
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
    // Not blocking: a FIFO without a reader in the file's place fails instead of hanging.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = write_all(fd, text);
    // Success only once the data has reached the file and the file is closed.
    const bool closed = ::close(fd) == 0;
    return written && closed;
  } catch (...) {
    return false;
  }
}

}  // namespace qmw::dirt
