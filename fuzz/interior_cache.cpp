// libFuzzer target: the cache reader on any file either misses or yields a cut that is safe to
// draw: whole triangles, indices within their mesh, finite floats, known control kinds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "interior/dirt_interior.h"
#include "scratch_file.h"

using namespace qmw::dirt;

namespace {

template <typename M>
void check_mesh(const M& m) {
  if (m.indices.size() % 3 != 0) __builtin_trap();
  for (uint32_t i : m.indices) {
    if (i >= m.vertices.size()) __builtin_trap();
  }
  for (const MeshVertex& v : m.vertices) {
    for (float x : {v.pos[0], v.pos[1], v.pos[2], v.normal[0], v.normal[1], v.normal[2], v.s, v.t}) {
      if (!std::isfinite(x)) __builtin_trap();
    }
  }
}

}  // namespace

// The seeds are cache files written with this key (fuzz/corpus/interior_cache).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = qmw_fuzz::write_input("interior.bin", data, size);
  if (path.empty()) return 0;
  InteriorCut cut;
  cut.problem = "untouched";
  if (!read_interior_cache(path, "fuzz", cut)) {
    if (cut.problem != "untouched" || cut.from_cache) __builtin_trap();
    return 0;
  }
  if (!cut.from_cache || cut.seconds != 0.0) __builtin_trap();
  check_mesh(cut.windshield);
  check_mesh(cut.carpet);
  check_mesh(cut.seats);
  check_mesh(cut.tables);
  check_mesh(cut.occluders);
  for (const AnimatedPart& p : cut.parts) check_mesh(p.mesh);
  for (const Control& c : cut.controls) {
    if (static_cast<uint32_t>(c.kind) > 3) __builtin_trap();
  }
  float m[16];
  for (const AnimatedPart& p : cut.parts) evaluate_chain(p.chain, {}, m);
  // What was read writes back and reads again to an equal cut.
  const std::string again = path + ".again";
  if (write_interior_cache(again, "fuzz", cut)) {
    InteriorCut back;
    if (!read_interior_cache(again, "fuzz", back) || !(back == cut)) __builtin_trap();
  }
  return 0;
}
