// Draw callbacks, key sniffers and hot keys of the stand-in simulator.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "XPLMDisplay.h"
#include "host/display_state.h"
#include "host/internal.h"
#include "host/state.h"

namespace {

// Only these phase values are accepted; any other makes registration return 0 without a report,
// unlike a null callback.
bool known_phase(XPLMDrawingPhase phase) {
  switch (phase) {
    case 0: case 5: case 10: case 15: case 20: case 25: case 30: case 31:
    case 35: case 40: case 45: case 50: case 55:
      return true;
    default:
      return false;
  }
}

// One registered key sniffer; owner is the plugin calling at registration, which is how a disabled
// plugin's leftovers are found.
struct KeySniffer {
  XPLMKeySniffer_f callback = nullptr;
  int before_windows = 0;
  void* refcon = nullptr;
  int owner = -1;
};

// Held through unique_ptr: its address is the XPLMHotKeyID handed out, and that address stays put
// when the vector grows or other entries are erased.
struct HotKey {
  char virtual_key = 0;
  XPLMKeyFlags flags = 0;
  std::string description;
  XPLMHotKey_f callback = nullptr;
  void* refcon = nullptr;
  int owner = -1;
};

// Key sniffers in registration order; the same registration may appear more than once.
std::vector<KeySniffer> g_sniffers;
std::vector<std::unique_ptr<HotKey>> g_hot_keys;

}  // namespace

// The checks run in order: a null callback is reported, an unknown phase is refused silently, the
// refusal setting refuses silently, and a duplicate is reported. Each refusal returns 0.
XPLM_API int XPLMRegisterDrawCallback(XPLMDrawCallback_f inCallback, XPLMDrawingPhase inPhase,
                                      int inWantsBefore, void* inRefcon) {
  return host::guarded("XPLMRegisterDrawCallback", static_cast<int>(0), [&]() -> int {
    if (!inCallback) {
      host::mistake("XPLMRegisterDrawCallback with a null callback");
      return 0;
    }
    if (!known_phase(inPhase)) return 0;
    if (host::state().refusals.draw_callbacks) return 0;
    // Any nonzero inWantsBefore becomes 1, so registering with 2 and then with 1 counts as the
    // same registration.
    const host::DrawCallback c{inCallback, inPhase, inWantsBefore != 0 ? 1 : 0, inRefcon, host::calling_plugin()};
    // Identity is callback, phase, before and refcon; owner is not part of it, so the same four
    // from another plugin also count as a duplicate.
    if (host::draw_callback_registered(c)) {
      host::mistake("XPLMRegisterDrawCallback of a draw callback already registered (phase " +
                    std::to_string(inPhase) + ", before " + std::to_string(c.before) + ")");
      return 0;
    }
    // Appended, so callbacks stay in registration order.
    host::display_state().draw_callbacks.push_back(c);
    return 1;
  });
}

// Matches on the same four fields as registration, with before normalised the same way. An
// unmatched request is reported and returns 0.
XPLM_API int XPLMUnregisterDrawCallback(XPLMDrawCallback_f inCallback, XPLMDrawingPhase inPhase,
                                        int inWantsBefore, void* inRefcon) {
  return host::guarded("XPLMUnregisterDrawCallback", static_cast<int>(0), [&]() -> int {
    auto& cbs = host::display_state().draw_callbacks;
    const int before = inWantsBefore != 0 ? 1 : 0;
    auto it = std::find_if(cbs.begin(), cbs.end(), [&](const host::DrawCallback& c) {
      return c.callback == inCallback && c.phase == inPhase && c.before == before &&
             c.refcon == inRefcon;
    });
    if (it == cbs.end()) {
      host::mistake("XPLMUnregisterDrawCallback of a draw callback never registered (phase " +
                    std::to_string(inPhase) + ", before " + std::to_string(before) + ")");
      return 0;
    }
    cbs.erase(it);
    return 1;
  });
}

// There is no duplicate check, so the same registration can be stored twice and then needs two
// unregistrations. A null callback returns 0 without a report.
XPLM_API int XPLMRegisterKeySniffer(XPLMKeySniffer_f inCallback, int inBeforeWindows,
                                    void* inRefcon) {
  return host::guarded("XPLMRegisterKeySniffer", static_cast<int>(0), [&]() -> int {
    if (!inCallback) return 0;
    g_sniffers.push_back({inCallback, inBeforeWindows, inRefcon, host::calling_plugin()});
    return 1;
  });
}

