#pragma once
// The plugin's only diagnostic channel: lines in the simulator's Log.txt.
#include <string>

namespace qmw {

void log_info(const std::string& message);
void log_warn(const std::string& message);
// Written only while verbose() is true, which nothing in the plugin switches on.
void log_debug(const std::string& message);

void set_verbose(bool on);
bool verbose();

}  // namespace qmw
