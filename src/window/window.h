#pragma once
// The status window: one X-Plane floating window hosting its own Dear ImGui context,
// drawn by our fixed-function OpenGL renderer (ui_renderer.cpp).
#include <chrono>
#include <functional>
#include <vector>

#include "XPLMDataAccess.h"
#include "XPLMDisplay.h"
#include "common/line.h"

struct ImGuiContext;
struct ImDrawData;
struct ImTextureData;

namespace qmw {

class Window {
 public:
  using Provider = std::function<const std::vector<Line>&()>;

  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  // Creates the X-Plane window (hidden) and the UI context once; a second call changes nothing.
  void create(Provider provider);
  void set_visible(bool shown);
  bool visible() const;
  // Hands the UI's textures over for deletion at the next draw, destroys window and context.
  void destroy();

  // One frame: lay the lines out and render them.
  void draw();

  static void draw_callback(XPLMWindowID id, void* refcon);
  static int mouse_callback(XPLMWindowID id, int x, int y, XPLMMouseStatus status, void* refcon);
  static int right_click_callback(XPLMWindowID id, int x, int y, XPLMMouseStatus status, void* refcon);
  static void key_callback(XPLMWindowID id, char key, XPLMKeyFlags flags, char virtual_key, void* refcon,
                           int losing_focus);
  static XPLMCursorStatus cursor_callback(XPLMWindowID id, int x, int y, void* refcon);
  static int wheel_callback(XPLMWindowID id, int x, int y, int wheel, int clicks, void* refcon);

  void resolve_matrices();
  static void release_orphan_textures();

  // The renderer (ui_renderer.cpp).
  void render(const ImDrawData* data, int left, int top);
  void update_texture(ImTextureData* texture);
  void to_pixels(float x, float y, float* px, float* py) const;

  XPLMWindowID window = nullptr;
  ImGuiContext* context = nullptr;
  Provider lines;
  std::chrono::steady_clock::time_point last_frame{};
  int mouse_x = -1;
  int frames_since_show = 0;
  int mouse_y = -1;
  XPLMDataRef modelview_ref = nullptr;
  XPLMDataRef projection_ref = nullptr;
  XPLMDataRef viewport_ref = nullptr;
  bool refs_resolved = false;

 private:
  void draw_frame();
};

// The UI's frame time for a measured time since the last frame: 1/60 s unless the measure lies
// strictly between 0 and 1 s (a first frame, a frame after a pause, a clock that stood still
// or went back).
float frame_seconds(std::chrono::steady_clock::duration measured);

// Texture names of destroyed UI contexts still waiting for a draw to delete them.
const std::vector<unsigned>& orphan_textures();

}  // namespace qmw
