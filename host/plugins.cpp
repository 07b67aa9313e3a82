// Plugins: loading, the entry points in the simulator's order, ids, messages, features,
// and the two dataref-editor stand-ins.
#include <dlfcn.h>

#include <cstring>

#include "host/host.h"
#include "host/state.h"

namespace host {
namespace {

constexpr int kEditorMessage = 0x01000000;
constexpr const char* kEditorSignatures[] = {"xplanesdk.examples.DataRefEditor", "com.leecbaker.datareftool"};
// XPLMHasFeature and XPLMEnableFeature accept only these names, and XPLMEnumerateFeatures lists
// them in this order.
constexpr const char* kKnownFeatures[] = {"XPLM_USE_NATIVE_PATHS", "XPLM_USE_NATIVE_WIDGET_WINDOWS",
                                          "XPLM_WANTS_REFLECTIONS", "XPLM_WANTS_DATAREF_NOTIFICATIONS"};

bool known_feature(const char* name) {
  for (const char* f : kKnownFeatures)
    if (std::strcmp(f, name) == 0) return true;
  return false;
}

// Only loaded records match. Unloaded records stay in the list with their ids, so an id is not
// handed out twice between resets.
PluginRecord* find_plugin(int id) {
  for (auto& p : state().plugins)
    if (p->id == id && p->loaded) return p.get();
  return nullptr;
}

PluginRecord* plugin_or_mistake(int id, const char* api) {
  PluginRecord* p = find_plugin(id);
  if (!p) mistake(std::string(api) + " with plugin id " + std::to_string(id) + " which is not loaded");
  return p;
}

// Ids come from next_plugin_id, which plugins_reset sets back to 1. Each new record takes the next
// id and starts out loaded.
PluginRecord& add_record() {
  State& s = state();
  s.plugins.push_back(std::make_unique<PluginRecord>());
  PluginRecord& p = *s.plugins.back();
  p.id = s.next_plugin_id++;
  p.loaded = true;
  return p;
}

// Editor records have no library handle and no entry points. They start out started and enabled,
// with a path built under sim_dir. Because of the editor flag, enable, disable and unload all
// leave them alone.
void add_editors() {
  for (const char* signature : kEditorSignatures) {
    PluginRecord& p = add_record();
    p.editor = true;
    p.started = true;
    p.enabled = true;
    p.signature = signature;
    p.name = signature;
    p.path = state().sim_dir + "Resources/plugins/" + signature + "/lin_x64/editor.xpl";
  }
}

// What the stand-in editors do with a message: keep the dataref names they are told.
void editor_receive(PluginRecord& p, int message, void* param) {
  // Other messages are ignored. The name is copied up to 4096 bytes.
  if (message != kEditorMessage) return;
  if (!param) {
    mistake("dataref editor message with a null name");
    return;
  }
  const char* name = static_cast<const char*>(param);
  p.editor_messages.emplace_back(name, strnlen(name, 4096));
}

void deliver(PluginRecord& p, int from, int message, void* param) {
  // Unloaded and disabled recipients get nothing. Editors take the message in-process. Other
  // plugins run with themselves as the calling plugin, and an exception they throw is recorded,
  // not passed on.
  if (!p.loaded || !p.enabled) return;
  if (p.editor) {
    editor_receive(p, message, param);
    return;
  }
  if (!p.receive) return;
  CallingScope scope(p.id);
  try {
    p.receive(from, message, param);
  } catch (...) {
    mistake("an exception escaped from XPluginReceiveMessage of plugin " + std::to_string(p.id));
  }
}

// Every registration the plugin still holds is a mistake; they are dropped so that no
// callback reaches a plugin that is disabled or gone.
void check_leftovers(int id) {
  // Datarefs, loops, commands and menus record their own mistakes. The graphics side only returns
  // a count, which is reported here as one mistake.
  datarefs_forget(id);
  loops_forget(id);
  commands_forget(id);
  menus_forget(id);
  const int graphics = display_registrations_of(id);
  if (graphics > 0)
    mistake(std::to_string(graphics) + " window or draw callback registrations left by plugin " + std::to_string(id));
}

template <class T>
T symbol(void* handle, const char* name) {
  // Yields null when the library lacks the symbol.
  return reinterpret_cast<T>(dlsym(handle, name));
}

}  // namespace

void plugins_reset() {
  State& s = state();
  // Unload in reverse order of loading, as the simulator does at shutdown.
  for (auto it = s.plugins.rbegin(); it != s.plugins.rend(); ++it)
    if ((*it)->loaded && !(*it)->editor) unload_plugin((*it)->id);
  s.plugins.clear();
  s.next_plugin_id = 1;
}

void plugins_add_editors() { add_editors(); }

int load_plugin(const std::string& path) {
  State& s = state();
  s.last_error.clear();
  // RTLD_NOW makes unresolved symbols fail here instead of at a later call. On any failure,
  // last_error says why and the result is -1.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    s.last_error = "cannot load " + path + ": " + (why ? why : "unknown error");
    return -1;
  }
  auto start = symbol<PluginRecord::StartFn>(handle, "XPluginStart");
  auto stop = symbol<PluginRecord::VoidFn>(handle, "XPluginStop");
  auto enable = symbol<PluginRecord::EnableFn>(handle, "XPluginEnable");
  auto disable = symbol<PluginRecord::VoidFn>(handle, "XPluginDisable");
  auto receive = symbol<PluginRecord::MessageFn>(handle, "XPluginReceiveMessage");
  // The handle is closed before any record is added, so a library without all five entry points
  // uses up no id.
  if (!start || !stop || !enable || !disable || !receive) {
    s.last_error = path + " lacks one of the five plugin entry points";
    dlclose(handle);
    return -1;
  }
  // The record exists before XPluginStart runs, so calls made from inside Start see this plugin's
  // id.
  PluginRecord& p = add_record();
  p.path = path;
  p.handle = handle;
  p.start = start;
  p.stop = stop;
  p.enable = enable;
  p.disable = disable;
  p.receive = receive;

