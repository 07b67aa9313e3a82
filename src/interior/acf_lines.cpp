#include "interior/acf_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/files.h"

namespace qmw::dirt {

namespace {

// The file's lines, a block at a time: only the line being put together is held.
bool read_lines(int fd, const std::atomic<bool>* stop, const std::function<bool(std::string_view)>& take) {
  char block[1 << 16];
  std::string line;
  bool too_long = false;
  uint64_t total = 0;
  for (;;) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return false;
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    if (total > kMaxAcfBytes) return false;  // the file grew past the bound while being read
    const char* p = block;
    const char* const end = block + n;
    while (p < end) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      const char* piece_end = nl != nullptr ? nl : end;
      const size_t length = static_cast<size_t>(piece_end - p);
      if (!too_long && line.size() + length > kMaxAcfLine) {
        too_long = true;
        line.clear();
        line.shrink_to_fit();
      }
      if (!too_long) line.append(p, length);
      if (nl == nullptr) break;
      if (!too_long && !take(line)) return true;
      line.clear();
      too_long = false;
      p = nl + 1;
    }
  }
  if (!line.empty() && !too_long) take(line);
  return true;
}

}  // namespace

bool read_acf_lines(const std::string& path, const std::atomic<bool>* stop,
                    const std::function<bool(std::string_view)>& line) {
  int error = 0;
  const int fd = open_regular(path, O_RDONLY, error);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) <= kMaxAcfBytes;
  if (ok) {
    try {
      ok = read_lines(fd, stop, line);
    } catch (...) {
      ::close(fd);
      throw;
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace qmw::dirt
