#pragma once
// The simulator core's state: plugins, datarefs, flight loops, commands, menus, time, log.
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "XPLMDataAccess.h"
#include "XPLMMenus.h"
#include "XPLMPlugin.h"
#include "XPLMProcessing.h"
#include "XPLMUtilities.h"
#include "host/host.h"
#include "host/internal.h"

namespace host {

struct PluginRecord {
  using StartFn = int (*)(char*, char*, char*);
  using VoidFn = void (*)();
  using EnableFn = int (*)();
  using MessageFn = void (*)(XPLMPluginID, int, void*);

  int id = 0;
  std::string path;
  void* handle = nullptr;
  std::string name, signature, description;
  bool started = false;
  bool enabled = false;
  bool loaded = false;
  bool editor = false;  // a built-in dataref-editor stand-in
  std::vector<std::string> editor_messages;
  StartFn start = nullptr;
  VoidFn stop = nullptr;
  EnableFn enable = nullptr;
  VoidFn disable = nullptr;
  MessageFn receive = nullptr;
};

struct DatarefRecord {
  std::string name;
  XPLMDataTypeID type = xplmType_Unknown;
  bool writable = true;
  bool good = true;
  bool accessor = false;  // served by a plugin's callbacks
  bool removed = false;   // taken away; set again, it comes back
  bool orphaned = false;  // its owner went away: still found by name, not good, reads 0
  int owner = 0;          // 0 = the simulator; else the registering plugin (-1: test code)
  int i = 0;
  float f = 0;
  double d = 0;
  std::vector<int> vi;
  std::vector<float> vf;
  std::string bytes;
  XPLMGetDatai_f read_i = nullptr;
  XPLMSetDatai_f write_i = nullptr;
  XPLMGetDataf_f read_f = nullptr;
  XPLMSetDataf_f write_f = nullptr;
  XPLMGetDatad_f read_d = nullptr;
  XPLMSetDatad_f write_d = nullptr;
  XPLMGetDatavi_f read_vi = nullptr;
  XPLMSetDatavi_f write_vi = nullptr;
  XPLMGetDatavf_f read_vf = nullptr;
  XPLMSetDatavf_f write_vf = nullptr;
  XPLMGetDatab_f read_b = nullptr;
  XPLMSetDatab_f write_b = nullptr;
  void* read_refcon = nullptr;
  void* write_refcon = nullptr;
};

struct FlightLoopRecord {
  int owner = -1;
  int phase = xplm_FlightLoop_Phase_BeforeFlightModel;
  XPLMFlightLoop_f callback = nullptr;
  void* refcon = nullptr;
  bool alive = true;
  bool legacy = false;  // registered through XPLMRegisterFlightLoopCallback
  float interval = 0;   // > 0 seconds, < 0 frames, 0 not scheduled
  double anchor_time = 0;  // the interval counts from here
  long anchor_frame = 0;
  bool called = false;
  double last_call_time = 0;
  long last_call_frame = 0;
  double scheduled_time = 0;  // when first scheduled, for the first call's elapsed time
  double created_time = 0;
  long created_frame = 0;
};

struct CommandHandler {
  XPLMCommandCallback_f callback = nullptr;
  int before = 0;
  void* refcon = nullptr;
  int owner = -1;
};

struct CommandRecord {
  std::string name, description;
  std::vector<CommandHandler> handlers;
  bool held = false;
};

struct MenuRecord;

struct MenuItem {
  std::string name;
  void* ref = nullptr;
  CommandRecord* command = nullptr;
  int check = xplm_Menu_NoCheck;
  bool enabled = true;
  bool separator = false;
  MenuRecord* submenu = nullptr;
  int owner = -1;
};

struct MenuRecord {
  std::string name;
  MenuRecord* parent = nullptr;
  XPLMMenuHandler_f handler = nullptr;
  void* ref = nullptr;
  int owner = 0;
  bool alive = true;
  std::vector<MenuItem> items;
};

struct State {
  std::string sim_dir;  // with trailing "/"
  bool sim_dir_is_temporary = false;  // made by reset, so the next reset removes it
  std::string prefs_path;
  std::string last_error;
  std::vector<std::unique_ptr<PluginRecord>> plugins;
  int next_plugin_id = 1;
  int calling = -1;
  std::map<int, std::set<std::string>> features;  // by plugin id (-1: test code)

  std::deque<std::unique_ptr<DatarefRecord>> datarefs;
  std::map<std::string, DatarefRecord*> dataref_names;
  std::unordered_set<const void*> dataref_handles;

  std::vector<std::unique_ptr<FlightLoopRecord>> loops;
  std::unordered_set<const void*> loop_handles;

  std::vector<std::unique_ptr<CommandRecord>> commands;
  std::map<std::string, CommandRecord*> command_names;
  std::unordered_set<const void*> command_handles;

  std::vector<std::unique_ptr<MenuRecord>> menus;  // [0] is the plugins menu
  std::unordered_set<const void*> menu_handles;

  double hz = 20;
  double rate_base_time = 0;  // time and frame when the frame rate was last set
  long rate_base_frame = 0;
  long frame = 0;
  double time = 0;
  double last_dispatch_time = 0;
  int loop_calls = 0;

  std::string log;
  std::vector<std::string> mistakes;
  std::string aircraft_file, aircraft_path;
  Refusals refusals;
};

State& state();

// Sets the calling plugin for the length of a callback into that plugin.
class CallingScope {
 public:
  explicit CallingScope(int id) : saved_(state().calling) { state().calling = id; }
  ~CallingScope() { state().calling = saved_; }
  CallingScope(const CallingScope&) = delete;
  CallingScope& operator=(const CallingScope&) = delete;

 private:
  int saved_;
};

// A fault inside the host itself (never the plugin's): printed, never thrown on.
void internal_fault(const char* where);

// The simulator's API belongs to its main thread (the one that last reset the host); a
// call from any other thread is a mistake and is refused.
bool on_main_thread() noexcept;
void foreign_thread_call(const char* api) noexcept;

// Runs the body of an XPLM function so that no exception leaves it.
template <class R, class F>
R guarded(const char* api, R fallback, F&& body) noexcept {
  if (!on_main_thread()) {
    foreign_thread_call(api);
    return fallback;
  }
  try {
    return body();
  } catch (...) {
    internal_fault(api);
    return fallback;
  }
}
template <class F>
void guarded_void(const char* api, F&& body) noexcept {
  if (!on_main_thread()) {
    foreign_thread_call(api);
    return;
  }
  try {
    body();
  } catch (...) {
    internal_fault(api);
  }
}

// Copies text into a caller's buffer of `capacity` bytes, always terminated.
void copy_out(char* out, const std::string& text, std::size_t capacity);

// Per-area reset and leftover checks (each returns how many registrations it removed).
void datarefs_reset();
// The simulator's own datarefs present from start-up (position, attitude, view, sun).
void datarefs_standard();
int datarefs_forget(int plugin_id);
void loops_reset();
int loops_forget(int plugin_id);
void loops_run_frame(double dt);
void commands_reset();
int commands_forget(int plugin_id);
void commands_frame();
bool command_run(CommandRecord& command);
void menus_reset();
int menus_forget(int plugin_id);
void plugins_reset();
void plugins_add_editors();  // after the simulator folder is known

// Counts for host::registrations().
int live_accessors();
int live_loops();
int command_count();
int command_handler_count();
int live_menus();
int live_menu_items();

}  // namespace host
