/*
 * Hosts a Dear ImGui context inside one X-Plane floating window. create() builds the context and a
 * hidden window whose callbacks get this object back as refcon; each draw callback runs draw(),
 * which lays out the provider's lines and passes the draw data to render(). The mouse, cursor and
 * wheel callbacks store the last cursor position in the simulator's coordinates and queue button
 * and wheel events, and draw_frame converts that position to window-local coordinates on the next
 * frame. destroy() does not delete the context's GL textures itself: it parks their names in a
 * file-wide list, which the next draw of any live Window deletes.
 */
#include "window/window.h"

#include <GL/gl.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "XPLMGraphics.h"
#include "imgui.h"
#include "common/log.h"

namespace qmw {
namespace {

// Shared by every Window: destroy() appends to it, release_orphan_textures() empties it, and
// orphan_textures() exposes it read-only.
std::vector<unsigned> g_orphan_textures;
// Empty list that draw_frame refers to when there is no provider; its static storage keeps that
// reference valid for the whole frame.
const std::vector<Line> kNone;

// Size of the window at creation, in screen units; the resizing limits set after creation allow
// anything from 320x160 to 1200x900.
constexpr int kWidth = 560;
constexpr int kHeight = 320;
constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                    ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
static_assert(kFlags == 0x2127);

// to_chars writes no terminator, so the string is built from the range up to result.ptr; 24 chars
// hold any long long, which needs at most 20 with the sign.
std::string num(long long value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Text colour of each line tone as RGBA in 0..1; an enum value outside the six cases falls through
// to opaque white.
ImVec4 tone_colour(Tone tone) {
  switch (tone) {
    case Tone::Normal: return {1.0f, 1.0f, 1.0f, 1.0f};
    case Tone::Muted: return {0.7f, 0.7f, 0.7f, 1.0f};
    case Tone::Warning: return {1.0f, 0.8f, 0.25f, 1.0f};
    case Tone::Heading: return {0.95f, 0.75f, 0.3f, 1.0f};
    case Tone::Good: return {0.45f, 0.85f, 0.55f, 1.0f};
    case Tone::Alert: return {1.0f, 0.45f, 0.4f, 1.0f};
  }
  return {1.0f, 1.0f, 1.0f, 1.0f};
}

// Three fills by level, boundaries inclusive: 0.5 takes the first, 0.6 the second, 0.8 the third.
ImVec4 bar_colour(float value) {
  if (value <= 0.5f) return {0.45f, 0.75f, 0.5f, 1.0f};
  if (value <= 0.75f) return {0.95f, 0.75f, 0.3f, 1.0f};
  return {0.9f, 0.4f, 0.35f, 1.0f};
}

Window* of(void* refcon) { return static_cast<Window*>(refcon); }

}  // namespace

const std::vector<unsigned>& orphan_textures() { return g_orphan_textures; }

float frame_seconds(std::chrono::steady_clock::duration measured) {
  const float delta = std::chrono::duration<float>(measured).count();
  return (delta > 0.0f && delta < 1.0f) ? delta : 1.0f / 60.0f;
}

// destroy() returns early when there is no window, for example after a failed create(), so the
// provider is released here as well.
Window::~Window() {
  destroy();
  lines = nullptr;
}

void Window::create(Provider provider) {
  // The early return leaves the first call's provider in place.
  if (window) return;
  lines = std::move(provider);

  // The context is made current at once, because GetIO and the style calls below act on the
  // current context.
  context = ImGui::CreateContext();
  ImGui::SetCurrentContext(context);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NoKeyboard;
  // With this flag ImGui passes texture create, update and destroy requests to the backend through
  // the draw data, which render() carries out.
  io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
  io.BackendPlatformName = "quenmarrow-xplm";
  io.BackendRendererName = "quenmarrow-xplm";
  ImGui::StyleColorsDark();
  ImGui::GetStyle().FontScaleMain = 1.2f;

  int left = 0, top = 0, right = 0, bottom = 0;
  // Global bounds have top above bottom. With left 0 and top 1080 the window spans 60..620 across
  // and 960 down to 640.
  XPLMGetScreenBoundsGlobal(&left, &top, &right, &bottom);
  XPLMCreateWindow_t params{};
  params.structSize = sizeof params;
  params.left = left + 60;
  params.top = top - 120;
  params.right = left + 60 + kWidth;
  params.bottom = top - 120 - kHeight;
  params.visible = 0;
  params.drawWindowFunc = &Window::draw_callback;
  params.handleMouseClickFunc = &Window::mouse_callback;
  params.handleKeyFunc = &Window::key_callback;
  params.handleCursorFunc = &Window::cursor_callback;
  params.handleMouseWheelFunc = &Window::wheel_callback;
  params.refcon = this;
  params.decorateAsFloatingWindow = xplm_WindowDecorationRoundRectangle;
  params.layer = xplm_WindowLayerFloatingWindows;
  // X-Plane expects every handler to be present; a right click is taken and ignored.
  params.handleRightClickFunc = &Window::right_click_callback;
  window = XPLMCreateWindowEx(&params);

  // window stays null on failure, so a later create() call can try again.
  if (!window) {
    log_warn("cannot create the window");
    ImGui::DestroyContext(context);
    context = nullptr;
    return;
  }
  XPLMSetWindowPositioningMode(window, xplm_WindowPositionFree, -1);
  XPLMSetWindowResizingLimits(window, 320, 160, 1200, 900);
  XPLMSetWindowTitle(window, "Quenmarrow");
  last_frame = std::chrono::steady_clock::now();
  // -1 means no known cursor; draw_frame sends no mouse position until a callback stores one.
  mouse_x = -1;
  mouse_y = -1;
  log_info("window created");
}

// Each show restarts the frame log, clears ImGui's mouse state and forgets the cursor, so no press
// or position from before the hide carries over.
void Window::set_visible(bool shown) {
  if (!window) return;
  if (!shown) {
    XPLMSetWindowIsVisible(window, 0);
    return;
  }
  XPLMSetWindowIsVisible(window, 1);
  frames_since_show = 0;
  if (context) {
    ImGui::SetCurrentContext(context);
    ImGui::GetIO().ClearInputMouse();
  }
  mouse_x = -1;
  XPLMBringWindowToFront(window);
}

bool Window::visible() const { return window && XPLMGetWindowIsVisible(window) != 0; }

// Only textures held by this context alone (RefCount 1) that have a GL name are handed over; each
// then keeps no name and is marked Destroyed.
void Window::destroy() {
  if (!window) return;
  if (context) {
    ImGui::SetCurrentContext(context);
    for (ImTextureData* texture : ImGui::GetPlatformIO().Textures) {
      if (texture->RefCount != 1 || texture->TexID == 0) continue;
      g_orphan_textures.push_back(static_cast<unsigned>(texture->TexID));
      texture->SetTexID(0);
      texture->SetStatus(ImTextureStatus_Destroyed);
    }
  }
  XPLMDestroyWindow(window);
  window = nullptr;
  if (context) ImGui::DestroyContext(context);
  context = nullptr;
  lines = nullptr;
}

// Runs once per Window, at its first draw. A dataref that is not found leaves its handle null, and
// to_pixels then returns window coordinates unchanged.
void Window::resolve_matrices() {
  refs_resolved = true;
  modelview_ref = XPLMFindDataRef("sim/graphics/view/modelview_matrix");
  projection_ref = XPLMFindDataRef("sim/graphics/view/projection_matrix");
  viewport_ref = XPLMFindDataRef("sim/graphics/view/viewport");
}

// Deletes every parked name in a single glDeleteTextures call, then binds texture 0 through the
// simulator.
void Window::release_orphan_textures() {
  if (g_orphan_textures.empty()) return;
  glDeleteTextures(static_cast<GLsizei>(g_orphan_textures.size()), g_orphan_textures.data());
  g_orphan_textures.clear();
  // The simulator's bind may make unit 0 active; the unit found stays active.
  GLint unit = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
  XPLMBindTexture2d(0, 0);
  glActiveTexture(static_cast<GLenum>(unit));
}

// Parked textures are freed first, the matrix datarefs are resolved before the first to_pixels,
// and the context is made current before any ImGui call.
void Window::draw() {
  if (!window || !context) return;
  release_orphan_textures();
  if (!refs_resolved) resolve_matrices();
  ImGui::SetCurrentContext(context);
  draw_frame();
}

// A popped-out window reports OS-window coordinates, the others global ones; in both, top lies
// above bottom. For example, 60, 960, 620, 640 gives 560 x 320.
void Window::draw_frame() {
  int left = 0, top = 0, right = 0, bottom = 0;
  if (XPLMWindowIsPoppedOut(window))
    XPLMGetWindowGeometryOS(window, &left, &top, &right, &bottom);
  else
    XPLMGetWindowGeometry(window, &left, &top, &right, &bottom);
  const int w = right - left;
  const int h = top - bottom;
  // frames_since_show goes from 0 to 1 here, so an empty geometry is logged once per show, and no
  // ImGui frame is begun.
  if (w <= 0 || h <= 0) {
    if (frames_since_show == 0) {
      log_info("window drawn with an empty geometry: " + num(left) + "," + num(top) + " " + num(right) + "," +
               num(bottom));
      frames_since_show = 1;
    }
    return;
  }

  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(w), static_cast<float>(h));
  const auto now = std::chrono::steady_clock::now();
  io.DeltaTime = frame_seconds(now - last_frame);
  last_frame = now;
  // From y-up simulator coordinates to ImGui's y-down window space: with left 60 and top 960, a
  // cursor at 100, 900 becomes 40, 60.
  if (mouse_x >= 0)
    io.AddMousePosEvent(static_cast<float>(mouse_x - left), static_cast<float>(top - mouse_y));

  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
  ImGui::SetNextWindowSize(io.DisplaySize);
  // The provider is called once per frame; the reference it returns must stay valid through the
  // layout loop and the log line below.
  const std::vector<Line>& list = lines ? lines() : kNone;
  // End() is called whether or not Begin() returns true, as ImGui requires.
  if (ImGui::Begin("##quenmarrow", nullptr, kFlags)) {
    for (const Line& line : list) {
      ImGui::PushStyleColor(ImGuiCol_Text, tone_colour(line.tone));
      if (line.tone == Tone::Heading) {
        ImGui::SeparatorText(line.text.c_str());
      } else if (!(line.bar >= 0.0f)) {
        ImGui::TextWrapped("%s", line.text.c_str());
      } else {
        // The bar colour is pushed and popped inside the text colour, so each line leaves the
        // style stack balanced.
        ImGui::PushStyleColor(ImGuiCol_PlotHistogram, bar_colour(line.bar));
        ImGui::ProgressBar(line.bar, ImVec2(-FLT_MIN, 0.0f), line.text.c_str());
        ImGui::PopStyleColor();
      }
      ImGui::PopStyleColor();
    }
  }
  ImGui::End();
  ImGui::Render();
  ImDrawData* data = ImGui::GetDrawData();

