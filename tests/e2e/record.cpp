// Recognition, identity and the event and track files of a session, end to end.
#include <cmath>

#include "tests/e2e/harness.h"

namespace {

using namespace e2e;

// Each test starts from a PluginTest with the simulator's basic datarefs already set.
class Record : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    set_simulator_basics();
  }
};

// For an aircraft that is not the CL650, even a wash command must create neither the events nor
// the tracks folder.
TEST_F(Record, OtherAircraftStaysDormant) {
  host::set_bytes("sim/aircraft/view/acf_ICAO", "C172");
  host::set_user_aircraft("Cessna_172SP.acf", host::sim_dir() + "Aircraft/C172/Cessna_172SP.acf");
  enable();
  host::load_user_aircraft("Cessna_172SP.acf", host::sim_dir() + "Aircraft/C172/Cessna_172SP.acf");
  host::run_for(5.0);
  host::run_command("quenmarrow/action/wash");
  host::disable_plugin(id);
  EXPECT_FALSE(fs::exists(events_dir()));
  EXPECT_FALSE(fs::exists(tracks_dir()));
  EXPECT_NE(host::log_text().find("INFO aircraft Cessna_172SP.acf (ICAO C172) is not the CL650: dormant"),
            std::string::npos);
}

// The identity is known before enable, so plane_loaded carries the full airframe object and no
// separate airframe event follows.
TEST_F(Record, KnownIdentityRidesOnPlaneLoaded) {
  set_cl650_icao();
  set_identity();
  host::set_user_aircraft(kCl650File, cl650_path());
  enable();  // the CL650 is loaded already: activation at enable
  host::run_for(3.0);
  host::disable_plugin(id);
  const auto lines = read_jsonl(event_file());
  ASSERT_EQ(own_types_of(lines), std::vector<std::string>({"plane_loaded", "session_end"}));
  EXPECT_EQ(lines[0]["data"],
            json::parse(R"({"airframe":{"uuid":"a1b2c3d4-0001","reg":"C-GQMW","msn":6077,"selcal":"AB-CD"}})"));
  // One track file, opened with the event file.
  EXPECT_EQ(files_in(tracks_dir()).size(), 1u);
}

// The identity appears only after the load. Two DATAREFS_ADDED messages still give one airframe
// event and one log line of each kind.
TEST_F(Record, LateIdentityFollowsAsOneAirframeEvent) {
  set_cl650_icao();
  enable();
  load_cl650();
  host::run_for(3.0);
  set_identity();
  host::datarefs_added();
  host::run_for(3.0);
  host::datarefs_added();
  host::run_for(3.0);
  host::disable_plugin(id);
  const fs::path file = event_file();
  const auto lines = read_jsonl(file);
  ASSERT_EQ(own_types_of(lines), std::vector<std::string>({"plane_loaded", "airframe", "session_end"}));
  EXPECT_EQ(lines[0]["data"], json::parse(R"({"airframe":"pending"})"));
  for (const json& line : lines) {
    if (line["type"] != "airframe") continue;
    EXPECT_EQ(line["data"], json::parse(R"({"uuid":"a1b2c3d4-0001","reg":"C-GQMW","msn":6077,"selcal":"AB-CD"})"));
  }
  const std::string log = host::log_text();
  EXPECT_EQ(count_of(log, "INFO identity datarefs not registered yet: waiting for DATAREFS_ADDED"), 1u);
  EXPECT_EQ(count_of(log, "INFO airframe a1b2c3d4-0001 (C-GQMW, MSN 6077, SELCAL AB-CD)"), 1u);
  // The event file is named by its stamp.
  EXPECT_TRUE(is_stamp_name(file.filename().string())) << file;
}

