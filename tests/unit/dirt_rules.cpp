// Rules of the dirt effect that hold across its pieces, driven through the effect object in
// the stand-in simulator with the fixture aircraft: the stain level's fixed share, the cockpit
// grime's order, seed, log and fades, the hand-over of a finished cut and of the bug level,
// and the door's threshold.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dirt/dirt.h"
#include "host/host.h"
#include "tests/e2e/dirt_aircraft.h"
#include "tests/unit/count_of.h"
#include "tests/unit/dirt_fixture.h"

using namespace qmw;
namespace fs = std::filesystem;

namespace {

const std::string kAcf = QMW_FIXTURES "/aircraft/Fixture.acf";
constexpr const char* kDoor = "CL650/doors/main/door";

// The fixture's six controls, in the order its cut lists them.
const std::vector<std::string> kNames = {"CL650/CB/cb_pitot",         "CL650/FCP/hdg_push",
                                         "CL650/glareshield/mode",    "CL650/overhead/knob_light",
                                         "CL650/overhead/switch_bat", "CL650/pedestal/throttle_L"};

using qmw_test::count_of;

// The companion's list of (name, weight) entries as its text.
std::string controls_text(const dirt::NamedControls& named) {
  std::string text = "[";
  for (const auto& [name, weight] : named) {
    if (text.size() > 1) text += ",";
    text += "[\"" + name + "\"," + std::to_string(weight) + "]";
  }
  return text + "]";
}

const dirt::InteriorCut& fixture_cut() {
  static const dirt::InteriorCut cut = dirt::cut_interior(kAcf, dirt::acf_objects(kAcf, dirt::objects_dir_of(kAcf)));
  return cut;
}

class DirtRules : public qmw_test::DirtTest {
 protected:
  DirtRules() : DirtTest("dirt_rules") {}
  void SetUp() override {
    DirtTest::SetUp();
    enable(d);
  }
  void TearDown() override {
    d.disable();
    DirtTest::TearDown();
  }

  std::string since(size_t mark) const { return host::log_text().substr(mark); }

  // The fixture's cut installed as the worker would hand it over, then the airframe's identity.
  void install(const std::string& uuid) {
    d.active = true;
    d.install(fixture_cut());
    ASSERT_EQ(d.controls.size(), kNames.size());
    if (!uuid.empty()) d.set_airframe_uuid(uuid);
  }

  void step(float bug, float cabin, float dt = 0.25f, const dirt::Conditions& conditions = {}, bool bugs = false) {
    elapsed += 0.25f;
    d.tick(bug, cabin, conditions, dt, elapsed, bugs);
  }

  // The worker has published its cut (bounded: a stuck worker fails the test, not hangs it).
  bool wait_until_ready() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!d.ready.load() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return d.ready.load();
  }

  float elapsed = 100.0f;
  Dirt d;
};

}  // namespace

// v = (1 - f) s + f: the fixed share f stays whatever the rain did, the rest follows the share s
// of fresh dirt that survived the rain minutes and the washes.
TEST_F(DirtRules, StainLevelIsTheFixedShareOverTheRainWashedRest) {
  const struct {
    float fixed;
    double rain_minutes;
    uint32_t washes;
    float level;  // v
  } cases[] = {
      {0.2f, 0.0, 0, 1.0f},   {0.2f, 3.0, 0, 0.6f},   {0.2f, 3.0, 1, 0.4f},  {0.2f, 0.0, 2, 0.4f},
      {0.2f, 1.5, 0, 0.8f},   {0.2f, 9.0, 0, 0.6f},   {0.0f, 3.0, 0, 0.5f},  {0.0f, 3.0, 2, 0.125f},
      {0.5f, 1.5, 0, 0.875f}, {0.5f, 3.0, 1, 0.625f}, {1.0f, 3.0, 2, 1.0f},  {0.75f, 0.0, 3, 0.78125f},
  };
  step(0.0f, 0.0f);  // the bug level handed over once: the bug state set below stays
  for (const auto& c : cases) {
    d.bugs.rain_minutes = c.rain_minutes;
    d.bugs.washes = c.washes;
    d.set_stains(0.5f, 0.25f, 1.0f, c.fixed);
    step(0.0f, 0.0f);
    const std::string what = "fixed " + std::to_string(c.fixed) + ", " + std::to_string(c.rain_minutes) +
                             " rain minutes, " + std::to_string(c.washes) + " washes";
    EXPECT_NEAR(d.stain_targets[0], 0.5f * c.level, 1e-6f) << what;
    EXPECT_NEAR(d.stain_targets[1], 0.25f * c.level, 1e-6f) << what;
    EXPECT_NEAR(d.stain_targets[2], 1.0f * c.level, 1e-6f) << what;
    EXPECT_EQ(d.streaks.target, d.stain_targets[2]) << what;
  }
}

