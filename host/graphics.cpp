// XPLM graphics calls of the stand-in simulator, acting on the offscreen context.
#include <GL/gl.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "XPLMGraphics.h"
#include "host/host.h"
#include "host/internal.h"
#include "host/state.h"
#include "host/render.h"

namespace {

constexpr int kTextureUnits = 4;
constexpr double kMetresPerDegree = 111319.49079327357;
constexpr double kDegToRad = 0.017453292519943295;

// Plugins may only touch GL while the simulator's context is current (it always is on the
// simulator's main thread); outside a frame the context is made current on demand.
bool gl_ready(const char* call) {
  if (host::gl_is_current() || host::gl_make_current()) return true;
  host::mistake(std::string(call) + " without an OpenGL context");
  return false;
}

void enable(GLenum cap, bool on) {
  if (on)
    glEnable(cap);
  else
    glDisable(cap);
}

int char_width(XPLMFontID font) { return font == xplmFont_Proportional ? 7 : 8; }
constexpr int kCharHeight = 12;

void reference_point(double* lat, double* lon) {
  auto read = [](const char* name) {
    if (auto d = host::get_double(name)) return *d;
    if (auto f = host::get_float(name)) return static_cast<double>(*f);
    return 0.0;
  };
  *lat = read("sim/flightmodel/position/lat_ref");
  *lon = read("sim/flightmodel/position/lon_ref");
}

}  // namespace

XPLM_API void XPLMSetGraphicsState(int inEnableFog, int inNumberTexUnits, int inEnableLighting,
                                  int inEnableAlphaTesting, int inEnableAlphaBlending,
                                  int inEnableDepthTesting, int inEnableDepthWriting) {
  host::guarded_void("XPLMSetGraphicsState", [&] {
    if (!gl_ready("XPLMSetGraphicsState")) return;
    enable(GL_FOG, inEnableFog != 0);
    enable(GL_LIGHTING, inEnableLighting != 0);
    enable(GL_ALPHA_TEST, inEnableAlphaTesting != 0);
    enable(GL_BLEND, inEnableAlphaBlending != 0);
    enable(GL_DEPTH_TEST, inEnableDepthTesting != 0);
    glDepthMask(inEnableDepthWriting != 0 ? GL_TRUE : GL_FALSE);
    for (int unit = 0; unit < kTextureUnits; ++unit) {
      glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
      enable(GL_TEXTURE_2D, unit < inNumberTexUnits);
    }
    glActiveTexture(GL_TEXTURE0);
  });
}

XPLM_API void XPLMBindTexture2d(int inTextureNum, int inTextureUnit) {
  host::guarded_void("XPLMBindTexture2d", [&] {
    if (inTextureUnit < 0 || inTextureUnit >= kTextureUnits) {
      host::mistake("XPLMBindTexture2d on texture unit " + std::to_string(inTextureUnit));
      return;
    }
    if (!gl_ready("XPLMBindTexture2d")) return;
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + inTextureUnit));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(inTextureNum));
  });
}

XPLM_API void XPLMGenerateTextureNumbers(int* outTextureIDs, int inCount) {
  host::guarded_void("XPLMGenerateTextureNumbers", [&] {
    if (inCount <= 0) return;
    if (!outTextureIDs) {
      host::mistake("XPLMGenerateTextureNumbers into a null array");
      return;
    }
    if (!gl_ready("XPLMGenerateTextureNumbers")) {
      std::memset(outTextureIDs, 0, sizeof(int) * static_cast<std::size_t>(inCount));
      return;
    }
    static_assert(sizeof(GLuint) == sizeof(int));
    glGenTextures(inCount, reinterpret_cast<GLuint*>(outTextureIDs));
  });
}

// A flat earth around the reference point: x east, y up, z south, in metres.
XPLM_API void XPLMWorldToLocal(double inLatitude, double inLongitude, double inAltitude,
                              double* outX, double* outY, double* outZ) {
  host::guarded_void("XPLMWorldToLocal", [&] {
    double lat0 = 0, lon0 = 0;
    reference_point(&lat0, &lon0);
    if (outX) *outX = (inLongitude - lon0) * kMetresPerDegree * std::cos(lat0 * kDegToRad);
    if (outY) *outY = inAltitude;
    if (outZ) *outZ = -(inLatitude - lat0) * kMetresPerDegree;
  });
}

