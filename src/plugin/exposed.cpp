/*
 * Publishes plugin state to the simulator as datarefs, commands and a Plugins menu. Each dataref's
 * accessor receives as refcon a pointer to a field of this object, so the simulator's reads and
 * writes go straight to that field, and text fields are Text values with a fixed byte capacity.
 * register_all must run before the other calls. Its commands forward their action word to the
 * receiver given there, and unregister_all (also run by the destructor) undoes everything.
 * announce_datarefs sends the names to the dataref editor tools once per registration. Menu items
 * added through append_checked_item keep their actions in menu_actions, indexed by the number
 * stored as each item's refcon.
 */
#include "plugin/exposed.h"

#include <cstdint>
#include <cstring>
#include <exception>

#include "XPLMPlugin.h"
#include "common/log.h"
#include "plugin/version.h"

namespace qmw {
namespace {

// Positions here are the indices used in register_all, so the two lists must stay in step.
constexpr const char* kNames[kExposedDatarefs] = {
    "quenmarrow/lease/state",
    "quenmarrow/lease/holder",
    "quenmarrow/lease/expires_in_s",
    "quenmarrow/airframe/uuid",
    "quenmarrow/dirt/windshield",
    "quenmarrow/dirt/exterior",
    "quenmarrow/dirt/cabin",
    "quenmarrow/dirt/level_windshield",
    "quenmarrow/dirt/level_exterior",
    "quenmarrow/dirt/level_cabin",
    "quenmarrow/dirt/enabled",
    "quenmarrow/dirt/windshield_shown",
    "quenmarrow/maintenance/note",
    "quenmarrow/plugin/version",
    "quenmarrow/compat/state",
    "quenmarrow/compat/note",
    "quenmarrow/airframe/name",
    "quenmarrow/airframe/version",
    "quenmarrow/dirt/cockpit",
    "quenmarrow/dirt/level_cockpit",
    "quenmarrow/dirt/cockpit_controls",
    "quenmarrow/dirt/windshield_dust",
    "quenmarrow/dirt/windshield_spots",
    "quenmarrow/dirt/windshield_streaks",
    "quenmarrow/dirt/windshield_fixed",
    "quenmarrow/condition/details",
    "quenmarrow/slot/seconds_left",
    "quenmarrow/maintenance/seconds_left",
};

// Only the callbacks matching the type are set, and writers only when writable. The array
// callbacks stay null. The same refcon serves both reading and writing.
XPLMDataRef register_accessor(const char* name, XPLMDataTypeID type, bool writable, void* refcon) {
  const bool is_int = type == xplmType_Int;
  const bool is_float = type == xplmType_Float;
  const bool is_data = type == xplmType_Data;
  return XPLMRegisterDataAccessor(
      name, type, writable ? 1 : 0, is_int ? &Exposed::read_int : nullptr,
      is_int && writable ? &Exposed::write_int : nullptr, is_float ? &Exposed::read_float : nullptr,
      is_float && writable ? &Exposed::write_float : nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      is_data ? &Exposed::read_text : nullptr, is_data && writable ? &Exposed::write_text : nullptr, refcon,
      refcon);
}

}  // namespace

// Text capacities are the sizes the simulator is told for these datarefs. Values longer than a
// capacity are cut to it by write_text, and read_text serves at most that many bytes.
Exposed::Exposed() {
  lease_holder.capacity = 64;
  dirt_cockpit_controls.capacity = 16384;
  airframe_uuid.capacity = 64;  // a textual UUID (36 characters) with room to spare
  maintenance_note.capacity = 64;
  plugin_version.capacity = 16;
  compat_note.capacity = 64;
  airframe_name.capacity = 64;
}

Exposed::~Exposed() {
  if (registered) unregister_all();
}

const char* const* Exposed::dataref_names() { return kNames; }

void Exposed::register_int(int index, int* value) {
  refs[index] = register_accessor(kNames[index], xplmType_Int, true, value);
}
void Exposed::register_int_read_only(int index, int* value) {
  refs[index] = register_accessor(kNames[index], xplmType_Int, false, value);
}
void Exposed::register_float(int index, float* value) {
  refs[index] = register_accessor(kNames[index], xplmType_Float, true, value);
}
void Exposed::register_float_read_only(int index, float* value) {
  refs[index] = register_accessor(kNames[index], xplmType_Float, false, value);
}
void Exposed::register_text(int index, Text* text) {
  refs[index] = register_accessor(kNames[index], xplmType_Data, true, text);
}
void Exposed::register_text_read_only(int index, Text* text) {
  refs[index] = register_accessor(kNames[index], xplmType_Data, false, text);
}

// The binding's own address is the handler refcon, which is how on_command finds the action and
// owner. A handler is registered only if the command was created.
void Exposed::register_command(int index, const char* name, const char* description, const char* action) {
  CommandBinding& binding = commands[index];
  binding.ref = XPLMCreateCommand(name, description);
  binding.action = action;
  binding.owner = this;
  if (binding.ref != nullptr) XPLMRegisterCommandHandler(binding.ref, &Exposed::on_command, 1, &binding);
}

// A second call does nothing while registered. The version text is filled in before its read-only
// dataref is registered.
void Exposed::register_all(std::function<void(const std::string&)> action_receiver) {
  if (registered) return;
  on_action = std::move(action_receiver);
  register_int(0, &lease_state);
  register_text(1, &lease_holder);
  register_int(2, &lease_expires_in_s);
  register_text(3, &airframe_uuid);
  register_float(4, &dirt_windshield);
  register_float(5, &dirt_exterior);
  register_float(6, &dirt_cabin);
  register_int(7, &dirt_level_windshield);
  register_int(8, &dirt_level_exterior);
  register_int(9, &dirt_level_cabin);
  register_int_read_only(10, &dirt_enabled);
  register_float_read_only(11, &dirt_windshield_shown);
  register_text(12, &maintenance_note);
  plugin_version.value = kVersion;
  register_text_read_only(13, &plugin_version);
  register_int(14, &compat_state);
  register_text(15, &compat_note);
  register_text(16, &airframe_name);
  register_int(17, &airframe_version);
  register_float(18, &dirt_cockpit);
  register_int(19, &dirt_level_cockpit);
  register_text(20, &dirt_cockpit_controls);
  register_float(21, &dirt_windshield_dust);
  register_float(22, &dirt_windshield_spots);
  register_float(23, &dirt_windshield_streaks);
  register_float(24, &dirt_windshield_fixed);
  register_int(25, &condition_details);
  register_int(26, &slot_seconds_left);
  register_int(27, &maintenance_seconds_left);

  register_command(0, "quenmarrow/ui/toggle", "Quenmarrow: show or hide the window", "toggle");
  register_command(1, "quenmarrow/action/wash", "Quenmarrow: the aircraft was washed", "wash");
  register_command(2, "quenmarrow/action/clean_cabin", "Quenmarrow: the cabin was cleaned", "clean_cabin");

  // The menu exists only when the Plugins menu is found. Its refcon is this object, so on_menu can
  // reach menu_actions.
  if (XPLMMenuID plugins = XPLMFindPluginsMenu()) {
    plugins_menu_item = XPLMAppendMenuItem(plugins, "Quenmarrow", nullptr, 0);
    menu = XPLMCreateMenu("Quenmarrow", plugins, plugins_menu_item, &Exposed::on_menu, this);
    if (menu != nullptr && commands[0].ref != nullptr) {
      XPLMAppendMenuItemWithCommand(menu, "Show or hide the window", commands[0].ref);
    }
  }
  registered = true;
  log_info("datarefs and commands registered");
}

// Tears down in reverse order: menu, Plugins item, command handlers, then datarefs. Clearing
// announced lets a later register_all announce again.
void Exposed::unregister_all() {
  if (!registered) return;
  // Only a menu that was created is destroyed: the simulator punishes a null menu.
  if (menu != nullptr) XPLMDestroyMenu(menu);
  menu = nullptr;
  menu_actions.clear();
  if (plugins_menu_item >= 0) {
    if (XPLMMenuID plugins = XPLMFindPluginsMenu()) XPLMRemoveMenuItem(plugins, plugins_menu_item);
    plugins_menu_item = -1;
  }
  for (CommandBinding& binding : commands) {
    if (binding.ref == nullptr) continue;
    XPLMUnregisterCommandHandler(binding.ref, &Exposed::on_command, 1, &binding);
    binding.ref = nullptr;
  }
  for (XPLMDataRef& ref : refs) {
    if (ref == nullptr) continue;
    XPLMUnregisterDataAccessor(ref);
    ref = nullptr;
  }
  on_action = nullptr;
  window_wanted = false;
  registered = false;
  announced = false;
}

int Exposed::announce_datarefs() {
  if (!registered || announced) return 0;
  announced = true;
  int sent = 0;
  // One message is sent per name to each tool found, so sent is twice the name count when both
  // tools are present.
  for (const char* signature : {kDataRefEditorSignature, kDataRefToolSignature}) {
    const XPLMPluginID id = XPLMFindPluginBySignature(signature);
    if (id == XPLM_NO_PLUGIN_ID) continue;
    for (const char* name : kNames) {
      XPLMSendMessageToPlugin(id, kMsgAddDataRef, const_cast<char*>(name));
      ++sent;
    }
  }
  if (sent != 0) log_info("datarefs announced to the dataref editor");
  return sent;
}

// The item's refcon is the future index in menu_actions. The action is stored only after the item
// exists, keeping indices and actions aligned. Returns -1 when there is no menu.
int Exposed::append_checked_item(const char* label, std::function<void()> action, bool checked) {
  if (menu == nullptr) return -1;
  const size_t index = menu_actions.size();
  const int item = XPLMAppendMenuItem(menu, label, reinterpret_cast<void*>(index), 0);
  if (item < 0) return -1;
  menu_actions.push_back(std::move(action));
  XPLMCheckMenuItem(menu, item, checked ? xplm_Menu_Checked : xplm_Menu_Unchecked);
  return item;
}

void Exposed::check_item(int item, bool checked) const {
  if (menu != nullptr && item >= 0) XPLMCheckMenuItem(menu, item, checked ? xplm_Menu_Checked : xplm_Menu_Unchecked);
}

int Exposed::read_int(void* refcon) { return refcon ? *static_cast<int*>(refcon) : 0; }
void Exposed::write_int(void* refcon, int value) {
  if (refcon) *static_cast<int*>(refcon) = value;
}
float Exposed::read_float(void* refcon) { return refcon ? *static_cast<float*>(refcon) : 0.0f; }
void Exposed::write_float(void* refcon, float value) {
  if (refcon) *static_cast<float*>(refcon) = value;
}

// A null buffer asks for the size, answered with the capacity. Bytes past the stored value are
// sent as NUL, so a reader always gets the full requested span within capacity. Example: capacity
// 16, value "abc", offset 2, max 4 returns 4 bytes: 'c' followed by three NULs.
int Exposed::read_text(void* refcon, void* out, int offset, int max) {
  if (refcon == nullptr) return 0;
  const Text& text = *static_cast<const Text*>(refcon);
  if (out == nullptr) return text.capacity;
  const int start = offset < 0 ? 0 : offset;
  if (max < 0 || start >= text.capacity) return 0;
  const int count = max < text.capacity - start ? max : text.capacity - start;
  if (count == 0) return 0;
  char* dest = static_cast<char*>(out);
  const int size = static_cast<int>(text.value.size());
  for (int i = 0; i < count; ++i) {
    const int at = start + i;
    dest[i] = at < size ? text.value[static_cast<size_t>(at)] : '\0';
  }
  return count;
}

// Starts from the old value padded to capacity, overlays the written bytes at the offset, then
// cuts at the first NUL. Example: with "abcdef", writing "XY" at offset 2 gives "abXYef", and
// writing a single NUL at offset 1 gives "a".
void Exposed::write_text(void* refcon, void* in, int offset, int count) {
  if (refcon == nullptr || in == nullptr || count < 0) return;
  Text& text = *static_cast<Text*>(refcon);
  const int start = offset < 0 ? 0 : offset;
  if (start >= text.capacity) return;
  if (count > text.capacity - start) count = text.capacity - start;
  if (count == 0) return;
  std::string buffer(static_cast<size_t>(text.capacity), '\0');
  std::memcpy(buffer.data(), text.value.data(),
              text.value.size() < buffer.size() ? text.value.size() : buffer.size());
  std::memcpy(buffer.data() + start, in, static_cast<size_t>(count));
  const size_t nul = buffer.find('\0');
  if (nul != std::string::npos) buffer.resize(nul);
  text.value = std::move(buffer);
}

// Acts only on the begin phase, so holding a key sends one action. Returning 1 lets other handlers
// of the command run too.
int Exposed::on_command(XPLMCommandRef, XPLMCommandPhase phase, void* refcon) {
  try {
    auto* binding = static_cast<CommandBinding*>(refcon);
    if (binding == nullptr || binding->owner == nullptr || phase != xplm_CommandBegin) return 1;
    log_info(std::string("command ") + binding->action);
    if (binding->owner->on_action) binding->owner->on_action(binding->action);
  } catch (const std::exception& e) {
    log_warn("command failed: " + log_escaped(e.what()));
  } catch (...) {
    log_warn("command failed");
  }
  return 1;
}

// The index is checked against menu_actions, and an empty function is ignored, so a stale or
// foreign item does nothing.
void Exposed::on_menu(void* menu_refcon, void* item_refcon) {
  try {
    auto* self = static_cast<Exposed*>(menu_refcon);
    if (self == nullptr) return;
    const auto index = reinterpret_cast<std::uintptr_t>(item_refcon);
    if (index >= self->menu_actions.size() || !self->menu_actions[index]) return;
    self->menu_actions[index]();
  } catch (const std::exception& e) {
    log_warn("menu action failed: " + log_escaped(e.what()));
  } catch (...) {
    log_warn("menu action failed");
  }
}

}  // namespace qmw