// The same rule as the companion's flights make it: three minutes in rain halve the non-fixed
// share (0.2 + 0.8 x 0.5 = 0.6); the landing keeps it as a wash, and each wash halves it again.
TEST_F(DirtRules, ThreeRainMinutesGiveSixTenthsAndEachWashHalvesTheRest) {
  dirt::Conditions rain;
  rain.airborne = true;
  rain.precipitation = 0.3f;
  dirt::Conditions dry;
  dry.airborne = true;
  dirt::Conditions landed;
  const struct {
    const char* what;
    const dirt::Conditions* conditions;
    float minutes;
    float level;
  } flight[] = {
      {"airborne, dry", &dry, 10.0f, 1.0f},
      {"1.5 minutes in rain", &rain, 1.5f, 0.8f},
      {"3 minutes in rain", &rain, 1.5f, 0.6f},
      {"more rain counts no further", &rain, 2.0f, 0.6f},
      {"landed: one wash", &landed, 0.25f, 0.6f},
      {"airborne again", &dry, 1.0f, 0.6f},
      {"3 minutes in rain after a wash", &rain, 3.0f, 0.4f},
      {"landed: two washes", &landed, 0.25f, 0.4f},
  };
  d.set_stains(1.0f, 0.5f, 0.25f, 0.2f);
  for (const auto& leg : flight) {
    step(0.3f, 0.0f, leg.minutes * 60.0f, *leg.conditions, true);
    EXPECT_NEAR(d.stain_targets[0], leg.level, 1e-6f) << leg.what;
    EXPECT_NEAR(d.stain_targets[1], 0.5f * leg.level, 1e-6f) << leg.what;
    EXPECT_NEAR(d.stain_targets[2], 0.25f * leg.level, 1e-6f) << leg.what;
  }
  EXPECT_EQ(d.bugs.washes, 2u);
}

// Controls grimed by the last placement keep their places, so their tiles and fades, when the
// companion sends its list in another order; new names come after them, dropped ones leave.
TEST_F(DirtRules, GrimedControlsKeepTheirPlacesAndTilesWhenTheListChanges) {
  install("u-1");
  const uint32_t seed = dirt::seed_of("u-1");
  const auto& n = kNames;
  const struct {
    dirt::NamedControls sent;
    dirt::NamedControls placed;  // the order and weights of the placement
  } cases[] = {
      {{{n[0], 1.0f}, {n[1], 0.9f}, {n[2], 0.8f}}, {{n[0], 1.0f}, {n[1], 0.9f}, {n[2], 0.8f}}},
      // Reordered, one name new, one repeated (its first entry counts), one not in the aircraft.
      {{{n[5], 1.0f}, {n[2], 0.5f}, {"CL650/none", 1.0f}, {n[0], 0.7f}, {n[1], 0.9f}, {n[2], 0.1f}},
       {{n[0], 0.7f}, {n[1], 0.9f}, {n[2], 0.5f}, {n[5], 1.0f}, {"CL650/none", 1.0f}}},
      // One dropped: the others keep their order among themselves.
      {{{n[3], 0.6f}, {n[5], 0.4f}, {n[0], 1.0f}, {n[2], 0.5f}},
       {{n[0], 1.0f}, {n[2], 0.5f}, {n[5], 0.4f}, {n[3], 0.6f}}},
      // All reversed: nothing moves.
      {{{n[3], 0.6f}, {n[5], 0.4f}, {n[2], 0.5f}, {n[0], 1.0f}},
       {{n[0], 1.0f}, {n[2], 0.5f}, {n[5], 0.4f}, {n[3], 0.6f}}},
  };
  std::vector<dirt::Quad> before;
  std::vector<std::string> names_before;
  for (const auto& c : cases) {
    const std::string text = controls_text(c.sent);
    d.set_cockpit_controls(text);
    std::vector<std::string> names;
    for (const auto& entry : c.placed) {
      if (entry.first != "CL650/none") names.push_back(entry.first);
    }
    EXPECT_EQ(d.grimed_names, names) << text;
    EXPECT_EQ(d.cockpit.marks, dirt::place_cockpit_marks(d.controls, c.placed, seed, d.cg)) << text;
    // A name still in its place has the corners and tile it had, whatever its place in the text.
    for (size_t i = 0; i < names.size() && i < names_before.size() && i < d.cockpit.marks.quads.size(); ++i) {
      if (names_before[i] == names[i]) {
        EXPECT_EQ(d.cockpit.marks.quads[i].corners, before[i].corners) << names[i] << " in " << text;
      }
    }
    ASSERT_EQ(d.grime_parts.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      for (const dirt::Control& control : d.controls) {
        if (control.name == names[i]) {
          EXPECT_EQ(d.grime_parts[i].kind, control.kind) << names[i];
        }
      }
    }
    before = d.cockpit.marks.quads;
    names_before = names;
  }
}

