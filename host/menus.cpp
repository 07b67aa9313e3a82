// Menus: the plugins menu, submenus, items, check marks and items bound to commands.
#include "host/host.h"
#include "host/state.h"

namespace host {
namespace {

// Builds the plugins menu on first use as entry 0 of s.menus, named "Plugins" with owner 0, and
// registers its handle; every later call returns that same record. menus_forget and live_menus
// start counting at index 1 so that they skip it.
MenuRecord& plugins_menu() {
  State& s = state();
  if (s.menus.empty()) {
    s.menus.push_back(std::make_unique<MenuRecord>());
    s.menus[0]->name = "Plugins";
    s.menus[0]->owner = 0;
    s.menu_handles.insert(s.menus[0].get());
  }
  return *s.menus[0];
}

// Turns a handle into a record through three checks: null, never issued (absent from
// menu_handles), and destroyed. Each failure records a mistake naming the API and returns nullptr,
// so callers simply return. destroy leaves the handle in menu_handles, so a destroyed menu is
// reported as destroyed, not as unknown.
MenuRecord* menu_of(XPLMMenuID id, const char* api) {
  if (!id) {
    mistake(std::string(api) + " with a null menu");
    return nullptr;
  }
  if (!state().menu_handles.count(id)) {
    mistake(std::string(api) + " with a menu that was never handed out");
    return nullptr;
  }
  auto* menu = static_cast<MenuRecord*>(id);
  if (!menu->alive) {
    mistake(std::string(api) + " with menu \"" + menu->name + "\" which was destroyed");
    return nullptr;
  }
  return menu;
}

// Valid indices are 0 to size-1. For example, with 3 items, index 3 records "...which has 3 items"
// and returns nullptr.
MenuItem* item_of(MenuRecord& menu, int index, const char* api) {
  if (index < 0 || index >= static_cast<int>(menu.items.size())) {
    mistake(std::string(api) + " with item " + std::to_string(index) + " of menu \"" + menu.name + "\" which has " +
            std::to_string(menu.items.size()) + " items");
    return nullptr;
  }
  return &menu.items[static_cast<std::size_t>(index)];
}

// Marks the menu dead first, then destroys each live submenu hanging from its items, then empties
// the items. Last, it clears the parent item that pointed here, so path lookups no longer reach
// it. The record itself stays in s.menus.
void destroy(MenuRecord& menu) {
  menu.alive = false;
  for (MenuItem& item : menu.items)
    if (item.submenu && item.submenu->alive) destroy(*item.submenu);
  menu.items.clear();
  if (menu.parent)
    for (MenuItem& item : menu.parent->items)
      if (item.submenu == &menu) item.submenu = nullptr;
}

// Stamps the item with the plugin that is calling now, so menus_forget can later remove items a
// plugin put into another owner's menu. Returns the new item's index, for example 0 for the first
// item.
int append(MenuRecord& menu, MenuItem item) {
  item.owner = state().calling;
  menu.items.push_back(std::move(item));
  return static_cast<int>(menu.items.size()) - 1;
}

// The item at a "/"-separated path below the plugins menu, with the menu that holds it.
MenuItem* item_at(const std::string& path, MenuRecord** holder) {
  // Walks one segment per pass. For example, "Tools/Reload" finds the item "Tools" in the plugins
  // menu, steps into its live submenu, and looks for "Reload" there. Separators never match, and
  // the first item with a matching name wins. holder is written only on success.
  MenuRecord* menu = &plugins_menu();
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    // Without a further slash the rest of the path is the name. An empty segment, as in "A//B", is
    // looked up as an item with an empty name.
    const std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    MenuItem* found = nullptr;
    for (MenuItem& item : menu->items)
      if (!item.separator && item.name == name) {
        found = &item;
        break;
      }
    if (!found) return nullptr;
    if (slash == std::string::npos) {
      *holder = menu;
      return found;
    }
    if (!found->submenu || !found->submenu->alive) return nullptr;
    menu = found->submenu;
    start = slash + 1;
  }
}

}  // namespace

// Drops every record and handle, then rebuilds the plugins menu so that index 0 is filled again.
// Handles issued before the reset are then reported as never handed out.
void menus_reset() {
  State& s = state();
  s.menus.clear();
  s.menu_handles.clear();
  plugins_menu();
}

// First pass: each live menu the plugin owns, other than the plugins menu, is destroyed and
// counted once. A submenu already destroyed through its parent is dead by the time the loop
// reaches it, so it is not counted again. Second pass: the plugin's items in live menus of other
// owners are removed and counted. The return value is the total of both passes.
int menus_forget(int plugin_id) {
  State& s = state();
  int left = 0;
  for (std::size_t k = 1; k < s.menus.size(); ++k) {
    MenuRecord& menu = *s.menus[k];
    if (menu.alive && menu.owner == plugin_id) {
      mistake("menu \"" + menu.name + "\" left by plugin " + std::to_string(plugin_id));
      destroy(menu);
      ++left;
    }
  }
  for (auto& menu : s.menus) {
    if (!menu->alive) continue;
    auto& items = menu->items;
    for (auto it = items.begin(); it != items.end();) {
      if (it->owner == plugin_id && menu->owner != plugin_id) {
        mistake("menu item \"" + it->name + "\" left in menu \"" + menu->name + "\" by plugin " +
                std::to_string(plugin_id));
        it = items.erase(it);
        ++left;
      } else {
        ++it;
      }
    }
  }
  return left;
}

