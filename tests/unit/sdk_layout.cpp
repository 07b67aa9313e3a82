// The SDK structures and values the plugin hands across to the simulator must match
// the simulator's 64-bit Linux layout byte for byte.
#include <gtest/gtest.h>

#include <cstddef>

#include "XPLMDataAccess.h"
#include "XPLMMenus.h"
#include "XPLMPlanes.h"
#include "XPLMPlugin.h"
#include "XPLMProcessing.h"
#include "XPLMUtilities.h"

// Two 4-byte ints fill the first 8 bytes, so the callback pointer and refcon sit at 8 and 16 with
// no padding, 24 bytes in all.
static_assert(sizeof(XPLMCreateFlightLoop_t) == 24);
static_assert(offsetof(XPLMCreateFlightLoop_t, structSize) == 0);
static_assert(offsetof(XPLMCreateFlightLoop_t, phase) == 4);
static_assert(offsetof(XPLMCreateFlightLoop_t, callbackFunc) == 8);
static_assert(offsetof(XPLMCreateFlightLoop_t, refcon) == 16);

// name at 8 means 4 bytes of padding follow the 4-byte field at 0, so the pointer is 8-aligned.
// owner, 4 bytes at 24, is padded out to a 32-byte size.
static_assert(sizeof(XPLMDataRefInfo_t) == 32);
static_assert(offsetof(XPLMDataRefInfo_t, name) == 8);
static_assert(offsetof(XPLMDataRefInfo_t, type) == 16);
static_assert(offsetof(XPLMDataRefInfo_t, writable) == 20);
static_assert(offsetof(XPLMDataRefInfo_t, owner) == 24);

static_assert(sizeof(XPLMPluginID) == 4 && sizeof(XPLMDataTypeID) == 4 && sizeof(XPLMMenuCheck) == 4);

namespace {

TEST(SdkLayout, ValuesTheSimulatorUses) {
  struct Case {
    int value, expected;
  };
  // The data-type values are single bits from 1 to 32, so they can be combined as a mask. The
  // message numbers and the user-aircraft index are those the simulator sends and expects.
  const Case cases[] = {
      {xplmType_Int, 1},           {xplmType_Float, 2},
      {xplmType_Double, 4},        {xplmType_FloatArray, 8},
      {xplmType_IntArray, 16},     {xplmType_Data, 32},
      {xplm_FlightLoop_Phase_BeforeFlightModel, 0},
      {xplm_FlightLoop_Phase_AfterFlightModel, 1},
      {xplm_CommandBegin, 0},      {xplm_CommandContinue, 1},
      {xplm_CommandEnd, 2},        {xplm_Menu_NoCheck, 0},
      {xplm_Menu_Unchecked, 1},    {xplm_Menu_Checked, 2},
      {XPLM_MSG_PLANE_CRASHED, 101}, {XPLM_MSG_PLANE_LOADED, 102},
      {XPLM_MSG_PLANE_UNLOADED, 106}, {XPLM_MSG_DATAREFS_ADDED, 114},
      {XPLM_USER_AIRCRAFT, 0},     {XPLM_NO_PLUGIN_ID, -1},
  };
  // Checked at run time, every wrong entry is reported with both numbers, not just the first.
  for (const Case& c : cases) EXPECT_EQ(c.value, c.expected);
}

}  // namespace
