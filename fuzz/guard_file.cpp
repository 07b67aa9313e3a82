// The guard-file reader on arbitrary bytes: never crashes, and whatever it returns is a
// finite height in [0, 5).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "record/guard_file.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = qmw_fuzz::write_input("guard.conf", data, size);
  if (path.empty()) return 0;
  std::optional<float> v = qmw::read_guard_file(path);
  if (v && !(std::isfinite(*v) && *v >= 0.0f && *v < 5.0f)) std::abort();
  if (v && !qmw::write_guard_file(path, *v)) std::abort();
  return 0;
}
