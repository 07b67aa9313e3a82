#pragma once
#include <string>

namespace qmw {

// A detected flight event: its type and its payload as a closed JSON object text.
struct Event {
  std::string type;
  std::string data;
};

}  // namespace qmw
