// libFuzzer target: the .acf readers (attached objects, centre of gravity) and the interior cut
// over any .acf text never crash, and keep their promises about names and values.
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = qmw_fuzz::write_input("acf/a.acf", data, size);
  if (path.empty()) return 0;

  float cg[3] = {7, 7, 7};
  if (read_cg_from_acf(path, cg)) {
    if (cg[0] != 0.0f || !std::isfinite(cg[1]) || !std::isfinite(cg[2])) __builtin_trap();
  } else if (cg[0] != 7 || cg[1] != 7 || cg[2] != 7) {
    __builtin_trap();
  }
  const AcfObjects o = acf_objects(path, objects_dir_of(path));
  for (const AcfObject& e : o.objects) {
    if (!is_interior_candidate(e.file)) __builtin_trap();
  }
  const InteriorCut cut = cut_interior(path, o);
  if (cut.has_windshield == !cut.problem.empty()) __builtin_trap();
  if (cut.notes.empty()) __builtin_trap();  // the summary note is always there
  (void)interior_cache_key(path, o);
  return 0;
}