  // The simulator hands three 256-byte buffers.
  char name[256] = {}, signature[256] = {}, description[256] = {};
  int ok = 0;
  {
    CallingScope scope(p.id);
    try {
      ok = start(name, signature, description);
    } catch (...) {
      mistake("an exception escaped from XPluginStart of " + path);
    }
  }
  // Forcing the last byte to zero stops a plugin that filled all 256 bytes from being read past
  // its buffer.
  name[255] = signature[255] = description[255] = '\0';
  p.name = name;
  p.signature = signature;
  p.description = description;
  // When Start fails, XPluginStop is not called. Anything registered during Start is reported and
  // dropped before dlclose, so no callback is left pointing into the unloaded library. The id is
  // used up anyway.
  if (!ok) {
    s.last_error = "XPluginStart of " + path + " returned 0";
    check_leftovers(p.id);
    dlclose(handle);
    p.handle = nullptr;
    p.loaded = false;
    return -1;
  }
  p.started = true;
  return p.id;
}

bool enable_plugin(int id) {
  PluginRecord* p = plugin_or_mistake(id, "enable_plugin");
  if (!p) return false;
  // An enabled plugin, or an editor, returns true without calling XPluginEnable. If Enable throws,
  // ok stays 0 and the plugin stays disabled.
  if (p->enabled) return true;
  if (p->editor) return true;
  int ok = 0;
  {
    CallingScope scope(p->id);
    try {
      ok = p->enable();
    } catch (...) {
      mistake("an exception escaped from XPluginEnable of plugin " + std::to_string(id));
    }
  }
  p->enabled = ok != 0;
  return p->enabled;
}

void disable_plugin(int id) {
  PluginRecord* p = plugin_or_mistake(id, "disable_plugin");
  // Runs only for enabled non-editors. Registrations still held after XPluginDisable count as
  // leftovers, so a plugin must remove them in Disable, not in Stop.
  if (!p || !p->enabled || p->editor) return;
  {
    CallingScope scope(p->id);
    try {
      p->disable();
    } catch (...) {
      mistake("an exception escaped from XPluginDisable of plugin " + std::to_string(id));
    }
  }
  p->enabled = false;
  check_leftovers(id);
}