// The count line always, the grime lines for the first four marks only, in mark order.
TEST_F(DirtRules, AtMostFourGrimeLinesAreLogged) {
  install("u-1");
  for (size_t count = 1; count <= kNames.size(); ++count) {
    dirt::NamedControls named = {{"CL650/none", 1.0f}};
    for (size_t i = 0; i < count; ++i) named.emplace_back(kNames[i], 1.0f);
    d.set_cockpit_controls("");
    const size_t mark = host::log_text().size();
    d.set_cockpit_controls(controls_text(named));
    const std::string log = since(mark);
    EXPECT_EQ(d.cockpit.marks.quads.size(), count);
    EXPECT_EQ(count_of(log, "] INFO dirt: " + std::to_string(count) +
                                " controls of the cockpit grimed (1 named by the platform but not in this aircraft)\n"),
              1u)
        << log;
    const size_t lines = std::min<size_t>(count, 4);
    EXPECT_EQ(count_of(log, "] INFO dirt: grime "), lines) << log;
    for (size_t i = 0; i < count; ++i) {
      EXPECT_EQ(count_of(log, "dirt: grime " + kNames[i] + " at ("), i < lines ? 1u : 0u) << kNames[i] << "\n" << log;
    }
  }
}

// The grime is the airframe's own: seeded by its uuid (by "cockpit" while it is unknown), the
// same for the same uuid, different for another.
TEST_F(DirtRules, GrimeIsSeededByTheAirframe) {
  install("");
  dirt::NamedControls named;
  for (const std::string& name : kNames) named.emplace_back(name, 1.0f);
  d.set_cockpit_controls(controls_text(named));
  const std::string uuids[] = {"", "5a1c0e3f-9d2b-4c6e-8f71-2b3c4d5e6f70", "u-3", "", "u-3", "C-GQMW"};
  // The cases differ where it shows: in the tile column of each mark.
  ASSERT_NE(dirt::seed_of("u-3") % 8, dirt::seed_of(uuids[1]) % 8);
  ASSERT_NE(dirt::seed_of("cockpit") % 8, dirt::seed_of("") % 8);
  ASSERT_NE(dirt::seed_of("cockpit") % 8, dirt::seed_of("u-3") % 8);
  std::vector<dirt::Marks> placed;
  for (const std::string& uuid : uuids) {
    d.set_airframe_uuid(uuid);
    const uint32_t seed = dirt::seed_of(uuid.empty() ? std::string("cockpit") : uuid);
    EXPECT_EQ(d.cockpit.marks, dirt::place_cockpit_marks(d.controls, named, seed, d.cg)) << "'" << uuid << "'";
    placed.push_back(d.cockpit.marks);
  }
  EXPECT_EQ(placed[0], placed[3]);
  EXPECT_EQ(placed[2], placed[4]);
  EXPECT_NE(placed[1], placed[2]);
  EXPECT_NE(placed[0], placed[2]);
}

