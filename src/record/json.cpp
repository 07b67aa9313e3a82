/*
 * Builds JSON text by hand: json_quote escapes strings, fixed_text prints numbers with a fixed
 * count of decimals, json_number adapts that text to JSON, and JsonObject appends key and value
 * pairs to a text that close() ends with a brace.
 */
#include "record/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace qmw {

std::string json_quote(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string fixed_text(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // to_chars is locale-independent and rounds exactly like the C library's %f.
  // The largest double has 309 integer digits: size the text from that, never cut it.
  std::string out(static_cast<size_t>(330 + decimals), '\0');
  auto res = std::to_chars(out.data(), out.data() + out.size(), value, std::chars_format::fixed, decimals);
  // On a to_chars error the result is empty rather than a string of NUL bytes.
  out.resize(res.ec == std::errc() ? static_cast<size_t>(res.ptr - out.data()) : 0);
  return out;
}

std::string json_number(double value, int decimals) {
  if (!std::isfinite(value)) return "null";
  std::string s = fixed_text(value, decimals);
  // A value that rounds to zero but keeps its minus sign loses the sign: -0.001 with 2 decimals
  // gives "-0.00", then "0.00". "-0.05" keeps its sign because '5' is not in "-0.".
  if (s == "-0" || s.rfind("-0.", 0) == 0) {
    if (s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  }
  return s;
}

// Each pair but the first gets a leading comma; the json text is inserted verbatim.
JsonObject& JsonObject::raw(const char* key, const std::string& json) {
  if (!empty) text.push_back(',');
  text += json_quote(key);
  text.push_back(':');
  text += json;
  empty = false;
  return *this;
}

JsonObject& JsonObject::add(const char* key, const char* value) { return raw(key, json_quote(value)); }

JsonObject& JsonObject::add(const char* key, float value, int decimals) {
  return raw(key, json_number(static_cast<double>(value), decimals));
}

}  // namespace qmw
