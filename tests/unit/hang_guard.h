#pragma once
// A time limit of a test's own for a piece that could hang (a blocking open of a FIFO, a join
// of a thread stuck in one): when the piece has not ended after the seconds given, the test
// program says so and ends at once, failed, instead of waiting for ctest's limit.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace qmw_test {

class HangGuard {
 public:
  HangGuard(int seconds, std::string what) : what_(std::move(what)) {
    watcher_ = std::thread([this, seconds] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (done_cv_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) return;
      std::fprintf(stderr, "Failure: %s did not end within %d s: it hangs\n", what_.c_str(), seconds);
      std::fflush(stderr);
      // The hung thread cannot be unwound: the whole program ends, as a failure.
      std::_Exit(1);
    });
  }
  ~HangGuard() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    watcher_.join();
  }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

 private:
  std::string what_;
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread watcher_;
};

}  // namespace qmw_test
