#include "dirt/dirt_settings.h"

namespace qmw::dirt {

// Placeholder bodies: replaced by the settings file.
Settings parse_settings(std::string_view) { return {}; }
std::string settings_text(const Settings&) { return {}; }
Settings load_settings(const std::string&) { return {}; }
bool save_settings(const std::string&, const Settings&) { return false; }

}  // namespace qmw::dirt
