// libFuzzer target: the OBJ8 reader on any bytes keeps its invariants and its memory bounded.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "interior/controls.h"
#include "interior/dirt_mesh.h"

using namespace qmw::dirt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Obj8 o = parse_obj8(std::string_view(reinterpret_cast<const char*>(data), size));
  if (o.triangles.size() != o.animated.size() || o.triangles.size() != o.chain_of.size()) __builtin_trap();
  int32_t last = -1;
  for (size_t i = 0; i < o.triangles.size(); ++i) {
    for (uint32_t v : o.triangles[i]) {
      if (v >= o.vertices.size()) __builtin_trap();
    }
    const int32_t c = o.chain_of[i];
    if (o.animated[i] != (c != -1)) __builtin_trap();
    if (c < -1 || (c >= 0 && static_cast<size_t>(c) >= o.chains.size())) __builtin_trap();
    if (c >= 0 && c < last) __builtin_trap();  // one record per chain, records in order
    if (c >= 0) last = c;
  }
  for (const Chain& chain : o.chains) {
    if (chain.size() > kMaxChainSteps) __builtin_trap();
    for (const AnimOp& op : chain) {
      if (op.trans_keys.size() > kMaxStepKeys || op.rot_keys.size() > kMaxStepKeys) __builtin_trap();
    }
  }
  for (const ObjVertex& v : o.vertices) {
    for (float x : {v.pos[0], v.pos[1], v.pos[2], v.normal[0], v.normal[1], v.normal[2], v.s, v.t}) {
      if (!(x == x) || x - x != 0.0f) __builtin_trap();  // finite
    }
  }
  // The chain poser takes whatever the reader made.
  float m[16];
  for (const Chain& chain : o.chains) evaluate_chain(chain, {0.5f, 1.0f}, m);
  // The cuts and the control measures take whatever the reader made, too.
  Panes panes;
  cut_panes(o, PaneCut{}, panes, nullptr);
  Panes floor;
  cut_floor(o, FloorCut{}, floor);
  finish_surface(floor);
  Mesh occluders;
  std::vector<AnimatedPart> parts;
  uint64_t moving = 0;
  cut_occluders(o, kInteriorBox, Vec3{0, 0.6f, 9.6f}, occluders, parts, &moving);
  for (uint32_t i : occluders.indices) {
    if (i >= occluders.vertices.size()) __builtin_trap();
  }
  for (const AnimatedPart& p : parts) {
    for (uint32_t i : p.mesh.indices) {
      if (i >= p.mesh.vertices.size()) __builtin_trap();
    }
  }
  for (const Control& c : controls_of(parts, Vec3{0, 0.6f, 9.6f})) {
    // Never infinite, or the cache could not store the cut.
    for (float x : {c.centre[0], c.centre[1], c.centre[2], c.size, c.normal[0], c.normal[1], c.normal[2], c.axis[0],
                    c.axis[1], c.axis[2], c.reach_lo, c.reach_hi, c.width}) {
      if (!(x == x) || x - x != 0.0f) __builtin_trap();
    }
    (void)rest_pose_centre(c, Vec3{});
  }
  return 0;
}
