#include "record/spool.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>

#include "common/files.h"
#include "common/log.h"
#include "record/json.h"

namespace qmw {
namespace {

// The length of a regular file; empty for anything else (a device has no lines to mend).
std::optional<off_t> regular_length(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return st.st_size;
}

// The length up to and including the last newline: where a file that ends in a broken
// line must be cut back to. Reads backwards a block at a time, so memory stays bounded.
std::optional<off_t> whole_lines_length(int fd, off_t length) {
  char block[4096];
  off_t end = length;
  while (end > 0) {
    const off_t start = end > static_cast<off_t>(sizeof block) ? end - static_cast<off_t>(sizeof block) : 0;
    const size_t want = static_cast<size_t>(end - start);
    size_t got = 0;
    while (got < want) {
      const ssize_t n = pread(fd, block + got, want - got, start + static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;
      got += static_cast<size_t>(n);
    }
    for (size_t i = want; i > 0; --i) {
      if (block[i - 1] == '\n') return start + static_cast<off_t>(i);
    }
    end = start;
  }
  return 0;
}

// An open file that does not end in a newline is cut back to its last one, with one warning.
void mend_broken_end(std::FILE* file, const std::string& path) {
  const int fd = fileno(file);
  const std::optional<off_t> length = regular_length(fd);
  if (!length || *length == 0) return;
  const std::optional<off_t> whole = whole_lines_length(fd, *length);
  if (!whole || *whole == *length) return;
  // Appending after a line without its newline would glue the next line onto it.
  if (ftruncate(fd, *whole) != 0) {
    log_warn(log_escaped(path) + " ends in a broken line that cannot be cut off: " + std::strerror(errno));
    return;
  }
  log_warn(log_escaped(path) + " ended in a broken line: its last " + std::to_string(*length - *whole) +
           " bytes were cut off");
}

}  // namespace

std::string session_stamp(long unix_time) {
  const std::time_t t = static_cast<std::time_t>(unix_time);
  std::tm parts{};
  char buffer[32] = {};
  if (gmtime_r(&t, &parts) == nullptr) return "0000-00-00-000000";
  if (std::strftime(buffer, sizeof buffer, "%Y-%m-%d-%H%M%S", &parts) == 0) return "0000-00-00-000000";
  return buffer;
}

std::string spool_line(long unix_time, float sim_t, const std::string& type, const std::string& data) {
  JsonObject line;
  line.raw("t", std::to_string(unix_time));
  line.raw("sim_t", json_number(static_cast<double>(sim_t), 2));
  line.raw("type", json_quote(type));
  line.raw("data", data);
  return line.close() + "\n";
}

Spool::~Spool() { close(); }

bool Spool::open(const std::string& base, long unix_time, const char* subdir) {
  close();
  error.clear();
  lines = 0;
  failed = false;
  const std::filesystem::path folder = std::filesystem::path(base) / subdir;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = "cannot create " + folder.string() + ": " + ec.message();
    log_warn(log_escaped(error));
    failed = true;
    return false;
  }
  path = (folder / (session_stamp(unix_time) + ".jsonl")).string();
  // Read access as well, to find a broken last line left by an earlier session. A regular
  // file only: a FIFO in its place would take lines until its buffer is full and then block
  // the simulator at the next flush for good.
  int open_error = 0;
  const int fd = open_regular(path, O_RDWR | O_APPEND | O_CREAT, open_error);
  if (fd >= 0) {
    file = ::fdopen(fd, "a+b");
    if (file == nullptr) {
      open_error = errno;
      ::close(fd);
    }
  }
  if (file == nullptr) {
    error = "cannot open " + path + ": " + open_error_text(open_error);
    log_warn(log_escaped(error));
    failed = true;
    return false;
  }
  mend_broken_end(file, path);
  log_info("spool " + log_escaped(path));
  return true;
}


bool Spool::write(long unix_time, float sim_t, const std::string& type, const std::string& data) {
  if (file == nullptr) return false;
  const std::string line = spool_line(unix_time, sim_t, type, data);
  const std::optional<off_t> before = regular_length(fileno(file));
  errno = 0;
  const size_t written = std::fwrite(line.data(), 1, line.size(), file);
  bool ok = written == line.size();
  if (std::fflush(file) != 0) ok = false;
  if (ok) {
    ++lines;
    return true;
  }
  const int err = errno != 0 ? errno : EIO;
  // A part of the line may have reached the file: drop what is still buffered and cut
  // the file back, so that it holds whole lines only.
  __fpurge(file);
  if (before) (void)ftruncate(fileno(file), *before);
  error = "cannot write " + path + ": " + std::strerror(err);
  log_warn(log_escaped(error) + " (no more events this session)");
  failed = true;
  std::fclose(file);
  file = nullptr;
  return false;
}

void Spool::reset() {
  close();
  path.clear();
  error.clear();
  lines = 0;
  failed = false;
}

void Spool::close() {
  if (file != nullptr) std::fclose(file);
  file = nullptr;
}

}  // namespace qmw
