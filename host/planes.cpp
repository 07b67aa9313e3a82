// The user's aircraft as the simulator reports it, loaded and unloaded with messages.
#include "XPLMPlanes.h"
#include "host/host.h"
#include "host/state.h"

namespace host {

// Only stores the two names; no message is sent.
void set_user_aircraft(const std::string& file_name, const std::string& full_path) {
  state().aircraft_file = file_name;
  state().aircraft_path = full_path;
}

void load_user_aircraft(const std::string& file_name, const std::string& full_path) {
  set_user_aircraft(file_name, full_path);
  // The names are stored before PLANE_LOADED goes out, so recipients that read the model see the
  // new aircraft.
  send_message(XPLM_PLUGIN_XPLANE, XPLM_MSG_PLANE_LOADED, XPLM_USER_AIRCRAFT);
}

void unload_user_aircraft() {
  // PLANE_UNLOADED goes out before the names are cleared, so recipients still see the outgoing
  // aircraft.
  send_message(XPLM_PLUGIN_XPLANE, XPLM_MSG_PLANE_UNLOADED, XPLM_USER_AIRCRAFT);
  set_user_aircraft("", "");
}

}  // namespace host

// Reports one aircraft, one active and no controlling plugin. Null outputs are skipped.
XPLM_API void XPLMCountAircraft(int* outTotalAircraft, int* outActiveAircraft, XPLMPluginID* outController) {
  if (outTotalAircraft) *outTotalAircraft = 1;
  if (outActiveAircraft) *outActiveAircraft = 1;
  if (outController) *outController = XPLM_NO_PLUGIN_ID;
}

XPLM_API void XPLMGetNthAircraftModel(int inIndex, char* outFileName, char* outPath) {
  host::guarded_void("XPLMGetNthAircraftModel", [&] {
    // As the simulator: the file name fits 256 bytes, the path 512.
    const bool user = inIndex == XPLM_USER_AIRCRAFT;
    if (inIndex < 0) host::mistake("XPLMGetNthAircraftModel with index " + std::to_string(inIndex));
    host::copy_out(outFileName, user ? host::state().aircraft_file : std::string(), 256);
    host::copy_out(outPath, user ? host::state().aircraft_path : std::string(), 512);
  });
}
