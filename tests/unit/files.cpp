// The one bounded reader of the plugin's files and the replacement of files: what each kind of
// thing at a path reads as, and why; and fresh files that a crash left behind.
#include "common/files.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/unit/alloc_probe.h"
#include "tests/unit/child_process.h"
#include "tests/unit/hang_guard.h"
#include "tests/unit/scratch_dir.h"

using namespace qmw;
namespace fs = std::filesystem;

namespace {

struct Scratch {
  fs::path dir = qmw_test::fresh_scratch_dir("files");
  Scratch() { fs::create_directories(dir); }
  ~Scratch() { fs::remove_all(dir); }
  std::string path(const std::string& name) const { return (dir / name).string(); }
};

void spill(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// What stands at a path, read with a bound of 16 bytes: the status, its text, and what was
// handed over. Nothing here may wait: a FIFO without a writer, or a device, is refused at once.
TEST(Files, EveryKindOfPathReadsWithItsReason) {
  Scratch s;
  const std::string bound(16, 'b');
  struct Case {
    const char* what;
    std::function<void(const std::string&)> plant;
    bool refuse_larger;
    ReadStatus status;
    const char* text;  // empty: the system's text, not checked
    std::string delivered;
    bool failed_while_there;  // nothing made from the read may be kept
  };
  const Case cases[] = {
      {"a file", [](const std::string& p) { spill(p, "abc\ndef"); }, true, ReadStatus::Ok, "read", "abc\ndef", false},
      {"an empty file", [](const std::string& p) { spill(p, ""); }, true, ReadStatus::Ok, "read", "", false},
      {"a file of exactly the bound", [&](const std::string& p) { spill(p, bound); }, true, ReadStatus::Ok, "read",
       bound, false},
      {"a file one byte over the bound", [&](const std::string& p) { spill(p, bound + "x"); }, true,
       ReadStatus::TooLarge, "larger than 16 bytes", "", true},
      {"the same, read as far as the bound", [&](const std::string& p) { spill(p, bound + "x"); }, false,
       ReadStatus::TooLarge, "larger than 16 bytes", bound, true},
      {"nothing", [](const std::string&) {}, true, ReadStatus::Missing, "No such file or directory", "", false},
      {"a path through a file", [](const std::string&) {}, true, ReadStatus::Missing, "Not a directory", "", false},
      {"a FIFO without a writer", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, true,
       ReadStatus::NotRegularFile, "not a regular file", "", true},
      {"a folder", [](const std::string& p) { fs::create_directories(p); }, true, ReadStatus::NotRegularFile,
       "not a regular file", "", true},
      {"a link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, false,
       ReadStatus::NotRegularFile, "not a regular file", "", true},
      {"a file whose read fails (/proc/self/mem at 0)",
       [](const std::string& p) { fs::create_symlink("/proc/self/mem", p); }, true, ReadStatus::ReadError,
       "Input/output error", "", true},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = s.path("case" + std::to_string(i++));
    if (std::string(c.what) == "a path through a file") {
      spill(path, "a file");
      path += "/inside";
    }
    c.plant(path);
    ReadBounds bounds;
    bounds.max_bytes = 16;
    bounds.refuse_larger = c.refuse_larger;
    std::string got;
    ReadResult r;
    {
      const qmw_test::HangGuard guard(10, std::string("reading ") + c.what);
      r = read_chunks(path, bounds, [&](std::string_view piece) {
        got.append(piece);
        return true;
      });
    }
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(read_failure_text(r), c.text);
    EXPECT_EQ(got, c.delivered);
    EXPECT_EQ(r.failed_while_there(), c.failed_while_there);
    // The whole-file form agrees, and holds nothing of a file it refused.
    std::string whole = "left over";
    const ReadResult w = read_file(path, bounds, whole);
    EXPECT_EQ(w.status, c.status);
    EXPECT_EQ(whole, c.status == ReadStatus::Ok ? c.delivered : "");
  }
}

// A stop request ends a read before its next chunk; a reader that wants no more ends it too,
// and that is no failure. Memory that runs out while a whole file is held is a reason of its own.
TEST(Files, StopsOutOfMemoryAndEnoughRead) {
  Scratch s;
  const std::string path = s.path("big");
  spill(path, std::string(size_t{1} << 20, 'x'));
  ReadBounds bounds;
  bounds.max_bytes = uint64_t{1} << 30;
  size_t got = 0;
  const auto count = [&](std::string_view piece) {
    got += piece.size();
    return true;
  };

  const std::atomic<bool> stop{true};
  bounds.stop = &stop;
  EXPECT_EQ(read_chunks(path, bounds, count).status, ReadStatus::Stopped);
  EXPECT_EQ(got, 0u);
  std::string text;
  const ReadResult stopped = read_file(path, bounds, text);
  EXPECT_EQ(stopped.status, ReadStatus::Stopped);
  EXPECT_FALSE(stopped.failed_while_there()) << "a stopped read says nothing of the file";
  bounds.stop = nullptr;

  size_t chunks = 0;
  EXPECT_EQ(read_chunks(path, bounds, [&](std::string_view) { return ++chunks < 2; }).status, ReadStatus::Ok);
  EXPECT_EQ(chunks, 2u);

  ReadResult r;
  {
    const alloc_probe::Cap cap(int64_t{256} << 10);
    r = read_file(path, bounds, text);
  }
  EXPECT_EQ(r.status, ReadStatus::OutOfMemory);
  EXPECT_EQ(read_failure_text(r), "out of memory");
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(read_file(path, bounds, text).status, ReadStatus::Ok);
  EXPECT_EQ(text.size(), size_t{1} << 20);
}

// Lines without their newline, a last one without one too; a line over the bound is passed
// over whole without being held, and the next one is read.
TEST(Files, LinesAreHandedOverWithinTheirBound) {
  Scratch s;
  const std::string path = s.path("lines");
  spill(path, "one\r\n\n" + std::string(100, 'L') + "\ntwo\n" + std::string(40, 'M') + "\nlast");
  ReadBounds bounds;
  bounds.max_bytes = 1 << 20;
  std::vector<std::string> lines;
  const ReadResult r = read_lines(path, bounds, 32, [&](std::string_view line) {
    lines.emplace_back(line);
    return true;
  });
  EXPECT_EQ(r.status, ReadStatus::Ok);
  EXPECT_EQ(lines, (std::vector<std::string>{"one\r", "", "two", "last"}));
  lines.clear();
  read_lines(path, bounds, 32, [&](std::string_view line) {
    lines.emplace_back(line);
    return lines.size() < 2;
  });
  EXPECT_EQ(lines.size(), 2u) << "no line after the reader had enough";
}

// A FIFO is read only when the caller allows it: until its writer closes it, or until a stop
// request, which ends the wait at once.
TEST(Files, AFifoIsWaitedOnOnlyWhenAllowedAndOnlyUntilAStop) {
  Scratch s;
  const std::string fifo = s.path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const qmw_test::HangGuard guard(20, "reading a FIFO");
  std::atomic<bool> stop{false};
  ReadBounds bounds;
  bounds.max_bytes = 1 << 20;
  bounds.stop = &stop;
  bounds.fifo_patience_ms = 30000;
  std::thread asker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
  });
  std::string text;
  EXPECT_EQ(read_file(fifo, bounds, text).status, ReadStatus::Stopped);
  asker.join();

