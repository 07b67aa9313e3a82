#pragma once
// The lines of an aircraft's .acf file, read on the dirt effect's worker without ever blocking
// it and with bounded memory, whatever stands at the path.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/files.h"

namespace qmw::dirt {

// Far above any aircraft's .acf (a few MB) and the longest line the readers look for.
inline constexpr uint64_t kMaxAcfBytes = uint64_t{128} << 20;
inline constexpr size_t kMaxAcfLine = size_t{64} << 10;

// Calls line for each line of the file, without its newline (a last line without one too),
// until it returns false. Lines longer than kMaxAcfLine are passed over. Only a regular file
// is read: a FIFO, a device or a folder is not. A file larger than kMaxAcfBytes is refused
// before a line is passed on; a file that grows past it while being read, or a set stop flag,
// ends the reading, and the lines passed on until then stand. The result says why it failed.
ReadResult read_acf_lines(const std::string& path, const std::atomic<bool>* stop,
                          const std::function<bool(std::string_view)>& line);

}  // namespace qmw::dirt
