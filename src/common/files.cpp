#include "common/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace qmw {

namespace {

std::atomic<unsigned> g_replacements{0};

}  // namespace

int open_regular(const std::string& path, int flags, int& error) {
  // Not blocking: opening a FIFO for writing without a reader, or for reading without a
  // writer, would otherwise wait for good.
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = kNotRegularFile;
    ::close(fd);
    return -1;
  }
  const int status = ::fcntl(fd, F_GETFL);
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

bool begin_replacing(const std::string& path, Replacement& r) {
  r = Replacement{};
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))) {
    return false;
  }
  // Unique per process and call, so two writers never share a fresh file; a name left by a
  // crashed process of the same id is passed over.
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    r.temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(g_replacements.fetch_add(1));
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
  if (r.file == nullptr) return false;
  bool ok = written;
  if (std::fflush(r.file) != 0 || std::ferror(r.file) != 0) ok = false;
  if (std::fclose(r.file) != 0) ok = false;
  r.file = nullptr;
  if (ok && std::rename(r.temp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(r.temp.c_str());
  r.temp.clear();
  return ok;
}

}  // namespace qmw
