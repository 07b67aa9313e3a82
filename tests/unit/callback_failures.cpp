// A failure thrown inside a command, menu or flight-loop callback is logged as a warning and
// goes no further; its text, which may quote anything from outside, is escaped so that it
// cannot add lines of its own to the simulator's log.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>

#include "host/host.h"
#include "plugin/exposed.h"
#include "plugin/plugin.h"
#include "tests/unit/count_of.h"

namespace {

using qmw_test::count_of;

const std::string kWhat = "cannot read /tmp/x\x01y\n[Quenmarrow] ERROR forged";
const std::string kShown = "cannot read /tmp/x\\x01y\\n[Quenmarrow] ERROR forged";

// Lines that do not begin with our prefix and a level we write.
size_t foreign_lines(const std::string& log) {
  std::istringstream in(log);
  size_t n = 0;
  for (std::string line; std::getline(in, line);) {
    n += line.rfind("[Quenmarrow] INFO ", 0) == 0 || line.rfind("[Quenmarrow] WARN ", 0) == 0 ? 0 : 1;
  }
  return n;
}

TEST(CallbackFailures, ThrownTextsAreLoggedEscaped) {
  host::reset();
  qmw::Exposed exposed;
  exposed.on_action = [](const std::string&) { throw std::runtime_error(kWhat); };
  qmw::Exposed::CommandBinding binding;
  binding.action = "wash";
  binding.owner = &exposed;
  EXPECT_EQ(qmw::Exposed::on_command(nullptr, xplm_CommandBegin, &binding), 1);
  exposed.menu_actions.push_back([] { throw std::runtime_error(kWhat); });
  qmw::Exposed::on_menu(&exposed, reinterpret_cast<void*>(std::uintptr_t{0}));

  // The flight loop's step fails where it asks the clock for the time of a track sample.
  qmw::Plugin p;
  p.set_clock([]() -> long { throw std::runtime_error(kWhat); });
  const std::string base = host::sim_dir();
  ASSERT_TRUE(p.tracks.open(base, 0, "tracks/"));
  p.aircraft.cl650 = true;
  p.recorder.burst_left = 1.0f;  // a sample is due at once
  EXPECT_GT(qmw::Plugin::flight_loop(0.25f, 0.25f, 1, &p), 0.0f);

  const std::string log = host::log_text();
  EXPECT_EQ(count_of(log, "[Quenmarrow] WARN command failed: " + kShown + "\n"), 1u) << log;
  EXPECT_EQ(count_of(log, "[Quenmarrow] WARN menu action failed: " + kShown + "\n"), 1u) << log;
  EXPECT_EQ(count_of(log, "[Quenmarrow] WARN flight loop step failed: " + kShown + "\n"), 1u) << log;
  EXPECT_EQ(foreign_lines(log), 0u) << log;
  p.aircraft.cl650 = false;
}

}  // namespace
