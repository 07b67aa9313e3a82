#pragma once
// Placeholder for the dirt effect the plugin object owns but that is built elsewhere.
// It has the real component's interface and does nothing: no files, no simulator calls.
// plugin.h names it through an alias, so the real type drops in by changing that alias
// and its include.
#include <cstdint>
#include <string>
#include <vector>

#include "interior/controls.h"
#include "record/strike_factors.h"

namespace qmw::stub {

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
  std::vector<dirt::Control> controls;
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
  void tick(float, float, const dirt::Conditions&, float, float, bool) {}
};

}  // namespace qmw::stub
