// JSON-lines files: line format, stamps, and the three failures.
#include "record/spool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "host/host.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class SpoolTest : public ::testing::Test {
 protected:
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
  const Case cases[] = {
      {86400, 12.345f, "plane_unloaded", "{}", R"({"t":86400,"sim_t":12.35,"type":"plane_unloaded","data":{}})"},
      {0, -0.001f, "x", "{}", R"({"t":0,"sim_t":0.00,"type":"x","data":{}})"},
      {-5, std::numeric_limits<float>::infinity(), "x", "{}", R"({"t":-5,"sim_t":null,"type":"x","data":{}})"},
      {1, std::nanf(""), "a\"b\nc", R"({"k":1})", R"({"t":1,"sim_t":null,"type":"a\"b\nc","data":{"k":1}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(qmw::spool_line(c.t, c.sim_t, c.type, c.data), c.expected + "\n");
  EXPECT_EQ(qmw::session_stamp(1797294605), "2026-12-15-003005");
  EXPECT_EQ(qmw::session_stamp(0), "1970-01-01-000000");
}

TEST_F(SpoolTest, OpensWritesAndAppendsInTheSameSecond) {
  qmw::Spool spool;
  ASSERT_TRUE(spool.open(base, 1797294605, "Output/Quenmarrow/events/"));
  EXPECT_EQ(fs::path(spool.path).filename(), "2026-12-15-003005.jsonl");
  EXPECT_TRUE(spool.write(1797294605, 1.0f, "one", "{}"));
  // Each line reaches the file as it is written.
  EXPECT_EQ(slurp(spool.path), "{\"t\":1797294605,\"sim_t\":1.00,\"type\":\"one\",\"data\":{}}\n");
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
  std::ofstream(base + "blocker") << "a file where a folder should be";
  qmw::Spool spool;
  EXPECT_FALSE(spool.open(base + "blocker", 10, "events/"));
  EXPECT_TRUE(spool.failed);
  EXPECT_EQ(spool.file, nullptr);
  EXPECT_EQ(spool.error.rfind("cannot create " + base + "blocker/events/", 0), 0u) << spool.error;
  EXPECT_NE(host::log_text().find("WARN " + spool.error), std::string::npos);
  EXPECT_FALSE(spool.write(10, 0, "x", "{}"));
}

TEST_F(SpoolTest, FileCannotBeOpened) {
  fs::create_directories(base + "ev/" + qmw::session_stamp(10) + ".jsonl");  // a folder by the file's name
  qmw::Spool spool;
  EXPECT_FALSE(spool.open(base, 10, "ev/"));
  EXPECT_TRUE(spool.failed);
  EXPECT_EQ(spool.error, "cannot open " + base + "ev/" + qmw::session_stamp(10) + ".jsonl: Is a directory");
  spool.reset();
  EXPECT_FALSE(spool.failed);
  EXPECT_TRUE(spool.error.empty());
  EXPECT_TRUE(spool.open(base, 11, "ev/"));
}

TEST_F(SpoolTest, WriteFailureClosesAndGoesQuiet) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  fs::create_directories(base + "ev");
  fs::create_symlink("/dev/full", base + "ev/" + qmw::session_stamp(20) + ".jsonl");
  qmw::Spool spool;
  ASSERT_TRUE(spool.open(base, 20, "ev/"));
  EXPECT_FALSE(spool.write(20, 1.0f, "x", "{}"));
  EXPECT_TRUE(spool.failed);
  EXPECT_EQ(spool.file, nullptr);
  EXPECT_EQ(spool.lines, 0u);
  EXPECT_FALSE(spool.path.empty());
  const std::string warning = "WARN cannot write " + spool.path + ": No space left on device (no more events this session)";
  EXPECT_NE(host::log_text().find(warning), std::string::npos) << host::log_text();
  const std::string log_before = host::log_text();
  EXPECT_FALSE(spool.write(21, 1.0f, "y", "{}"));
  EXPECT_EQ(host::log_text(), log_before);
}

}  // namespace
