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

constexpr int kTextureUnits = host::kCachedTextureUnits;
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

// The simulator's cache of the graphics state and of the texture bound on each unit:
// XPLMSetGraphicsState and XPLMBindTexture2d skip what they believe already made, so
// whoever changes either behind their back (glBindTexture, glPopAttrib) must tell them.
// -1: not known, the next call acts in full.
constexpr int kStateItems = 7;  // fog, texture units, lighting, alpha test, blend, depth test, depth write
struct GraphicsCache {
  int state[kStateItems] = {-1, -1, -1, -1, -1, -1, -1};
  int texturing[kTextureUnits] = {-1, -1, -1, -1};  // GL_TEXTURE_2D on each unit, as the count implies
  int bound[kTextureUnits] = {-1, -1, -1, -1};
  int active = -1;  // the unit the last bind made active since the last sync; -1: none
};
GraphicsCache g_cache;
// What the simulator handed over behind its own cache's back (the real state and the
// cache's belief at that moment): a difference the callback found is not its doing.
struct Handed {
  bool noted = false;
  GraphicsCache real, cache;
};
Handed g_handed;

// The real GL state in the cache's terms.
GraphicsCache real_state() {
  GraphicsCache r;
  r.state[0] = glIsEnabled(GL_FOG) ? 1 : 0;
  r.state[2] = glIsEnabled(GL_LIGHTING) ? 1 : 0;
  r.state[3] = glIsEnabled(GL_ALPHA_TEST) ? 1 : 0;
  r.state[4] = glIsEnabled(GL_BLEND) ? 1 : 0;
  r.state[5] = glIsEnabled(GL_DEPTH_TEST) ? 1 : 0;
  GLboolean mask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  r.state[6] = mask ? 1 : 0;
  GLint active = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  int units = 0;
  bool counting = true;
  for (int unit = 0; unit < kTextureUnits; ++unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    r.bound[unit] = name;
    const bool on = glIsEnabled(GL_TEXTURE_2D);
    r.texturing[unit] = on ? 1 : 0;
    if (on && counting) ++units;
    // Units enabled out of order fit no count: say so with one past the last.
    if (on && !counting) units = kTextureUnits + 1;
    if (!on) counting = false;
  }
  r.state[1] = units;
  glActiveTexture(static_cast<GLenum>(active));
  return r;
}

constexpr const char* kStateNames[kStateItems] = {"fog",        "texture units", "lighting",    "alpha testing",
                                                  "blending",   "depth testing", "depth writing"};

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

namespace host {

void graphics_cache_forget() {
  g_cache = GraphicsCache{};
  g_handed = Handed{};
}

void graphics_cache_sync() {
  g_cache = real_state();
  g_handed = Handed{};
}

void graphics_cache_note_handed() { g_handed = {true, real_state(), g_cache}; }

int graphics_cache_bind_unit() { return g_cache.active; }

void graphics_cache_check(const std::string& who) {
  const GraphicsCache real = real_state();
  // A difference is the callback's unless it is the one handed over, unchanged.
  std::string wrong;
  auto note = [&wrong](const std::string& what) { wrong += (wrong.empty() ? "" : ", ") + what; };
  auto handed = [](int believed, int is, int handed_believed, int handed_is) {
    return g_handed.noted && believed == handed_believed && is == handed_is;
  };
  for (int i = 0; i < kStateItems; ++i) {
    if (i == 1) continue;  // the count, unit by unit below
    if (g_cache.state[i] >= 0 && g_cache.state[i] != real.state[i] &&
        !handed(g_cache.state[i], real.state[i], g_handed.cache.state[i], g_handed.real.state[i]))
      note(std::string(kStateNames[i]) + " " + std::to_string(real.state[i]) + " where the simulator believes " +
           std::to_string(g_cache.state[i]));
  }
  for (int unit = 0; unit < kTextureUnits; ++unit) {
    if (g_cache.texturing[unit] >= 0 && g_cache.texturing[unit] != real.texturing[unit] &&
        !handed(g_cache.texturing[unit], real.texturing[unit], g_handed.cache.texturing[unit],
                g_handed.real.texturing[unit]))
      note("texturing " + std::to_string(real.texturing[unit]) + " on unit " + std::to_string(unit) +
           " where the simulator believes " + std::to_string(g_cache.texturing[unit]));
    if (g_cache.bound[unit] >= 0 && g_cache.bound[unit] != real.bound[unit] &&
        !handed(g_cache.bound[unit], real.bound[unit], g_handed.cache.bound[unit], g_handed.real.bound[unit]))
      note("texture " + std::to_string(real.bound[unit]) + " bound on unit " + std::to_string(unit) +
           " where the simulator believes " + std::to_string(g_cache.bound[unit]));
  }
  if (!wrong.empty()) {
    mistake(who + " changed the OpenGL state behind XPLMSetGraphicsState or XPLMBindTexture2d: " + wrong);
    const int active = g_cache.active;
    g_cache = real;
    g_cache.active = active;
  }
}

}  // namespace host

