// JSON-lines files: line format, stamps, and the three failures.
#include "record/spool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "host/host.h"
#include "tests/unit/child_process.h"
#include "tests/unit/file_limits.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file in binary, so newlines and any partial last line come back byte for byte.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class SpoolTest : public ::testing::Test {
 protected:
  // Each test starts from host::reset() and uses the simulator folder it reports as the base for
  // every spool.
  void SetUp() override {
    host::reset();
    base = host::sim_dir();
  }
  std::string base;
};

TEST(SpoolLine, FormatAndNumbers) {
  struct Case {
    long t;
    float sim_t;
    std::string type;
    std::string data;
    std::string expected;
  };
  // sim_t prints with two decimals, rounded: 12.345 gives 12.35, and -0.001 gives 0.00 with no
  // sign. Infinity and NaN become null. type is JSON-escaped, while data goes in as given.
  const Case cases[] = {
      {86400, 12.345f, "plane_unloaded", "{}", R"({"t":86400,"sim_t":12.35,"type":"plane_unloaded","data":{}})"},
      {0, -0.001f, "x", "{}", R"({"t":0,"sim_t":0.00,"type":"x","data":{}})"},
      {-5, std::numeric_limits<float>::infinity(), "x", "{}", R"({"t":-5,"sim_t":null,"type":"x","data":{}})"},
      {1, std::nanf(""), "a\"b\nc", R"({"k":1})", R"({"t":1,"sim_t":null,"type":"a\"b\nc","data":{"k":1}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(qmw::spool_line(c.t, c.sim_t, c.type, c.data), c.expected + "\n");
  // Stamp 0 gives 1970-01-01-000000, which shows the year-month-day-hhmmss form the file names
  // use.
  EXPECT_EQ(qmw::session_stamp(1797294605), "2026-12-15-003005");
  EXPECT_EQ(qmw::session_stamp(0), "1970-01-01-000000");
}

TEST_F(SpoolTest, OpensWritesAndAppendsInTheSameSecond) {
  qmw::Spool spool;
  ASSERT_TRUE(spool.open(base, 1797294605, "Output/Quenmarrow/events/"));
  // The file is named after the session stamp of the open time, inside the given folder under
  // base.
  EXPECT_EQ(fs::path(spool.path).filename(), "2026-12-15-003005.jsonl");
  EXPECT_TRUE(spool.write(1797294605, 1.0f, "one", "{}"));
  // Each line reaches the file as it is written.
  EXPECT_EQ(slurp(spool.path), "{\"t\":1797294605,\"sim_t\":1.00,\"type\":\"one\",\"data\":{}}\n");
  // A second spool opened in the same second lands on the same file and appends to it. Its line
  // count covers only its own write.
  qmw::Spool again;
  ASSERT_TRUE(again.open(base, 1797294605, "Output/Quenmarrow/events/"));
  EXPECT_EQ(again.path, spool.path);
  EXPECT_TRUE(again.write(1797294605, 2.0f, "two", R"({"a":[1,2]})"));
  EXPECT_EQ(again.lines, 1u);
  std::istringstream lines(slurp(spool.path));
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    const auto j = nlohmann::json::parse(line);
    EXPECT_EQ(j.size(), 4u);
    ++n;
  }
  EXPECT_EQ(n, 2);
  EXPECT_NE(host::log_text().find("INFO spool " + spool.path), std::string::npos);
}

TEST_F(SpoolTest, FolderCannotBeCreated) {
  // A regular file named blocker stands where the spool must create its folder, so creating
  // blocker/events/ fails.
  std::ofstream(base + "blocker") << "a file where a folder should be";
  qmw::Spool spool;
  EXPECT_FALSE(spool.open(base + "blocker", 10, "events/"));
  EXPECT_TRUE(spool.failed);
  EXPECT_EQ(spool.file, nullptr);
  EXPECT_EQ(spool.error.rfind("cannot create " + base + "blocker/events/", 0), 0u) << spool.error;
  EXPECT_NE(host::log_text().find("WARN " + spool.error), std::string::npos);
  // After a failed open, every write returns false.
  EXPECT_FALSE(spool.write(10, 0, "x", "{}"));
}

TEST_F(SpoolTest, FileCannotBeOpened) {
  // A folder at the file's own path makes the open itself fail, and the error ends with the
  // system's message for that.
  fs::create_directories(base + "ev/" + qmw::session_stamp(10) + ".jsonl");  // a folder by the file's name
  qmw::Spool spool;
  EXPECT_FALSE(spool.open(base, 10, "ev/"));
  EXPECT_TRUE(spool.failed);
  EXPECT_EQ(spool.error, "cannot open " + base + "ev/" + qmw::session_stamp(10) + ".jsonl: Is a directory");
  // reset clears the failure and the error so the same object can open again. Stamp 11 names a
  // different file.
  spool.reset();
  EXPECT_FALSE(spool.failed);
  EXPECT_TRUE(spool.error.empty());
  EXPECT_TRUE(spool.open(base, 11, "ev/"));
}

// Only a regular file is opened: a FIFO would take lines until its buffer is full and then
// block every flush for good, and a device is no file either. Each takes the failed open.
TEST_F(SpoolTest, OnlyARegularFileIsOpened) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> plant;
    const char* reason;
  };
  const Case cases[] = {
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "not a regular file"},
      {"a link to a device", [](const std::string& path) { fs::create_symlink("/dev/null", path); },
       "not a regular file"},
      {"a folder", [](const std::string& path) { fs::create_directories(path); }, "Is a directory"},
  };
  // Each case takes its own stamp, and so its own file name, because all the paths are planted
  // under one folder.
  long stamp = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(base + "ev");
    const std::string path = base + "ev/" + qmw::session_stamp(stamp) + ".jsonl";
    c.plant(path);
    const std::string log_before = host::log_text();
    qmw::Spool spool;
    EXPECT_FALSE(spool.open(base, stamp, "ev/"));
    EXPECT_TRUE(spool.failed);
    EXPECT_EQ(spool.file, nullptr);
    EXPECT_EQ(spool.error, "cannot open " + path + ": " + c.reason);
    // The log gains exactly one line, the warning. No INFO line appears for a spool that did not
    // open.
    EXPECT_EQ(host::log_text().substr(log_before.size()), "[Quenmarrow] WARN " + spool.error + "\n");
    EXPECT_FALSE(spool.write(stamp, 1.0f, "x", "{}"));
    ++stamp;
  }
  // A link to a regular file is followed, as before.
  std::ofstream(base + "target.jsonl").flush();
  fs::create_symlink(base + "target.jsonl", base + "ev/" + qmw::session_stamp(stamp) + ".jsonl");
  qmw::Spool spool;
  ASSERT_TRUE(spool.open(base, stamp, "ev/"));
  ASSERT_TRUE(spool.write(stamp, 1.0f, "x", "{}"));
  EXPECT_EQ(slurp(base + "target.jsonl"), qmw::spool_line(stamp, 1.0f, "x", "{}"));
}

