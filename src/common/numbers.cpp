#include "common/numbers.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace qmw {
namespace {

// The C locale's white space, as isspace sees it there.
bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The magnitude of digits that from_chars found out of a float's range: an infinity when they
// are too large, 0 when too small. A denormal is in range, so only these two remain; they are
// told apart by the wider long double, or else by the sign of the exponent.
float out_of_range(const char* first, const char* last, std::chars_format format) {
  long double wide = 0.0L;
  if (std::from_chars(first, last, wide, format).ec == std::errc())
    return wide > 1.0L ? std::numeric_limits<float>::infinity() : 0.0f;
  const char mark = format == std::chars_format::hex ? 'p' : 'e';
  for (const char* q = first; q < last; ++q)
    if (*q == mark || *q == mark - ('a' - 'A'))
      return q + 1 < last && q[1] == '-' ? 0.0f : std::numeric_limits<float>::infinity();
  return std::numeric_limits<float>::infinity();  // a long run of integer digits
}

}  // namespace

FloatRead read_float(std::string_view text) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  while (p < end && is_c_space(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // from_chars takes neither a '+' nor a second sign, nor the "0x" prefix: the sign is ours,
  // and a prefix counts only when a hexadecimal digit follows it (else strtof reads the 0).
  if (p < end && (*p == '+' || *p == '-')) return {};
  std::chars_format format = std::chars_format::general;
  const char* digits = p;
  if (end - p >= 3 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
      (is_hex_digit(p[2]) || (p[2] == '.' && end - p >= 4 && is_hex_digit(p[3])))) {
    format = std::chars_format::hex;
    digits = p + 2;
  }
  float value = 0.0f;
  const std::from_chars_result res = std::from_chars(digits, end, value, format);
  if (res.ec == std::errc::invalid_argument) return {};
  if (res.ec == std::errc::result_out_of_range) value = out_of_range(digits, res.ptr, format);
  return {negative ? -value : value, static_cast<std::size_t>(res.ptr - begin)};
}

}  // namespace qmw