  // Frames 0, 1 and 2 after a show are logged with their size, position and draw counts.
  if (frames_since_show <= 2) {
    long long commands = 0;
    for (const ImDrawList* list_of_draws : data->CmdLists) commands += list_of_draws->CmdBuffer.Size;
    log_info("window frame " + num(frames_since_show) + " after show: " + num(w) + "x" + num(h) + " at " +
             num(left) + "," + num(top) + ", " + num(static_cast<long long>(list.size())) + " lines, " +
             num(commands) + " draw commands, " + num(data->TotalVtxCount) + " vertices");
  }
  frames_since_show += 1;
  render(data, left, top);
}

// The callbacks are entry points from the simulator: nothing may escape them.

void Window::draw_callback(XPLMWindowID, void* refcon) {
  // A null refcon is ignored, and any exception from drawing is dropped together with that frame.
  if (!refcon) return;
  try {
    of(refcon)->draw();
  } catch (...) {
  }
}

// Always returns 1, so the window takes every click. Only down and up become button events; a drag
// only moves the stored cursor.
int Window::mouse_callback(XPLMWindowID, int x, int y, XPLMMouseStatus status, void* refcon) {
  Window* self = of(refcon);
  if (!self || !self->context) return 1;
  self->mouse_x = x;
  self->mouse_y = y;
  ImGui::SetCurrentContext(self->context);
  if (status == xplm_MouseDown) ImGui::GetIO().AddMouseButtonEvent(0, true);
  if (status == xplm_MouseUp) ImGui::GetIO().AddMouseButtonEvent(0, false);
  return 1;
}

int Window::right_click_callback(XPLMWindowID, int, int, XPLMMouseStatus, void*) { return 1; }

// Keys are ignored, which matches NoKeyboard in the context's config flags.
void Window::key_callback(XPLMWindowID, char, XPLMKeyFlags, char, void*, int) {}

// Hover only updates the stored position and keeps the default cursor; no context is needed for
// that.
XPLMCursorStatus Window::cursor_callback(XPLMWindowID, int x, int y, void* refcon) {
  Window* self = of(refcon);
  if (self) {
    self->mouse_x = x;
    self->mouse_y = y;
  }
  return xplm_CursorDefault;
}

int Window::wheel_callback(XPLMWindowID, int x, int y, int wheel, int clicks, void* refcon) {
  Window* self = of(refcon);
  if (!self || !self->context) return 1;
  self->mouse_x = x;
  self->mouse_y = y;
  ImGui::SetCurrentContext(self->context);
  // Wheel 0 is X-Plane's vertical axis and goes to ImGui's vertical wheel; any other axis goes to
  // the horizontal wheel.
  if (wheel == 0)
    ImGui::GetIO().AddMouseWheelEvent(0.0f, static_cast<float>(clicks));
  else
    ImGui::GetIO().AddMouseWheelEvent(static_cast<float>(clicks), 0.0f);
  return 1;
}

}  // namespace qmw
