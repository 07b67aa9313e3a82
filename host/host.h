#pragma once
// The stand-in simulator's public API for tests, tools and qmw-sim.
// The host is a process-wide singleton because the XPLM C functions are global;
// every function runs on the calling thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Fresh state: no plugins, datarefs, loops, commands, menus, windows or log; the
// simulator folder is sim_dir (created; a fresh temporary folder when empty), simulated
// time 0. The preferences file is <sim>/Output/preferences/X-Plane.prf.
void reset(const std::string& sim_dir = "");
// The simulator folder with a trailing "/".
std::string sim_dir();

// --- plugins ---
// dlopen (RTLD_NOW | RTLD_LOCAL) then XPluginStart; the plugin id (>= 1) or -1 with the
// reason in last_error().
int load_plugin(const std::string& path);
// XPluginEnable's result. As in the simulator, an enabled plugin is not enabled again
// (true without a call); a test that wants a second XPluginEnable calls the entry point.
bool enable_plugin(int id);
void disable_plugin(int id);
// Disables when enabled, XPluginStop, dlclose, then checks for leftover registrations.
void unload_plugin(int id);
// To every enabled plugin (the built-in editor stand-ins included).
void send_message(int from, int message, std::intptr_t param);
std::string last_error();

// --- time ---
void set_frame_rate(double hz);  // default 20
// Each frame: time advances by 1/hz, ground_step, due flight loops, display_frame.
void run_frames(int n);
void run_for(double seconds);
double sim_time();
int flight_loop_calls();  // calls of all flight loops since reset

// --- simulator datarefs (created on first set) ---
void set_int(const std::string& name, int value);
void set_float(const std::string& name, float value);
void set_double(const std::string& name, double value);
void set_ints(const std::string& name, std::vector<int> values);
void set_floats(const std::string& name, std::vector<float> values);
// The byte array is the text as given; no terminating NUL is added.
void set_bytes(const std::string& name, std::string bytes);
void set_good(const std::string& name, bool good);
void set_writable(const std::string& name, bool writable);
// Handles found before stay valid but report not good.
void remove_dataref(const std::string& name);
// The dataref's owner goes away (an aircraft plugin reloading): as in the simulator, the
// name still finds a handle, but it is not good and reads 0 until the value is set again.
void orphan_dataref(const std::string& name);

// Reads, through a plugin's accessors where a plugin owns the dataref.
std::optional<int> get_int(const std::string& name);
std::optional<float> get_float(const std::string& name);
std::optional<double> get_double(const std::string& name);
std::vector<float> get_floats(const std::string& name);
std::vector<int> get_ints(const std::string& name);
std::string get_bytes(const std::string& name);  // the whole array as reported

// Writes as the companion app would (through a plugin's accessors); false when the
// dataref is missing, not good or not writable.
bool write_int(const std::string& name, int value);
bool write_float(const std::string& name, float value);
bool write_double(const std::string& name, double value);
bool write_bytes(const std::string& name, const void* data, int offset, int count);
bool write_floats(const std::string& name, const std::vector<float>& values, int offset = 0);
bool write_ints(const std::string& name, const std::vector<int>& values, int offset = 0);

// Message 114 to the plugins that enabled "XPLM_WANTS_DATAREF_NOTIFICATIONS".
void datarefs_added();

// --- the user's aircraft ---
// What XPLMGetNthAircraftModel(0) returns; empty by default.
void set_user_aircraft(const std::string& file_name, const std::string& full_path);
// Sets it, then message 102 with param 0 from the simulator (id 0).
void load_user_aircraft(const std::string& file_name, const std::string& full_path);
// Message 106 with param 0, then clears it.
void unload_user_aircraft();

// --- commands and menus ---
bool run_command(const std::string& name);  // begin then end phase to each handler
bool command_exists(const std::string& name);
// Path below the plugins menu, "/"-separated, e.g. "Quenmarrow/Windshield dirt".
bool click_menu(const std::string& path);
std::optional<bool> menu_checked(const std::string& path);
// Names of the items of a submenu; "" is the plugins menu itself.
std::vector<std::string> menu_items(const std::string& path);

// --- log ---
std::string log_text();  // everything handed to XPLMDebugString since reset

// --- mistakes a real simulator would punish ---
std::vector<std::string> mistakes();
void clear_mistakes();

// --- what the simulator may refuse ---
struct Refusals {
  bool flight_loops = false;  // XPLMCreateFlightLoop returns null
  bool editors = false;       // no dataref-editor plugin is installed
  bool plugins_menu = false;  // XPLMFindPluginsMenu returns null
  bool draw_callbacks = false;  // XPLMRegisterDrawCallback returns 0
};
// Until the next reset or the next call. The editors go at once, and come back when a
// later call no longer refuses them.
void refuse(const Refusals& refusals);

// --- dataref editors ---
// Dataref names received with message 0x01000000 by the stand-in with this signature
// ("xplanesdk.examples.DataRefEditor" or "com.leecbaker.datareftool"), in order.
std::vector<std::string> editor_messages(const std::string& signature);

// --- registrations ---
struct Registrations {
  int flight_loops = 0;
  int accessors = 0;          // datarefs served by plugin callbacks
  int commands = 0;           // created commands: as in the simulator they outlive their plugin
  int command_handlers = 0;
  int menus = 0;       // created menus (the plugins menu not counted)
  int menu_items = 0;  // items of the plugins menu and of the created menus
  int windows = 0;
  int draw_callbacks = 0;
};
Registrations registrations();
bool feature_enabled(const std::string& name);

}  // namespace host
