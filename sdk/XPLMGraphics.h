/*
 * Declares, with C linkage, the graphics functions that plugins call: setting graphics state,
 * binding and numbering textures, converting between world and local coordinates, and drawing or
 * measuring text. The texture and font numbers are plain ints, enumerated as constants. Most of
 * those constants exist only when XPLM_DEPRECATED is defined, so a build without it sees just the
 * general-interface texture and the basic and proportional fonts. The include guard and the extern
 * "C" block let C and C++ plugins both include it.
 */
#ifndef XPLMGraphics_h
#define XPLMGraphics_h
/* Quenmarrow's own declarations of the X-Plane plugin SDK's graphics interface
   (graphics state, textures, coordinates, text), 64-bit Linux. */

#include "XPLMDefs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The comma sits inside the #if, so the enum stays valid with or without XPLM_DEPRECATED defined. */
enum {
  xplm_Tex_GeneralInterface = 0
#if defined(XPLM_DEPRECATED)
  ,
  xplm_Tex_AircraftPaint = 1,
  xplm_Tex_AircraftLiteMap = 2
#endif
};
typedef int XPLMTextureID;

/* Each argument is an int flag, except inNumberTexUnits, which is a count of texture units. */
XPLM_API void XPLMSetGraphicsState(int inEnableFog, int inNumberTexUnits, int inEnableLighting,
                                  int inEnableAlphaTesting, int inEnableAlphaBlending,
                                  int inEnableDepthTesting, int inEnableDepthWriting);
XPLM_API void XPLMBindTexture2d(int inTextureNum, int inTextureUnit);
/* Fills the first inCount entries of outTextureIDs, so the caller's array must hold at least that
   many. */
XPLM_API void XPLMGenerateTextureNumbers(int* outTextureIDs, int inCount);

/* Converts latitude, longitude and altitude into local x, y, z, written through the three out
   pointers. */
XPLM_API void XPLMWorldToLocal(double inLatitude, double inLongitude, double inAltitude,
                              double* outX, double* outY, double* outZ);
XPLM_API void XPLMLocalToWorld(double inX, double inY, double inZ, double* outLatitude,
                              double* outLongitude, double* outAltitude);
/* The box is given by its left, top, right and bottom edges. */
XPLM_API void XPLMDrawTranslucentDarkBox(int inLeft, int inTop, int inRight, int inBottom);

/* Basic and Proportional are always declared. */
enum {
  xplmFont_Basic = 0,
#if defined(XPLM_DEPRECATED)
  xplmFont_Menus = 1,
  xplmFont_Metal = 2,
  xplmFont_Led = 3,
  xplmFont_LedWide = 4,
  xplmFont_PanelHUD = 5,
  xplmFont_PanelEFIS = 6,
  xplmFont_PanelGPS = 7,
  xplmFont_RadiosGA = 8,
  xplmFont_RadiosBC = 9,
  xplmFont_RadiosHM = 10,
  xplmFont_RadiosGANarrow = 11,
  xplmFont_RadiosBCNarrow = 12,
  xplmFont_RadiosHMNarrow = 13,
  xplmFont_Timer = 14,
  xplmFont_FullRound = 15,
  xplmFont_SmallRound = 16,
  xplmFont_Menus_Localized = 17,
#endif
  /* Given its value explicitly, so it stays 18 whether or not the deprecated fonts before it are
     declared. */
  xplmFont_Proportional = 18
};
typedef int XPLMFontID;

/* The colour is a pointer to float components, and the word-wrap width is passed by pointer. */
XPLM_API void XPLMDrawString(float* inColorRGB, int inXOffset, int inYOffset, const char* inChar,
                            int* inWordWrapWidth, XPLMFontID inFontID);
XPLM_API void XPLMDrawNumber(float* inColorRGB, int inXOffset, int inYOffset, double inValue,
                            int inDigits, int inDecimals, int inShowSign, XPLMFontID inFontID);
XPLM_API void XPLMGetFontDimensions(XPLMFontID inFontID, int* outCharWidth, int* outCharHeight,
                                   int* outDigitsOnly);
/* Takes a character count, so the caller can measure only a prefix of inChar. */
XPLM_API float XPLMMeasureString(XPLMFontID inFontID, const char* inChar, int inNumChars);

#ifdef __cplusplus
}
#endif

#endif
