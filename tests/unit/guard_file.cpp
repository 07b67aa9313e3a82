// The guard file: reading what people and disks leave there, writing only what reads back.
#include "record/guard_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <vector>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/host.h"
#include "tests/unit/child_process.h"
#include "tests/unit/file_limits.h"
#include "tests/unit/hang_guard.h"

namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path dir;
  TempDir() {
    dir = fs::temp_directory_path() / ("qmw_guard_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string file(const std::string& name, const std::string& content) const {
    fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

const char* kComment =
    "# The height of the aircraft's lowest point above the ground when parked on this PC (decision 062).\n";

}  // namespace

TEST(GuardFile, Reading) {
  struct Case {
    const char* name;
    std::string content;
    std::optional<float> want;
  };
  const Case cases[] = {
      {"the file as written", std::string(kComment) + "parked_agl_m = 0.215\n", 0.215f},
      {"first valid value wins", "parked_agl_m = 7.5\nparked_agl_m = 0.3\n", 0.3f},
      {"no blanks", "parked_agl_m=0.25\n", 0.25f},
      {"tab before the equals sign", "parked_agl_m\t= 0.25\n", 0.25f},
      {"indented key does not match", " parked_agl_m = 0.25\n", std::nullopt},
      {"carriage return", "parked_agl_m = 0.25\r\n", 0.25f},
      {"text after the number", "parked_agl_m = 0.25 m\n", 0.25f},
      {"no number is no value", "parked_agl_m = \nparked_agl_m = 0.4\n", 0.4f},
      {"letters are no value", "parked_agl_m = abc\n", std::nullopt},
      {"plus sign", "other = 1\nparked_agl_m = +0.5\n", 0.5f},
      {"hexadecimal, as strtof reads it", "parked_agl_m = 0x0.4p0\n", 0.25f},
      {"exponent", "parked_agl_m = 2.5e-1\n", 0.25f},
      {"5 is out of range", "parked_agl_m = 5.000\n", std::nullopt},
      {"negative", "parked_agl_m = -0.1\n", std::nullopt},
      {"nan and inf", "parked_agl_m = nan\nparked_agl_m = inf\n", std::nullopt},
      {"out of float range", "parked_agl_m = 1e99\n", std::nullopt},
      {"last line without newline", "parked_agl_m = 0.215", 0.215f},
      {"comment only", kComment, std::nullopt},
      {"empty file", "", std::nullopt},
      {"other key", "parked_agl = 0.2\n", std::nullopt},
      {"NUL bytes", std::string("\0\0=\0\n", 5) + "parked_agl_m = 0.5\n", 0.5f},
      {"a very long line first", std::string(300000, 'x') + "\nparked_agl_m = 0.1\n", 0.1f},
      {"a long line with the key", "parked_agl_m = 0.125" + std::string(300000, ' ') + "\n", 0.125f},
  };
  TempDir t;
  int i = 0;
  for (const Case& c : cases) {
    std::string path = t.file("g" + std::to_string(i++) + ".conf", c.content);
    EXPECT_EQ(qmw::read_guard_file(path), c.want) << c.name;
  }
  EXPECT_FALSE(qmw::read_guard_file((t.dir / "missing.conf").string()).has_value());
  EXPECT_FALSE(qmw::read_guard_file(t.dir.string()).has_value());  // a folder
}

TEST(GuardFile, Writing) {
  TempDir t;
  std::string path = (t.dir / "guard.conf").string();
  ASSERT_TRUE(qmw::write_guard_file(path, 0.215f));
  EXPECT_EQ(slurp(path), std::string(kComment) + "parked_agl_m = 0.215\n");
  EXPECT_EQ(std::string(kComment).size(), 100u);
  EXPECT_EQ(qmw::read_guard_file(path), 0.215f);

  ASSERT_TRUE(qmw::write_guard_file(path, 4.9996f));
  EXPECT_EQ(slurp(path), std::string(kComment) + "parked_agl_m = 5.000\n");
  EXPECT_FALSE(qmw::read_guard_file(path).has_value());

  ASSERT_TRUE(qmw::write_guard_file(path, 0.5f));
  for (float bad : {-0.001f, 5.0f, NAN, INFINITY}) {
    EXPECT_FALSE(qmw::write_guard_file(path, bad)) << bad;
  }
  EXPECT_EQ(qmw::read_guard_file(path), 0.5f);  // untouched

  EXPECT_FALSE(qmw::write_guard_file((t.dir / "no" / "guard.conf").string(), 0.2f));
}

// A disk that takes only part of the new file (here a file-size limit in a child
// process): the write fails, and the old file still holds its height.
TEST(GuardFile, FailedWriteLeavesTheOldFileWhole) {
  TempDir t;
  const std::string path = (t.dir / "guard.conf").string();
  ASSERT_TRUE(qmw::write_guard_file(path, 0.3f));
  const std::string before = slurp(path);
  for (rlim_t limit : {rlim_t{0}, rlim_t{50}, rlim_t{110}}) {
    const int code = qmw_test::exit_code_in_child([&] {
      if (!qmw_test::limit_file_size_for_good(limit)) return 10;
      // The data is buffered: with 110 bytes allowed it fails only at the flush.
      return qmw::write_guard_file(path, 0.45f) ? 11 : 0;
    });
    ASSERT_GE(code, 0) << "limit " << limit;
    EXPECT_EQ(code, 0) << "limit " << limit;
    EXPECT_EQ(slurp(path), before) << "limit " << limit;
    EXPECT_EQ(qmw::read_guard_file(path), 0.3f);
    EXPECT_FALSE(fs::exists(path + ".tmp")) << "limit " << limit;
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(t.dir)) files += entry.path() != fs::path(path) ? 1 : 0;
    EXPECT_EQ(files, 0u) << "a new file left behind, limit " << limit;
  }
  ASSERT_TRUE(qmw::write_guard_file(path, 0.45f));
  EXPECT_EQ(qmw::read_guard_file(path), 0.45f);
  EXPECT_FALSE(fs::exists(path + ".tmp"));
}

