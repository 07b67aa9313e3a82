#pragma once
// Cockpit controls found among the aircraft's moving parts, measured and classed.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "interior/dirt_mesh.h"

namespace qmw::dirt {

// Held as a 32-bit number: the cache file stores it.
enum class ControlKind : uint32_t { Knob = 0, Key = 1, Switch = 2, Lever = 3 };

struct Control {
  std::string name;  // dataref path without any array index
  ControlKind kind = ControlKind::Key;
  Vec3 centre{};     // object files' frame, metres
  float size = 0.0f;
  Vec3 normal{};
  Vec3 axis{0.0f, 0.0f, 1.0f};
  float reach_lo = 0.0f;
  float reach_hi = 0.0f;
  float width = 0.0f;
  Chain chain;
  bool operator==(const Control&) const = default;
};

struct PartBox {
  Vec3 centre{};
  Vec3 normal{};
  float size = 0.0f;
};

inline constexpr std::array<const char*, 11> kPanels = {
    "CL650/FCP/",     "CL650/CDU/",         "CL650/DCP/",      "CL650/CCP/",
    "CL650/ACP/",     "CL650/pedestal/",    "CL650/glareshield/", "CL650/overhead/",
    "CL650/CB/",      "CL650/contwheel/",   "CL650/sidepanel/"};

std::vector<Control> controls_of(const std::vector<AnimatedPart>& parts, const Vec3& cg);
const char* kind_name(ControlKind kind);
Vec3 rest_pose_centre(const Control& control, const Vec3& offset);
bool is_cockpit_control(const std::string& name);
ControlKind guess_kind(const std::string& name, const AnimOp& step);

}  // namespace qmw::dirt
