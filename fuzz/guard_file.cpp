// The guard-file reader on arbitrary bytes: never crashes, and whatever it returns is a
// finite height in [0, 5).
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "record/guard_file.h"

namespace {

std::string g_path;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_path.empty()) g_path = "/tmp/qmw_fuzz_guard_" + std::to_string(::getpid()) + ".conf";
  std::FILE* f = std::fopen(g_path.c_str(), "wb");
  if (f == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::optional<float> v = qmw::read_guard_file(g_path);
  if (v && !(std::isfinite(*v) && *v >= 0.0f && *v < 5.0f)) std::abort();
  if (v && !qmw::write_guard_file(g_path, *v)) std::abort();
  return 0;
}
