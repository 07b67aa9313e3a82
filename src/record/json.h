#pragma once
// Hand-written JSON for every payload, track line and file line.
#include <string>

namespace qmw {

// A quoted JSON string; bytes from 0x80 pass unchanged (UTF-8 is not validated).
std::string json_quote(const std::string& text);

// A number with a fixed count of decimals ("%.*f" in the C locale, whatever the
// process locale); not finite gives null, and a negative zero loses its sign.
std::string json_number(double value, int decimals);

// "%.*f" of the C locale, without the JSON rules (log texts use it with 6 decimals).
std::string fixed_text(double value, int decimals = 6);

// A flat JSON object being written; the caller closes it with "}".
struct JsonObject {
  std::string text = "{";
  bool empty = true;

  JsonObject& raw(const char* key, const std::string& json);
  JsonObject& add(const char* key, const char* text);
  JsonObject& add(const char* key, float value, int decimals);

  std::string close() const { return text + "}"; }
};

}  // namespace qmw