TEST_F(SpoolTest, WriteFailureClosesAndGoesQuiet) {
  qmw::Spool spool;
  ASSERT_TRUE(spool.open(base, 20, "ev/"));
  {
    // FileSizeLimit holds files at 0 bytes only for this scope, so the write fails with the
    // system's file-too-large error.
    const qmw_test::FileSizeLimit full(0);
    EXPECT_FALSE(spool.write(20, 1.0f, "x", "{}"));
  }
  EXPECT_TRUE(spool.failed);
  EXPECT_EQ(spool.file, nullptr);
  // The failed line is not counted, but path stays set so the warning can name the file.
  EXPECT_EQ(spool.lines, 0u);
  EXPECT_FALSE(spool.path.empty());
  const std::string warning = "WARN cannot write " + spool.path + ": File too large (no more events this session)";
  EXPECT_NE(host::log_text().find(warning), std::string::npos) << host::log_text();
  const std::string log_before = host::log_text();
  // Once failed, writes return false without adding to the log, so there is one warning per
  // session.
  EXPECT_FALSE(spool.write(21, 1.0f, "y", "{}"));
  EXPECT_EQ(host::log_text(), log_before);
}

// A disk that takes only part of a line: the file keeps whole lines, and the next session
// in the same second starts on a line of its own.
TEST_F(SpoolTest, LineThatFailsPartWayIsCutOff) {
  const std::string first = qmw::spool_line(30, 1.0f, "first", "{}");
  // A child process whose files may grow only to the middle of the second line.
  const int code = qmw_test::exit_code_in_child([&] {
    // The limit cannot be lifted again, so it is set in a child process. Each nonzero code names
    // the step that went wrong. Allowing 20 bytes past the first line lets part of the second
    // through.
    if (!qmw_test::limit_file_size_for_good(first.size() + 20)) return 10;
    qmw::Spool spool;
    if (!spool.open(base, 30, "ev/")) return 11;
    if (!spool.write(30, 1.0f, "first", "{}")) return 12;
    if (spool.write(30, 2.0f, "second, too long for the disk", "{}")) return 13;
    if (!spool.failed || spool.file != nullptr) return 14;
    return 0;
  });
  ASSERT_EQ(code, 0);
  const std::string file = base + "ev/" + qmw::session_stamp(30) + ".jsonl";
  // Only the whole first line is left. The part of the second line that reached the disk was cut
  // off by the failing spool itself.
  EXPECT_EQ(slurp(file), first);

  qmw::Spool next;
  ASSERT_TRUE(next.open(base, 30, "ev/"));
  EXPECT_TRUE(next.write(30, 3.0f, "third", "{}"));
  EXPECT_EQ(slurp(file), first + qmw::spool_line(30, 3.0f, "third", "{}"));
  // The file already ends in a newline, so the next open finds nothing to cut and logs no
  // broken-line warning.
  EXPECT_EQ(host::log_text().find("broken line"), std::string::npos) << host::log_text();
}

