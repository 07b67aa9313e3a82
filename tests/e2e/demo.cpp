// The demo scenario through qmw-sim with the built plugin file: a whole flight from cold and
// dark, whose event and track files tell the story and whose window is saved as pictures.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>

#include "tests/e2e/harness.h"

namespace {

using namespace e2e;
using ordered = nlohmann::ordered_json;

// Every line of a JSON-lines file as an object with keys in written order, checked to be
// {"t","sim_t","type","data"} with an integer stamp, a number, a text and an object.
std::vector<ordered> read_lines(const fs::path& path) {
  std::vector<ordered> out;
  const std::string text = slurp(path);
  EXPECT_TRUE(!text.empty() && text.back() == '\n') << path;
  for (const std::string& line : split_lines(text)) {
    ordered j;
    try {
      j = ordered::parse(line);
    } catch (const std::exception& e) {
      ADD_FAILURE() << path << ": " << e.what() << " in: " << line;
      continue;
    }
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"t", "sim_t", "type", "data"})) << line;
    EXPECT_TRUE(j["t"].is_number_integer()) << line;
    EXPECT_TRUE(j["sim_t"].is_number()) << line;
    EXPECT_TRUE(j["type"].is_string()) << line;
    EXPECT_TRUE(j["data"].is_object()) << line;
    out.push_back(std::move(j));
  }
  return out;
}

bool is_png(const fs::path& path) { return slurp(path).rfind("\x89PNG\r\n\x1a\n", 0) == 0; }

// A picture's RGBA pixels; empty when it cannot be read.
std::vector<unsigned char> pixels_of(const fs::path& path) {
  int w = 0, h = 0, n = 0;
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!data) return {};
  std::vector<unsigned char> rgba(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  stbi_image_free(data);
  return rgba;
}