void unload_plugin(int id) {
  PluginRecord* p = plugin_or_mistake(id, "unload_plugin");
  if (!p || p->editor) return;
  // Disables first; this does nothing if the plugin is already disabled. After Stop, leftovers are
  // checked again, the library is closed and the plugin's features are dropped. The record stays
  // in the list, marked unloaded.
  disable_plugin(id);
  {
    CallingScope scope(p->id);
    try {
      p->stop();
    } catch (...) {
      mistake("an exception escaped from XPluginStop of plugin " + std::to_string(id));
    }
  }
  p->started = false;
  check_leftovers(id);
  if (p->handle) dlclose(p->handle);
  p->handle = nullptr;
  p->loaded = false;
  state().features.erase(id);
}

void send_message(int from, int message, std::intptr_t param) {
  // Recipients may load or disable plugins: walk the ids, not the list.
  std::vector<int> ids;
  // The integer parameter is passed as a pointer. Plugins loaded during delivery are not in the id
  // list and get nothing.
  for (auto& p : state().plugins) ids.push_back(p->id);
  for (int id : ids)
    if (PluginRecord* p = find_plugin(id)) deliver(*p, from, message, reinterpret_cast<void*>(param));
}

// Only non-editor plugins that enabled XPLM_WANTS_DATAREF_NOTIFICATIONS are told.
void datarefs_added() {
  std::vector<int> ids;
  for (auto& p : state().plugins) ids.push_back(p->id);
  for (int id : ids) {
    PluginRecord* p = find_plugin(id);
    if (!p || p->editor) continue;
    auto it = state().features.find(id);
    if (it == state().features.end() || !it->second.count("XPLM_WANTS_DATAREF_NOTIFICATIONS")) continue;
    deliver(*p, XPLM_PLUGIN_XPLANE, XPLM_MSG_DATAREFS_ADDED, nullptr);
  }
}

// Returns a copy of the names the editor with this signature received, or an empty list if there
// is no such editor.
std::vector<std::string> editor_messages(const std::string& signature) {
  for (auto& p : state().plugins)
    if (p->editor && p->signature == signature) return p->editor_messages;
  return {};
}

// True when any id in the feature map has the name enabled.
bool feature_enabled(const std::string& name) {
  for (auto& [id, features] : state().features)
    if (features.count(name)) return true;
  return false;
}

}  // namespace host

using host::PluginRecord;

XPLM_API XPLMPluginID XPLMGetMyID(void) {
  return host::guarded("XPLMGetMyID", XPLM_NO_PLUGIN_ID, [] { return host::state().calling; });
}

XPLM_API int XPLMCountPlugins(void) {
  return host::guarded("XPLMCountPlugins", 0, [] {
    int n = 0;
    // Editors are counted, since they are loaded records.
    for (auto& p : host::state().plugins) n += p->loaded ? 1 : 0;
    return n;
  });
}

XPLM_API XPLMPluginID XPLMGetNthPlugin(int inIndex) {
  return host::guarded("XPLMGetNthPlugin", XPLM_NO_PLUGIN_ID, [&] {
    int n = 0;
    // The index counts only loaded plugins, in load order. An index out of range is a mistake.
    for (auto& p : host::state().plugins)
      if (p->loaded && n++ == inIndex) return p->id;
    host::mistake("XPLMGetNthPlugin with index " + std::to_string(inIndex));
    return XPLM_NO_PLUGIN_ID;
  });
}

XPLM_API XPLMPluginID XPLMFindPluginByPath(const char* inPath) {
  return host::guarded("XPLMFindPluginByPath", XPLM_NO_PLUGIN_ID, [&] {
    // A null path or signature returns no id and records no mistake, in both lookups.
    if (!inPath) return XPLM_NO_PLUGIN_ID;
    for (auto& p : host::state().plugins)
      if (p->loaded && p->path == inPath) return p->id;
    return XPLM_NO_PLUGIN_ID;
  });
}

XPLM_API XPLMPluginID XPLMFindPluginBySignature(const char* inSignature) {
  return host::guarded("XPLMFindPluginBySignature", XPLM_NO_PLUGIN_ID, [&] {
    if (!inSignature) return XPLM_NO_PLUGIN_ID;
    for (auto& p : host::state().plugins)
      if (p->loaded && p->signature == inSignature) return p->id;
    return XPLM_NO_PLUGIN_ID;
  });
}

