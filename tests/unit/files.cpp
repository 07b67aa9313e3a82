// The one bounded reader of the plugin's files and the replacement of files: what each kind of
// thing at a path reads as, and why; and fresh files that a crash left behind.
#include "common/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/unit/alloc_probe.h"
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
  };
  const Case cases[] = {
      {"a file", [](const std::string& p) { spill(p, "abc\ndef"); }, true, ReadStatus::Ok, "read", "abc\ndef"},
      {"an empty file", [](const std::string& p) { spill(p, ""); }, true, ReadStatus::Ok, "read", ""},
      {"a file of exactly the bound", [&](const std::string& p) { spill(p, bound); }, true, ReadStatus::Ok, "read",
       bound},
      {"a file one byte over the bound", [&](const std::string& p) { spill(p, bound + "x"); }, true,
       ReadStatus::TooLarge, "larger than 16 bytes", ""},
      {"the same, read as far as the bound", [&](const std::string& p) { spill(p, bound + "x"); }, false,
       ReadStatus::TooLarge, "larger than 16 bytes", bound},
      {"nothing", [](const std::string&) {}, true, ReadStatus::Missing, "No such file or directory", ""},
      {"a path through a file", [](const std::string&) {}, true, ReadStatus::Missing, "Not a directory", ""},
      {"a FIFO without a writer", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, true,
       ReadStatus::NotRegularFile, "not a regular file", ""},
      {"a folder", [](const std::string& p) { fs::create_directories(p); }, true, ReadStatus::NotRegularFile,
       "not a regular file", ""},
      {"a link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, false,
       ReadStatus::NotRegularFile, "not a regular file", ""},
      {"a file whose read fails (/proc/self/mem at 0)",
       [](const std::string& p) { fs::create_symlink("/proc/self/mem", p); }, true, ReadStatus::ReadError,
       "Input/output error", ""},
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
    EXPECT_EQ(r.failed_while_there(), c.status != ReadStatus::Ok && c.status != ReadStatus::Missing);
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

// Fresh files of a write that a crash cut short ("<file>.tmp-<pid>-<n>") are removed when the
// same file is written again, where their process is gone; a live process's are kept, and so
// is every name that only looks like one, or belongs to another file.
TEST(Files, FreshFilesOfGoneProcessesAreRemovedWhenTheFileIsWrittenAgain) {
  Scratch s;
  const pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const pid_t live = fork();
  ASSERT_GE(live, 0);
  if (live == 0) {
    pause();
    _exit(0);
  }
  const std::string g = std::to_string(gone);
  const std::string l = std::to_string(live);
  const std::vector<std::string> removed = {"cut.bin.tmp-" + g + "-0", "cut.bin.tmp-" + g + "-17"};
  std::vector<std::string> kept = {
      "cut.bin",
      "cut.bin.tmp-" + l + "-0",                           // its process runs
      "cut.bin.tmp-" + std::to_string(getpid()) + "-99",  // this process's own
      "cut.bin.tmp-" + g,
      "cut.bin.tmp-" + g + "-",
      "cut.bin.tmp-" + g + "-0x",
      "cut.bin.tmp-" + g + "-1-2",
      "cut.bin.tmp-0" + g + "-1",
      "cut.bin.tmp-+" + g + "-1",
      "cut.bin.tmp-0-1",  // no process has the id 0: kill would signal the group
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

  Replacement fresh;
  ASSERT_TRUE(begin_replacing(s.path("cut.bin"), fresh));
  ASSERT_GE(std::fputs("new", fresh.file), 0);
  ASSERT_TRUE(finish_replacing(fresh, s.path("cut.bin"), true));
  kill(live, SIGKILL);
  waitpid(live, nullptr, 0);

  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(names_in(s.dir), kept);
  std::ifstream in(s.path("cut.bin"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "new");
}