// Values are printed with two decimals: 12.345 becomes 12.35, 0.456 becomes 0.46, -0.001 becomes
// 0.00 without a sign, and NaN becomes null.
TEST_F(Record, SessionAcrossReloadsWashAndCompat) {
  set_cl650_icao();
  set_identity();
  enable();
  load_cl650();
  host::set_float("sim/time/total_running_time_sec", 12.345f);
  host::run_for(1.0);
  ASSERT_TRUE(host::write_float("quenmarrow/dirt/windshield", -0.001f));
  ASSERT_TRUE(host::write_float("quenmarrow/dirt/exterior", std::nanf("")));
  ASSERT_TRUE(host::write_float("quenmarrow/dirt/cabin", 0.456f));
  host::run_command("quenmarrow/action/wash");
  host::run_command("quenmarrow/action/clean_cabin");
  // An update required: nothing reaches the file.
  ASSERT_TRUE(host::write_int("quenmarrow/compat/state", 2));
  host::run_command("quenmarrow/action/wash");
  // The unload happens while the update is still required, so no plane_unloaded line reaches the
  // file.
  host::unload_user_aircraft();
  ASSERT_TRUE(host::write_int("quenmarrow/compat/state", 1));
  // Dormant, file still open: a wash is still written, with the last sample's time.
  host::set_float("sim/time/total_running_time_sec", 99.0f);
  host::run_for(1.0);
  host::run_command("quenmarrow/action/wash");
  // After the reload, plane_loaded carries the new clock, 99.00, as raw[4] checks.
  load_cl650();
  host::run_for(1.0);
  host::disable_plugin(id);

  EXPECT_EQ(files_in(events_dir()).size(), 1u);  // one file per enable, kept across reloads
  const auto lines = read_jsonl(event_file());
  ASSERT_EQ(own_types_of(lines), std::vector<std::string>({"plane_loaded", "wash", "clean_cabin", "wash", "plane_loaded",
                                                       "session_end"}));
  // A single line is kept when own_types_of accepts it, so the plugin's own lines are checked in
  // their exact text.
  std::vector<std::string> raw;  // the plugin's own lines as written
  for (const std::string& line : split_lines(slurp(event_file()))) {
    if (own_types_of({json::parse(line)}).size() == 1) raw.push_back(line);
  }
  ASSERT_EQ(raw.size(), 6u);
  EXPECT_NE(raw[1].find(R"("sim_t":12.35,"type":"wash","data":{"dirt_windshield":0.00,"dirt_exterior":null})"),
            std::string::npos)
      << raw[1];
  EXPECT_NE(raw[2].find(R"("type":"clean_cabin","data":{"dirt_cabin":0.46})"), std::string::npos) << raw[2];
  EXPECT_NE(raw[3].find(R"("sim_t":12.35,"type":"wash")"), std::string::npos) << raw[3];
  EXPECT_NE(raw[4].find(R"("sim_t":99.00,"type":"plane_loaded")"), std::string::npos) << raw[4];
  for (const json& line : lines) {
    // Each line has exactly four keys; t is an integer and data is an object.
    ASSERT_EQ(line.size(), 4u);
    EXPECT_TRUE(line["t"].is_number_integer());
    EXPECT_TRUE(line["data"].is_object());
  }
}

// Loading the same aircraft over itself still counts as an unload followed by a load.
TEST_F(Record, ReloadWritesUnloadedThenLoaded) {
  set_cl650_icao();
  enable();
  load_cl650();
  host::run_for(1.0);
  load_cl650();  // replaced by itself
  host::run_for(1.0);
  host::disable_plugin(id);
  EXPECT_EQ(own_types_of(read_jsonl(event_file())),
            std::vector<std::string>({"plane_loaded", "plane_unloaded", "plane_loaded", "session_end"}));
}

// Once the state becomes 3 after loading, even session_end is dropped, and only the plane_loaded
// written before stays.
TEST_F(Record, UpdateRequiredDropsSessionEndToo) {
  set_cl650_icao();
  enable();
  load_cl650();
  host::run_for(1.0);
  ASSERT_TRUE(host::write_int("quenmarrow/compat/state", 3));
  host::run_for(1.0);
  host::disable_plugin(id);
  EXPECT_EQ(own_types_of(read_jsonl(event_file())), std::vector<std::string>({"plane_loaded"}));
}

TEST_F(Record, FileOpensAgainAfterTheNextEnable) {
  set_cl650_icao();
  enable();
  load_cl650();
  host::run_for(1.0);
  host::disable_plugin(id);
  ASSERT_EQ(files_in(events_dir()).size(), 1u);
  enable();
  host::run_for(1.0);
  host::disable_plugin(id);
  // A new enable opens a file again; within the same second it continues the same one.
  std::size_t total = 0;
  // The CL650 is still loaded at the second enable, so each enable writes plane_loaded and
  // session_end: 2 + 2 = 4, counted over every file.
  for (const fs::path& file : files_in(events_dir())) total += own_types_of(read_jsonl(file)).size();
  EXPECT_EQ(total, 4u);
}

}  // namespace
