// State across loads of the CL650: the learned parked height when its file cannot be written
// (warned once, kept in memory across a reload, saved once the file can be written), and
// the switch of the door values to the CL650's own doors.
#include "tests/e2e/harness.h"

namespace {

using namespace e2e;

class ActivationState : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    set_simulator_basics();
    set_cl650_icao();
    set_identity();
    set_floating_start(1.5f);
  }
  // Runs the simulator with its clock for the given seconds.
  void fly(double seconds) {
    const int frames = static_cast<int>(seconds * 20);
    for (int i = 0; i < frames; ++i) {
      host::set_float("sim/time/total_running_time_sec", static_cast<float>(host::sim_time()));
      host::run_frames(1);
    }
  }
  fs::path guard_file() const { return fs::path(host::sim_dir()) / "Output/Quenmarrow/guard.conf"; }
};

using GuardFileFailure = ActivationState;

TEST_F(GuardFileFailure, LearnedHeightIsKeptUntilItCanBeSaved) {
  // The file is blocked by a folder of its name.
  fs::create_directories(guard_file());
  enable();
  load_cl650();
  fly(30);
  const std::string warning = "WARN load guard: cannot write " + guard_file().string();
  EXPECT_EQ(count_of(host::log_text(), warning), 1u) << host::log_text();
  fly(30);  // retries are not logged again
  host::unload_user_aircraft();
  EXPECT_EQ(count_of(host::log_text(), warning), 1u);

  // Loaded again while the value still waits: the guard knows it (no file was read).
  load_cl650();
  fly(12);
  bool known = false;
  for (const json& line : read_jsonl(event_file())) {
    if (line["type"] == "load_check" && line["data"]["parked_agl_m"].is_number()) known = true;
  }
  EXPECT_TRUE(known) << "the learned parked height was lost with the failed save";

  // The way is clear: the next save (here at the unload) writes it.
  fs::remove(guard_file());
  host::unload_user_aircraft();
  const std::string text = slurp(guard_file());
  EXPECT_NE(text.find("parked_agl_m = 0.215"), std::string::npos) << text;
}

// The CL650's own doors appear after the load while the simulator's door ratio says open:
// the change of source makes no door events; a real movement afterwards does.
using DoorSource = ActivationState;

TEST_F(DoorSource, ChangeMakesNoDoorEvents) {
  host::set_int("qmw_host/ground_model", 0);
  host::set_int("sim/flightmodel/failures/onground_any", 1);
  host::set_float("sim/flightmodel2/misc/door_open_ratio", 1.0f);
  enable();
  load_cl650();
  fly(3);
  host::set_float("CL650/doors/main/door", 0.0f);
  host::set_float("CL650/doors/cabin/door", 0.0f);
  host::set_float("CL650/doors/cargo/door", 0.0f);
  host::datarefs_added();
  fly(3);
  host::set_float("CL650/doors/cabin/door", 1.0f);
  fly(1);
  host::disable_plugin(id);
  std::vector<std::string> doors;
  for (const json& line : read_jsonl(event_file())) {
    const std::string type = line["type"];
    if (type.rfind("door_", 0) == 0) doors.push_back(type + " " + line["data"]["door"].get<std::string>());
  }
  EXPECT_EQ(doors, std::vector<std::string>({"door_open cabin"}));
}

}  // namespace
