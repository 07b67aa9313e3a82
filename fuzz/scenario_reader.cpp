// Any bytes as a scenario file: the reader either accepts them or names a line, and never
// crashes, hangs or reads out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const host::ParseResult r = host::parse_scenario(text, "fuzz.flight", "/nonexistent", "");
  if (!r.ok && r.error.rfind("fuzz.flight:", 0) != 0) __builtin_trap();
  return 0;
}
