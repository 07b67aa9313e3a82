#pragma once
// One append-only JSON-lines file: every line flushed as it is written, and only whole
// lines in it: a line that fails part-way is cut off again.
#include <cstdint>
#include <cstdio>
#include <string>

namespace qmw {

// The UTC time as "%Y-%m-%d-%H%M%S".
std::string session_stamp(long unix_time);

// One file line: {"t","sim_t","type","data"} with the payload inserted verbatim.
std::string spool_line(long unix_time, float sim_t, const std::string& type, const std::string& data);

struct Spool {
  std::FILE* file = nullptr;
  std::string path;
  std::string error;
  std::uint32_t lines = 0;
  bool failed = false;

  Spool() = default;
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  bool open(const std::string& base, long unix_time, const char* subdir);
  bool write(long unix_time, float sim_t, const std::string& type, const std::string& data);
  void reset();
  void close();
};

}  // namespace qmw
