/*
 * Holds every value the plugin publishes to the simulator as datarefs, its three commands and its
 * plugins-menu entries, all as fields of one object. register_all creates them and keeps their
 * handles in refs and commands, and the static read_/write_ accessors, on_command and on_menu get
 * a refcon back from the simulator on each call. unregister_all removes them again. Plugin writes
 * the fields each step and reads window_wanted and dirt_enabled back.
 */
#pragma once
// The plugin's public face in the simulator: published datarefs, commands, the plugins menu.
#include <functional>
#include <string>
#include <vector>

#include "XPLMDataAccess.h"
#include "XPLMMenus.h"
#include "XPLMUtilities.h"

namespace qmw {

inline constexpr int kExposedDatarefs = 28;
inline constexpr int kExposedCommands = 3;
inline constexpr const char* kDataRefToolSignature = "com.leecbaker.datareftool";
inline constexpr const char* kDataRefEditorSignature = "xplanesdk.examples.DataRefEditor";
// The message number that goes with the two dataref-browser signatures above, for adding a dataref
// to their lists by name.
inline constexpr int kMsgAddDataRef = 0x01000000;

struct Exposed {
  // The backing store of a text dataref.
  struct Text {
    std::string value;
    int capacity = 0;
  };
  // One created command; its address is the handler's refcon.
  struct CommandBinding {
    XPLMCommandRef ref = nullptr;
    const char* action = "";
    Exposed* owner = nullptr;
  };

  bool registered = false;
  bool announced = false;
  std::function<void(const std::string&)> on_action;
  XPLMMenuID menu = nullptr;
  int plugins_menu_item = -1;
  int lease_state = 0;
  Text lease_holder;
  float dirt_cockpit = 0;
  int dirt_level_cockpit = 0;
  int condition_details = 0;
  Text dirt_cockpit_controls;
  float dirt_windshield_dust = 0;
  float dirt_windshield_spots = 0;
  float dirt_windshield_streaks = 0;
  float dirt_windshield_fixed = 0;
  int lease_expires_in_s = 0;
  Text airframe_uuid;
  Text maintenance_note;
  Text plugin_version;
  // Plugin::update_required treats 2 and 3 as an update being required, and then no event is
  // written.
  int compat_state = 0;
  Text compat_note;
  Text airframe_name;
  int airframe_version = 0;
  float dirt_windshield = 0;
  float dirt_exterior = 0;
  float dirt_cabin = 0;
  int dirt_level_windshield = 0;
  int dirt_level_exterior = 0;
  int dirt_level_cabin = 0;
  // Starts at 1; Plugin overwrites it from the saved dirt setting on enable and after every toggle
  // of the menu item.
  int dirt_enabled = 1;
  float dirt_windshield_shown = 0;
  // The window's wanted state: Plugin::sync_window shows or hides the window to match it, and
  // copies a user's own closing back into it.
  bool window_wanted = false;
  std::vector<std::function<void()>> menu_actions;
  int slot_seconds_left = 0;
  int maintenance_seconds_left = 0;
  // One handle per published dataref, kExposedDatarefs in all, null until registered.
  XPLMDataRef refs[kExposedDatarefs] = {};
  CommandBinding commands[kExposedCommands];

  Exposed();
  ~Exposed();
  // The accessors and handlers keep this object's address: it never moves or copies.
  Exposed(const Exposed&) = delete;
  Exposed& operator=(const Exposed&) = delete;

  // Plugin passes a receiver that forwards each action string to Plugin::on_action.
  void register_all(std::function<void(const std::string&)> action_receiver);
  void unregister_all();
  int announce_datarefs();
  // Returns the item's index, which Plugin keeps so the item's check mark can be set after each
  // toggle.
  int append_checked_item(const char* label, std::function<void()> action, bool checked);
  void check_item(int item, bool checked) const;
  static const char* const* dataref_names();

  void register_int(int index, int* value);
  void register_int_read_only(int index, int* value);
  void register_float(int index, float* value);
  void register_float_read_only(int index, float* value);
  void register_text(int index, Text* text);
  void register_text_read_only(int index, Text* text);
  void register_command(int index, const char* name, const char* description, const char* action);

  static int read_int(void* refcon);
  static void write_int(void* refcon, int value);
  static float read_float(void* refcon);
  static void write_float(void* refcon, float value);
  static int read_text(void* refcon, void* out, int offset, int max);
  static void write_text(void* refcon, void* in, int offset, int count);
  static int on_command(XPLMCommandRef command, XPLMCommandPhase phase, void* refcon);
  static void on_menu(void* menu_refcon, void* item_refcon);
};

}  // namespace qmw
