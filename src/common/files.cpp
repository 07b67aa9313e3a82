/*
 * Reads files within a byte bound and replaces files through a fresh file renamed over them.
 * read_bounded is the one loop behind read_chunks, read_file and read_lines; it opens through
 * open_for_reading, which refuses anything but a regular file or, when patience is given, a FIFO.
 * A replacement takes begin_replacing and then finish_replacing with the same Replacement; the
 * shared counter and the process probe are used only by the replacing side.
 */
#include "common/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

namespace qmw {

namespace {

// Feeds the count in each fresh file's name; atomic, so concurrent callers never draw the same
// number.
std::atomic<unsigned> g_replacements{0};
std::atomic<ProcessSignal> g_process_signal{::kill};

// 65536 bytes, held on the stack by each read_bounded call.
constexpr size_t kChunkBytes = size_t{1} << 16;
// Each empty poll adds 20 ms of idle time: with a patience of 100 the read gives up after five
// empty polls in a row.
constexpr int kFifoPollMs = 20;

std::string system_error_text(int error) {
  char buffer[256];
  // The GNU form: thread-safe, and it returns the text (not always in buffer).
  return std::string(::strerror_r(error, buffer, sizeof buffer));
}

ReadResult failed(ReadStatus status, int error = 0) {
  ReadResult r;
  r.status = status;
  r.error = error;
  return r;
}

// Closes the descriptor however the read ends.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

bool stop_set(const ReadBounds& bounds) {
  return bounds.stop != nullptr && bounds.stop->load(std::memory_order_relaxed);
}

// Opens path for reading without blocking: a regular file, or a FIFO when the bounds allow it.
ReadResult open_for_reading(const std::string& path, const ReadBounds& bounds, Descriptor& d, bool& fifo) {
  // Reset first, so a failed open never reports a FIFO.
  fifo = false;
  int error = 0;
  d.fd = open_regular(path, O_RDONLY, error);
  if (d.fd >= 0) return {};
  if (error == kNotRegularFile) {
    // The second open is non-blocking, so a FIFO with no writer does not hold it; a device or
    // folder opened here fails the FIFO check and is closed by the Descriptor.
    if (bounds.fifo_patience_ms > 0) {
      d.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      struct stat st {};
      if (d.fd >= 0 && ::fstat(d.fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
        fifo = true;
        return {};
      }
    }
    return failed(ReadStatus::NotRegularFile);
  }
  if (error == ENOENT || error == ENOTDIR) return failed(ReadStatus::Missing, error);
  return failed(ReadStatus::ReadError, error);
}

// The one read loop behind every reader. reserve, when given, is sized to a regular file's
// length first, so a whole-file read allocates once.
ReadResult read_bounded(const std::string& path, const ReadBounds& bounds,
                        const std::function<bool(std::string_view)>& take, std::string* reserve) {
  Descriptor d;
  bool fifo = false;
  ReadResult result = open_for_reading(path, bounds, d, fifo);
  // Set even on failure, so read_failure_text can print the bound.
  result.max_bytes = bounds.max_bytes;
  if (!result.ok()) return result;
  const auto end = [&](ReadStatus status, int error = 0) {
    result.status = status;
    result.error = error;
    return result;
  };
  if (!fifo) {
    struct stat st {};
    if (::fstat(d.fd, &st) != 0) return end(ReadStatus::ReadError, errno);
    // A negative size counts as 0.
    const uint64_t size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    // With max_bytes 1000, a 1001-byte file is TooLarge before a byte is read.
    if (bounds.refuse_larger && size > bounds.max_bytes) return end(ReadStatus::TooLarge);
    if (reserve != nullptr && size > 0) reserve->reserve(static_cast<size_t>(std::min(size, bounds.max_bytes)));
  }
  char buffer[kChunkBytes];
  uint64_t total = 0;
  int idle_ms = 0;
  for (;;) {
    if (stop_set(bounds)) return end(ReadStatus::Stopped);
    if (fifo) {
      // A writer that never comes, or never closes, is waited on only so long.
      pollfd p{d.fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, kFifoPollMs);
      if (ready < 0 && errno != EINTR) return end(ReadStatus::ReadError, errno);
      // A poll broken by EINTR also lands here and counts as idle time.
      if (ready <= 0) {
        idle_ms += kFifoPollMs;
        if (idle_ms >= bounds.fifo_patience_ms) return end(ReadStatus::ReadError, ETIMEDOUT);
        continue;
      }
    }
    // At the bound, one byte more tells a file that ends there from one that goes on.
    const uint64_t left = bounds.max_bytes - total;
    // With max_bytes 100000: reads of 65536 and 34464, then left is 0 and one byte is asked for;
    // end of file gives Ok, one byte more gives TooLarge.
    const size_t want = left == 0 ? 1 : static_cast<size_t>(std::min<uint64_t>(kChunkBytes, left));
    const ssize_t n = ::read(d.fd, buffer, want);
    // EAGAIN on a FIFO just goes back to polling.
    if (n < 0 && (errno == EINTR || (fifo && errno == EAGAIN))) continue;
    if (n < 0) return end(ReadStatus::ReadError, errno);
    if (n == 0) return end(ReadStatus::Ok);
    // The probe byte is never handed to take.
    if (left == 0) return end(ReadStatus::TooLarge);
    total += static_cast<uint64_t>(n);
    // Patience counts time without a byte, not the whole read.
    idle_ms = 0;
    // A caller that stops early still gets Ok.
    if (!take(std::string_view(buffer, static_cast<size_t>(n)))) return end(ReadStatus::Ok);
  }
}

// "<pid>-<n>" exactly as begin_replacing writes them: decimal, no sign, no leading zero.
bool replacement_suffix(std::string_view text, pid_t& pid) {
  const size_t dash = text.find('-');
  if (dash == std::string_view::npos) return false;
  const auto number = [](std::string_view digits, uint64_t most, uint64_t& value) {
    // Ten digits cannot overflow 64 bits; a leading zero is refused so only the form
    // begin_replacing writes matches, though a lone "0" is a valid count.
    if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return false;
    value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value <= most;
  };
  uint64_t id = 0;
  uint64_t count = 0;
  // The pid must be 1..INT_MAX: kill with pid 0 would probe the caller's own process group.
  if (!number(text.substr(0, dash), INT_MAX, id) || id == 0) return false;
  if (!number(text.substr(dash + 1), UINT_MAX, count)) return false;
  pid = static_cast<pid_t>(id);
  return true;
}

// Removes the fresh files of path that a process which is gone left behind (a crash in the
// middle of a write). A file whose process still runs, or may (the check was refused), stays.
void remove_stale_replacements(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  // "/x" gives folder "/", "x" gives ".", "d/x" gives "d"; the prefix is then "x.tmp-".
  const std::string folder = cut == std::string::npos ? std::string(".") : path.substr(0, cut == 0 ? 1 : cut);
  const std::string prefix = (cut == std::string::npos ? path : path.substr(cut + 1)) + ".tmp-";
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    pid_t pid = 0;
    // The caller's own fresh files may be in use by another of its writers.
    if (!replacement_suffix(name.substr(prefix.size()), pid) || pid == self) continue;
    // Only ESRCH proves the process is gone; success or any other error, such as EPERM, keeps the
    // file.
    if (g_process_signal.load()(pid, 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

}  // namespace

// ETIMEDOUT comes only from the FIFO patience running out; Missing and other read errors fall
// through to the system's text.
std::string read_failure_text(const ReadResult& result) {
  switch (result.status) {
    case ReadStatus::Ok:
      return "read";
    case ReadStatus::NotRegularFile:
      return "not a regular file";
    case ReadStatus::TooLarge:
      return "larger than " + std::to_string(result.max_bytes) + " bytes";
    case ReadStatus::OutOfMemory:
      return "out of memory";
    case ReadStatus::Stopped:
      return "stopped";
    case ReadStatus::ReadError:
      if (result.error == ETIMEDOUT) return "nothing came to read";
      [[fallthrough]];
    case ReadStatus::Missing:
      break;
  }
  return system_error_text(result.error);
}

ReadResult read_chunks(const std::string& path, const ReadBounds& bounds,
                       const std::function<bool(std::string_view)>& take) {
  return read_bounded(path, bounds, take, nullptr);
}

ReadResult read_file(const std::string& path, const ReadBounds& bounds, std::string& text) {
  // On failure text is swapped with an empty string, which releases its capacity, where clear
  // would keep it.
  text.clear();
  try {
    ReadResult r = read_bounded(
        path, bounds,
        [&](std::string_view piece) {
          text.append(piece);
          return true;
        },
        &text);
    if (!r.ok()) std::string().swap(text);
    return r;
  } catch (const std::bad_alloc&) {
    std::string().swap(text);
    ReadResult r = failed(ReadStatus::OutOfMemory);
    r.max_bytes = bounds.max_bytes;
    return r;
  }
}

ReadResult read_lines(const std::string& path, const ReadBounds& bounds, size_t max_line,
                      const std::function<bool(std::string_view)>& take) {
  // Carries a line across chunks, since a line can span two reads.
  std::string line;
  bool too_long = false;
  bool wanted = true;
  bool no_memory = false;
  ReadResult r = read_bounded(
      path, bounds,
      [&](std::string_view piece) {
        while (!piece.empty()) {
          const size_t nl = piece.find('\n');
          const std::string_view part = piece.substr(0, nl);
          // With max_line 4, "abcdef\nxy" skips "abcdef" whole and hands "xy" to take; a line of
          // exactly max_line passes.
          if (!too_long && line.size() + part.size() > max_line) {
            too_long = true;
            std::string().swap(line);
          }
          if (!too_long) {
            try {
              line.append(part);
            } catch (const std::bad_alloc&) {
              no_memory = true;
              // Returning false ends the read as Ok; the status is turned into OutOfMemory after
              // the read.
              return false;
            }
          }
          if (nl == std::string_view::npos) break;
          if (!too_long && !take(line)) {
            wanted = false;
            return false;
          }
          line.clear();
          too_long = false;
          piece.remove_prefix(nl + 1);
        }
        return true;
      },
      nullptr);
  if (no_memory) r.status = ReadStatus::OutOfMemory;
  // A last line without a newline is handed over only after a read that ended Ok and a take that
  // never refused; a file ending in a newline gives no extra empty line.
  if (r.ok() && wanted && !too_long && !line.empty()) take(line);
  return r;
}

int open_regular(const std::string& path, int flags, int& error) {
  // Not blocking: opening a FIFO for writing without a reader, or for reading without a
  // writer, would otherwise wait for good.
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  struct stat st {};
  // A failed fstat is reported as kNotRegularFile too.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = kNotRegularFile;
    ::close(fd);
    return -1;
  }
  const int status = ::fcntl(fd, F_GETFL);
  // Clears O_NONBLOCK so later reads and writes of the regular file block as usual.
  if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
    error = errno;
    ::close(fd);
    return -1;
  }
  error = 0;
  return fd;
}

std::string open_error_text(int error) {
  return error == kNotRegularFile ? std::string("not a regular file") : std::string(std::strerror(error));
}

void set_process_signal(ProcessSignal signal) { g_process_signal.store(signal != nullptr ? signal : ::kill); }

bool begin_replacing(const std::string& path, Replacement& r) {
  // A failed call leaves r with no temp name and no file.
  r = Replacement{};
  struct stat st {};
  // A missing path, a link or a FIFO passes; only folders and devices are refused.
  if (::lstat(path.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))) {
    return false;
  }
  remove_stale_replacements(path);
  // Unique per process and call, so two writers never share a fresh file; a name left by a
  // crashed process of the same id is passed over.
  int fd = -1;
  // Only EEXIST is retried, each time with a new count; any other error stops at once.
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    // For example "cfg.tmp-4242-0".
    r.temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(g_replacements.fetch_add(1));
    // O_EXCL with O_NOFOLLOW fails on any file or link already under the name instead of writing
    // through it.
    fd = ::open(r.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    r.temp.clear();
    return false;
  }
  r.file = ::fdopen(fd, "wb");
  if (r.file == nullptr) {
    ::close(fd);
    ::unlink(r.temp.c_str());
    r.temp.clear();
    return false;
  }
  return true;
}

bool finish_replacing(Replacement& r, const std::string& path, bool written) {
  // False after a failed begin or a second finish.
  if (r.file == nullptr) return false;
  bool ok = written;
  // ferror catches write errors from before the flush; a false written still closes and removes
  // the fresh file.
  if (std::fflush(r.file) != 0 || std::ferror(r.file) != 0) ok = false;
  if (std::fclose(r.file) != 0) ok = false;
  r.file = nullptr;
  // rename replaces path in one step, so a reader sees the old content or the new, never a part.
  if (ok && std::rename(r.temp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(r.temp.c_str());
  r.temp.clear();
  return ok;
}

}  // namespace qmw
