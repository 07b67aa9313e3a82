// Text from outside in the simulator's shared log: dataref values, file and folder names and
// the companion's control names reach it with their control characters escaped, so none of
// them can split one of our lines or forge another; the event files keep the text as it is.
#include <unistd.h>

#include "host/display.h"
#include "tests/e2e/dirt_aircraft.h"
#include "tests/e2e/harness.h"

namespace {

using namespace e2e;

// A line forged into a text from outside, and how the log shows that text.
constexpr const char* kForged = "\n[Quenmarrow] ERROR forged";
constexpr const char* kForgedShown = "\\n[Quenmarrow] ERROR forged";

// Lines of the log that are not whole lines of ours, and lines that claim a level we never write.
std::vector<std::string> foreign_lines(const std::string& log) {
  std::vector<std::string> out;
  for (const std::string& line : split_lines(log)) {
    const bool ours = line.rfind("[Quenmarrow] INFO ", 0) == 0 || line.rfind("[Quenmarrow] WARN ", 0) == 0 ||
                      line.rfind("[Quenmarrow] DEBUG ", 0) == 0;
    if (!ours) out.push_back(line);
  }
  return out;
}

size_t lines_containing(const std::string& log, const std::string& text) {
  size_t n = 0;
  for (const std::string& line : split_lines(log)) n += line.find(text) != std::string::npos ? 1 : 0;
  return n;
}

using LogEscapes = PluginTest;

// A registration written by whoever owns the identity datarefs, holding a line of its own.
TEST_F(LogEscapes, AirframeLineQuotesTheIdentityEscaped) {
  set_simulator_basics();
  set_cl650_icao();
  enable();
  load_cl650();
  host::run_for(3.0);
  const std::string reg = std::string("C-\x01GQMW") + kForged;
  host::set_bytes("CL650/afm/cur/uuid", std::string("a1b2c3d4\x7f-0001\0", 15));
  host::set_bytes("CL650/afm/cur/reg", reg);
  host::set_int("CL650/afm/cur/msn", 6077);
  host::set_bytes("CL650/afm/cur/selcal", "AB\tCD");
  host::datarefs_added();
  host::run_for(3.0);
  host::disable_plugin(id);

  const std::string log = host::log_text();
  EXPECT_EQ(lines_containing(log, "airframe"), 1u) << log;
  EXPECT_EQ(count_of(log, std::string("\n[Quenmarrow] INFO airframe a1b2c3d4\\x7f-0001 (C-\\x01GQMW") + kForgedShown +
                              ", MSN 6077, SELCAL AB\\tCD)\n"),
            1u)
      << log;
  EXPECT_EQ(foreign_lines(log), std::vector<std::string>()) << log;

  // The event file carries the identity as it was read, in its own JSON escaping.
  size_t airframes = 0;
  for (const json& line : read_jsonl(event_file())) {
    if (line["type"] != "airframe") continue;
    ++airframes;
    EXPECT_EQ(line["data"]["uuid"], "a1b2c3d4\x7f-0001");
    EXPECT_EQ(line["data"]["reg"], reg);
    EXPECT_EQ(line["data"]["selcal"], "AB\tCD");
  }
  EXPECT_EQ(airframes, 1u);
}

// Another aircraft with control characters in its file name and ICAO code.
TEST_F(LogEscapes, DormantLineQuotesTheAircraftEscaped) {
  set_simulator_basics();
  host::set_bytes("sim/aircraft/view/acf_ICAO", "C1\x1b" "72");
  const std::string file = std::string("Cessna\x01") + kForged + ".acf";
  enable();
  host::load_user_aircraft(file, host::sim_dir() + "Aircraft/C172/" + file);
  host::run_for(1.0);
  const std::string log = host::log_text();
  EXPECT_EQ(count_of(log, std::string("[Quenmarrow] INFO aircraft Cessna\\x01") + kForgedShown +
                              ".acf (ICAO C1\\x1b72) is not the CL650: dormant\n"),
            1u)
      << log;
  EXPECT_EQ(foreign_lines(log), std::vector<std::string>()) << log;
}

// The simulator, the plugin and the aircraft in a folder whose name holds control characters,
// and a cockpit control whose name holds one: every path, note and name is quoted escaped.
class ForeignFolder : public PluginTest {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("qmw-log-escapes-" + std::to_string(::getpid()));
    fs::remove_all(root);
    host::reset((root / (std::string("X-Plane\x01") + kForged)).string());
    shown = root.string() + "/X-Plane\\x01" + kForgedShown + "/";
    const fs::path plugin = fs::path(host::sim_dir()) / "Resources/plugins/Quenmarrow";
    fs::create_directories(plugin / "lin_x64");
    fs::copy_file(QMW_PLUGIN_FILE, plugin / "lin_x64/Quenmarrow.xpl");
    fs::copy(fs::path(QMW_PLUGIN_FILE).parent_path().parent_path() / "assets", plugin / "assets",
             fs::copy_options::recursive);
    id = host::load_plugin((plugin / "lin_x64/Quenmarrow.xpl").string());
    ASSERT_GE(id, 1) << host::last_error();
    set_simulator_basics();
    set_cl650_icao();
    set_identity();
    dirt_test::cl650_in(aircraft_dir());
  }
  void TearDown() override {
    PluginTest::TearDown();
    host::reset();
    fs::remove_all(root);
  }