// Re-placing the grime (a new list, a new uuid) keeps the fade state of the marks that stay:
// the ones shown long ago stay fully shown, only a new one fades in.
TEST_F(DirtRules, ReplacedGrimeKeepsItsFades) {
  install("u-1");
  d.set_cockpit_controls(controls_text({{kNames[0], 1.0f}, {kNames[1], 1.0f}, {kNames[2], 1.0f}}));
  step(0, 0);
  const float shown_at = d.now;
  ASSERT_EQ(d.cockpit.quad_fades.shown, 3u);
  for (int i = 0; i < 8; ++i) step(0, 0);  // the fade-in is long over
  const struct {
    const char* what;
    std::string controls;
    std::string uuid;
    size_t marks;
    bool fades_in;  // the last mark is new and fades in
  } changes[] = {
      {"one name more", controls_text({{kNames[2], 1.0f}, {kNames[0], 1.0f}, {kNames[1], 1.0f}, {kNames[4], 1.0f}}),
       "u-1", 4, true},
      {"another airframe", "", "u-2", 4, false},
      {"one name fewer", controls_text({{kNames[0], 1.0f}, {kNames[1], 1.0f}, {kNames[2], 1.0f}}), "u-2", 3, false},
      {"one name more again", controls_text({{kNames[5], 1.0f}, {kNames[0], 1.0f}, {kNames[1], 1.0f}, {kNames[2], 1.0f}}),
       "u-2", 4, true},
  };
  for (const auto& c : changes) {
    if (!c.controls.empty()) d.set_cockpit_controls(c.controls);
    if (c.uuid != d.airframe_uuid) d.set_airframe_uuid(c.uuid);
    ASSERT_EQ(d.cockpit.marks.quads.size(), c.marks) << c.what;
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(d.cockpit.quad_fades.changed_at[i], shown_at) << c.what << ", mark " << i;
    step(0, 0);
    EXPECT_EQ(d.cockpit.quad_fades.shown, c.marks) << c.what;
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(d.cockpit.quad_fades.alpha(i, d.now), 1.0f) << c.what << ", mark " << i;
    EXPECT_EQ(d.cockpit.quad_fades.alpha(c.marks - 1, d.now), c.fades_in ? 0.0f : 1.0f) << c.what;
    for (int i = 0; i < 8; ++i) step(0, 0);
  }
}

// The cut the worker finished is installed first thing in the step, so that very step shows
// the marks the installation placed, at the levels it was given.
TEST_F(DirtRules, ACutThatBecameReadyIsShownInTheSameStep) {
  const std::string acf = dirt_test::cl650_in(dir / "aircraft");
  d.set_cockpit_controls(controls_text({{kNames[0], 1.0f}, {kNames[3], 0.5f}}));
  d.activate(acf, sim());
  d.set_airframe_uuid("u-1");  // known before the cut is: the installation places the marks
  ASSERT_TRUE(wait_until_ready());
  ASSERT_FALSE(d.interior.present);
  step(1.0f, 1.0f);
  ASSERT_TRUE(d.interior.present);
  const struct {
    const char* what;
    const dirt::MarkFades& fades;
    size_t marks;
  } lists[] = {
      {"strikes", d.windshield.quad_fades, d.windshield.marks.quads.size()},
      {"grit", d.windshield.fine_fades, d.windshield.marks.fine.size()},
      {"carpet", d.cabin.quad_fades, d.cabin.marks.quads.size()},
      {"crumbs", d.cabin.fine_fades, d.cabin.marks.fine.size()},
      {"seats", d.seats.quad_fades, d.seats.marks.quads.size()},
      {"tables", d.tables.quad_fades, d.tables.marks.quads.size()},
      {"grime", d.cockpit.quad_fades, d.cockpit.marks.quads.size()},
  };
  for (const auto& l : lists) {
    EXPECT_GT(l.marks, 0u) << l.what;
    EXPECT_EQ(l.fades.shown, l.marks) << l.what;
    EXPECT_EQ(l.fades.last_change, d.now) << l.what;
  }
  EXPECT_EQ(d.cockpit.marks.quads.size(), 2u);
}