// A file left ending in a broken line (an older version, a crash of the machine) is cut
// back to its last newline before anything is appended, with one warning.
TEST_F(SpoolTest, BrokenEndIsCutBackAtOpen) {
  struct Case {
    const char* name;
    std::string content;
    std::string kept;
    const char* warning;  // empty: none
  };
  const std::string whole = qmw::spool_line(40, 1.0f, "whole", "{}");
  const std::string big(10000, 'x');
  // The fragment after a whole line is 12 bytes, the count the warning reports. The 10000-byte
  // fragment holds no newline, so the cut goes back past all of it to the end of the first line.
  // Whole lines or an empty file give no warning.
  const Case cases[] = {
      {"whole lines", whole + whole, whole + whole, ""},
      {"a fragment after a line", whole + "{\"t\":40,\"sim", whole, "its last 12 bytes were cut off"},
      {"only a fragment", "{\"t\":4", "", "its last 6 bytes were cut off"},
      {"a fragment longer than a block", whole + big, whole, "its last 10000 bytes were cut off"},
      {"empty", "", "", ""},
  };
  long stamp = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(base + "ev");
    const std::string path = base + "ev/" + qmw::session_stamp(stamp) + ".jsonl";
    std::ofstream(path, std::ios::binary) << c.content;
    const std::string log_before = host::log_text();
    qmw::Spool spool;
    ASSERT_TRUE(spool.open(base, stamp, "ev/"));
    const std::string log = host::log_text().substr(log_before.size());
    if (*c.warning == '\0') {
      EXPECT_EQ(log.find("WARN"), std::string::npos) << log;
    } else {
      // The warning comes before the spool's INFO line, and both name the file.
      EXPECT_EQ(log, "[Quenmarrow] WARN " + path + " ended in a broken line: " + c.warning + "\n" +
                         "[Quenmarrow] INFO spool " + path + "\n");
    }
    ASSERT_TRUE(spool.write(stamp, 2.0f, "next", "{}"));
    // The next line is appended straight after the kept whole lines.
    EXPECT_EQ(slurp(path), c.kept + qmw::spool_line(stamp, 2.0f, "next", "{}"));
    ++stamp;
  }
}

}  // namespace