XPLM_API void XPLMLocalToWorld(double inX, double inY, double inZ, double* outLatitude,
                              double* outLongitude, double* outAltitude) {
  host::guarded_void("XPLMLocalToWorld", [&] {
    double lat0 = 0, lon0 = 0;
    reference_point(&lat0, &lon0);
    const double c = std::cos(lat0 * kDegToRad);
    if (outLatitude) *outLatitude = lat0 - inZ / kMetresPerDegree;
    if (outLongitude) *outLongitude = lon0 + (c != 0.0 ? inX / (kMetresPerDegree * c) : 0.0);
    if (outAltitude) *outAltitude = inY;
  });
}

XPLM_API void XPLMDrawTranslucentDarkBox(int inLeft, int inTop, int inRight, int inBottom) {
  host::guarded_void("XPLMDrawTranslucentDarkBox", [&] {
    if (!host::gl_is_current()) return;
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.0f, 0.0f, 0.0f, 0.5f);
    glRecti(inLeft, inBottom, inRight, inTop);
    glPopAttrib();
  });
}

// Text as a row of solid cells, one per visible character: enough to see where it lands.
XPLM_API void XPLMDrawString(float* inColorRGB, int inXOffset, int inYOffset, const char* inChar,
                            int* inWordWrapWidth, XPLMFontID inFontID) {
  host::guarded_void("XPLMDrawString", [&] {
    if (!inChar || !host::gl_is_current()) return;
    const int w = char_width(inFontID);
    const int wrap = inWordWrapWidth && *inWordWrapWidth > 0 ? *inWordWrapWidth : 0;
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_TEXTURE_2D);
    if (inColorRGB)
      glColor3f(inColorRGB[0], inColorRGB[1], inColorRGB[2]);
    else
      glColor3f(1.0f, 1.0f, 1.0f);
    int x = inXOffset, y = inYOffset;
    for (const char* p = inChar; *p; ++p) {
      if (*p == '\n' || (wrap && x + w > inXOffset + wrap)) {
        x = inXOffset;
        y -= kCharHeight;
        if (*p == '\n') continue;
      }
      if (*p != ' ') glRecti(x + 1, y, x + w - 1, y + kCharHeight - 2);
      x += w;
    }
    glPopAttrib();
  });
}

XPLM_API void XPLMDrawNumber(float* inColorRGB, int inXOffset, int inYOffset, double inValue,
                            int inDigits, int inDecimals, int inShowSign, XPLMFontID inFontID) {
  host::guarded_void("XPLMDrawNumber", [&] {
    char text[64];
    const int decimals = inDecimals < 0 ? 0 : (inDecimals > 12 ? 12 : inDecimals);
    char* begin = text;
    if (inShowSign && inValue >= 0) *begin++ = '+';
    auto [end, ec] = std::to_chars(begin, text + sizeof text - 1, inValue, std::chars_format::fixed,
                                   decimals);
    if (ec != std::errc()) return;
    *end = '\0';
    (void)inDigits;
    XPLMDrawString(inColorRGB, inXOffset, inYOffset, text, nullptr, inFontID);
  });
}

XPLM_API void XPLMGetFontDimensions(XPLMFontID inFontID, int* outCharWidth, int* outCharHeight,
                                   int* outDigitsOnly) {
  host::guarded_void("XPLMGetFontDimensions", [&] {
    if (outCharWidth) *outCharWidth = char_width(inFontID);
    if (outCharHeight) *outCharHeight = kCharHeight;
    if (outDigitsOnly) *outDigitsOnly = 0;
  });
}

XPLM_API float XPLMMeasureString(XPLMFontID inFontID, const char* inChar, int inNumChars) {
  return host::guarded("XPLMMeasureString", static_cast<float>(0.0f), [&]() -> float {
    if (!inChar || inNumChars <= 0) return 0.0f;
    return static_cast<float>(char_width(inFontID) * inNumChars);
  });
}
