#pragma once
// Shared internals of the stand-in simulator (not for tests).
#include <string>

namespace host {

// The id of the plugin whose entry point or callback is running now, or -1 (the host itself).
int calling_plugin();

// A mistake a real simulator would punish: recorded for tests and printed to stderr loudly.
void mistake(const std::string& what);

// The simulated time in seconds since the host started (drives XPLMGetElapsedTime).
double sim_time();

// Graphics side (host/display*.cpp): forget everything a plugin registered, report leftovers
// as mistakes. Called by the plugin side after the plugin's XPluginDisable.
int display_registrations_of(int plugin_id);

}  // namespace host