// A deactivation forgets the bug level handed over: after a re-activation, before the
// airframe's identity is known, the companion's unchanged level is handed to the live bugs again.
TEST_F(DirtRules, ReactivationHandsAnUnchangedBugLevelOverAgain) {
  const std::string acf = dirt_test::cl650_in(dir / "aircraft");
  const struct {
    const char* what;
    std::function<void()> between;
  } ways[] = {
      {"deactivate, activate", [&] {
         d.deactivate();
         d.activate(acf, sim());
       }},
      {"activate again", [&] { d.activate(acf, sim()); }},
  };
  for (const auto& way : ways) {
    d.activate(acf, sim());
    step(0.5f, 0.0f);
    ASSERT_EQ(d.bugs.base, 0.5) << way.what;
    d.bugs.fresh = 0.25;
    step(0.5f, 0.0f);  // unchanged: the fresh strikes stay
    ASSERT_EQ(d.bugs.fresh, 0.25) << way.what;
    way.between();
    EXPECT_EQ(d.bug_base, -1.0f) << way.what;
    EXPECT_EQ(d.airframe_uuid, "") << way.what;
    step(0.5f, 0.0f);
    EXPECT_EQ(d.bugs.base, 0.5) << way.what;
    EXPECT_EQ(d.bugs.index(), 0.5) << way.what;
    EXPECT_EQ(d.bug_base, 0.5f) << way.what;
    d.deactivate();
  }
}

// The main door counts as open from a ratio of exactly 0.1; a missing or bad dataref as shut,
// and the lookup is tried again every step.
TEST_F(DirtRules, DoorOpensAtATenth) {
  step(0, 0);
  EXPECT_FALSE(d.door_open);
  EXPECT_EQ(d.door_ref, nullptr);
  const struct {
    float ratio;
    bool good;
    bool open;
  } cases[] = {
      {0.0f, true, false},  {std::nextafter(0.1f, 0.0f), true, false}, {0.1f, true, true},
      {0.05f, true, false}, {std::nextafter(0.1f, 1.0f), true, true},  {1.0f, true, true},
      {1.0f, false, false}, {0.1f, true, true},                          {-0.1f, true, false},
  };
  for (const auto& c : cases) {
    host::set_float(kDoor, c.ratio);
    host::set_good(kDoor, c.good);
    step(0, 0);
    EXPECT_EQ(d.door_open, c.open) << c.ratio << (c.good ? "" : ", bad dataref");
  }
}

// No list from the companion, an empty one or one naming only controls this aircraft lacks:
// the cockpit layer is emptied, unbuilt and silent, and the next step shows no grime.
TEST_F(DirtRules, CockpitEmptiedAndSilentWithoutNamedControls) {
  const std::string named = controls_text({{kNames[0], 1.0f}, {kNames[1], 1.0f}, {kNames[2], 1.0f}});
  // Before the cut is installed there are no controls: nothing is placed, nothing logged.
  size_t mark = host::log_text().size();
  d.set_cockpit_controls(named);
  EXPECT_EQ(since(mark), "");
  EXPECT_TRUE(d.cockpit.marks.quads.empty());
  d.set_cockpit_controls("");
  install("u-1");
  for (const char* text : {"", "[]", "no list at all", "[[\"CL650/none\",1]]"}) {
    d.set_cockpit_controls(named);
    step(0, 0);
    ASSERT_EQ(d.cockpit.quad_fades.shown, 3u) << text;
    mark = host::log_text().size();
    d.set_cockpit_controls(text);
    EXPECT_EQ(since(mark), "") << text;
    EXPECT_FALSE(d.cockpit.built) << text;
    EXPECT_TRUE(d.cockpit.marks.quads.empty()) << text;
    EXPECT_TRUE(d.cockpit.vertices.empty() && d.cockpit.indices.empty()) << text;
    EXPECT_TRUE(d.grimed_names.empty()) << text;
    EXPECT_TRUE(d.grime_parts.empty() && d.grime_blends.empty()) << text;
    step(0, 0);
    EXPECT_EQ(d.cockpit.quad_fades.shown, 0u) << text;
  }
}

// An aircraft named without any folder has its objects in "objects/" of the current folder.
TEST_F(DirtRules, AnAircraftPathWithoutAFolderFindsItsObjects) {
  dirt_test::cl650_in(dir / "aircraft");
  const fs::path was = fs::current_path();
  fs::current_path(dir / "aircraft");
  d.activate("CL650.acf", sim());
  const bool ready = wait_until_ready();
  fs::current_path(was);
  ASSERT_TRUE(ready);
  step(0, 0);
  EXPECT_TRUE(d.windshield.built);
  EXPECT_TRUE(d.cabin.built);
  EXPECT_EQ(d.controls.size(), kNames.size());
}