// Counts live menus, leaving out the plugins menu.
int live_menus() {
  int n = 0;
  const State& s = state();
  for (std::size_t k = 1; k < s.menus.size(); ++k) n += s.menus[k]->alive ? 1 : 0;
  return n;
}

// Counts items in every live menu, the plugins menu included.
int live_menu_items() {
  int n = 0;
  for (auto& menu : state().menus)
    if (menu->alive) n += static_cast<int>(menu->items.size());
  return n;
}

// Acts like a user click. A path that does not resolve, a disabled item or a separator returns
// false. A command-bound item runs its command and returns that result. An item with a submenu, or
// one whose menu has no handler, returns false. Otherwise the holding menu's handler runs as that
// menu's owner, and the result is true even if the handler threw.
bool click_menu(const std::string& path) {
  MenuRecord* menu = nullptr;
  MenuItem* item = item_at(path, &menu);
  if (!item || !item->enabled || item->separator) return false;
  if (item->command) return command_run(*item->command);
  if (item->submenu || !menu->handler) return false;
  void* item_ref = item->ref;
  CallingScope scope(menu->owner);
  try {
    menu->handler(menu->ref, item_ref);
  } catch (...) {
    mistake("an exception escaped from the handler of menu \"" + menu->name + "\"");
  }
  return true;
}

// Returns nullopt for a path that does not resolve. Otherwise the result is true only for
// xplm_Menu_Checked, so an unchecked item and an item with no check both read false.
std::optional<bool> menu_checked(const std::string& path) {
  MenuRecord* menu = nullptr;
  MenuItem* item = item_at(path, &menu);
  if (!item) return std::nullopt;
  return item->check == xplm_Menu_Checked;
}

// An empty path lists the plugins menu. Otherwise the item at the path must hold a live submenu,
// or the result is empty. Separators are listed too, with their name field.
std::vector<std::string> menu_items(const std::string& path) {
  MenuRecord* menu = &plugins_menu();
  if (!path.empty()) {
    MenuRecord* holder = nullptr;
    MenuItem* item = item_at(path, &holder);
    if (!item || !item->submenu || !item->submenu->alive) return {};
    menu = item->submenu;
  }
  std::vector<std::string> names;
  for (const MenuItem& item : menu->items) names.push_back(item.name);
  return names;
}

}  // namespace host

using host::MenuItem;
using host::MenuRecord;

XPLM_API XPLMMenuID XPLMFindPluginsMenu(void) {
  return host::guarded<XPLMMenuID>("XPLMFindPluginsMenu", nullptr, []() -> XPLMMenuID {
    // Returns null while the plugins_menu refusal is set. Otherwise it returns the handle of the
    // lazily built plugins menu.
    if (host::state().refusals.plugins_menu) return nullptr;
    return &host::plugins_menu();
  });
}

XPLM_API XPLMMenuID XPLMFindAircraftMenu(void) {
  // This host returns a null aircraft menu every time.
  return host::guarded<XPLMMenuID>("XPLMFindAircraftMenu", nullptr, [] { return nullptr; });
}

XPLM_API XPLMMenuID XPLMCreateMenu(const char* inName, XPLMMenuID inParentMenu, int inParentItem,
                                   XPLMMenuHandler_f inHandler, void* inMenuRef) {
  // With a parent, both the parent handle and the item index must be valid. The new menu then
  // becomes that item's submenu, replacing any earlier pointer there. With no parent, the menu
  // stands alone. It is owned by the calling plugin, and a null name becomes empty.
  return host::guarded<XPLMMenuID>("XPLMCreateMenu", nullptr, [&]() -> XPLMMenuID {
    MenuRecord* parent = nullptr;
    if (inParentMenu) {
      parent = host::menu_of(inParentMenu, "XPLMCreateMenu");
      if (!parent) return nullptr;
      if (!host::item_of(*parent, inParentItem, "XPLMCreateMenu")) return nullptr;
    }
    host::State& s = host::state();
    s.menus.push_back(std::make_unique<MenuRecord>());
    MenuRecord& menu = *s.menus.back();
    menu.name = inName ? inName : "";
    menu.parent = parent;
    menu.handler = inHandler;
    menu.ref = inMenuRef;
    menu.owner = s.calling;
    s.menu_handles.insert(&menu);
    // The index is in range because item_of checked it above, and nothing has touched the parent's
    // items since.
    if (parent) parent->items[static_cast<std::size_t>(inParentItem)].submenu = &menu;
    return &menu;
  });
}

XPLM_API void XPLMDestroyMenu(XPLMMenuID inMenuID) {
  host::guarded_void("XPLMDestroyMenu", [&] {
    MenuRecord* menu = host::menu_of(inMenuID, "XPLMDestroyMenu");
    if (!menu) return;
    // Refused so that menus[0] stays alive for every path lookup.
    if (menu == &host::plugins_menu()) {
      host::mistake("XPLMDestroyMenu of the plugins menu");
      return;
    }
    host::destroy(*menu);
  });
}

