#pragma once
// The float that a hexadecimal number stands for, rounded correctly and worked out exactly in
// integers, by neither the number reader nor the C library: glibc 2.36's strtof rounds some
// hexadecimal denormals twice (first to 24 bits, then onto the denormals' grid) and so wrongly.
// Hexadecimal digits are exact binary: the leading bits, a sticky bit for the rest and the
// binary exponent are all that rounding to nearest even needs.
#include <cstdint>
#include <optional>
#include <string_view>

namespace qmw_test {

// The bits of the float that the number at the start of text stands for, when it is
// hexadecimal as strtof reads it (white space, a sign, "0x" and a digit, or a point and a
// digit); empty when it is not.
inline std::optional<uint32_t> exact_hex_float(std::string_view text) {
  auto digit_of = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (text.size() - i < 3 || text[i] != '0' || (text[i + 1] != 'x' && text[i + 1] != 'X')) return std::nullopt;
  i += 2;
  const bool digit_first = digit_of(text[i]) >= 0;
  const bool point_first = text[i] == '.' && i + 1 < text.size() && digit_of(text[i + 1]) >= 0;
  if (!digit_first && !point_first) return std::nullopt;

  // The first 15 significant digits (60 bits) in m; any nonzero digit after them is sticky.
  // Fifteen are plenty: a float keeps 24 bits and rounds on the 25th.
  constexpr int kKept = 15;
  uint64_t m = 0;
  int kept = 0;
  bool sticky = false;
  int64_t significant = 0;      // digits from the first nonzero one on
  int64_t after_point = 0;      // digits behind the point
  bool point = false;
  for (; i < text.size(); ++i) {
    if (text[i] == '.' && !point) {
      point = true;
      continue;
    }
    const int d = digit_of(text[i]);
    if (d < 0) break;
    if (point) ++after_point;
    if (significant == 0 && d == 0) continue;
    ++significant;
    if (kept < kKept) {
      m = m * 16 + static_cast<uint64_t>(d);
      ++kept;
    } else if (d != 0) {
      sticky = true;
    }
  }
  // A binary exponent counts only with at least one decimal digit behind its one sign. Its
  // size saturates far beyond anything that is not an infinity or 0 whatever the digits.
  constexpr int64_t kSaturated = int64_t{1} << 50;
  int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'p' || text[i] == 'P')) {
    std::size_t j = i + 1;
    bool exponent_negative = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent_negative = text[j++] == '-';
    if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
      for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j) {
        exponent = exponent < kSaturated ? exponent * 10 + (text[j] - '0') : kSaturated;
      }
      if (exponent_negative) exponent = -exponent;
    }
  }
  const uint32_t sign = negative ? 0x80000000u : 0u;
  if (m == 0) return sign;

  // The value is (m + a fraction, nonzero when sticky) * 2^e.
  const int64_t e = 4 * (significant - kept) - 4 * after_point + exponent;
  int bits_of_m = 0;
  while (bits_of_m < 64 && (m >> bits_of_m) != 0) ++bits_of_m;
  const int64_t top = bits_of_m - 1 + e;                  // the power of the leading bit
  int64_t lowest = top - 23 < -149 ? -149 : top - 23;     // the power of the float's last bit
  const int64_t drop = lowest - e;                        // m's bits below that one
  uint64_t mantissa = 0;
  if (drop <= 0) {
    // Every bit of m is kept (no sticky bit then: it comes only with 60 bits in m).
    mantissa = m << -drop;
  } else if (drop > 62) {
    mantissa = 0;  // below half the smallest step: rounds down to 0
  } else {
    mantissa = m >> drop;
    const uint64_t rest = m & ((uint64_t{1} << drop) - 1);
    const uint64_t half = uint64_t{1} << (drop - 1);
    if (rest > half || (rest == half && (sticky || (mantissa & 1) != 0))) ++mantissa;
  }
  if (mantissa == (uint64_t{1} << 24)) {  // rounded up into the next power of two
    mantissa >>= 1;
    ++lowest;
  }
  if (mantissa < (uint64_t{1} << 23)) return sign | static_cast<uint32_t>(mantissa);  // a denormal, or 0
  const int64_t biased = lowest + 150;
  if (biased >= 255) return sign | 0x7f800000u;
  return sign | static_cast<uint32_t>(biased) << 23 | static_cast<uint32_t>(mantissa & 0x7fffffu);
}

}  // namespace qmw_test
