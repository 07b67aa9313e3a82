#pragma once
// Grime on the cockpit controls that the companion names.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dirt/dirt_marks.h"
#include "interior/controls.h"

namespace qmw::dirt {

struct KnobCap {
  Vec3 tip{};
  Vec3 base{};
  Vec3 axis{0.0f, 0.0f, 1.0f};
  float radius = 0.0f;
};

enum class Blend : uint32_t { Over = 0, Multiply = 1 };

using NamedControls = std::vector<std::pair<std::string, float>>;

// The companion's text is untrusted: the names kept are bounded in count and length. A
// longer name skips its entry; reading stops once the count is reached. Linear in the text.
inline constexpr std::size_t kMaxNamedControls = 1024;
inline constexpr std::size_t kMaxControlName = 256;

NamedControls parse_cockpit_controls(std::string_view text);
Marks place_cockpit_marks(const std::vector<Control>& controls, const NamedControls& named, uint32_t seed,
                          const Vec3& cg);
void panel_axes(const Vec3& n, Vec3& e1, Vec3& e2);
KnobCap knob_cap(const Control& control, const Vec3& offset);
std::vector<float> pose_values(ControlKind kind, const Chain& chain, const std::vector<float>& values);
Blend blend_of(ControlKind kind);

}  // namespace qmw::dirt
