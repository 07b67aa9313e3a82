#include "common/numbers.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace qmw {
namespace {

// The C locale's white space, as isspace sees it there.
bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The magnitude of digits that from_chars found out of a float's range: an infinity when they
// are too large, 0 when too small (a denormal is in range). The power of their first
// significant digit tells which, counted without a copy or a wider type, for they may lie
// beyond even a long double's range; the counts saturate far beyond any text in memory.
float out_of_range(const char* first, const char* last, std::chars_format format) {
  const bool hex = format == std::chars_format::hex;
  const char mark = hex ? 'p' : 'e';
  constexpr int64_t kSaturated = int64_t{1} << 60;
  int64_t integer_digits = 0;  // before the point
  int64_t leading_zeros = 0;   // before the first significant digit, the point not counted
  int top_bit = 0;             // of a hexadecimal first significant digit
  bool significant = false;
  bool point = false;
  const char* q = first;
  for (; q < last && *q != mark && *q != mark - ('a' - 'A'); ++q) {
    if (*q == '.') {
      point = true;
      continue;
    }
    if (!point && integer_digits < kSaturated) ++integer_digits;
    if (significant) continue;
    const int digit = *q <= '9' ? *q - '0' : (*q | ('a' - 'A')) - 'a' + 10;
    if (digit == 0) {
      if (leading_zeros < kSaturated) ++leading_zeros;
      continue;
    }
    significant = true;
    while (digit >> (top_bit + 1)) ++top_bit;
  }
  if (!significant) return 0.0f;
  int64_t exponent = 0;
  bool negative = false;
  if (q < last) {
    ++q;
    if (q < last && (*q == '+' || *q == '-')) negative = *q++ == '-';
    for (; q < last && exponent < kSaturated / 10; ++q) exponent = exponent * 10 + (*q - '0');
  }
  // The power (of 10, or of 2 for hexadecimal digits) of the first significant digit.
  int64_t power = integer_digits - 1 - leading_zeros;
  if (hex) power = power * 4 + top_bit;
  power += negative ? -exponent : exponent;
  return power >= 0 ? std::numeric_limits<float>::infinity() : 0.0f;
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
  std::from_chars_result res = std::from_chars(digits, end, value, format);
  if (res.ec == std::errc::invalid_argument) return {};
  if (format == std::chars_format::hex) {
    // GCC's hexadecimal from_chars takes "p+-1" for the exponent -1, where strtof takes one
    // sign at most and so stops before the p.
    const char* mark = digits;
    while (mark < res.ptr && *mark != 'p' && *mark != 'P') ++mark;
    if (res.ptr - mark >= 3 && mark[1] == '+' && mark[2] == '-') res = std::from_chars(digits, mark, value, format);
  }
  if (res.ec == std::errc::result_out_of_range) value = out_of_range(digits, res.ptr, format);
  return {negative ? -value : value, static_cast<std::size_t>(res.ptr - begin)};
}

}  // namespace qmw
