#pragma once
// The fixture aircraft as the CL650 in a folder of its own, optionally with object files that
// are FIFOs: the interior cut then waits on them until the test feeds them, which lets a test
// hold the cut in the middle on purpose.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace dirt_test {

namespace fs = std::filesystem;

// Copies the fixture aircraft into folder, its .acf named CL650.acf, and attaches one more
// object per name in fifos, each made a FIFO. Returns the .acf's path.
inline std::string cl650_in(const fs::path& folder, const std::vector<std::string>& fifos = {}) {
  fs::create_directories(folder);
  fs::copy(QMW_FIXTURES "/aircraft/objects", folder / "objects",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  const fs::path acf = folder / "CL650.acf";
  fs::copy_file(QMW_FIXTURES "/aircraft/Fixture.acf", acf, fs::copy_options::overwrite_existing);
  std::ofstream out(acf, std::ios::app);
  int index = 20;
  for (const std::string& name : fifos) {
    out << "P _obja/" << index++ << "/_v10_att_file_stl " << name << "\n";
    const fs::path fifo = folder / "objects" / name;
    fs::remove(fifo);
    mkfifo(fifo.c_str(), 0600);
  }
  return acf.string();
}

// The text of one of the fixture's objects, to feed a FIFO with.
inline std::string fixture_object(const char* name) {
  std::ifstream in(std::string(QMW_FIXTURES "/aircraft/objects/") + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Waits until someone has the FIFO open for reading and returns a blocking write end, or -1
// when nobody opened it within the time given.
inline int open_when_read(const fs::path& fifo, std::chrono::milliseconds patience) {
  const auto until = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < until) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1;
}

// Whether someone has the FIFO open for reading right now.
inline bool being_read(const fs::path& fifo) {
  const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Writes the text and closes the write end: the reader sees the whole file and its end.
inline void feed(int fd, const std::string& text) {
  // A reader that gave up (asked to stop) has closed its end: the write then fails quietly.
  std::signal(SIGPIPE, SIG_IGN);
  size_t at = 0;
  while (at < text.size()) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  ::close(fd);
}

// Until stopped, opens the FIFO's other end every few milliseconds without waiting and, when
// what it opened is a FIFO, hands the open end to serve (which closes it and tells whether it
// served anyone); remembers whether it ever had to.
class FifoServer {
 public:
  using Serve = std::function<bool(int fd, const std::atomic<bool>& done)>;
  FifoServer(fs::path fifo, int flags, Serve serve)
      : fifo_(std::move(fifo)), flags_(flags), serve_(std::move(serve)), thread_([this] { run(); }) {}
  ~FifoServer() { stop(); }
  FifoServer(const FifoServer&) = delete;
  FifoServer& operator=(const FifoServer&) = delete;
  void stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool served() const { return served_; }

 private:
  void run() {
    while (!done_) {
      const int fd = ::open(fifo_.c_str(), flags_ | O_NONBLOCK);
      struct stat st {};
      if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
        if (serve_(fd, done_)) served_ = true;
      } else if (fd >= 0) {
        ::close(fd);  // no FIFO (any more): nobody can wait on it
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  fs::path fifo_;
  int flags_;
  Serve serve_;
  std::atomic<bool> done_{false};
  std::atomic<bool> served_{false};
  std::thread thread_;
};

// Keeps a FIFO from holding a reader forever: until stopped, it feeds whoever opens the FIFO
// and remembers that it had to.
class Rescuer {
 public:
  explicit Rescuer(fs::path fifo)
      : server_(std::move(fifo), O_WRONLY, [](int fd, const std::atomic<bool>&) {
          ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
          feed(fd, fixture_object("Cabin.obj"));
          return true;
        }) {}
  void stop() { server_.stop(); }
  bool rescued() const { return server_.served(); }

 private:
  FifoServer server_;
};

// Keeps a FIFO from holding a writer forever: until stopped, it reads whatever someone
// writes into it, and remembers that it had to.
class Drainer {
 public:
  explicit Drainer(fs::path fifo) : server_(std::move(fifo), O_RDONLY, drain) {
    std::signal(SIGPIPE, SIG_IGN);  // a writer cut off when the drainer stops fails quietly
  }
  void stop() { server_.stop(); }
  bool drained() const { return server_.served(); }

 private:
  // Opening the read end lets a writer blocked in its open go on; a writer counts as there
  // from the moment it waits, so the read sees its data or its end, not nothing.
  static bool drain(int fd, const std::atomic<bool>& done) {
    bool drained = false;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) drained = true;
      if (n == 0) break;
      if (n < 0 && ((errno != EAGAIN && errno != EINTR) || done)) break;
      if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(fd);
    return drained;
  }

  FifoServer server_;
};

}  // namespace dirt_test
