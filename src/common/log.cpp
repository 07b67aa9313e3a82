#include "common/log.h"

#include "XPLMUtilities.h"

namespace qmw {
namespace {

bool g_verbose = false;

void write(const char* level, const std::string& message) {
  std::string line = "[Quenmarrow] ";
  line += level;
  line += ' ';
  line += message;
  if (line.back() != '\n') line += '\n';
  XPLMDebugString(line.c_str());
}

}  // namespace

void log_info(const std::string& message) { write("INFO", message); }
void log_warn(const std::string& message) { write("WARN", message); }
void log_debug(const std::string& message) {
  if (g_verbose) write("DEBUG", message);
}

void set_verbose(bool on) { g_verbose = on; }
bool verbose() { return g_verbose; }

}  // namespace qmw
