// The host's commands (phases, handler order) and menus (items, checks, submenus,
// items bound to commands, removal, destruction) as a plugin and a pilot use them.
#include <string>
#include <vector>

#include "XPLMMenus.h"
#include "XPLMUtilities.h"
#include "host_fixture.h"

namespace {

using qmw_test::HostTest;
using CommandTest = HostTest;
using MenuTest = HostTest;

// One handler: a name written to the shared log with each phase, and the value it returns. Sharing
// one log between handlers shows their order.
struct Handler {
  std::string name;
  int result = 1;
  std::vector<std::string>* log = nullptr;
};

// Logs the name followed by the phase number: 0 begin, 1 continue, 2 end.
int handle(XPLMCommandRef, XPLMCommandPhase phase, void* refcon) {
  auto* h = static_cast<Handler*>(refcon);
  h->log->push_back(h->name + std::to_string(phase));
  return h->result;
}

TEST_F(CommandTest, PhasesAndHandlerOrder) {
  std::vector<std::string> log;
  Handler after{"a", 1, &log}, before{"b", 1, &log};
  XPLMCommandRef cmd = XPLMCreateCommand("test/cmd", "A test command");
  ASSERT_TRUE(cmd);
  // Creating a name that exists returns the existing ref and keeps the first description.
  EXPECT_EQ(XPLMCreateCommand("test/cmd", "again"), cmd);
  EXPECT_EQ(XPLMFindCommand("test/cmd"), cmd);
  XPLMRegisterCommandHandler(cmd, handle, 0, &after);
  // The handler registered with before set to 1 runs ahead of the one registered with 0, in every
  // phase.
  XPLMRegisterCommandHandler(cmd, handle, 1, &before);

  // run_command sends begin and end with no continue phase between them.
  EXPECT_TRUE(host::run_command("test/cmd"));
  EXPECT_EQ(log, (std::vector<std::string>{"b0", "a0", "b2", "a2"}));

  log.clear();
  XPLMCommandBegin(cmd);
  // Each frame between begin and end gives every handler one continue phase, so two frames give
  // two.
  host::run_frames(2);
  XPLMCommandEnd(cmd);
  EXPECT_EQ(log, (std::vector<std::string>{"b0", "a0", "b1", "a1", "b1", "a1", "b2", "a2"}));

  log.clear();
  before.result = 0;  // swallows the command
  XPLMCommandOnce(cmd);
  // With the first handler returning 0, the later one sees no phase at all.
  EXPECT_EQ(log, (std::vector<std::string>{"b0", "b2"}));

  EXPECT_EQ(host::registrations().command_handlers, 2);
  XPLMUnregisterCommandHandler(cmd, handle, 0, &after);
  XPLMUnregisterCommandHandler(cmd, handle, 1, &before);
  EXPECT_EQ(host::registrations().command_handlers, 0);
  // Unregistering every handler leaves the command itself in place.
  EXPECT_TRUE(host::command_exists("test/cmd"));
  EXPECT_FALSE(host::run_command("test/none"));
  EXPECT_TRUE(host::mistakes().empty());
}

// Each of the five commented calls below counts as one mistake, checked as a total of 5.
TEST_F(CommandTest, Mistakes) {
  std::vector<std::string> log;
  Handler h{"h", 1, &log};
  XPLMCommandRef cmd = XPLMCreateCommand("test/cmd", "");
  XPLMUnregisterCommandHandler(cmd, handle, 1, &h);  // never registered
  XPLMRegisterCommandHandler(cmd, handle, 1, &h);
  XPLMUnregisterCommandHandler(cmd, handle, 0, &h);  // registered with the other order
  XPLMRegisterCommandHandler(cmd, nullptr, 1, nullptr);
  XPLMCommandEnd(cmd);  // not begun
  int never = 0;
  // The address of an int is no command ref: the call is refused and recorded as a mistake.
  XPLMCommandOnce(&never);
  EXPECT_EQ(host::mistakes().size(), 5u);
  // Removes the one registration that matched, with its own order flag.
  XPLMUnregisterCommandHandler(cmd, handle, 1, &h);
}

// Records the item refs of clicks in order, and the menu ref the handler was given.
struct Clicks {
  std::vector<std::intptr_t> items;
  void* menu_ref = nullptr;
};

// The menu ref is the Clicks object passed to XPLMCreateMenu. The item ref carries a small
// integer.
void on_menu(void* menu_ref, void* item_ref) {
  auto* c = static_cast<Clicks*>(menu_ref);
  c->menu_ref = menu_ref;
  c->items.push_back(reinterpret_cast<std::intptr_t>(item_ref));
}

TEST_F(MenuTest, SubmenuItemsChecksAndClicks) {
  Clicks clicks;
  XPLMMenuID plugins = XPLMFindPluginsMenu();
  ASSERT_TRUE(plugins);
  // The item in the plugins menu that the submenu hangs from.
  const int top = XPLMAppendMenuItem(plugins, "Mine", nullptr, 0);
  XPLMMenuID menu = XPLMCreateMenu("Mine", plugins, top, on_menu, &clicks);
  ASSERT_TRUE(menu);
  EXPECT_EQ(XPLMAppendMenuItem(menu, "One", reinterpret_cast<void*>(1), 0), 0);
  EXPECT_EQ(XPLMAppendMenuItem(menu, "Two", reinterpret_cast<void*>(2), 0), 1);
  XPLMAppendMenuSeparator(menu);
  std::vector<std::string> log;
  Handler h{"c", 1, &log};
  XPLMCommandRef cmd = XPLMCreateCommand("test/menu_cmd", "");
  XPLMRegisterCommandHandler(cmd, handle, 1, &h);
  // The separator took index 2, so this item gets 3.
  EXPECT_EQ(XPLMAppendMenuItemWithCommand(menu, "Three", cmd), 3);

  // An empty path lists the plugins menu. A separator shows as an empty name.
  EXPECT_EQ(host::menu_items(""), (std::vector<std::string>{"Mine"}));
  EXPECT_EQ(host::menu_items("Mine"), (std::vector<std::string>{"One", "Two", "", "Three"}));

  EXPECT_TRUE(host::click_menu("Mine/Two"));
  EXPECT_TRUE(host::click_menu("Mine/One"));
  EXPECT_EQ(clicks.items, (std::vector<std::intptr_t>{2, 1}));
  EXPECT_EQ(clicks.menu_ref, &clicks);
  // An item bound to a command runs it as begin then end, and does not reach on_menu.
  EXPECT_TRUE(host::click_menu("Mine/Three"));
  EXPECT_EQ(log, (std::vector<std::string>{"c0", "c2"}));
  EXPECT_FALSE(host::click_menu("Mine/Four"));
  EXPECT_FALSE(host::click_menu("Mine"));  // a submenu's own item does nothing

  XPLMCheckMenuItem(menu, 1, xplm_Menu_Checked);
  EXPECT_EQ(host::menu_checked("Mine/Two"), true);
  EXPECT_EQ(host::menu_checked("Mine/One"), false);
  EXPECT_FALSE(host::menu_checked("Mine/None").has_value());
  XPLMMenuCheck check = xplm_Menu_NoCheck;
  XPLMCheckMenuItemState(menu, 1, &check);
  EXPECT_EQ(check, xplm_Menu_Checked);

  XPLMRemoveMenuItem(menu, 0);  // later items move up
  EXPECT_EQ(host::menu_items("Mine"), (std::vector<std::string>{"Two", "", "Three"}));
  // Renaming keeps the item's ref, and a click finds it by the new name.
  XPLMSetMenuItemName(menu, 0, "Deux", 0);
  EXPECT_TRUE(host::click_menu("Mine/Deux"));

  // Four items remain: Two, the separator and Three in the submenu, plus Mine in the plugins menu.
  const host::Registrations r = host::registrations();
  EXPECT_EQ(r.menus, 1);
  EXPECT_EQ(r.menu_items, 4);
  XPLMDestroyMenu(menu);
  // Destroying the submenu leaves its parent item, which has to be removed as well before both
  // counts reach zero.
  XPLMRemoveMenuItem(plugins, top);
  EXPECT_EQ(host::registrations().menus, 0);
  EXPECT_EQ(host::registrations().menu_items, 0);
  XPLMUnregisterCommandHandler(cmd, handle, 1, &h);
  EXPECT_TRUE(host::mistakes().empty());
}

TEST_F(MenuTest, Mistakes) {
  XPLMMenuID plugins = XPLMFindPluginsMenu();
  const int item = XPLMAppendMenuItem(plugins, "Mine", nullptr, 0);
  XPLMMenuID menu = XPLMCreateMenu("Mine", plugins, item, nullptr, nullptr);
  XPLMDestroyMenu(menu);
  // The first destroy is fine. Each later commented call adds one of the five mistakes.
  EXPECT_TRUE(host::mistakes().empty());
  XPLMDestroyMenu(menu);                       // destroyed already
  XPLMDestroyMenu(nullptr);                    // never made
  XPLMRemoveMenuItem(plugins, 5);              // no such item
  XPLMCheckMenuItem(menu, 0, xplm_Menu_Checked);  // destroyed
  EXPECT_FALSE(XPLMCreateMenu("x", plugins, 9, nullptr, nullptr));  // no such parent item
  EXPECT_EQ(host::mistakes().size(), 5u);
}

}  // namespace
