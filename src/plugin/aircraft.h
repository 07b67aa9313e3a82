#pragma once
// Recognising the CL650 and reading its identity and shared-cockpit state.
#include <optional>
#include <string>

#include "XPLMDataAccess.h"
#include "common/identity.h"

namespace qmw {

// The ICAO code decides first, then the file name or the folder name.
bool is_cl650(const std::string& icao, const std::string& acf_path);

// A byte-array dataref as text up to its first NUL, white space trimmed.
std::string read_text(XPLMDataRef ref);

struct Aircraft {
  bool cl650 = false;
  bool bound = false;
  float retry_timer = 0;
  XPLMDataRef uuid_ref = nullptr;
  XPLMDataRef reg_ref = nullptr;
  XPLMDataRef msn_ref = nullptr;
  XPLMDataRef selcal_ref = nullptr;

  bool on_plane_loaded();
  void on_plane_unloaded();
  void reset();
  bool resolve();
  bool resolved() const;
  bool handles_good() const;
  void drop_handles();
  std::optional<Identity> identity() const;
  void tick(float dt);
  void on_datarefs_added();
  SharedCockpit shared_cockpit() const;
};

}  // namespace qmw