  fs::path aircraft_dir() const { return fs::path(host::sim_dir()) / "Aircraft/Hot Start CL650"; }

  fs::path root;
  std::string shown;  // the simulator's folder as the log shows it
};

TEST_F(ForeignFolder, PathsNotesUuidAndControlNamesAreQuotedEscaped) {
  // One of the aircraft's cockpit controls, and the airframe's uuid, hold a control character.
  const fs::path cockpit = aircraft_dir() / "objects/Cockpit.obj";
  std::string obj = slurp(cockpit);
  for (size_t at = obj.find("CL650/FCP/hdg_push"); at != std::string::npos; at = obj.find("CL650/FCP/hdg_push", at))
    obj.replace(at, 18, "CL650/FCP/hdg\x01push");
  std::ofstream(cockpit, std::ios::binary | std::ios::trunc) << obj;
  const std::string uuid = "a1b2c3d4\x1b[2J-0001";
  host::set_bytes("CL650/afm/cur/uuid", uuid);

  enable();
  load_cl650();
  ASSERT_TRUE(run_until("dirt: interior installed")) << host::log_text();
  ASSERT_TRUE(host::write_float("quenmarrow/dirt/windshield", 0.6f));
  const std::string controls = "[[\"CL650/FCP/hdg\x01push\",0.5]]";
  ASSERT_TRUE(host::write_bytes("quenmarrow/dirt/cockpit_controls", controls.data(), 0,
                                static_cast<int>(controls.size())));
  host::run_for(2.0);
  // One frame from the seat loads the windshield's atlas from the plugin's folder.
  host::set_screen(160, 100, 1.0f, 0, 0);
  host::set_sun(35.0, 200.0);
  host::render_view_frame();
  host::unload_user_aircraft();
  host::disable_plugin(id);

  const std::string log = host::log_text();
  const std::string aircraft = shown + "Aircraft/Hot Start CL650/";
  const std::string uuid_shown = "a1b2c3d4\\x1b[2J-0001";
  for (const std::string& line : {
           "[Quenmarrow] INFO CL650 loaded from " + aircraft + "CL650.acf\n",
           "[Quenmarrow] INFO spool " + shown + "Output/Quenmarrow/events/",
           "[Quenmarrow] INFO spool " + shown + "Output/Quenmarrow/tracks/",
           " (" + shown + "Output/preferences/Quenmarrow.prf)\n",
           "[Quenmarrow] INFO dirt: cannot read " + aircraft + "objects/Missing.obj\n",
           "[Quenmarrow] INFO dirt: the cut cached at " + shown + "Output/Quenmarrow/cache/interior-",
           " grit placed for " + uuid_shown + " (",
           " crumbs placed for " + uuid_shown + " (",
           " crumbs placed for " + uuid_shown + "\n",
           " seat marks placed for " + uuid_shown + " (",
           std::string("[Quenmarrow] INFO dirt: grime CL650/FCP/hdg\\x01push at ("),
           "[Quenmarrow] INFO dirt: atlas " + shown +
               "Resources/plugins/Quenmarrow/assets/dirt_atlas.png uploaded as texture ",
       }) {
    EXPECT_EQ(count_of(log, line), 1u) << line << "\n" << log;
  }
  EXPECT_EQ(foreign_lines(log), std::vector<std::string>()) << log;

  // The event file keeps the uuid as read.
  const auto lines = read_jsonl(event_file());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front()["type"], "plane_loaded");
  EXPECT_EQ(lines.front()["data"]["airframe"]["uuid"], uuid);
}

// The files that cannot be made there: their warnings quote the paths escaped.
TEST_F(ForeignFolder, FailedFilesAreQuotedEscaped) {
  fs::remove(aircraft_dir() / "objects/Glass_Exterior.obj");
  fs::create_directories(fs::path(host::sim_dir()) / "Output/Quenmarrow");
  std::ofstream(fs::path(host::sim_dir()) / "Output/Quenmarrow/events") << "a file in the folder's place";
  fs::create_directories(fs::path(host::sim_dir()) / "Output/Quenmarrow/guard.conf");
  set_floating_start(1.5f);

  enable();
  load_cl650();
  for (int i = 0; i < 30 * 20; ++i) {
    host::set_float("sim/time/total_running_time_sec", static_cast<float>(host::sim_time()));
    host::run_frames(1);
  }
  ASSERT_TRUE(run_until("dirt: interior installed")) << host::log_text();
  host::unload_user_aircraft();
  host::disable_plugin(id);

  const std::string log = host::log_text();
  for (const std::string& line : {
           std::string("[Quenmarrow] WARN cannot create ") + shown + "Output/Quenmarrow/events/: ",
           "[Quenmarrow] WARN load guard: cannot write " + shown + "Output/Quenmarrow/guard.conf; ",
           "[Quenmarrow] WARN dirt: cannot read " + shown + "Aircraft/Hot Start CL650/objects/Glass_Exterior.obj\n",
       }) {
    EXPECT_EQ(count_of(log, line), 1u) << line << "\n" << log;
  }
  EXPECT_EQ(foreign_lines(log), std::vector<std::string>()) << log;
}

}  // namespace
