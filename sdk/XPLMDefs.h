#ifndef XPLMDefs_h
#define XPLMDefs_h
/* Quenmarrow's own declarations of the X-Plane plugin SDK's basic definitions
   (64-bit Linux), written to the SDK's published C interface. */

#ifdef __cplusplus
#define XPLM_EXTERN_C extern "C"
#else
#define XPLM_EXTERN_C
#endif

/* Exported by the plugin (the five entry points) and by the simulator (the API). */
#define PLUGIN_API XPLM_EXTERN_C __attribute__((visibility("default")))
#define XPLM_API XPLM_EXTERN_C __attribute__((visibility("default")))

#ifndef XPLM200
#define XPLM200 1
#endif
#ifndef XPLM210
#define XPLM210 1
#endif
#ifndef XPLM300
#define XPLM300 1
#endif
#ifndef XPLM301
#define XPLM301 1
#endif
#ifndef XPLM302
#define XPLM302 1
#endif
#ifndef XPLM303
#define XPLM303 1
#endif
#ifndef XPLM400
#define XPLM400 1
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int XPLMPluginID;

#define XPLM_NO_PLUGIN_ID (-1)
#define XPLM_PLUGIN_XPLANE (0)
#define kXPLM_Version (400)

enum {
  xplm_ShiftFlag = 1,
  xplm_OptionAltFlag = 2,
  xplm_ControlFlag = 4,
  xplm_DownFlag = 8,
  xplm_UpFlag = 16
};
typedef int XPLMKeyFlags;

typedef char XPLMFixedString150_t[150];

#ifdef __cplusplus
}
#endif

#endif