// Lines far longer than the file's own, and values far into the file, read as they say;
// a pipe or a device in the file's place reads as nothing, without waiting.
TEST(GuardFile, LongLinesAndLargeFiles) {
  struct Case {
    const char* name;
    std::string content;
    std::optional<float> want;
  };
  const std::string comments = [] {
    std::string text;
    while (text.size() < (3u << 20)) text += std::string(kComment);
    return text;
  }();
  const Case cases[] = {
      {"many blanks before the equals sign", "parked_agl_m" + std::string(1000, ' ') + "= 0.25\n", 0.25f},
      {"many blanks and tabs after it", "parked_agl_m =" + std::string(100000, '\t') + "0.35\n", 0.35f},
      {"after megabytes of comments", comments + "parked_agl_m = 0.45\n", 0.45f},
      {"after a line of five megabytes, the last line without newline",
       std::string(5u << 20, '=') + "\nparked_agl_m = 0.55", 0.55f},
      {"a long key that starts like ours", "parked_agl_m" + std::string(1000, 'x') + " = 0.25\n", std::nullopt},
      {"a blank inside the key", "parked_agl m = 0.25\n", std::nullopt},
      {"a long number", "parked_agl_m = 0.25" + std::string(1000, '0') + "1\n", 0.25f},
  };
  TempDir t;
  int i = 0;
  for (const Case& c : cases) {
    std::string path = t.file("l" + std::to_string(i++) + ".conf", c.content);
    EXPECT_EQ(qmw::read_guard_file(path), c.want) << c.name;
  }
  const std::string fifo = (t.dir / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const qmw_test::HangGuard guard(10, "reading a FIFO or a device as the guard file");
  EXPECT_FALSE(qmw::read_guard_file(fifo).has_value());
  if (fs::exists("/dev/zero")) {
    EXPECT_FALSE(qmw::read_guard_file("/dev/zero").has_value());
  }
}

// A file of gigabytes (sparse here: no disk is used) is read only up to a bound no guard
// file reaches, with one warning naming it; a value found before the bound stands.
TEST(GuardFile, FilesLongerThanAnyGuardFile) {
  host::reset();
  struct Case {
    const char* name;
    std::string head;     // the file's first bytes
    uint64_t size;        // the file is made this long with zeros
    std::optional<float> want;
    bool warned;
  };
  const std::string comments = [] {
    std::string text;
    while (text.size() < (9u << 20)) text += std::string(kComment);
    return text;
  }();
  const Case cases[] = {
      {"8 GiB of nothing", "", uint64_t{8} << 30, std::nullopt, true},
      {"a value, then 8 GiB of nothing", std::string(kComment) + "parked_agl_m = 0.3\n", uint64_t{8} << 30, 0.3f,
       false},
      {"a value past 9 MiB of comments", comments + "parked_agl_m = 0.3\n", 0, std::nullopt, true},
      {"a value just within 8 MiB", std::string((8u << 20) - 20, '#') + "\nparked_agl_m = 0.4\n", 0, 0.4f, false},
  };
  TempDir t;
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = t.file("big" + std::to_string(i++) + ".conf", c.head);
    if (c.size > 0) {
      ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.size)), 0);
    }
    const std::string before = host::log_text();
    EXPECT_EQ(qmw::read_guard_file(path), c.want);
    const std::string log = host::log_text().substr(before.size());
    EXPECT_EQ(log, c.warned ? "[Quenmarrow] WARN load guard: " + path +
                                  " is longer than any guard file: only its first 8388608 bytes were read\n"
                            : std::string())
        << log;
    fs::remove(path);
  }
}