XPLM_API void XPLMClearAllMenuItems(XPLMMenuID inMenuID) {
  host::guarded_void("XPLMClearAllMenuItems", [&] {
    // Empties only the item list; the menu stays alive and its handle stays valid.
    if (MenuRecord* menu = host::menu_of(inMenuID, "XPLMClearAllMenuItems")) menu->items.clear();
  });
}

XPLM_API int XPLMAppendMenuItem(XPLMMenuID inMenu, const char* inItemName, void* inItemRef,
                                int /*inDeprecatedAndIgnored*/) {
  // Returns the new index, or -1 when the menu is bad. The fourth argument is ignored.
  return host::guarded("XPLMAppendMenuItem", -1, [&] {
    MenuRecord* menu = host::menu_of(inMenu, "XPLMAppendMenuItem");
    if (!menu) return -1;
    MenuItem item;
    item.name = inItemName ? inItemName : "";
    item.ref = inItemRef;
    return host::append(*menu, std::move(item));
  });
}

XPLM_API int XPLMAppendMenuItemWithCommand(XPLMMenuID inMenu, const char* inItemName,
                                           XPLMCommandRef inCommandToExecute) {
  return host::guarded("XPLMAppendMenuItemWithCommand", -1, [&] {
    MenuRecord* menu = host::menu_of(inMenu, "XPLMAppendMenuItemWithCommand");
    if (!menu) return -1;
    // The command must be one of the handles in command_handles. The item carries the command
    // instead of a ref, so click_menu runs the command and never calls the menu handler.
    if (!inCommandToExecute || !host::state().command_handles.count(inCommandToExecute)) {
      host::mistake("XPLMAppendMenuItemWithCommand with a command that was never handed out");
      return -1;
    }
    MenuItem item;
    item.name = inItemName ? inItemName : "";
    item.command = static_cast<host::CommandRecord*>(inCommandToExecute);
    return host::append(*menu, std::move(item));
  });
}

XPLM_API void XPLMAppendMenuSeparator(XPLMMenuID inMenu) {
  host::guarded_void("XPLMAppendMenuSeparator", [&] {
    MenuRecord* menu = host::menu_of(inMenu, "XPLMAppendMenuSeparator");
    if (!menu) return;
    // A separator takes an index like any item, so later indices shift by one; path lookup and
    // clicks skip it.
    MenuItem item;
    item.separator = true;
    host::append(*menu, std::move(item));
  });
}

XPLM_API void XPLMSetMenuItemName(XPLMMenuID inMenu, int inIndex, const char* inItemName,
                                  int /*inDeprecatedAndIgnored*/) {
  host::guarded_void("XPLMSetMenuItemName", [&] {
    MenuRecord* menu = host::menu_of(inMenu, "XPLMSetMenuItemName");
    if (!menu) return;
    if (MenuItem* item = host::item_of(*menu, inIndex, "XPLMSetMenuItemName")) item->name = inItemName ? inItemName : "";
  });
}

XPLM_API void XPLMCheckMenuItem(XPLMMenuID inMenu, int index, XPLMMenuCheck inCheck) {
  host::guarded_void("XPLMCheckMenuItem", [&] {
    MenuRecord* menu = host::menu_of(inMenu, "XPLMCheckMenuItem");
    if (!menu) return;
    if (MenuItem* item = host::item_of(*menu, index, "XPLMCheckMenuItem")) item->check = inCheck;
  });
}

XPLM_API void XPLMCheckMenuItemState(XPLMMenuID inMenu, int index, XPLMMenuCheck* outCheck) {
  host::guarded_void("XPLMCheckMenuItemState", [&] {
    MenuRecord* menu = host::menu_of(inMenu, "XPLMCheckMenuItemState");
    // A null outCheck is ignored and records no mistake.
    if (!menu || !outCheck) return;
    if (MenuItem* item = host::item_of(*menu, index, "XPLMCheckMenuItemState")) *outCheck = item->check;
  });
}

XPLM_API void XPLMEnableMenuItem(XPLMMenuID inMenu, int index, int enabled) {
  host::guarded_void("XPLMEnableMenuItem", [&] {
    MenuRecord* menu = host::menu_of(inMenu, "XPLMEnableMenuItem");
    if (!menu) return;
    // Any nonzero value enables the item.
    if (MenuItem* item = host::item_of(*menu, index, "XPLMEnableMenuItem")) item->enabled = enabled != 0;
  });
}

XPLM_API void XPLMRemoveMenuItem(XPLMMenuID inMenu, int inIndex) {
  host::guarded_void("XPLMRemoveMenuItem", [&] {
    MenuRecord* menu = host::menu_of(inMenu, "XPLMRemoveMenuItem");
    if (!menu || !host::item_of(*menu, inIndex, "XPLMRemoveMenuItem")) return;
    // Later items move down one. For example, removing index 1 of [A, B, C] leaves C at index 1.
    menu->items.erase(menu->items.begin() + inIndex);
  });
}
