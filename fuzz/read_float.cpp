// The number reader on arbitrary bytes: it reads what strtof reads in the C locale, value and
// length, and never past the end of its text. A hexadecimal number's value is judged by the
// exact, correctly rounded answer instead: glibc rounds some hexadecimal denormals wrongly.
#include <locale.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/numbers.h"
#include "tests/unit/exact_hex_float.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  // An exact-size copy, so that reading one byte past it is caught.
  std::unique_ptr<char[]> bytes(new char[size]);
  if (size != 0) std::memcpy(bytes.get(), data, size);
  const qmw::FloatRead got = qmw::read_float(std::string_view(bytes.get(), size));
  // strtof stops at a NUL, which the reader takes as any other byte that is no number.
  const std::string text(reinterpret_cast<const char*>(data), size);
  char* end = nullptr;
  const float strtof_value = strtof_l(text.c_str(), &end, c_locale);
  const size_t length = static_cast<size_t>(end - text.c_str());
  const std::optional<uint32_t> exact = qmw_test::exact_hex_float(text);
  const float want = exact ? std::bit_cast<float>(*exact) : strtof_value;
  const bool same_value = std::isnan(want) ? std::isnan(got.value) && std::signbit(want) == std::signbit(got.value)
                                           : std::memcmp(&want, &got.value, sizeof want) == 0;
  if (!same_value || got.length != length) std::abort();
  return 0;
}
