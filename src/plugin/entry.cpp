// The five entry points the simulator calls; each forwards to the one plugin object.
// Nothing thrown may cross into the simulator.
#include <exception>
#include <string>

#include "XPLMDefs.h"
#include "common/log.h"
#include "plugin/plugin.h"

namespace {

// Anything thrown while logging is swallowed, since report already runs inside a catch handler and
// nothing may reach the simulator.
void report(const char* where, const char* what) {
  try {
    qmw::log_warn(std::string(where) + " failed: " + qmw::log_escaped(what));
  } catch (...) {
  }
}

}  // namespace

// A failed start returns 0, which tells the simulator the plugin did not start.
PLUGIN_API int XPluginStart(char* name, char* signature, char* description) {
  try {
    return qmw::plugin().start(name, signature, description);
  } catch (const std::exception& e) {
    report("start", e.what());
  } catch (...) {
    report("start", "unknown error");
  }
  return 0;
}

// Failures on stop can only be logged; there is no result to return.
PLUGIN_API void XPluginStop() {
  try {
    qmw::plugin().stop();
  } catch (const std::exception& e) {
    report("stop", e.what());
  } catch (...) {
    report("stop", "unknown error");
  }
}

// Like start, an exception turns into 0, leaving the plugin disabled.
PLUGIN_API int XPluginEnable() {
  try {
    return qmw::plugin().enable();
  } catch (const std::exception& e) {
    report("enable", e.what());
  } catch (...) {
    report("enable", "unknown error");
  }
  return 0;
}

PLUGIN_API void XPluginDisable() {
  try {
    qmw::plugin().disable();
  } catch (const std::exception& e) {
    report("disable", e.what());
  } catch (...) {
    report("disable", "unknown error");
  }
}

// A failing message handler is logged and the message is otherwise ignored.
PLUGIN_API void XPluginReceiveMessage(XPLMPluginID from, int message, void* param) {
  try {
    qmw::plugin().receive_message(from, message, param);
  } catch (const std::exception& e) {
    report("message", e.what());
  } catch (...) {
    report("message", "unknown error");
  }
}
