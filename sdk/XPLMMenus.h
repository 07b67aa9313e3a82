/*
 * Declares the C entry points for the simulator's menus: finding the root menus, creating a menu
 * (a submenu when a parent menu and item are given), appending items, separators or command-bound
 * items, then renaming, checking, enabling or removing items by index. A menu created with a
 * handler has each chosen item reported through it. Some entries exist only when XPLM300 or
 * XPLM210 is defined.
 */
#ifndef XPLMMenus_h
#define XPLMMenus_h
/* Quenmarrow's own declarations of the X-Plane SDK's menus API. */
#include "XPLMDefs.h"
#include "XPLMUtilities.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  xplm_Menu_NoCheck = 0,
  xplm_Menu_Unchecked = 1,
  xplm_Menu_Checked = 2
};
typedef int XPLMMenuCheck;

typedef void* XPLMMenuID;

/* The first argument is the inMenuRef given to XPLMCreateMenu, the second the inItemRef given when
   the item was appended. */
typedef void (*XPLMMenuHandler_f)(void* inMenuRef, void* inItemRef);

XPLM_API XPLMMenuID XPLMFindPluginsMenu(void);
#if defined(XPLM300)
XPLM_API XPLMMenuID XPLMFindAircraftMenu(void);
#endif
XPLM_API XPLMMenuID XPLMCreateMenu(const char* inName, XPLMMenuID inParentMenu, int inParentItem,
                                   XPLMMenuHandler_f inHandler, void* inMenuRef);
XPLM_API void XPLMDestroyMenu(XPLMMenuID inMenuID);
XPLM_API void XPLMClearAllMenuItems(XPLMMenuID inMenuID);
/* The returned index is what the index parameters of the calls below take. */
XPLM_API int XPLMAppendMenuItem(XPLMMenuID inMenu, const char* inItemName, void* inItemRef,
                                int inDeprecatedAndIgnored);
#if defined(XPLM300)
XPLM_API int XPLMAppendMenuItemWithCommand(XPLMMenuID inMenu, const char* inItemName,
                                           XPLMCommandRef inCommandToExecute);
#endif
XPLM_API void XPLMAppendMenuSeparator(XPLMMenuID inMenu);
XPLM_API void XPLMSetMenuItemName(XPLMMenuID inMenu, int inIndex, const char* inItemName,
                                  int inDeprecatedAndIgnored);
XPLM_API void XPLMCheckMenuItem(XPLMMenuID inMenu, int index, XPLMMenuCheck inCheck);
XPLM_API void XPLMCheckMenuItemState(XPLMMenuID inMenu, int index, XPLMMenuCheck* outCheck);
XPLM_API void XPLMEnableMenuItem(XPLMMenuID inMenu, int index, int enabled);
#if defined(XPLM210)
XPLM_API void XPLMRemoveMenuItem(XPLMMenuID inMenu, int inIndex);
#endif

#ifdef __cplusplus
}
#endif

#endif
