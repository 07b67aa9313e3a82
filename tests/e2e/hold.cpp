// Holding a freshly loaded CL650: the plane-path override and the G-limit warning.
#include "tests/e2e/harness.h"

namespace {

using namespace e2e;

// Each test starts with the CL650 basics set, the plane-path override cleared in all 20 entries
// and the G-limit warning on, so any change seen afterwards comes from the plugin.
class Hold : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    set_simulator_basics();
    set_cl650_icao();
    set_identity();
    host::set_ints(kOverride, std::vector<int>(20, 0));
    host::set_int(kWarning, 1);
  }
  // Only the first override entry is checked: 1 means held, 0 released.
  int override_value() { return host::get_ints(kOverride).at(0); }
  static constexpr const char* kOverride = "sim/operation/override/override_planepath";
  static constexpr const char* kWarning = "sim/operation/prefs/warn_overgforce";
};

TEST_F(Hold, HeldAtLoadAndGivenBackAtDisable) {
  enable();
  load_cl650();
  EXPECT_EQ(override_value(), 1);
  EXPECT_EQ(host::get_int(kWarning), std::optional<int>(0));
  // Someone clears the override three times: set again each time, one warning.
  for (int i = 0; i < 3; ++i) {
    // Each pass clears all 20 entries, then runs half a second of simulator time, within which the
    // plugin must have set the first entry back.
    host::set_ints(kOverride, std::vector<int>(20, 0));
    host::run_for(0.5);
    EXPECT_EQ(override_value(), 1);
  }
  host::disable_plugin(id);
  // Disabling the plugin both releases the override and gives the warning back its earlier value
  // of 1.
  EXPECT_EQ(override_value(), 0);
  EXPECT_EQ(host::get_int(kWarning), std::optional<int>(1));
  const std::string log = host::log_text();
  EXPECT_EQ(count_of(log, "INFO load guard: the aircraft is held still until it stands on the ground"), 1u);
  EXPECT_EQ(count_of(log, "INFO load guard: the G-limit warning is off until the release"), 1u);
  EXPECT_EQ(count_of(log, "WARN load guard: the override was found cleared at sim_t 0.000000 (the simulator or "
                          "another plugin): set again"),
            1u)
      << log;
  EXPECT_EQ(count_of(log, "INFO load guard: the G-limit warning is the pilot's again"), 1u);
}

TEST_F(Hold, NotHeldWithEnginesRunningOrMoving) {
  // The first engine's N2 at 60 percent, with engines running, keeps the hold off; the second load
  // tries a groundspeed of 1 with the engines off instead.
  host::set_floats("sim/cockpit2/engine/indicators/N2_percent", {60.0f, 10.0f});
  enable();
  load_cl650();
  EXPECT_EQ(override_value(), 0);
  host::unload_user_aircraft();
  host::set_floats("sim/cockpit2/engine/indicators/N2_percent", {0.0f, 0.0f});
  host::set_float("sim/flightmodel/position/groundspeed", 1.0f);
  load_cl650();
  EXPECT_EQ(override_value(), 0);
  // The aircraft was never held, so the warning was never touched.
  EXPECT_EQ(host::get_int(kWarning), std::optional<int>(1));
}

TEST_F(Hold, UnloadReleasesAndWarningAlreadyOffStaysOff) {
  // The warning is already off before the load: the plugin leaves it alone, so the release does
  // not turn it on and no G-limit line appears in the log.
  host::set_int(kWarning, 0);
  enable();
  load_cl650();
  EXPECT_EQ(override_value(), 1);
  host::unload_user_aircraft();
  EXPECT_EQ(override_value(), 0);
  EXPECT_EQ(host::get_int(kWarning), std::optional<int>(0));
  const std::string log = host::log_text();
  EXPECT_EQ(count_of(log, "G-limit warning"), 0u);
}

}  // namespace
