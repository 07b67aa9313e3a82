#pragma once

namespace qmw {

// The plugin's version text: start log line, window title and "quenmarrow/plugin/version".
inline constexpr const char* kVersion = "0.2.0-53";

}  // namespace qmw
