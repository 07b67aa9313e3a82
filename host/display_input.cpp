// Mouse, wheel and cursor input of the stand-in simulator, in global boxels.
#include <vector>

#include "host/display_state.h"
#include "host/internal.h"
#include "host/state.h"

namespace host {
namespace {

bool contains(const WindowInfo& w, int x, int y) {
  return x >= w.left && x < w.right && y >= w.bottom && y < w.top;
}

// The front-most visible window under the point; popped-out windows live in their own OS
// window and take no input in desktop coordinates.
Window* window_at(int x, int y) {
  auto order = windows_in_draw_order();
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const WindowInfo& info = (*it)->info;
    if (info.visible && !info.popped_out && contains(info, x, y)) return *it;
  }
  return nullptr;
}

void move_to(int x, int y) {
  display_state().mouse_x = x;
  display_state().mouse_y = y;
}

}  // namespace

namespace {

// A press at (x0, y0); with `drag`, a drag to (x1, y1) follows. Drag and release go to the
// window that took the press, wherever the mouse is then; any handler may destroy it.
bool press(int x0, int y0, int x1, int y1, int button, bool drag) {
  move_to(x0, y0);
  Window* w = window_at(x0, y0);
  if (!w) return false;
  XPLMWindowID id = w->info.id;
  XPLMHandleMouseClick_f handler =
      button == 1 ? w->params.handleRightClickFunc : w->params.handleMouseClickFunc;
  if (!handler) return true;
  CallingScope as(w->owner);
  handler(id, x0, y0, xplm_MouseDown, w->params.refcon);
  move_to(x1, y1);
  if (drag) {
    if (Window* still = find_window(id)) handler(id, x1, y1, xplm_MouseDrag, still->params.refcon);
  }
  if (Window* still = find_window(id)) handler(id, x1, y1, xplm_MouseUp, still->params.refcon);
  return true;
}

}  // namespace

bool mouse_click(int x, int y, int button) { return press(x, y, x, y, button, false); }

bool mouse_drag(int x0, int y0, int x1, int y1, int button) { return press(x0, y0, x1, y1, button, true); }

bool mouse_move(int x, int y) {
  move_to(x, y);
  Window* w = window_at(x, y);
  if (!w) return false;
  if (w->params.handleCursorFunc) {
    CallingScope as(w->owner);
    w->params.handleCursorFunc(w->info.id, x, y, w->params.refcon);
  }
  return true;
}

bool mouse_wheel(int x, int y, int clicks, int wheel) {
  move_to(x, y);
  Window* w = window_at(x, y);
  if (!w) return false;
  if (w->params.handleMouseWheelFunc) {
    CallingScope as(w->owner);
    w->params.handleMouseWheelFunc(w->info.id, x, y, wheel, clicks, w->params.refcon);
  }
  return true;
}

}  // namespace host
