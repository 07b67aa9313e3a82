#pragma once
// Opening and replacing files so that nothing planted in their place can hold the caller:
// a FIFO, a device or a folder by the file's name is refused instead of waited on.
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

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

// Why a bounded read ended. Only Missing says something about the file itself; every other
// failure means a file that is there could not be read this time, so nothing made from the
// read may be kept beyond this session.
enum class ReadStatus {
  Ok,              // read to its end, or as far as the caller wanted
  Missing,         // nothing at the path (or a path through something that is not a folder)
  NotRegularFile,  // a FIFO, a device, a folder or a socket
  TooLarge,        // larger than the bound
  ReadError,       // the open or a read failed (permissions, I/O); see error
  OutOfMemory,     // the bytes could not be held
  Stopped,         // the stop flag was set
};

struct ReadResult {
  ReadStatus status = ReadStatus::Ok;
  int error = 0;           // the errno behind Missing and ReadError, else 0
  uint64_t max_bytes = 0;  // the bound, for the text of TooLarge
  bool ok() const { return status == ReadStatus::Ok; }
  // A file that is there could not be read: a result made from it must not be cached.
  bool failed_while_there() const {
    return status != ReadStatus::Ok && status != ReadStatus::Missing && status != ReadStatus::Stopped;
  }
};

// Why, in a few words for a log line: "not a regular file", "larger than N bytes", "out of
// memory", "stopped", or the system's text of the error.
std::string read_failure_text(const ReadResult& result);

struct ReadBounds {
  uint64_t max_bytes = 0;
  // Checked before every chunk: once set, the read ends with Stopped.
  const std::atomic<bool>* stop = nullptr;
  // True: a file already larger than max_bytes is refused before a byte is delivered. False:
  // its first max_bytes are delivered, and only then is it TooLarge.
  bool refuse_larger = true;
  // 0: regular files only. Otherwise a FIFO is read too, polled without blocking, until its
  // writer closes it; it is given up (ReadError, ETIMEDOUT) after this long without a byte.
  int fifo_patience_ms = 0;
};

// Hands the file's bytes to take a chunk at a time, never more than max_bytes in all, until
// the end or until take returns false (Ok either way). Opened without blocking; only a regular
// file (or a FIFO, see ReadBounds). Exceptions from take pass through.
ReadResult read_chunks(const std::string& path, const ReadBounds& bounds,
                       const std::function<bool(std::string_view)>& take);

// The whole file in text (emptied on failure); running out of memory is OutOfMemory.
ReadResult read_file(const std::string& path, const ReadBounds& bounds, std::string& text);

// Hands each line to take without its newline (a last line without one too) until take
// returns false. A line longer than max_line is passed over whole and never held.
ReadResult read_lines(const std::string& path, const ReadBounds& bounds, size_t max_line,
                      const std::function<bool(std::string_view)>& take);

// A file being written to replace another: a fresh file beside it that nobody else has open.
struct Replacement {
  std::string temp;
  std::FILE* file = nullptr;
};

// Creates the fresh file for path (exclusive create, no link followed, a name of its own per
// call: path + ".tmp-" + process id + "-" + a count). Fresh files of path that a crashed
// process left behind (their process is gone) are removed first; those of a live process
// are left alone. False when path is a folder or a device, which are never replaced, or when
// the file cannot be created.
bool begin_replacing(const std::string& path, Replacement& r);

// How begin_replacing asks whether the process of a fresh file still runs: kill(pid, 0), or
// what a test puts in its place (nullptr puts kill back).
using ProcessSignal = int (*)(pid_t pid, int signal);
void set_process_signal(ProcessSignal signal);

// Flushes and closes the fresh file and, when written is true and that succeeds, renames it
// over path. Otherwise the fresh file is removed and path stays as it was. True only when path
// now holds the whole new content.
bool finish_replacing(Replacement& r, const std::string& path, bool written);

}  // namespace qmw
