#pragma once
// Opening and replacing files so that nothing planted in their place can hold the caller:
// a FIFO, a device or a folder by the file's name is refused instead of waited on.
#include <cstdio>
#include <string>

namespace qmw {

// The error of open_regular when the path names something other than a regular file.
inline constexpr int kNotRegularFile = -1;

// A descriptor of the regular file at path, opened with flags (O_CREAT creates it with mode
// 0666 less the umask) without ever blocking; -1 when that fails or something else is there,
// with error the open's errno or kNotRegularFile. The descriptor is blocking again and closes
// on exec.
int open_regular(const std::string& path, int flags, int& error);

// The text of an error of open_regular: the system's, or "not a regular file".
std::string open_error_text(int error);

// A file being written to replace another: a fresh file beside it that nobody else has open.
struct Replacement {
  std::string temp;
  std::FILE* file = nullptr;
};

// Creates the fresh file for path (exclusive create, no link followed, a name of its own per
// call). False when path is a folder or a device, which are never replaced, or when the file
// cannot be created.
bool begin_replacing(const std::string& path, Replacement& r);

// Flushes and closes the fresh file and, when written is true and that succeeds, renames it
// over path. Otherwise the fresh file is removed and path stays as it was. True only when path
// now holds the whole new content.
bool finish_replacing(Replacement& r, const std::string& path, bool written);

}  // namespace qmw
