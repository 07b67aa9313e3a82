// qmw-sim as a user runs it: argument and scenario errors with file and line, a clean
// run with the test plugin, and mistakes turned into a failing exit code.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The test plugin is found relative to the qmw-sim executable: two folders up, then
// test_plugin/lin_x64. This ties the test to the build tree's layout.
const fs::path kTestPlugin = fs::path(QMW_SIM_EXE).parent_path().parent_path() / "test_plugin" / "lin_x64" /
                             "qmw_test_plugin.xpl";

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// code stays -1 when the process did not exit normally.
struct Outcome {
  int code = -1;
  std::string out, err;
};

class QmwSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qmw-sim-cli-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Each call overwrites the same test.flight, and the expected error prefixes name that path.
  fs::path scenario(const std::string& text) {
    const fs::path path = dir_ / "test.flight";
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Unlike the qmw-cut helper, this keeps stderr as well, where diagnostics go.
  Outcome run(const std::string& args) {
    const std::string command = std::string("'") + QMW_SIM_EXE + "' " + args + " >'" + (dir_ / "stdout").string() +
                                "' 2>'" + (dir_ / "stderr").string() + "'";
    const int status = std::system(command.c_str());
    Outcome o;
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = slurp(dir_ / "stdout");
    o.err = slurp(dir_ / "stderr");
    return o;
  }

  Outcome run_scenario(const std::string& text) {
    const fs::path path = scenario(text);
    return run("--plugin '" + kTestPlugin.string() + "' --scenario '" + path.string() + "' --out '" +
               (dir_ / "out").string() + "'");
  }

  fs::path dir_;
};

TEST_F(QmwSimTest, BadScenarioLinesNameTheFileAndLine) {
  struct Case {
    std::string text;
    int line;
    std::string message;
  };
  const Case cases[] = {
      {"fly to the moon\n", 1, "unknown command \"fly\""},
      {"# fine\n\nset int a/b\n", 3, "usage: set"},
      {"set float a/b 1.5x\n", 1, "not a number: \"1.5x\""},
      {"set int a/b 1.5\n", 1, "not an integer"},
      {"set bytes a/b \"open\n", 1, "unterminated quoted text"},
      {"at 10\nat 5\n", 2, "time 5 lies before the time already reached"},
      {"+x\n", 1, "bad relative time"},
      {"ramp float a/b 0 1\n", 1, "usage: ramp"},
      {"screenshot ../escape.png\n", 1, "a plain file name"},
      {"rendering maybe\n", 1, "on or off expected"},
      {"click 10\n", 1, "usage: click"},
      {"aircraft fly\n", 1, "usage: aircraft"},
      {"write floats a/b @x 1\n", 1, "bad offset"},
      {"run -1\n", 1, "time out of range"},
      {"camera 0 0 0 0 0\n", 1, "usage: camera"},
      {"camera 0 0 0 0 0 200\n", 1, "field of view out of range"},
      {"camera 0 0 0 0 0 60 above\n", 1, "inside or outside expected"},
      {"sun 10\n", 1, "usage: sun"},
      {"reverse_z yes\n", 1, "on or off expected"},
      {"unhelpful_gl off 3\n", 1, "a seed"},
      {"view_screenshot a/b.png\n", 1, "a plain file name"},
      {"at 0\naircraft load CL650/CL650.acf\n", 2, "no aircraft file \"CL650/CL650.acf\""},
      {"rendering every 0\n", 1, "rendering every takes a whole number of frames"},
      {"refuse all\n", 1, "flight_loops, editors, plugins_menu or draw_callbacks expected"},
      {"refuse\n", 1, "usage: refuse"},
  };
  for (const Case& c : cases) {
    const Outcome o = run_scenario(c.text);
    EXPECT_EQ(o.code, 2) << c.text;
    // Errors are expected in the form "path:line: message".
    const std::string where = (dir_ / "test.flight").string() + ":" + std::to_string(c.line) + ": ";
    EXPECT_NE(o.err.find(where + c.message), std::string::npos) << c.text << " gave: " << o.err;
    // out/sim must not exist after any error, so the whole scenario is parsed before the simulator
    // folder is made.
    EXPECT_FALSE(fs::exists(dir_ / "out" / "sim")) << "nothing runs before the whole file is read";
  }
}

// Malformed arguments exit with 2, including a bad --frame-rate value and a scenario file that
// does not exist. A plugin that cannot be loaded exits with 1 and names the file.
TEST_F(QmwSimTest, BadArguments) {
  EXPECT_EQ(run("").code, 2);
  EXPECT_EQ(run("--plugin x --scenario y").code, 2);
  EXPECT_EQ(run("--bogus 1").code, 2);
  const fs::path s = scenario("+1\n");
  EXPECT_EQ(run("--plugin x --scenario '" + s.string() + "' --out o --frame-rate fast").code, 2);
  EXPECT_EQ(run("--plugin x --scenario '" + (dir_ / "none.flight").string() + "' --out o").code, 2);
  const Outcome missing = run("--plugin '" + (dir_ / "none.xpl").string() + "' --scenario '" + s.string() +
                              "' --out '" + (dir_ / "out").string() + "'");
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("none.xpl"), std::string::npos);
}

TEST_F(QmwSimTest, ARunDrivesThePluginAndLeavesItsLog) {
  // A stale folder is created first so the test can see that out/sim is wiped.
  fs::create_directories(dir_ / "out" / "sim" / "stale");
  fs::create_directories(dir_ / "acf");
  std::ofstream(dir_ / "acf" / "Test.acf") << "I\n1100 version\nACF\n";
  // The times reached are 0, +1, +0.5 and +0.5, which is why the run reports 2.00 s.
  const Outcome o = run_scenario(
      "set float sim/x 0\n"
      "at 0\n"
      "aircraft load acf/Test.acf\n"
      "menu Host test/Poke\n"
      "command qmw_test/command\n"
      "+1\n"
      "datarefs_added\n"
      "aircraft unload\n"
      "disable\n"
      "+0.5\n"
      "enable\n"
      "+0.5\n");
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_FALSE(fs::exists(dir_ / "out" / "sim" / "stale")) << "the simulator folder starts fresh";
  const std::string log = slurp(dir_ / "out" / "sim" / "Log.txt");
  EXPECT_NE(log.find("test: start\ntest: enable\n"), std::string::npos) << log;
  // The three msg lines follow one another directly and are followed by disable, then enable, with
  // nothing in between.
  EXPECT_NE(log.find("test: msg 0 102 0\ntest: msg 0 114 0\ntest: msg 0 106 0\ntest: disable\ntest: enable\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("test: stop\n"), std::string::npos);
  EXPECT_NE(o.out.find("ran 2.00 s"), std::string::npos) << o.out;
}

// A mistake by the host side exits with 3 and explains it on stderr; here a flight loop is still
// registered when the plugin is disabled.
TEST_F(QmwSimTest, HostMistakesFailTheRun) {
  const Outcome o = run_scenario("at 0\nwrite int qmw_test/leak 1\n+1\ndisable\n");
  EXPECT_EQ(o.code, 3);
  EXPECT_NE(o.err.find("flight loop left registered"), std::string::npos) << o.err;
}

}  // namespace