XPLM_API int XPLMUnregisterKeySniffer(XPLMKeySniffer_f inCallback, int inBeforeWindows,
                                      void* inRefcon) {
  return host::guarded("XPLMUnregisterKeySniffer", static_cast<int>(0), [&]() -> int {
    // inBeforeWindows is compared exactly as stored, not normalised, so 1 and 2 do not match; only
    // the first match is removed.
    auto it = std::find_if(g_sniffers.begin(), g_sniffers.end(), [&](const KeySniffer& k) {
      return k.callback == inCallback && k.before_windows == inBeforeWindows && k.refcon == inRefcon;
    });
    if (it == g_sniffers.end()) {
      host::mistake("XPLMUnregisterKeySniffer of a key sniffer never registered");
      return 0;
    }
    g_sniffers.erase(it);
    return 1;
  });
}

// Each call makes a new record whose address is its id. A null description becomes an empty
// string; the callback is stored without a null check.
XPLM_API XPLMHotKeyID XPLMRegisterHotKey(char inVirtualKey, XPLMKeyFlags inFlags,
                                         const char* inDescription, XPLMHotKey_f inCallback,
                                         void* inRefcon) {
  return host::guarded("XPLMRegisterHotKey", static_cast<XPLMHotKeyID>(nullptr), [&]() -> XPLMHotKeyID {
    auto key = std::make_unique<HotKey>();
    key->virtual_key = inVirtualKey;
    key->flags = inFlags;
    key->description = inDescription ? inDescription : "";
    key->callback = inCallback;
    key->refcon = inRefcon;
    key->owner = host::calling_plugin();
    XPLMHotKeyID id = key.get();
    g_hot_keys.push_back(std::move(key));
    return id;
  });
}

// Found by comparing addresses; an id that was never issued, or was already removed, is reported
// and nothing changes.
XPLM_API void XPLMUnregisterHotKey(XPLMHotKeyID inHotKey) {
  host::guarded_void("XPLMUnregisterHotKey", [&] {
    auto it = std::find_if(g_hot_keys.begin(), g_hot_keys.end(),
                           [&](const std::unique_ptr<HotKey>& k) { return k.get() == inHotKey; });
    if (it == g_hot_keys.end()) {
      host::mistake("XPLMUnregisterHotKey of an unknown hot key");
      return;
    }
    g_hot_keys.erase(it);
  });
}

// Counts the hot keys of every plugin together.
XPLM_API int XPLMCountHotKeys(void) { return static_cast<int>(g_hot_keys.size()); }

// An index out of range returns null. Indices follow registration order and shift down after an
// unregistration.
XPLM_API XPLMHotKeyID XPLMGetNthHotKey(int inIndex) {
  if (inIndex < 0 || inIndex >= static_cast<int>(g_hot_keys.size())) return nullptr;
  return g_hot_keys[static_cast<std::size_t>(inIndex)].get();
}

namespace host {

// Uses the same four fields as the duplicate check, ignoring owner.
bool draw_callback_registered(const DrawCallback& c) {
  for (const DrawCallback& d : display_state().draw_callbacks)
    if (d.callback == c.callback && d.phase == c.phase && d.before == c.before && d.refcon == c.refcon) return true;
  return false;
}

// Each leftover sniffer and hot key of the plugin is reported, erased and counted.
int key_registrations_of(int plugin_id) {
  int left = 0;
  for (auto it = g_sniffers.begin(); it != g_sniffers.end();) {
    if (it->owner == plugin_id) {
      mistake("plugin " + std::to_string(plugin_id) + " left a key sniffer after disable");
      it = g_sniffers.erase(it);
      ++left;
    } else {
      ++it;
    }
  }
  for (auto it = g_hot_keys.begin(); it != g_hot_keys.end();) {
    if ((*it)->owner == plugin_id) {
      mistake("plugin " + std::to_string(plugin_id) + " left a hot key after disable");
      it = g_hot_keys.erase(it);
      ++left;
    } else {
      ++it;
    }
  }
  return left;
}

// Clears everything without reporting any mistakes.
void key_reset() {
  g_sniffers.clear();
  g_hot_keys.clear();
}

}  // namespace host
