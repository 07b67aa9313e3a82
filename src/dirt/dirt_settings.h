#pragma once
// The effect's one remembered choice, in "Quenmarrow.prf" in the preferences folder.
#include <string>
#include <string_view>

namespace qmw::dirt {

inline constexpr const char* kSettingsFile = "Quenmarrow.prf";

struct Settings {
  bool windshield_dirt = true;
  bool operator==(const Settings&) const = default;
};

Settings parse_settings(std::string_view text);
std::string settings_text(const Settings& settings);
// prefs_dir ends in a separator.
Settings load_settings(const std::string& prefs_dir);
bool save_settings(const std::string& prefs_dir, const Settings& settings);

}  // namespace qmw::dirt
