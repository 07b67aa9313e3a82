/*
 * Declares the host's utility calls (paths, directory separator, versions, symbol lookup, error
 * callback, logging and speech) and its command API. Commands are found by name or created, run
 * once or held between XPLMCommandBegin and XPLMCommandEnd, and watched by handlers registered
 * with a refcon. A handler is removed only by passing the same command, function, before flag and
 * refcon it was registered with.
 */
#ifndef XPLMUtilities_h
#define XPLMUtilities_h
/* Quenmarrow's own declarations of the X-Plane SDK's utilities and commands API. */
#include "XPLMDefs.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  xplm_Host_Unknown = 0,
  xplm_Host_XPlane = 1
};
typedef int XPLMHostApplicationID;

typedef void (*XPLMError_f)(const char* inMessage);

XPLM_API void XPLMGetSystemPath(char* outSystemPath);
XPLM_API void XPLMGetPrefsPath(char* outPrefsPath);
XPLM_API const char* XPLMGetDirectorySeparator(void);
XPLM_API char* XPLMExtractFileAndPath(char* inFullPath);
XPLM_API void XPLMGetVersions(int* outXPlaneVersion, int* outXPLMVersion, XPLMHostApplicationID* outHostID);
XPLM_API void* XPLMFindSymbol(const char* inString);
XPLM_API void XPLMSetErrorCallback(XPLMError_f inCallback);
XPLM_API void XPLMDebugString(const char* inString);
XPLM_API void XPLMSpeakString(const char* inString);

enum {
  xplm_CommandBegin = 0,
  xplm_CommandContinue = 1,
  xplm_CommandEnd = 2
};
typedef int XPLMCommandPhase;

typedef void* XPLMCommandRef;

/* Nonzero lets the command go on to later handlers and the simulator; zero stops it there. */
typedef int (*XPLMCommandCallback_f)(XPLMCommandRef inCommand, XPLMCommandPhase inPhase, void* inRefcon);

XPLM_API XPLMCommandRef XPLMFindCommand(const char* inName);
XPLM_API void XPLMCommandBegin(XPLMCommandRef inCommand);
XPLM_API void XPLMCommandEnd(XPLMCommandRef inCommand);
XPLM_API void XPLMCommandOnce(XPLMCommandRef inCommand);
XPLM_API XPLMCommandRef XPLMCreateCommand(const char* inName, const char* inDescription);
XPLM_API void XPLMRegisterCommandHandler(XPLMCommandRef inComand, XPLMCommandCallback_f inHandler, int inBefore,
                                         void* inRefcon);
XPLM_API void XPLMUnregisterCommandHandler(XPLMCommandRef inComand, XPLMCommandCallback_f inHandler,
                                           int inBefore, void* inRefcon);

#ifdef __cplusplus
}
#endif

#endif
