// qmw-cut --marks as a developer runs it: one JSON line per layer of the fixture aircraft, read
// back with a JSON parser and compared with the placers' own output, from the cut and from a
// matching interior cache file, and with what the plugin's dirt effect places on the same cut.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "dirt/dirt.h"
#include "dirt/dirt_cockpit.h"
#include "dirt/dirt_marks.h"
#include "host/host.h"
#include "interior/dirt_interior.h"

namespace {

namespace fs = std::filesystem;
using namespace qmw::dirt;
using nlohmann::json;

// The fixture aircraft path is built at compile time from QMW_FIXTURES, so the tool and the
// in-process placers read the same file.
const std::string kAcf = QMW_FIXTURES "/aircraft/Fixture.acf";
const std::string kUuid = "5a1c0e3f-9d2b-4c6e-8f71-2b3c4d5e6f70";
// This is passed as written to --controls and also parsed in-process by parse_cockpit_controls, so
// the tool and the expected cockpit marks start from the same text.
const std::string kControls = R"([["CL650/FCP/hdg_push",0.8],["CL650/overhead/knob_light",1],["CL650/none",1]])";

// Reads the file in binary, so outputs can be compared byte for byte; a file that cannot be opened
// gives empty text.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A vertex is an array of eight numbers: position x, y, z, normal x, y, z, then s and t. at()
// throws on a shorter array, which fails the test.
MeshVertex vertex_of(const json& j) {
  MeshVertex v;
  v.pos = {j.at(0).get<float>(), j.at(1).get<float>(), j.at(2).get<float>()};
  v.normal = {j.at(3).get<float>(), j.at(4).get<float>(), j.at(5).get<float>()};
  v.s = j.at(6).get<float>();
  v.t = j.at(7).get<float>();
  return v;
}

// Each quad is an object with four "corners" and a "strength". A wrong corner count is recorded by
// EXPECT_EQ, and at(c) then throws if fewer than four are present.
std::vector<Quad> quads_of(const json& list) {
  std::vector<Quad> out;
  for (const json& q : list) {
    Quad quad;
    EXPECT_EQ(q.at("corners").size(), 4u);
    for (size_t c = 0; c < 4; ++c) quad.corners[c] = vertex_of(q.at("corners").at(c));
    quad.strength = q.at("strength").get<float>();
    out.push_back(quad);
  }
  return out;
}

// Rebuilds a Marks from one output line so it can be compared with the placers' result through
// operator==.
Marks marks_of(const json& line) {
  Marks m;
  m.quads = quads_of(line.at("quads"));
  m.fine = quads_of(line.at("fine"));
  m.missed = line.at("missed").get<uint64_t>();
  return m;
}

// Rebuilds the Panes that the tool printed under "surface", field by field, so the whole mesh and
// its s/t bounds are compared with the cut.
Panes surface_of(const json& j) {
  Panes p;
  for (const json& v : j.at("vertices")) p.vertices.push_back(vertex_of(v));
  p.indices = j.at("indices").get<std::vector<uint32_t>>();
  p.extent_s = j.at("extent_s").get<float>();
  p.extent_t = j.at("extent_t").get<float>();
  p.s_min = j.at("s_min").get<float>();
  p.s_max = j.at("s_max").get<float>();
  p.t_min = j.at("t_min").get<float>();
  p.t_max = j.at("t_max").get<float>();
  return p;
}

class QmwCutMarks : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent test processes apart; remove_all clears anything a crashed
    // earlier run left behind.
    dir_ = fs::temp_directory_path() / ("qmw-cut-marks-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The env prefix, such as "LC_ALL=...", comes before the executable, so it applies only to that
  // one process. Callers single-quote their own arguments. Only stdout is returned, and the result
  // is the exit code, or -1 when the process did not exit normally.
  int run(const std::string& args, std::string& out, const std::string& env = "") {
    const std::string command = env + " '" + QMW_CUT_EXE + "' " + args + " >'" + (dir_ / "stdout").string() +
                                "' 2>'" + (dir_ / "stderr").string() + "'";
    const int status = std::system(command.c_str());
    out = slurp(dir_ / "stdout");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Every stdout line must be one JSON value; json::parse throws on anything else, which fails the
  // test.
  std::vector<json> lines(const std::string& text) {
    std::vector<json> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(json::parse(line));
    return out;
  }

  // Every layer's line holds exactly what the placers give on this cut.
  void expect_layers(const std::vector<json>& got, const InteriorCut& cut, bool cockpit) {
    // Four surface layers always, plus the cockpit line when controls were given. ASSERT here
    // leaves only this helper, not the test.
    ASSERT_EQ(got.size(), cockpit ? 5u : 4u);
    // The windshield and cockpit use the plain seed; each floor layer XORs in its own mix
    // constant.
    const uint32_t seed = seed_of(kUuid);
    // The windshield has no floor cut, so its line must carry no "cut" key.
    const FloorCut* cuts[] = {nullptr, &cut.carpet_cut, &cut.seat_cut, &cut.table_cut};
    const Panes* surfaces[] = {&cut.windshield, &cut.carpet, &cut.seats, &cut.tables};
    const char* names[] = {"windshield", "cabin", "seats", "tables"};
    const uint32_t seeds[] = {seed, seed ^ kCabinSeedMix, seed ^ kSeatSeedMix, seed ^ kTableSeedMix};
    // The expected marks are placed in-process from the same cut and seeds, so the tool must
    // reproduce them exactly.
    const Marks expected[] = {
        place_marks(cut.windshield, seed),
        place_cabin_marks(cut.carpet, cut.carpet_cut.uv_scale, cut.carpet_cut.half_width, cut.carpet_cut.z_min,
                          seed ^ kCabinSeedMix, kCabinHotX, kCabinHotZ),
        place_seat_marks(cut.seats, cut.seat_cut.uv_scale, cut.seat_cut.half_width, cut.seat_cut.z_min,
                         seed ^ kSeatSeedMix),
        place_table_marks(cut.tables, cut.table_cut.uv_scale, cut.table_cut.half_width, cut.table_cut.z_min,
                          seed ^ kTableSeedMix)};
    for (int k = 0; k < 4; ++k) {
      const json& line = got[k];
      EXPECT_EQ(line.at("layer"), names[k]);
      EXPECT_EQ(line.at("seed").get<uint32_t>(), seeds[k]);
      EXPECT_EQ(surface_of(line.at("surface")), *surfaces[k]) << names[k];
      if (cuts[k] == nullptr) {
        EXPECT_FALSE(line.contains("cut"));
      } else {
        // Floats are compared exactly, so the values must survive the round trip through JSON text
        // unchanged.
        EXPECT_EQ(line.at("cut").at("uv_scale").get<float>(), cuts[k]->uv_scale);
        EXPECT_EQ(line.at("cut").at("half_width").get<float>(), cuts[k]->half_width);
        EXPECT_EQ(line.at("cut").at("z_min").get<float>(), cuts[k]->z_min);
      }
      EXPECT_EQ(marks_of(line), expected[k]) << names[k];
    }
    // Without these checks, empty output on both sides would pass vacuously.
    EXPECT_FALSE(expected[0].quads.empty());
    EXPECT_FALSE(expected[0].fine.empty());
    EXPECT_FALSE(expected[1].quads.empty());
    if (cockpit) {
      EXPECT_EQ(got[4].at("layer"), "cockpit");
      EXPECT_EQ(got[4].at("seed").get<uint32_t>(), seed);
      EXPECT_FALSE(got[4].contains("surface"));
      // The cockpit line has no surface. Its marks come from the cut's controls and cg with the
      // unmixed seed.
      EXPECT_EQ(marks_of(got[4]), place_cockpit_marks(cut.controls, parse_cockpit_controls(kControls), seed, cut.cg));
    }
  }

  fs::path dir_;
};

TEST_F(QmwCutMarks, LayersMatchThePlacers) {
  const InteriorCut cut = cut_interior(kAcf, acf_objects(kAcf, objects_dir_of(kAcf)));
  ASSERT_TRUE(cut.has_windshield);
  std::string out;
  // --controls is what adds the fifth, cockpit, line.
  ASSERT_EQ(run("--marks '" + kUuid + "' '" + kAcf + "' --controls '" + kControls + "'", out), 0);
  expect_layers(lines(out), cut, true);

  // Without controls no cockpit line; the process locale changes no byte.
  std::string plain, comma;
  ASSERT_EQ(run("--marks '" + kUuid + "' '" + kAcf + "'", plain), 0);
  expect_layers(lines(plain), cut, false);
  // A German locale writes a decimal comma in locale-aware formatting. Byte-identical output shows
  // the tool's number printing ignores it.
  ASSERT_EQ(run("--marks '" + kUuid + "' '" + kAcf + "'", comma, "LC_ALL=de_DE.UTF-8"), 0);
  EXPECT_EQ(comma, plain);
  // Controls only append the cockpit line; the four layer lines before it stay the same.
  EXPECT_EQ(out.substr(0, plain.size()), plain);
}

TEST_F(QmwCutMarks, ReadsTheInteriorCache) {
  const AcfObjects objects = acf_objects(kAcf, objects_dir_of(kAcf));
  InteriorCut cut = cut_interior(kAcf, objects);
  // A cache that differs from a fresh cut, so its use shows: the carpet raised by 1 m.
  for (MeshVertex& v : cut.carpet.vertices) v.pos[1] += 1.0f;
  // The root ends with a slash here but is passed to --cache-root without one; the tool must still
  // find the same file.
  const std::string root = (dir_ / "sim").string() + "/";
  const std::string key = interior_cache_key(kAcf, objects);
  // The test expects what was read back from the cache, not the edited cut, so it checks that the
  // tool uses the file as the reader returns it.
  ASSERT_TRUE(write_interior_cache(interior_cache_path(root, key), key, cut));
  InteriorCut stored;
  ASSERT_TRUE(read_interior_cache(interior_cache_path(root, key), key, stored));
  std::string out;
  ASSERT_EQ(run("--marks '" + kUuid + "' '" + kAcf + "' --cache-root '" + (dir_ / "sim").string() + "'", out), 0);
  expect_layers(lines(out), stored, false);
  // An empty root holds no cache: the cut is made afresh.
  ASSERT_EQ(run("--marks '" + kUuid + "' '" + kAcf + "' --cache-root '" + (dir_ / "empty").string() + "'", out), 0);
  // With no cache, the output must match a fresh cut with the carpet not raised.
  expect_layers(lines(out), cut_interior(kAcf, objects), false);
}

// The tool prints what the effect places: for a known airframe, and for one whose uuid is still
// empty (no marks but the cockpit grime, seeded with "cockpit"). The companion's list names one
// control twice; its first entry counts, as in the effect.
TEST_F(QmwCutMarks, PrintsWhatThePluginPlaces) {
  // hdg_push appears first with 0.8 and again later with 0.2.
  const std::string controls =
      R"([["CL650/FCP/hdg_push",0.8],["CL650/overhead/knob_light",1],["CL650/FCP/hdg_push",0.2],["CL650/none",1]])";
  const InteriorCut cut = cut_interior(kAcf, acf_objects(kAcf, objects_dir_of(kAcf)));
  const char* names[] = {"windshield", "cabin", "seats", "tables", "cockpit"};
  // The second pass uses an empty uuid, which reaches the tool as an empty quoted argument.
  for (const std::string& uuid : {kUuid, std::string()}) {
    // Clears the simulated host so the two passes do not share state.
    host::reset();
    qmw::Dirt d;
    d.active = true;
    d.set_cockpit_controls(controls);
    d.install(cut);
    if (!uuid.empty()) d.set_airframe_uuid(uuid);
    const qmw::dirt::Layer* placed[] = {&d.windshield, &d.cabin, &d.seats, &d.tables, &d.cockpit};

    std::string out;
    ASSERT_EQ(run("--marks '" + uuid + "' '" + kAcf + "' --controls '" + controls + "'", out), 0) << uuid;
    const std::vector<json> got = lines(out);
    ASSERT_EQ(got.size(), 5u) << uuid;
    for (size_t k = 0; k < 5; ++k) {
      EXPECT_EQ(got[k].at("layer"), names[k]);
      EXPECT_EQ(marks_of(got[k]), placed[k]->marks) << names[k] << " for '" << uuid << "'";
      if (k < 4) {
        // For the four surface layers, marks are empty exactly when the uuid is empty.
        EXPECT_EQ(placed[k]->marks.quads.empty(), uuid.empty()) << names[k] << " for '" << uuid << "'";
      }
    }
    // Both passes give two cockpit quads and one missed entry from the four listed, so the
    // repeated name adds neither.
    EXPECT_EQ(d.cockpit.marks.quads.size(), 2u);
    EXPECT_EQ(d.cockpit.marks.missed, 1u);
    const uint32_t seed = seed_of(uuid);
    if (uuid.empty()) {
      // With no uuid the surface layers print a JSON null seed, and the cockpit falls back to
      // seed_of("cockpit").
      for (size_t k = 0; k < 4; ++k) EXPECT_TRUE(got[k].at("seed").is_null()) << names[k];
      EXPECT_EQ(got[4].at("seed").get<uint32_t>(), seed_of("cockpit"));
    } else {
      // The cockpit takes the plain seed, like the windshield.
      const uint32_t seeds[] = {seed, seed ^ kCabinSeedMix, seed ^ kSeatSeedMix, seed ^ kTableSeedMix, seed};
      for (size_t k = 0; k < 5; ++k) EXPECT_EQ(got[k].at("seed").get<uint32_t>(), seeds[k]) << names[k];
    }
  }
  // Without the aircraft's controls the effect grimes nothing, and neither does the tool.
  std::string out;
  // The file holds only the header lines and no controls for the listed names to match.
  const std::string bare = (dir_ / "Bare.acf").string();
  { std::ofstream(bare, std::ios::binary) << "I\n1100 Version\nACF\n"; }
  ASSERT_EQ(run("--marks '" + kUuid + "' '" + bare + "' --controls '" + controls + "'", out), 0);
  const std::vector<json> got = lines(out);
  ASSERT_EQ(got.size(), 5u);
  // The cockpit line is still printed, but equal to a default Marks.
  EXPECT_EQ(marks_of(got[4]), Marks{});
}

// Usage errors exit with 2: a missing uuid or aircraft, --controls without a value, or an unknown
// option.
TEST_F(QmwCutMarks, BadArguments) {
  std::string out;
  EXPECT_EQ(run("--marks", out), 2);
  EXPECT_EQ(run("--marks uuid", out), 2);
  EXPECT_EQ(run("--marks uuid '" + kAcf + "' --controls", out), 2);
  EXPECT_EQ(run("--marks uuid '" + kAcf + "' --bogus 1", out), 2);
  // out holds only the last run's stdout; a usage error prints nothing there.
  EXPECT_TRUE(out.empty());
}

}  // namespace