  stop = false;
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);  // waits for the reader
    EXPECT_EQ(::write(fd, "fed", 3), 3);
    ::close(fd);
  });
  EXPECT_EQ(read_file(fifo, bounds, text).status, ReadStatus::Ok);
  EXPECT_EQ(text, "fed");
  writer.join();
}

namespace {

// Writes "new" to path as begin_replacing and finish_replacing do; 0 when that worked.
int write_again(const std::string& path) {
  Replacement fresh;
  if (!begin_replacing(path, fresh)) return 1;
  const bool written = std::fputs("new", fresh.file) >= 0;
  return finish_replacing(fresh, path, written) ? 0 : 1;
}

// Nobody: a user of its own, whom kill(pid, 0) answers for its own processes only.
constexpr uid_t kNobody = 65534;

// Makes this process nobody's; nullptr when it is, else the call that failed (errno says why).
// Root cannot where the capability to change user was taken away, as in some containers.
const char* become_nobody() {
  if (setgroups(0, nullptr) != 0) return "setgroups";
  if (setgid(kNobody) != 0) return "setgid";
  if (setuid(kNobody) != 0) return "setuid";
  return nullptr;
}

// A child process that runs until the test ends, whichever way it ends.
struct RunningChild {
  pid_t pid = -1;
  RunningChild() = default;
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;
  ~RunningChild() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

// What a child process says through a pipe whose write end only it holds: its words, or
// nothing once it ended without a word or stayed silent for the seconds given.
std::string word_from_child(int read_end, int seconds) {
  pollfd ready{read_end, POLLIN, 0};
  if (poll(&ready, 1, seconds * 1000) != 1) return "";
  char text[256];
  const ssize_t n = read(read_end, text, sizeof text);
  return n > 0 ? std::string(text, static_cast<size_t>(n)) : "";
}

}  // namespace

// Fresh files of a write that a crash cut short ("<file>.tmp-<pid>-<n>") are removed when the
// same file is written again, where their process is gone; those of a process that runs, or
// may run (another user's, which kill may not ask about), are kept, and so is every name that
// only looks like one, or belongs to another file. Root may ask about every process: run as
// root, the test writes as nobody, in a child process of its own, and is skipped, saying why,
// where root cannot become nobody.
TEST(Files, FreshFilesOfGoneProcessesAreRemovedWhenTheFileIsWrittenAgain) {
  Scratch s;
  const bool root = geteuid() == 0;
  ASSERT_TRUE(!root || chown(s.dir.c_str(), kNobody, kNobody) == 0);
  const pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  // The live process is the writer's user's: it says so once it is, or says why it cannot be.
  // The test's end of the pipe is closed at once, so a child that ends without a word is seen.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  RunningChild live;
  live.pid = fork();
  if (live.pid == 0) {
    close(ready[0]);
    char word[128] = "r";
    if (root) {
      if (const char* failed = become_nobody()) std::snprintf(word, sizeof word, "%s: %s", failed, strerror(errno));
    }
    if (write(ready[1], word, std::strlen(word)) < 0) _exit(1);
    if (std::strcmp(word, "r") == 0) pause();
    _exit(0);
  }
  close(ready[1]);
  const std::string word = live.pid > 0 ? word_from_child(ready[0], 10) : "";
  close(ready[0]);
  ASSERT_GT(live.pid, 0) << "no child process";
  ASSERT_FALSE(word.empty()) << "the live child process ended, or said nothing within 10 s";
  if (word != "r") {
    GTEST_SKIP() << "run as root, the test writes as nobody, but cannot become nobody here (" << word
                 << "): another user's processes cannot be made";
  }
  const std::string g = std::to_string(gone);
  const std::string l = std::to_string(live.pid);
  const std::vector<std::string> removed = {"cut.bin.tmp-" + g + "-0", "cut.bin.tmp-" + g + "-17"};
  std::vector<std::string> kept = {
      "cut.bin",
      "cut.bin.tmp-" + l + "-0",  // its process runs
      "cut.bin.tmp-1-0",          // init's, another user's
      "cut.bin.tmp-" + g,
      "cut.bin.tmp-" + g + "-",
      "cut.bin.tmp-" + g + "-0x",
      "cut.bin.tmp-" + g + "-1-2",
      "cut.bin.tmp-0" + g + "-1",
      "cut.bin.tmp-+" + g + "-1",
      "cut.bin.tmp-99999999999-1",
      "cut.bin.tmpx-" + g + "-0",
      "cut.bin.tmp-" + g + "-0.old",
      "other.bin.tmp-" + g + "-0",
      "xcut.bin.tmp-" + g + "-0",
  };
  for (const std::string& name : removed) spill(s.path(name), "torn");
  for (const std::string& name : kept) spill(s.path(name), name);
  // A folder of the form is never removed.
  fs::create_directories(s.dir / ("cut.bin.tmp-" + g + "-5"));
  kept.push_back("cut.bin.tmp-" + g + "-5");

  const std::string path = s.path("cut.bin");
  const int written = root ? qmw_test::exit_code_in_child(
                                 [&] { return become_nobody() == nullptr ? write_again(path) : 2; }, 60)
                           : write_again(path);
  ASSERT_EQ(written, 0) << "1: the write failed; 2: the writer could not become nobody";

  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(names_in(s.dir), kept);
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "new");
}

// The writer's own fresh files, and names of the id 0 (kill would ask about the process
// group), are kept even where kill reports every process gone.
TEST(Files, OwnFreshFilesAndTheIdZeroAreKeptWhateverKillSays) {
  Scratch s;
  struct AllGone {
    AllGone() {
      set_process_signal([](pid_t, int) {
        errno = ESRCH;
        return -1;
      });
    }
    ~AllGone() { set_process_signal(nullptr); }
  } all_gone;
  const std::string own = "cut.bin.tmp-" + std::to_string(getpid()) + "-99";
  for (const char* name : {"cut.bin.tmp-1-0", "cut.bin.tmp-0-1"}) spill(s.path(name), name);
  spill(s.path(own), own);
  ASSERT_EQ(write_again(s.path("cut.bin")), 0);
  // init's file goes: kill is asked, and says gone.
  EXPECT_EQ(names_in(s.dir), (std::vector<std::string>{"cut.bin", "cut.bin.tmp-0-1", own}));
}
