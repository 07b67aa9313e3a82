#pragma once
// The dirt effect: bug strikes, grit and stains on the windshield, marks on the cabin's
// carpet, seats and tables and grime on the cockpit controls, drawn in 3D over the
// aircraft with geometry cut from its own object files.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "XPLMDataAccess.h"
#include "XPLMDisplay.h"
#include "common/gl_drawing.h"
#include "dirt/dirt_cockpit.h"
#include "dirt/dirt_marks.h"
#include "dirt/dirt_model.h"
#include "dirt/dirt_settings.h"
#include "dirt/gl_buffers.h"
#include "interior/controls.h"
#include "interior/dirt_interior.h"
#include "interior/dirt_mesh.h"
#include "record/strike_factors.h"

namespace qmw {

namespace dirt {

// One family of marks on one surface with its atlas, arrays and fades.
struct Layer {
  std::string name;
  std::string atlas;  // relative to the plugin folder
  float lift = 0.01f;
  Panes panes;
  bool built = false;
  Marks marks;
  MarkFades quad_fades;
  MarkFades fine_fades;
  std::vector<float> vertices;  // x, y, z, s, t per corner
  std::vector<uint32_t> indices;
  std::vector<float> colours;   // r, g, b, a per corner
  gl::Buffer vbo;
  bool dirty = false;
  uint32_t texture = 0;
  bool tried = false;
};

// A tiled stain texture over the windshield panes.
struct StainSheet {
  std::string name;
  std::string path;  // relative to the plugin folder
  float tile_m = 0.35f;
  bool clamp_t = false;
  uint32_t texture = 0;
  bool tried = false;
  std::vector<float> vertices;  // x, y, z, s, t per pane vertex
  std::vector<float> normals;
  std::vector<float> colours;
  std::vector<uint32_t> indices;
  float target = 0.0f;
  float shown = 0.0f;
};

// An animated occluder piece posed by its chain every frame.
struct MovingPart {
  Chain chain;
  Mesh mesh;
  std::vector<float> xyz;
  std::vector<XPLMDataRef> refs;
  std::vector<int> ref_index;
  bool resolved = false;
  std::array<float, 16> pose{};  // the chain's matrix at this frame
  bool visible = false;          // the chain shows the part at this frame
};

// Depth-only geometry that hides marks behind it.
struct Occluders {
  std::string name;
  Mesh mesh;
  std::vector<MovingPart> parts;
  std::vector<float> xyz;
  gl::Buffer vbo;
  gl::Buffer ibo;
  bool present = false;
  bool dirty = false;
};

// A grimed cockpit control, posed every frame.
struct GrimePart {
  Chain chain;
  ControlKind kind = ControlKind::Key;
  KnobCap cap;
  std::vector<XPLMDataRef> refs;
  std::vector<int> ref_index;
  bool resolved = false;
};

// What a layer draws at one frame: the first `quads` main and `fine` fine marks, coloured;
// seen from outside, the marks facing the camera as one index list.
struct LayerFrame {
  std::size_t quads = 0;
  std::size_t fine = 0;
  const std::vector<uint32_t>* culled = nullptr;
};

// ---- Pure pieces of the frame drawing ----

inline constexpr int kPlaceCockpit = 0;
inline constexpr int kPlaceCabin = 1;
inline constexpr int kPlaceOutside = 2;

int camera_place(float x, float y, float z);
bool near_fuselage(float x, float y, float z);
bool in_door_opening(float x, float y, float z);
float brightness(float sun_pitch_deg);
float backlight(float angle_deg);
Mesh fuselage_shell(bool door_open);
void build_sheet(StainSheet& sheet, const Panes& panes, float lift);
// Repacks the positions of an occluder set and of each of its moving parts.
void fill_xyz(Occluders& occ);

// The seconds of a cut as the installation logs them: the first four characters of "%f".
std::string cut_time_text(double seconds);

// ---- Textures ----

inline constexpr int kAtlasPixels = 2048;
inline constexpr int kSheetPixels = 1024;
// Asset files are outside input: a PNG of the sizes above fits well within this.
inline constexpr std::size_t kMaxAssetBytes = std::size_t{64} << 20;

// The next smaller mip level of a square RGBA image (2 x 2 box filter, rounded).
std::vector<uint8_t> half(const std::vector<uint8_t>& rgba, int size);
// Colour times alpha, rounded to nearest; alpha unchanged.
void premultiply(std::vector<uint8_t>& rgba);

}  // namespace dirt

class Dirt {
 public:
  static constexpr std::size_t kRefCount = 17;

