#include "record/spool.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "plugin/log.h"
#include "record/json.h"

namespace qmw {

std::string session_stamp(long unix_time) {
  const std::time_t t = static_cast<std::time_t>(unix_time);
  std::tm parts{};
  char buffer[32] = {};
  if (gmtime_r(&t, &parts) == nullptr) return "0000-00-00-000000";
  if (std::strftime(buffer, sizeof buffer, "%Y-%m-%d-%H%M%S", &parts) == 0) return "0000-00-00-000000";
  return buffer;
}

std::string spool_line(long unix_time, float sim_t, const std::string& type, const std::string& data) {
  JsonObject line;
  line.raw("t", std::to_string(unix_time));
  line.raw("sim_t", json_number(static_cast<double>(sim_t), 2));
  line.raw("type", json_quote(type));
  line.raw("data", data);
  return line.close() + "\n";
}

Spool::~Spool() { close(); }

bool Spool::open(const std::string& base, long unix_time, const char* subdir) {
  close();
  error.clear();
  lines = 0;
  failed = false;
  const std::filesystem::path folder = std::filesystem::path(base) / subdir;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = "cannot create " + folder.string() + ": " + ec.message();
    log_warn(error);
    failed = true;
    return false;
  }
  path = (folder / (session_stamp(unix_time) + ".jsonl")).string();
  file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    log_warn(error);
    failed = true;
    return false;
  }
  log_info("spool " + path);
  return true;
}

bool Spool::write(long unix_time, float sim_t, const std::string& type, const std::string& data) {
  if (file == nullptr) return false;
  const std::string line = spool_line(unix_time, sim_t, type, data);
  errno = 0;
  const size_t written = std::fwrite(line.data(), 1, line.size(), file);
  bool ok = written == line.size();
  if (std::fflush(file) != 0) ok = false;
  if (ok) {
    ++lines;
    return true;
  }
  const int err = errno != 0 ? errno : EIO;
  error = "cannot write " + path + ": " + std::strerror(err);
  log_warn(error + " (no more events this session)");
  failed = true;
  std::fclose(file);
  file = nullptr;
  return false;
}

void Spool::reset() {
  close();
  path.clear();
  error.clear();
  lines = 0;
  failed = false;
}

void Spool::close() {
  if (file != nullptr) std::fclose(file);
  file = nullptr;
}

}  // namespace qmw
