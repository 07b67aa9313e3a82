// The display and graphics declarations match the simulator's binary interface on x86-64 Linux.
#include <gtest/gtest.h>

#include <cstddef>

#include "XPLMDisplay.h"
#include "XPLMGraphics.h"

// Each static_assert stops the build on a mismatch. The 88 bytes are six 4-byte ints, five
// callback pointers and refcon, two more ints, and the right-click callback last, with no padding
// anywhere on x86-64.
static_assert(sizeof(XPLMCreateWindow_t) == 88);
static_assert(offsetof(XPLMCreateWindow_t, structSize) == 0);
static_assert(offsetof(XPLMCreateWindow_t, left) == 4);
static_assert(offsetof(XPLMCreateWindow_t, top) == 8);
static_assert(offsetof(XPLMCreateWindow_t, right) == 12);
static_assert(offsetof(XPLMCreateWindow_t, bottom) == 16);
static_assert(offsetof(XPLMCreateWindow_t, visible) == 20);
// drawWindowFunc needs no padding at 24, because the six 4-byte ints end exactly there. Each later
// callback sits 8 bytes further on.
static_assert(offsetof(XPLMCreateWindow_t, drawWindowFunc) == 24);
static_assert(offsetof(XPLMCreateWindow_t, handleMouseClickFunc) == 32);
static_assert(offsetof(XPLMCreateWindow_t, handleKeyFunc) == 40);
static_assert(offsetof(XPLMCreateWindow_t, handleCursorFunc) == 48);
static_assert(offsetof(XPLMCreateWindow_t, handleMouseWheelFunc) == 56);
static_assert(offsetof(XPLMCreateWindow_t, refcon) == 64);
// Two 4-byte ints after refcon fill 72 to 80, so the right-click callback lands on an 8-byte
// boundary with no gap.
static_assert(offsetof(XPLMCreateWindow_t, decorateAsFloatingWindow) == 72);
static_assert(offsetof(XPLMCreateWindow_t, layer) == 76);
static_assert(offsetof(XPLMCreateWindow_t, handleRightClickFunc) == 80);

// The simulator reads these enumerated values as plain numbers, so each one is pinned to the
// number it expects.
static_assert(xplm_Phase_Modern3D == 31 && xplm_Phase_FirstCockpit == 35 && xplm_Phase_Panel == 40 &&
              xplm_Phase_Gauges == 45 && xplm_Phase_Window == 50 && xplm_Phase_LastCockpit == 55);
static_assert(xplm_MouseDown == 1 && xplm_MouseDrag == 2 && xplm_MouseUp == 3);
static_assert(xplm_CursorDefault == 0 && xplm_CursorHidden == 1 && xplm_CursorArrow == 2 &&
              xplm_CursorCustom == 3);
static_assert(xplm_WindowLayerFlightOverlay == 0 && xplm_WindowLayerFloatingWindows == 1 &&
              xplm_WindowLayerModal == 2 && xplm_WindowLayerGrowlNotifications == 3);
static_assert(xplm_WindowDecorationNone == 0 && xplm_WindowDecorationRoundRectangle == 1 &&
              xplm_WindowDecorationSelfDecorated == 2 &&
              xplm_WindowDecorationSelfDecoratedResizable == 3);
static_assert(xplm_WindowPositionFree == 0 && xplm_WindowCenterOnMonitor == 1 &&
              xplm_WindowFullScreenOnMonitor == 2 && xplm_WindowFullScreenOnAllMonitors == 3 &&
              xplm_WindowPopOut == 4 && xplm_WindowVR == 5);
static_assert(xplm_Tex_GeneralInterface == 0);
static_assert(xplmFont_Basic == 0 && xplmFont_Proportional == 18);
// Window and hot-key handles are pointer-sized on this platform.
static_assert(sizeof(XPLMWindowID) == 8 && sizeof(XPLMHotKeyID) == 8);

// structSize tells the simulator how many fields the caller's structure holds. This checks that
// sizeof gives the same 88 bytes the static_asserts pin.
TEST(SdkDisplayLayout, WindowStructureSizeIsWhatOlderAndNewerSimulatorsExpect) {
  XPLMCreateWindow_t params{};
  params.structSize = sizeof params;
  EXPECT_EQ(params.structSize, 88);
}