  dirt::Settings settings;
  std::string prefs_dir;
  std::string plugin_dir;
  std::string acf_path;
  std::string airframe_uuid;
  bool active = false;
  dirt::Vec3 cg{0.0f, 0.6096f, 9.6058f};
  dirt::Layer windshield, cabin, seats, tables, cockpit;
  dirt::StainSheet dust, spots, streaks;
  float stains[4] = {0, 0, 0, 0};
  float stain_targets[3] = {0, 0, 0};
  std::string controls_text;
  std::vector<std::string> grimed_names;
  std::vector<dirt::GrimePart> grime_parts;
  std::vector<float> grime_matrices;
  std::vector<dirt::Blend> grime_blends;
  dirt::FloorCut carpet_cut, seat_cut, table_cut;
  std::vector<std::pair<std::string, int>> textures;
  dirt::Occluders interior;
  dirt::Occluders fuselage;
  bool shell_door_open = false;
  XPLMDataRef door_ref = nullptr;
  bool door_open = false;
  std::vector<dirt::Control> controls;
  std::thread worker;
  std::mutex pending_mutex;
  std::unique_ptr<dirt::InteriorCut> pending;
  // Why the worker made no cut (its exception's text), handed over like a cut.
  std::string pending_failure;
  std::atomic<bool> ready{false};
  // Asks a running worker to give up: it then publishes nothing and writes no cache file.
  std::atomic<bool> stop_requested{false};
  std::string system_path;
  bool cut_from_cache = false;
  bool show_occluders = false;
  dirt::LiveBugs bugs;
  float now = 0.0f;
  float bug_base = -1.0f;
  float cabin_wear = 0.0f;
  bool registered = false;
  uint32_t frames = 0;
  std::string last_failure;
  bool release_pending = false;
  bool on_gpu = false;
  std::array<XPLMDataRef, kRefCount> refs{};

  Dirt();
  ~Dirt();
  Dirt(const Dirt&) = delete;
  Dirt& operator=(const Dirt&) = delete;

  // Lifecycle, called by the plugin core.
  void enable(const std::string& prefs_folder, const std::string& plugin_folder);
  void disable();
  void activate(const std::string& acf, const std::string& system_folder);
  void deactivate();
  void set_effect_on(bool on);
  void set_stains(float dust_level, float spots_level, float streaks_level, float fixed);
  void set_cockpit_controls(const std::string& text);
  void set_airframe_uuid(const std::string& uuid);
  void tick(float bug_level, float cabin_level, const dirt::Conditions& conditions, float dt, float elapsed,
            bool step_bugs);

  // Inside the effect.
  // Installs the worker's cut, or reports its failure. An installation that throws (out of
  // memory) leaves the effect as after a deactivation and is reported through fail.
  void wait_for_assets();
  void install(dirt::InteriorCut cut);
  void fail(const std::string& message);
  void stop_worker();
  void place_marks();
  void place_cockpit();
  void build_arrays(dirt::Layer& layer, bool keep);

  // Drawing (main thread, inside the draw callback).
  static int draw_callback(XPLMDrawingPhase phase, int is_before, void* refcon);
  void draw();
  void sync_buffers();
  bool load_texture(dirt::Layer& layer);
  bool load_sheet_texture(dirt::StainSheet& sheet);
  // Deletes every loaded texture (a GL context must be current, as at plugin disable) and
  // lets the layers and sheets load theirs afresh.
  void release_textures();
  // Deletes every GPU buffer now (a GL context must be current) instead of at the next frame.
  void release_buffers();
  void draw_layer(dirt::Layer& layer, float light, float t, bool cull, const float* cam, dirt::Blend blend,
                  const std::vector<float>* matrices, const std::vector<dirt::Blend>* blends);
  // The CPU work of draw_layer: the colours of the marks to draw and, culled, their index list.
  dirt::LayerFrame prepare_layer(dirt::Layer& layer, float light, float t, bool cull, const float* cam,
                                 dirt::Blend blend, const std::vector<dirt::Blend>* blends);
  void draw_sheet(dirt::StainSheet& sheet, float light, bool cull, const float* cam);
  bool layer_visible(const dirt::Layer& layer) const;
  void draw_occluders(dirt::Occluders& occ);
  void draw_moving_parts(dirt::Occluders& occ);
  // Poses every moving part of the set by its chain at the datarefs' present values.
  void pose_parts(dirt::Occluders& occ);
  void paint_occluders(dirt::Occluders& occ);
  void pose_cockpit();
  void paint_knob_caps();
  // Takes a modelview level and poses a piece on it by a chain's matrix: a shift by minus the
  // centre of gravity, the matrix and the shift back (the chains keep the objects' origin).
  gl::MatrixLevel push_pose(const float* matrix) const;
};

}  // namespace qmw