TEST(Demo, WholeFlightShowsEveryEventTypeTrackAndWindow) {
  const fs::path out = fs::temp_directory_path() / ("qmw-demo-" + std::to_string(::getpid()));
  fs::remove_all(out);
  const std::string command = "'" QMW_SIM_EXE "' --plugin '" QMW_PLUGIN_FILE "' --scenario '" QMW_SOURCE_DIR
                              "/scenarios/demo.flight' --out '" + out.string() + "' > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << "qmw-sim failed or the host saw mistakes";
  const auto files = files_in(out / "sim/Output/Quenmarrow/events");
  ASSERT_EQ(files.size(), 1u);
  const auto lines = read_lines(files.front());
  ASSERT_FALSE(lines.empty());

  std::multiset<std::string> types;
  for (const ordered& line : lines) types.insert(line["type"].get<std::string>());
  for (const char* type : {"plane_loaded", "airframe", "wash", "clean_cabin", "plane_unloaded", "session_end", "load",
                           "engine_start", "engine_stop", "apu_start", "apu_stop", "crash", "takeoff", "landing",
                           "hard_landing", "door_open", "door_close", "refuel", "parked", "environment", "service"}) {
    EXPECT_GE(types.count(type), 1u) << type;
  }
  // One flight: one takeoff, one landing despite the bounce, both engines started and stopped.
  EXPECT_EQ(types.count("takeoff"), 1u);
  EXPECT_EQ(types.count("landing"), 1u);
  EXPECT_EQ(types.count("hard_landing"), 1u);
  EXPECT_EQ(types.count("engine_start"), 2u);
  EXPECT_EQ(types.count("engine_stop"), 2u);
  EXPECT_EQ(types.count("crash"), 1u);

  // The plugin's own events, in order.
  std::vector<json> plain;
  for (const ordered& line : lines) plain.push_back(json::parse(line.dump()));
  EXPECT_EQ(own_types_of(plain), std::vector<std::string>({"plane_loaded", "airframe", "wash", "clean_cabin",
                                                           "plane_unloaded", "plane_loaded", "session_end"}));
  EXPECT_EQ(lines.front()["data"]["airframe"], "pending");
  bool rain = false;
  for (const ordered& line : lines) {
    const ordered& data = line["data"];
    if (line["type"] == "wash") {
      EXPECT_EQ(data.dump(), R"({"dirt_windshield":0.42,"dirt_exterior":0.37})");
    }
    if (line["type"] == "clean_cabin") {
      EXPECT_EQ(data.dump(), R"({"dirt_cabin":0.58})");
    }
    if (line["type"] == "refuel") {
      EXPECT_EQ(data.dump(), R"({"from_kg":1800,"to_kg":4200,"added_kg":2400})");
    }
    if (line["type"] == "hard_landing") {
      EXPECT_EQ(data["source"], "hlis");
    }
    if (line["type"] == "environment" && data.value("precipitation_max", 0.0) > 0.5) rain = true;
  }
  EXPECT_TRUE(rain) << "no environment report from the rain";

  // The track: sample lines only, many of them, each with a payload.
  const auto tracks = files_in(out / "sim/Output/Quenmarrow/tracks");
  ASSERT_EQ(tracks.size(), 1u);
  const auto samples = read_lines(tracks.front());
  EXPECT_GT(samples.size(), 1000u);
  for (const ordered& line : samples) {
    EXPECT_EQ(line["type"], "sample");
    EXPECT_FALSE(line["data"].empty());
  }

  // The pilot's work on the panel: heading and altitude knobs, the autopilot key, the
  // beacon switch and the thrust levers, each counted by the touch watcher.
  std::map<std::string, int> touched;
  for (const ordered& line : lines) {
    if (line["type"] != "touches") continue;
    for (const ordered& c : line["data"]["controls"]) touched[c["id"].get<std::string>()] += c["n"].get<int>();
  }
  EXPECT_EQ(touched, (std::map<std::string, int>{{"CL650/FCP/alt_sel", 1},
                                                 {"CL650/FCP/ap_btn", 1},
                                                 {"CL650/FCP/hdg_sel", 1},
                                                 {"CL650/overhead/lights/beacon", 1},
                                                 {"CL650/pedestal/throttle/1", 2},
                                                 {"CL650/pedestal/throttle/2", 2}}));

  for (const char* png : {"window.png", "window_events.png", "cockpit_clean.png", "cockpit.png",
                          "cockpit_unhelpful.png", "cockpit_reverse_z.png", "cabin.png", "outside.png"})
    EXPECT_TRUE(is_png(out / png)) << png;
  // The dirt looks the same whatever GL state the simulator hands over, and in reverse z to
  // within the rounding of the other depth mapping.
  const auto cockpit = pixels_of(out / "cockpit.png");
  ASSERT_EQ(cockpit.size(), 1280u * 800u * 4u);
  EXPECT_GT(differing_pixels(cockpit, pixels_of(out / "cockpit_clean.png")), 100000u);
  const auto unhelpful = pixels_of(out / "cockpit_unhelpful.png");
  ASSERT_EQ(unhelpful.size(), cockpit.size());
  EXPECT_EQ(differing_pixels(unhelpful, cockpit), 0u);
  const auto reverse_z = pixels_of(out / "cockpit_reverse_z.png");
  ASSERT_EQ(reverse_z.size(), cockpit.size());
  EXPECT_LT(differing_pixels(reverse_z, cockpit), 1280u * 800u / 1000u);
  const std::string log = slurp(out / "sim/Log.txt");
  EXPECT_NE(log.find("[Quenmarrow] INFO airframe 5f3c2a9e-650-0042 (C-GQMW, MSN 6077, SELCAL AB-CD)"),
            std::string::npos);
  EXPECT_NE(log.find("[Quenmarrow] INFO window frame 0 after show: 560x320 at 60,680, "), std::string::npos);
  // The dirt effect: the cut and its cache, the cache read at the reload, the placed marks,
  // the grime and the touch watcher.
  for (const char* text : {"INFO dirt: the cut cached at ", "INFO dirt: interior installed (",
                           "INFO dirt: interior installed from the cache (0.00 s of cutting)",
                           " strikes and ", " grit placed for 5f3c2a9e-650-0042 (",
                           " carpet marks and ", " seat marks placed for 5f3c2a9e-650-0042",
                           " table marks and ",
                           "INFO dirt: 8 controls of the cockpit grimed (1 named by the platform but not in this aircraft)",
                           "INFO dirt: grime CL650/FCP/hdg_sel at ", "INFO touches: 8 of 17 controls of the cockpit watched",
                           "INFO dirt: first frame, camera in the cockpit, reverse z no, "})
    EXPECT_NE(log.find(text), std::string::npos) << text;
  EXPECT_EQ(log.find("WARN dirt:"), std::string::npos) << log;
  fs::remove_all(out);
}

}  // namespace
