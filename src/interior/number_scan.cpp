/*
 * Implements the bounded scanners declared in the header. scan_double handles the sign and a "0x"
 * prefix itself, lets from_chars read the digits, then replaces an out-of-range result with the
 * infinity or zero strtod would give. finite_float and whole_in_range guard narrowing conversions.
 */
#include "interior/number_scan.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace qmw::dirt {

namespace {

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The magnitude of a span that from_chars found out of range: huge or tiny, told apart by
// reading it once more in the wider long double, or else by the sign of its exponent.
double out_of_range_value(const char* first, const char* last, std::chars_format format) {
  long double wide = 0.0L;
  // When the span fits a long double, its magnitude decides directly between overflow and
  // underflow.
  auto res = std::from_chars(first, last, wide, format);
  if (res.ec == std::errc()) {
    return std::fabs(wide) > static_cast<long double>(std::numeric_limits<double>::max())
               ? std::numeric_limits<double>::infinity()
               : 0.0;
  }
  const char mark = format == std::chars_format::hex ? 'p' : 'e';
  for (const char* q = first; q < last; ++q) {
    // The marker in either case: 'e' - 32 is 'E' and 'p' - 32 is 'P'.
    if (*q == mark || *q == mark - 32) {
      // A negative exponent means underflow, so "1e-5000" gives 0; any other exponent gives
      // infinity.
      return (q + 1 < last && q[1] == '-') ? 0.0 : std::numeric_limits<double>::infinity();
    }
  }
  return std::numeric_limits<double>::infinity();  // a long run of integer digits
}

}  // namespace

const char* scan_double(const char* p, const char* end, double& out) {
  if (p >= end) return nullptr;
  bool negative = false;
  const char* q = p;
  // The sign is handled here because from_chars accepts no leading '+'; a second sign such as
  // "+-1" is rejected.
  if (*q == '+' || *q == '-') {
    negative = *q == '-';
    ++q;
    if (q >= end || *q == '+' || *q == '-') return nullptr;
  }
  std::chars_format format = std::chars_format::general;
  const char* digits = q;
  // The prefix counts only when a hex digit follows. "0xg" therefore reads as 0 and stops at the
  // 'x'.
  if (end - q >= 2 && q[0] == '0' && (q[1] == 'x' || q[1] == 'X')) {
    const char* h = q + 2;
    if (h < end && (is_hex_digit(*h) || (*h == '.' && h + 1 < end && is_hex_digit(h[1])))) {
      format = std::chars_format::hex;
      digits = h;
    }
  }
  double value = 0.0;
  auto res = std::from_chars(digits, end, value, format);
  if (res.ec == std::errc::invalid_argument) return nullptr;
  // res.ptr still marks the end of the span on this error, so the returned position stays correct.
  if (res.ec == std::errc::result_out_of_range) value = out_of_range_value(digits, res.ptr, format);
  out = negative ? -value : value;
  return res.ptr;
}

bool finite_float(double value, float& out) {
  // The negated test also rejects NaN, for which every comparison is false.
  if (!(std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max()))) return false;
  const float narrowed = static_cast<float>(value);
  if (!std::isfinite(narrowed)) return false;
  out = narrowed;
  return true;
}

bool whole_in_range(double value, uint64_t max, uint64_t& out) {
  if (!std::isfinite(value)) return false;
  // Truncation toward zero maps 3.9 to 3, and -0.7 to -0.0, which passes the lower bound as 0.
  const double whole = std::trunc(value);
  if (whole < 0.0 || whole > static_cast<double>(max)) return false;
  out = static_cast<uint64_t>(whole);
  return out <= max;
}

}  // namespace qmw::dirt
