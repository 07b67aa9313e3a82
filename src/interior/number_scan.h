#pragma once
// Locale-independent number scanning over a bounded span: never reads past its end and never
// skips a line end, unlike the C library's parsers.
#include <cstdint>

namespace qmw::dirt {

// Reads the number that starts exactly at p (an optional sign, decimal or "0x" hexadecimal
// digits with fraction and exponent, "inf" or "nan") as strtod reads it. Returns the position
// behind it, or nullptr when no number starts at p. A value too large for a double becomes
// an infinity and one too small becomes 0, as strtod gives them.
const char* scan_double(const char* p, const char* end, double& out);

// A double narrowed to a finite float; false when it does not fit.
bool finite_float(double value, float& out);

// A double truncated toward zero into [0, max]; false when not finite or out of that range.
bool whole_in_range(double value, uint64_t max, uint64_t& out);

}  // namespace qmw::dirt