// Nothing planted by the file's name or beside it can hold the writer: a FIFO by the name
// the new file used to be written under, and one in the file's own place, which the new file
// replaces. Run in a child process that a hang would not outlive.
TEST(GuardFile, WritingIsNeverHeldByAFifo) {
  TempDir t;
  const std::string path = (t.dir / "guard.conf").string();
  ASSERT_EQ(mkfifo((path + ".tmp").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const int code = qmw_test::exit_code_in_child([&] {
    alarm(60);
    return qmw::write_guard_file(path, 0.25f) ? 0 : 1;
  });
  ASSERT_GE(code, 0) << "the write hung";
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(qmw::read_guard_file(path), 0.25f);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(t.dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"guard.conf", "guard.conf.tmp"}));
}

TEST(GuardFile, ActivationKeepsAValueWaitingToBeSaved) {
  TempDir t;
  std::string path = t.file("guard.conf", "parked_agl_m = 0.3\n");
  qmw::LoadGuard g;
  g.parked_agl_m = 0.215f;
  g.parked_dirty = true;
  qmw::load_parked_height(path, g);
  EXPECT_EQ(g.parked_agl_m, 0.215f);
  EXPECT_TRUE(g.parked_dirty);
  g.parked_dirty = false;
  qmw::load_parked_height(path, g);
  EXPECT_EQ(g.parked_agl_m, 0.3f);
  qmw::load_parked_height((t.dir / "missing").string(), g);
  EXPECT_FALSE(g.parked_agl_m.has_value());
}

TEST(GuardFile, SaverRetriesSparinglyAndWarnsOnce) {
  host::reset();
  TempDir t;
  fs::path folder = t.dir / "later";
  std::string path = (folder / "guard.conf").string();
  qmw::LoadGuard g;
  qmw::GuardSaver saver;
  EXPECT_FALSE(saver.save(path, g, 0.0));  // nothing to save
  g.parked_agl_m = 0.215f;
  g.parked_dirty = true;
  EXPECT_FALSE(saver.save(path, g, 10.0));  // the folder is missing
  EXPECT_TRUE(g.parked_dirty);
  EXPECT_EQ(g.parked_agl_m, 0.215f);
  fs::create_directories(folder);
  EXPECT_FALSE(saver.save(path, g, 14.9));  // too soon: not even tried
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(g.parked_dirty);
  fs::remove_all(folder);
  EXPECT_FALSE(saver.save(path, g, 15.0));  // tried and failed again
  EXPECT_FALSE(saver.save(path, g, 15.5, /*force=*/true));
  std::string log = host::log_text();
  size_t first = log.find("load guard: cannot write");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(log.find("load guard: cannot write", first + 1), std::string::npos);  // once
  fs::create_directories(folder);
  EXPECT_TRUE(saver.save(path, g, 21.0));
  EXPECT_FALSE(g.parked_dirty);
  EXPECT_EQ(qmw::read_guard_file(path), 0.215f);
}

// Other plugins change the process locale: under a decimal comma the file is written and
// read with a point all the same.
TEST(GuardFile, DecimalCommaLocale) {
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    std::setlocale(LC_ALL, "C");
    GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed (scripts/setup.sh generates it)";
  }
  TempDir t;
  const std::string path = (t.dir / "guard.conf").string();
  const bool written = qmw::write_guard_file(path, 0.215f);
  const std::optional<float> read = qmw::read_guard_file(path);
  const std::optional<float> by_hand = qmw::read_guard_file(t.file("hand.conf", "parked_agl_m = 1.75\n"));
  std::setlocale(LC_ALL, "C");
  ASSERT_TRUE(written);
  EXPECT_EQ(slurp(path), std::string(kComment) + "parked_agl_m = 0.215\n");
  EXPECT_EQ(read, 0.215f);
  EXPECT_EQ(by_hand, 1.75f);
}

