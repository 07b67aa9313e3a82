#pragma once
// Shared internals of the stand-in simulator (not for tests).
#include <string>

namespace host {

// --- plugin side (host/plugins.cpp and friends) ---

// The id of the plugin whose entry point or callback is running now, or -1 (the host itself).
int calling_plugin();

// A mistake a real simulator would punish: recorded for tests and printed to stderr loudly.
void mistake(const std::string& what);

// The simulated time in seconds since the host was reset (drives XPLMGetElapsedTime).
double sim_time();

// --- graphics side (host/display*.cpp) ---

// Forgets everything the plugin registered on the graphics side (windows, draw callbacks)
// and returns how many registrations were left; called after the plugin's XPluginDisable.
int display_registrations_of(int plugin_id);

// Called once per simulated frame after the flight loops; renders when rendering is on.
void display_frame();

// Back to no windows, no draw callbacks, default screen (called by host::reset).
void display_reset();

// --- ground model (host/ground.cpp) ---

// Moves the user's aircraft for one frame of dt seconds (settling it onto its gear unless
// the plane-path override holds it); called once per frame before the flight loops.
void ground_step(double dt);

}  // namespace host
