/*
 * Bounds the shared line reader by the .acf size limit and the caller's stop flag.
 */
#include "interior/acf_lines.h"

namespace qmw::dirt {

ReadResult read_acf_lines(const std::string& path, const std::atomic<bool>* stop,
                          const std::function<bool(std::string_view)>& line) {
  ReadBounds bounds;
  bounds.max_bytes = kMaxAcfBytes;
  bounds.stop = stop;
  return read_lines(path, bounds, kMaxAcfLine, line);
}

}  // namespace qmw::dirt
