#pragma once
// Reading a number from text as the C library's strtof reads it in the C locale, whatever
// locale the process runs under (other plugins change it).
#include <cstddef>
#include <string_view>

namespace qmw {

struct FloatRead {
  float value = 0.0f;   // 0 when no number was read
  std::size_t length = 0;  // the characters read, white space included; 0 when no number
};

// The number at the start of text, read as strtof reads it in the C locale: leading white
// space, a sign, decimal or "0x" hexadecimal digits with a fraction and an exponent, "inf",
// "infinity" and "nan" in any case. A value too large for a float is an infinity, one too
// small a denormal or 0, as strtof gives them. Every value is rounded correctly, as the C
// standard asks of strtof, hexadecimal denormals too (glibc 2.36 rounds some of them twice,
// and wrongly). Never reads past the end of text.
FloatRead read_float(std::string_view text);

}  // namespace qmw
