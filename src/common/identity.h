#pragma once
#include <string>

namespace qmw {

// The airframe's identity as the CL650 publishes it.
struct Identity {
  std::string uuid;
  std::string reg;
  int msn = 0;
  std::string selcal;
};

// This PC's state in the CL650's shared cockpit.
struct SharedCockpit {
  bool is_active = false;
  bool is_guest = false;
  std::string my_name;
  int my_role = 0;
  int my_pilot_seat = 0;
  int my_zone = 0;
};

}  // namespace qmw
