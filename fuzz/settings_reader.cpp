// The settings reader on arbitrary bytes: never crashes, and what the writer makes of its
// result reads back as the same settings, from text and through the file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dirt/dirt_settings.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace qd = qmw::dirt;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const qd::Settings parsed = qd::parse_settings(text);
  if (qd::parse_settings(qd::settings_text(parsed)) != parsed) std::abort();

  // The file round trip costs disk time and its code does not depend on the bytes read:
  // a share of the inputs, chosen by size so each input always runs the same way, suffices.
  if (size % 16 != 0) return 0;
  const std::string path = qmw_fuzz::write_input(qd::kSettingsFile, data, size);
  if (path.empty()) return 0;
  const std::string prefs = qmw_fuzz::scratch_dir().string() + "/";
  // Within the reader's bound the file reads as its text does.
  if (size < 60000 && qd::load_settings(prefs) != parsed) std::abort();
  if (qd::save_settings(prefs, parsed) && qd::load_settings(prefs) != parsed) std::abort();
  return 0;
}
