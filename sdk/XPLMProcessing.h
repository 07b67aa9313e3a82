/*
 * Declares the flight-loop API: a callback of type XPLMFlightLoop_f is called from the simulator's
 * loop, either registered directly by function and refcon or, under XPLM210, created as an object
 * that is scheduled and later destroyed. A direct registration is identified by its pair of
 * function and refcon, so unregistering and rescheduling must pass that same pair.
 */
#ifndef XPLMProcessing_h
#define XPLMProcessing_h
/* Quenmarrow's own declarations of the X-Plane SDK's processing (flight loop) API. */
#include "XPLMDefs.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(XPLM210)
enum {
  xplm_FlightLoop_Phase_BeforeFlightModel = 0,
  xplm_FlightLoop_Phase_AfterFlightModel = 1
};
typedef int XPLMFlightLoopPhaseType;

typedef void* XPLMFlightLoopID;
#endif

/* The returned float sets when the callback runs next: positive is seconds, negative a count of
   flight loops, zero stops it. */
typedef float (*XPLMFlightLoop_f)(float inElapsedSinceLastCall, float inElapsedTimeSinceLastFlightLoop,
                                  int inCounter, void* inRefcon);

#if defined(XPLM210)
typedef struct {
  int structSize;
  XPLMFlightLoopPhaseType phase;
  XPLMFlightLoop_f callbackFunc;
  void* refcon;
} XPLMCreateFlightLoop_t;
#endif

XPLM_API float XPLMGetElapsedTime(void);
XPLM_API int XPLMGetCycleNumber(void);

XPLM_API void XPLMRegisterFlightLoopCallback(XPLMFlightLoop_f inFlightLoop, float inInterval, void* inRefcon);
XPLM_API void XPLMUnregisterFlightLoopCallback(XPLMFlightLoop_f inFlightLoop, void* inRefcon);
XPLM_API void XPLMSetFlightLoopCallbackInterval(XPLMFlightLoop_f inFlightLoop, float inInterval,
                                                int inRelativeToNow, void* inRefcon);

#if defined(XPLM210)
XPLM_API XPLMFlightLoopID XPLMCreateFlightLoop(XPLMCreateFlightLoop_t* inParams);
XPLM_API void XPLMDestroyFlightLoop(XPLMFlightLoopID inFlightLoopID);
XPLM_API void XPLMScheduleFlightLoop(XPLMFlightLoopID inFlightLoopID, float inInterval, int inRelativeToNow);
#endif

#ifdef __cplusplus
}
#endif

#endif
