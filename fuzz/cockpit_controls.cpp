// The cockpit-controls reader on arbitrary bytes: never crashes, and what it keeps stays
// within its bounds: at most kMaxNamedControls names, none empty or longer than
// kMaxControlName or holding '[', every weight finite in (0, 1].
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dirt/dirt_cockpit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace qd = qmw::dirt;
  const qd::NamedControls named =
      qd::parse_cockpit_controls(std::string_view(reinterpret_cast<const char*>(data), size));
  if (named.size() > qd::kMaxNamedControls) std::abort();
  for (const auto& [name, weight] : named) {
    if (name.empty() || name.size() > qd::kMaxControlName || name.find('[') != std::string::npos) std::abort();
    if (!std::isfinite(weight) || !(weight > 0.0f) || weight > 1.0f) std::abort();
  }
  return 0;
}
