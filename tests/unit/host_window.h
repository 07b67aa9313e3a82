#pragma once
// A window for the host's own tests that only draws: it takes every click and wheel turn,
// ignores keys and keeps the default cursor (the host calls all of a window's callbacks).
#include "XPLMDisplay.h"

namespace qmw_test {

inline int take_click(XPLMWindowID, int, int, XPLMMouseStatus, void*) { return 1; }
inline void ignore_key(XPLMWindowID, char, XPLMKeyFlags, char, void*, int) {}
inline XPLMCursorStatus default_cursor(XPLMWindowID, int, int, void*) { return xplm_CursorDefault; }
inline int take_wheel(XPLMWindowID, int, int, int, int, void*) { return 1; }

// A visible window over the global boxels given that draws with draw, titled when a title is given.
inline XPLMWindowID drawing_window(int left, int top, int right, int bottom, XPLMDrawWindow_f draw,
                                   const char* title = nullptr,
                                   XPLMWindowLayer layer = xplm_WindowLayerFlightOverlay) {
  XPLMCreateWindow_t p{};
  p.structSize = sizeof p;
  p.left = left;
  p.top = top;
  p.right = right;
  p.bottom = bottom;
  p.visible = 1;
  p.drawWindowFunc = draw;
  p.handleMouseClickFunc = take_click;
  p.handleRightClickFunc = take_click;
  p.handleKeyFunc = ignore_key;
  p.handleCursorFunc = default_cursor;
  p.handleMouseWheelFunc = take_wheel;
  p.layer = layer;
  const XPLMWindowID id = XPLMCreateWindowEx(&p);
  if (title != nullptr) XPLMSetWindowTitle(id, title);
  return id;
}

}  // namespace qmw_test
