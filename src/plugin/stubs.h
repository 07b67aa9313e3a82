#pragma once
// Placeholders for the components the plugin object owns but that are built elsewhere.
// Each has the real component's interface and does nothing: no events, no outcomes,
// no files, no simulator calls. plugin.h names them through one alias per component,
// so the real type drops in by changing that alias and its include.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "XPLMDisplay.h"
#include "interior/controls.h"
#include "record/strike_factors.h"
#include "plugin/sample.h"
#include "plugin/window_input.h"
#include "record/event.h"
#include "window/line.h"

namespace qmw::stub {

struct Detector {
  bool engine_running[2] = {false, false};
  bool apu_running = false;
  bool airborne = false;

  std::vector<Event> step(const Sample&, float) { return {}; }
  std::vector<Event> flush() { return {}; }
  void reset() {}
};

struct Recorder {
  bool due(bool, bool, float) { return false; }
  void reset() {}
};

inline std::string track_line(const Sample&) { return "{}"; }

struct GuardOutcome {
  enum class Kind : std::uint32_t { Check = 0, Move = 1, Release = 2, Level = 3 };
  Kind kind = Kind::Check;
  float since_load_s = 0;
  float agl_m = 0;
  bool on_ground = false;
  float gs_ms = 0;
  bool engines_off = false;
  std::optional<float> parked_agl_m;
  float pitch_deg = 0;
  float roll_deg = 0;
  int gears = 0;
  int gears_on_ground = 0;
  float move_m = 0;
  std::uint32_t moves = 0;
  std::uint32_t level_number = 0;
  bool rehold = false;
  std::uint32_t levels = 0;
  std::uint32_t override_lost = 0;
  bool g_warning_off = false;

  std::string json() const { return "{}"; }
};

struct LoadGuard {
  bool active = false;
  bool holding = false;
  bool parked_dirty = false;
  std::optional<float> parked_agl_m;

  // Only the flags the plugin reads move, as the real guard moves them.
  void arm() {
    active = true;
    holding = false;
  }
  void hold() { holding = true; }
  void reset() {
    active = false;
    holding = false;
  }
  std::vector<GuardOutcome> tick(const Sample&, float) { return {}; }
};

// A placeholder reads no file and writes none.
inline std::optional<float> read_guard_file(const std::string&) { return std::nullopt; }
inline bool write_guard_file(const std::string&, float) { return true; }

// The bug-strike conditions are the flight record's own type, which the dirt effect takes.
using Conditions = dirt::Conditions;
inline Conditions conditions_of(const Sample&, bool) { return {}; }

// The cockpit controls are the interior cut's own type, shared by the dirt effect and the
// touch watcher, so either can be replaced without the other.
using Control = dirt::Control;

struct Touches {
  std::vector<Control> watched;
  std::uint64_t touches_total = 0;

  void bind(const std::vector<Control>&) {}
  void unbind() {}
  void tick(float) {}
  std::vector<std::string> drain_lines(std::size_t) { return {}; }
};

// Creates no simulator window; it only remembers the visibility it was given, behind
// a stand-in handle that never reaches the simulator.
struct Window {
  XPLMWindowID window = nullptr;
  bool shown = false;

  void create(std::function<const std::vector<Line>&()>) {
    if (window == nullptr) window = this;
    shown = false;
  }
  void destroy() {
    window = nullptr;
    shown = false;
  }
  void set_visible(bool on) {
    if (window != nullptr) shown = on;
  }
  bool visible() const { return window != nullptr && shown; }
};

inline std::vector<Line> window_lines(const WindowInput&) { return {}; }

struct Dirt {
  struct Settings {
    bool windshield_dirt = true;
  };
  struct LiveBugs {
    double index() const { return 0.0; }
  };
  struct Marks {
    std::vector<int> quads;
  };
  struct MarkFades {
    std::uint64_t shown = 0;
  };
  struct Layer {
    Marks marks;
    MarkFades quad_fades;
  };

  Settings settings;
  bool show_occluders = false;
  std::vector<Control> controls;
  float stain_targets[3] = {0, 0, 0};
  LiveBugs bugs;
  Layer cockpit;

  void enable(const std::string&, const std::string&) {}
  void disable() {}
  void activate(const std::string&, const std::string&) {}
  void deactivate() {}
  void set_effect_on(bool on) { settings.windshield_dirt = on; }
  void set_stains(float, float, float, float) {}
  void set_airframe_uuid(const std::string&) {}
  void set_cockpit_controls(const std::string&) {}
  void tick(float, float, const Conditions&, float, float, bool) {}
};

}  // namespace qmw::stub
