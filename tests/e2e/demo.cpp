// The demo scenario through qmw-sim with the built plugin file: its event file tells the story.
#include <unistd.h>

#include <cstdlib>

#include "tests/e2e/harness.h"

namespace {

using namespace e2e;

TEST(Demo, EventFileShowsTheWholeStory) {
  const fs::path out = fs::temp_directory_path() / ("qmw-demo-" + std::to_string(::getpid()));
  const std::string command = "'" QMW_SIM_EXE "' --plugin '" QMW_PLUGIN_FILE "' --scenario '" QMW_SOURCE_DIR
                              "/scenarios/demo.flight' --out '" + out.string() + "' > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << "qmw-sim failed or the host saw mistakes";
  const auto files = files_in(out / "sim/Output/Quenmarrow/events");
  ASSERT_EQ(files.size(), 1u);
  const auto lines = read_jsonl(files.front());
  EXPECT_EQ(own_types_of(lines), std::vector<std::string>({"plane_loaded", "airframe", "wash", "clean_cabin",
                                                           "plane_unloaded", "plane_loaded", "session_end"}));
  for (const json& line : lines) {
    if (line["type"] == "wash") {
      EXPECT_EQ(line["data"], json::parse(R"({"dirt_windshield":0.42,"dirt_exterior":0.37})"));
    }
    if (line["type"] == "clean_cabin") {
      EXPECT_EQ(line["data"], json::parse(R"({"dirt_cabin":0.58})"));
    }
  }
  EXPECT_EQ(lines.front()["data"]["airframe"], "pending");
  EXPECT_EQ(files_in(out / "sim/Output/Quenmarrow/tracks").size(), 1u);
  const std::string log = slurp(out / "sim/Log.txt");
  EXPECT_NE(log.find("[Quenmarrow] INFO airframe 5f3c2a9e-650-0042 (C-GQMW, MSN 6077, SELCAL AB-CD)"),
            std::string::npos);
  fs::remove_all(out);
}

}  // namespace