XPLM_API void XPLMSetGraphicsState(int inEnableFog, int inNumberTexUnits, int inEnableLighting,
                                  int inEnableAlphaTesting, int inEnableAlphaBlending,
                                  int inEnableDepthTesting, int inEnableDepthWriting) {
  host::guarded_void("XPLMSetGraphicsState", [&] {
    if (!gl_ready("XPLMSetGraphicsState")) return;
    const int units = inNumberTexUnits < 0 ? 0 : (inNumberTexUnits > kTextureUnits ? kTextureUnits : inNumberTexUnits);
    const int want[kStateItems] = {inEnableFog != 0,          units,
                                   inEnableLighting != 0,     inEnableAlphaTesting != 0,
                                   inEnableAlphaBlending != 0, inEnableDepthTesting != 0,
                                   inEnableDepthWriting != 0};
    // As the simulator: what the cache says is already so is skipped.
    int* cached = g_cache.state;
    if (cached[0] != want[0]) enable(GL_FOG, want[0] != 0);
    if (cached[2] != want[2]) enable(GL_LIGHTING, want[2] != 0);
    if (cached[3] != want[3]) enable(GL_ALPHA_TEST, want[3] != 0);
    if (cached[4] != want[4]) enable(GL_BLEND, want[4] != 0);
    if (cached[5] != want[5]) enable(GL_DEPTH_TEST, want[5] != 0);
    if (cached[6] != want[6]) glDepthMask(want[6] != 0 ? GL_TRUE : GL_FALSE);
    if (cached[1] != want[1]) {
      // The units are switched on and off one by one; the active unit stays the caller's.
      GLint active = GL_TEXTURE0;
      glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
      for (int unit = 0; unit < kTextureUnits; ++unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        enable(GL_TEXTURE_2D, unit < units);
      }
      glActiveTexture(static_cast<GLenum>(active));
    }
    for (int i = 0; i < kStateItems; ++i) cached[i] = want[i];
    for (int unit = 0; unit < kTextureUnits; ++unit) g_cache.texturing[unit] = unit < units ? 1 : 0;
  });
}

XPLM_API void XPLMBindTexture2d(int inTextureNum, int inTextureUnit) {
  host::guarded_void("XPLMBindTexture2d", [&] {
    if (inTextureUnit < 0 || inTextureUnit >= kTextureUnits) {
      host::mistake("XPLMBindTexture2d on texture unit " + std::to_string(inTextureUnit));
      return;
    }
    if (!gl_ready("XPLMBindTexture2d")) return;
    // As the simulator: a bind the cache believes already made is skipped. A bind made
    // leaves its unit active.
    if (g_cache.bound[inTextureUnit] == inTextureNum) return;
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + inTextureUnit));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(inTextureNum));
    g_cache.bound[inTextureUnit] = inTextureNum;
    g_cache.active = GL_TEXTURE0 + inTextureUnit;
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
