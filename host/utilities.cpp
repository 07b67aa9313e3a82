// Paths, versions and the other small utilities.
#include <dlfcn.h>

#include <cstring>

#include "host/host.h"
#include "host/state.h"

namespace {
XPLMError_f g_error_callback = nullptr;
}

XPLM_API void XPLMGetSystemPath(char* outSystemPath) {
  // The simulator's buffers are 512 bytes.
  host::guarded_void("XPLMGetSystemPath", [&] { host::copy_out(outSystemPath, host::state().sim_dir, 512); });
}

XPLM_API void XPLMGetPrefsPath(char* outPrefsPath) {
  host::guarded_void("XPLMGetPrefsPath", [&] { host::copy_out(outPrefsPath, host::state().prefs_path, 512); });
}

XPLM_API const char* XPLMGetDirectorySeparator(void) { return "/"; }

// Splits the caller's buffer in place: "/a/b.txt" becomes "/a" and the call returns "b.txt". With
// no slash, the whole input is returned unchanged.
XPLM_API char* XPLMExtractFileAndPath(char* inFullPath) {
  return host::guarded<char*>("XPLMExtractFileAndPath", nullptr, [&]() -> char* {
    if (!inFullPath) return nullptr;
    char* slash = std::strrchr(inFullPath, '/');
    if (!slash) return inFullPath;
    *slash = '\0';
    return slash + 1;
  });
}

// Not guarded: it writes only the pointers that are non-null, and the values are the same on any
// thread.
XPLM_API void XPLMGetVersions(int* outXPlaneVersion, int* outXPLMVersion, XPLMHostApplicationID* outHostID) {
  if (outXPlaneVersion) *outXPlaneVersion = 12100;
  if (outXPLMVersion) *outXPLMVersion = 400;
  if (outHostID) *outHostID = xplm_Host_XPlane;
}

XPLM_API void* XPLMFindSymbol(const char* inString) {
  return host::guarded<void*>("XPLMFindSymbol", nullptr,
                              [&]() -> void* { return inString ? dlsym(RTLD_DEFAULT, inString) : nullptr; });
}

XPLM_API void XPLMSetErrorCallback(XPLMError_f inCallback) { g_error_callback = inCallback; }

XPLM_API void XPLMSpeakString(const char* inString) {
  host::guarded_void("XPLMSpeakString", [&] {
    // There is no speech; the text goes to the log through XPLMDebugString, prefixed with "speak:
    // ".
    if (inString) XPLMDebugString((std::string("speak: ") + inString + "\n").c_str());
  });
}