XPLM_API void XPLMGetPluginInfo(XPLMPluginID inPlugin, char* outName, char* outFilePath, char* outSignature,
                                char* outDescription) {
  host::guarded_void("XPLMGetPluginInfo", [&] {
    // The simulator's own id gets fixed text. Paths fit 512 bytes; the other fields fit 256.
    if (inPlugin == XPLM_PLUGIN_XPLANE) {
      host::copy_out(outName, "X-Plane", 256);
      host::copy_out(outFilePath, host::state().sim_dir + "X-Plane-x86_64", 512);
      host::copy_out(outSignature, "xplane", 256);
      host::copy_out(outDescription, "The simulator itself.", 256);
      return;
    }
    PluginRecord* p = host::plugin_or_mistake(inPlugin, "XPLMGetPluginInfo");
    if (!p) return;
    host::copy_out(outName, p->name, 256);
    host::copy_out(outFilePath, p->path, 512);
    host::copy_out(outSignature, p->signature, 256);
    host::copy_out(outDescription, p->description, 256);
  });
}

XPLM_API int XPLMIsPluginEnabled(XPLMPluginID inPluginID) {
  return host::guarded("XPLMIsPluginEnabled", 0, [&] {
    // An unknown id returns 0 and records no mistake.
    PluginRecord* p = host::find_plugin(inPluginID);
    return (p && p->enabled) ? 1 : 0;
  });
}

XPLM_API int XPLMEnablePlugin(XPLMPluginID inPluginID) {
  return host::guarded("XPLMEnablePlugin", 0, [&] { return host::enable_plugin(inPluginID) ? 1 : 0; });
}

XPLM_API void XPLMDisablePlugin(XPLMPluginID inPluginID) {
  host::guarded_void("XPLMDisablePlugin", [&] { host::disable_plugin(inPluginID); });
}

XPLM_API void XPLMReloadPlugins(void) {
  host::guarded_void("XPLMReloadPlugins", [] { host::mistake("XPLMReloadPlugins is not supported by the host"); });
}

XPLM_API void XPLMSendMessageToPlugin(XPLMPluginID inPlugin, int inMessage, void* inParam) {
  host::guarded_void("XPLMSendMessageToPlugin", [&] {
    const int from = host::state().calling;
    // XPLM_NO_PLUGIN_ID broadcasts to every plugin except the sender. A single target that is not
    // loaded is a mistake. The sender is the plugin calling now.
    if (inPlugin == XPLM_NO_PLUGIN_ID) {
      std::vector<int> ids;
      for (auto& p : host::state().plugins)
        if (p->id != from) ids.push_back(p->id);
      for (int id : ids)
        if (PluginRecord* p = host::find_plugin(id)) host::deliver(*p, from, inMessage, inParam);
      return;
    }
    if (PluginRecord* p = host::plugin_or_mistake(inPlugin, "XPLMSendMessageToPlugin"))
      host::deliver(*p, from, inMessage, inParam);
  });
}

XPLM_API int XPLMHasFeature(const char* inFeature) {
  return host::guarded("XPLMHasFeature", 0, [&] { return (inFeature && host::known_feature(inFeature)) ? 1 : 0; });
}

XPLM_API int XPLMIsFeatureEnabled(const char* inFeature) {
  return host::guarded("XPLMIsFeatureEnabled", 0, [&] {
    if (!inFeature) return 0;
    // Features are kept per calling plugin. operator[] creates an empty set for a caller that has
    // none.
    auto& features = host::state().features[host::state().calling];
    return features.count(inFeature) ? 1 : 0;
  });
}

XPLM_API void XPLMEnableFeature(const char* inFeature, int inEnable) {
  host::guarded_void("XPLMEnableFeature", [&] {
    // An unknown name is a mistake. Enabling a name twice leaves one entry, since it is a set.
    if (!inFeature || !host::known_feature(inFeature)) {
      host::mistake(std::string("XPLMEnableFeature of unknown feature ") + (inFeature ? inFeature : "(null)"));
      return;
    }
    auto& features = host::state().features[host::state().calling];
    if (inEnable)
      features.insert(inFeature);
    else
      features.erase(inFeature);
  });
}

XPLM_API void XPLMEnumerateFeatures(XPLMFeatureEnumerator_f inEnumerator, void* inRef) {
  host::guarded_void("XPLMEnumerateFeatures", [&] {
    if (!inEnumerator) return;
    // Lists every known feature, whether enabled or not.
    for (const char* f : host::kKnownFeatures) inEnumerator(f, inRef);
  });
}
