#pragma once
// How often a text holds another (overlapping places count): for the tests that read the log.
#include <cstddef>
#include <string>

namespace qmw_test {

inline size_t count_of(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

}  // namespace qmw_test
