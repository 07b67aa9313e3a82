// The dirt effect object in-process on the stand-in simulator: its setters, warnings, the
// per-step update, the layer arrays, and the worker stopped in the middle of a cut.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <thread>

#include "dirt/dirt.h"
#include "host/host.h"
#include "tests/e2e/dirt_aircraft.h"
#include "tests/unit/count_of.h"
#include "tests/unit/dirt_fixture.h"

using namespace qmw;
namespace fs = std::filesystem;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using qmw_test::count_of;

size_t files_in(const fs::path& folder) {
  std::error_code ec;
  size_t n = 0;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
  return n;
}

dirt::Quad quad_at_z(float z) {
  dirt::Quad q;
  for (int k = 0; k < 4; ++k) {
    q.corners[static_cast<size_t>(k)].pos = {static_cast<float>(k), 0.0f, z};
    q.corners[static_cast<size_t>(k)].normal = {0.0f, 0.0f, 1.0f};
    q.corners[static_cast<size_t>(k)].s = 0.125f * static_cast<float>(k);
    q.corners[static_cast<size_t>(k)].t = 0.5f;
  }
  return q;
}

void give_marks(Dirt& d, dirt::Layer& layer, size_t quads, size_t fine) {
  layer.marks.quads.assign(quads, quad_at_z(1.0f));
  layer.marks.fine.assign(fine, quad_at_z(2.0f));
  d.build_arrays(layer, false);
}

class Effect : public qmw_test::DirtTest {
 protected:
  Effect() : DirtTest("dirt_effect") {}

  void step(Dirt& d, float bug, float cabin, float dt = 0.25f) {
    elapsed += 0.25f;
    d.tick(bug, cabin, dirt::Conditions{}, dt, elapsed, false);
  }

  bool step_until_installed(Dirt& d) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!d.interior.present && std::chrono::steady_clock::now() < until) {
      step(d, 0, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return d.interior.present;
  }

  // Holds the worker reading the FIFO Slow_A.obj, runs interrupt, and feeds the FIFO only
  // once the effect has asked the worker to stop (or the interrupt is over: the reader gives
  // up on a FIFO when asked to stop). A worker that went on after that would open Slow_B.obj
  // next, which only the rescuer feeds.
  void interrupt_cut(Dirt& d, const std::function<void()>& interrupt) {
    const std::string acf = dirt_test::cl650_in(dir / "held", {"Slow_A.obj", "Slow_B.obj"});
    d.activate(acf, sim());
    const int a = dirt_test::open_when_read(dir / "held/objects/Slow_A.obj", std::chrono::seconds(30));
    ASSERT_GE(a, 0) << "the worker never opened the first FIFO";
    dirt_test::Rescuer rescuer(dir / "held/objects/Slow_B.obj");
    std::atomic<bool> interrupted{false};
    std::thread feeder([&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!d.stop_requested.load() && !interrupted.load() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      dirt_test::feed(a, dirt_test::fixture_object("Cabin.obj"));
    });
    interrupt();
    interrupted = true;
    feeder.join();
    rescuer.stop();
    EXPECT_FALSE(rescuer.rescued()) << "the worker went on cutting after the stop request";
    EXPECT_FALSE(d.stop_requested.load());
    EXPECT_EQ(count_of(host::log_text(), "dirt: interior installed"), 0u);
  }

  float elapsed = 100.0f;
};

}  // namespace

TEST(DirtEffect, StainsAreSanitised) {
  Dirt d;
  const struct {
    float given;
    float stored;
  } cases[] = {{2.0f, 1.0f}, {-1.0f, 0.0f}, {kNaN, 0.0f}, {0.5f, 0.5f}, {kInf, 0.0f}, {-kInf, 0.0f}, {0.0f, 0.0f}};
  for (const auto& c : cases) {
    d.set_stains(c.given, c.given, c.given, c.given);
    for (float v : d.stains) EXPECT_EQ(v, c.stored) << c.given;
  }
  d.set_stains(0.1f, 0.2f, 0.3f, 0.4f);
  EXPECT_EQ(d.stains[0], 0.1f);
  EXPECT_EQ(d.stains[1], 0.2f);
  EXPECT_EQ(d.stains[2], 0.3f);
  EXPECT_EQ(d.stains[3], 0.4f);
}

TEST(DirtEffect, CutTimeText) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {{0.4, "0.40"}, {123.4, "123."}, {12.345, "12.3"}, {0.0, "0.00"}, {4567.0, "4567"}};
  for (const auto& c : cases) EXPECT_EQ(dirt::cut_time_text(c.seconds), c.text) << c.seconds;
}

TEST_F(Effect, FailLogsAWarningOnlyWhenItChanges) {
  {
    Dirt d;
    d.fail("A");
    d.fail("A");
    EXPECT_EQ(host::log_text(), "[Quenmarrow] WARN dirt: A\n");
  }
  host::reset();
  Dirt d;
  d.fail("");  // nothing recorded yet: an empty text is never logged
  d.fail("A");
  d.fail("B");
  d.fail("A");
  EXPECT_EQ(host::log_text(), "[Quenmarrow] WARN dirt: A\n[Quenmarrow] WARN dirt: B\n[Quenmarrow] WARN dirt: A\n");
}

TEST_F(Effect, StainLevelsMoveAtMostAFullChangeInOneAndAHalfSeconds) {
  Dirt d;
  d.set_stains(1, 1, 1, 1);  // a fixed share of 1: the targets are the levels themselves
  for (int i = 0; i < 5; ++i) step(d, 0, 0, 0.25f);
  EXPECT_EQ(d.stain_targets[0], 1.0f);
  EXPECT_LT(d.dust.shown, 1.0f);
  EXPECT_GT(d.dust.shown, 0.8f);
  step(d, 0, 0, 0.25f);
  for (const dirt::StainSheet* s : {&d.dust, &d.spots, &d.streaks}) {
    EXPECT_EQ(s->target, 1.0f);
    EXPECT_FLOAT_EQ(s->shown, 1.0f) << s->name;
  }
  // A step of no usable length moves the whole way at once.
  for (float dt : {0.0f, kNaN, -1.0f}) {
    d.set_stains(0, 0, 0, 0);
    step(d, 0, 0, dt);
    EXPECT_EQ(d.dust.shown, 0.0f) << dt;
    d.set_stains(1, 1, 1, 1);
    step(d, 0, 0, dt);
    EXPECT_EQ(d.streaks.shown, 1.0f) << dt;
  }
}

TEST_F(Effect, CabinLevelIsClampedAndShowsItsShareOfEveryCabinList) {
  Dirt d;
  give_marks(d, d.cabin, 4, 2);
  give_marks(d, d.seats, 3, 0);
  give_marks(d, d.tables, 2, 2);
  give_marks(d, d.cockpit, 5, 0);
  const struct {
    float level;
    float stored;
    size_t cabin, crumbs, seats, tables, table_crumbs;
  } cases[] = {{1.4f, 1.0f, 4, 2, 3, 2, 2},   {-0.3f, 0.0f, 0, 0, 0, 0, 0}, {0.5f, 0.5f, 2, 1, 2, 1, 1},
               {kNaN, 0.0f, 0, 0, 0, 0, 0},   {kInf, 0.0f, 0, 0, 0, 0, 0}};
  for (const auto& c : cases) {
    step(d, 0, c.level);
    EXPECT_EQ(d.cabin_wear, c.stored) << c.level;
    EXPECT_EQ(d.cabin.quad_fades.shown, c.cabin) << c.level;
    EXPECT_EQ(d.cabin.fine_fades.shown, c.crumbs) << c.level;
    EXPECT_EQ(d.seats.quad_fades.shown, c.seats) << c.level;
    EXPECT_EQ(d.tables.quad_fades.shown, c.tables) << c.level;
    EXPECT_EQ(d.tables.fine_fades.shown, c.table_crumbs) << c.level;
    EXPECT_EQ(d.cockpit.quad_fades.shown, 5u);  // every grime mark, whatever the cabin level
  }
}

TEST_F(Effect, BugLevelIsHandedOverOnlyWhenItChanges) {
  Dirt d;
  give_marks(d, d.windshield, 10, 4);
  d.bugs.fresh = 0.3;
  step(d, -1.0f, 0);  // equals the start value: not handed over
  EXPECT_EQ(d.bug_base, -1.0f);
  EXPECT_EQ(d.bugs.fresh, 0.3);
  step(d, kNaN, 0);  // taken as 0, a change: a fresh start
  EXPECT_EQ(d.bug_base, 0.0f);
  EXPECT_EQ(d.bugs.fresh, 0.0);
  d.bugs.fresh = 0.2;
  step(d, kInf, 0);  // 0 again: the fresh strikes stay
  EXPECT_EQ(d.bugs.fresh, 0.2);
  step(d, 0.5f, 0);
  EXPECT_EQ(d.bugs.base, 0.5);
  EXPECT_EQ(d.windshield.quad_fades.shown, 5u);  // strikes and grit follow the bug level
  EXPECT_EQ(d.windshield.fine_fades.shown, 2u);
  d.place_marks();  // no uuid: nothing happens, the level is not asked for again
  EXPECT_EQ(d.bug_base, 0.5f);
}

TEST_F(Effect, BuildArraysLayout) {
  Dirt d;
  d.cabin.lift = 0.25f;
  d.cabin.marks.quads = {quad_at_z(1), quad_at_z(1), quad_at_z(1)};
  d.cabin.marks.fine = {quad_at_z(2), quad_at_z(2)};
  d.build_arrays(d.cabin, false);
  ASSERT_EQ(d.cabin.vertices.size(), 100u);  // 20 corners of 5 floats
  ASSERT_EQ(d.cabin.indices.size(), 30u);
  EXPECT_EQ(d.cabin.colours, std::vector<float>(80, 0.0f));
  EXPECT_EQ(std::vector<uint32_t>(d.cabin.indices.begin(), d.cabin.indices.begin() + 6),
            (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(std::vector<uint32_t>(d.cabin.indices.begin() + 18, d.cabin.indices.begin() + 24),
            (std::vector<uint32_t>{12, 13, 14, 12, 14, 15}));
  // Corner 13 (the second of the first fine mark): lifted along its normal, then s and t.
  const float* c = &d.cabin.vertices[13 * 5];
  EXPECT_EQ(c[0], 1.0f);
  EXPECT_EQ(c[2], 2.25f);
  EXPECT_EQ(c[3], 0.125f);
  EXPECT_EQ(c[4], 0.5f);
  EXPECT_TRUE(d.cabin.dirty);
  EXPECT_EQ(d.cabin.quad_fades.changed_at.size(), 3u);
  EXPECT_EQ(d.cabin.fine_fades.changed_at.size(), 2u);

  // Keeping: the marks that remain keep their fade state; without, the state starts afresh.
  d.cabin.quad_fades.update(3, 7.0f);
  d.cabin.marks.quads.pop_back();
  d.build_arrays(d.cabin, true);
  EXPECT_EQ(d.cabin.quad_fades.shown, 2u);
  EXPECT_EQ(d.cabin.quad_fades.changed_at[0], 7.0f);
  EXPECT_EQ(d.cabin.vertices.size(), 80u);
  d.build_arrays(d.cabin, false);
  EXPECT_EQ(d.cabin.quad_fades.shown, 0u);
}

TEST(DirtEffect, AStoppedCutEndsEarlyAndSaysSo) {
  const std::string acf = QMW_FIXTURES "/aircraft/Fixture.acf";
  const dirt::AcfObjects objects = dirt::acf_objects(acf, dirt::objects_dir_of(acf));
  const std::atomic<bool> stop{true};
  const dirt::InteriorCut cut = dirt::cut_interior(acf, objects, &stop);
  EXPECT_EQ(cut.problem, "the interior cut was stopped");
  EXPECT_FALSE(cut.has_windshield);
  EXPECT_TRUE(cut.controls.empty());
  const std::atomic<bool> go{false};
  const dirt::InteriorCut whole = dirt::cut_interior(acf, objects, &go);
  EXPECT_EQ(whole.problem, "");
  EXPECT_EQ(whole.controls.size(), 6u);
}

TEST_F(Effect, DeactivationStopsARunningCutWhichPublishesAndCachesNothing) {
  Dirt d;
  interrupt_cut(d, [&] { d.deactivate(); });
  EXPECT_FALSE(d.active);
  EXPECT_FALSE(d.ready.load());
  EXPECT_EQ(d.pending, nullptr);
  EXPECT_EQ(files_in(cache_dir()), 0u);
  step(d, 0, 0);
  EXPECT_FALSE(d.windshield.built);
}

TEST_F(Effect, DisableDuringACutStopsIt) {
  Dirt d;
  enable(d);
  ASSERT_TRUE(d.registered);
  interrupt_cut(d, [&] { d.disable(); });
  EXPECT_FALSE(d.registered);
  EXPECT_FALSE(d.active);
  EXPECT_EQ(files_in(cache_dir()), 0u);
}

TEST_F(Effect, ASecondActivationDropsTheFirstCutAndInstallsItsOwn) {
  Dirt d;
  const std::string plain = dirt_test::cl650_in(dir / "plain");
  interrupt_cut(d, [&] { d.activate(plain, sim()); });
  EXPECT_TRUE(d.active);
  ASSERT_TRUE(step_until_installed(d));
  EXPECT_EQ(d.acf_path, plain);
  EXPECT_EQ(count_of(host::log_text(), "dirt: interior installed ("), 1u);
  EXPECT_EQ(d.controls.size(), 6u);
  // Only the second aircraft's cut was cached.
  EXPECT_EQ(files_in(cache_dir()), 1u);
  const std::string key = dirt::interior_cache_key(plain, dirt::acf_objects(plain, dirt::objects_dir_of(plain)));
  EXPECT_TRUE(fs::exists(dirt::interior_cache_path(sim(), key)));
}

// A cut handed to the installation directly: its notes and problem, the sheets over the glass,
// no carpet, then the uuid's placements, the switch and what a deactivation keeps.
TEST_F(Effect, InstallSetUuidAndDeactivateFollowTheirOrder) {
  auto vertex = [](float x, float y, float s, float t) {
    dirt::MeshVertex v;
    v.pos = {x, y, -7.0f};
    v.normal = {0.0f, 0.0f, 1.0f};
    v.s = s;
    v.t = t;
    return v;
  };
  dirt::Panes glass;
  glass.vertices = {vertex(-1, 0, 0, 0), vertex(1, 0, 1, 0), vertex(1, 1, 1, 1), vertex(-1, 1, 0, 1)};
  glass.indices = {0, 1, 2, 0, 2, 3};
  glass.s_max = glass.t_max = 1.0f;
  glass.extent_s = 2.0f;
  glass.extent_t = 1.0f;
  dirt::InteriorCut cut;
  cut.has_windshield = true;
  cut.windshield = glass;
  cut.seats = glass;
  cut.cg = {0.5f, 1.0f, 2.0f};
  cut.notes = {"note one", "note two"};
  cut.problem = "a problem";
  cut.seconds = 0.4;

  std::size_t mark = 0;
  const auto since = [&] { return host::log_text().substr(mark); };
  Dirt d;
  enable(d);
  d.active = true;
  d.controls_text = "[[a,1]]";
  mark = host::log_text().size();
  d.install(cut);
  EXPECT_EQ(since(),
            "[Quenmarrow] INFO dirt: note one\n"
            "[Quenmarrow] INFO dirt: note two\n"
            "[Quenmarrow] WARN dirt: a problem\n"
            "[Quenmarrow] INFO dirt: stain sheets built over 4 pane vertices\n"
            "[Quenmarrow] WARN dirt: no carpet found in the aircraft's objects\n"
            "[Quenmarrow] INFO dirt: interior installed (0.40 s of cutting)\n");
  EXPECT_EQ(d.cg, (dirt::Vec3{0.5f, 1.0f, 2.0f}));
  EXPECT_TRUE(d.windshield.built && d.seats.built && !d.cabin.built && !d.tables.built);
  EXPECT_TRUE(d.interior.present && d.interior.dirty);
  EXPECT_TRUE(d.windshield.marks.quads.empty());  // no uuid yet

  // The uuid places at once, and again when it is handed over unchanged.
  for (int i = 0; i < 2; ++i) {
    mark = host::log_text().size();
    d.bug_base = 0.5f;
    d.set_airframe_uuid("u-1");
    const std::string log = since();
    EXPECT_EQ(count_of(log, " grit placed for u-1 ("), 1u) << log;
    EXPECT_EQ(count_of(log, " seat marks placed for u-1 ("), 1u) << log;
    EXPECT_EQ(count_of(log, "carpet"), 0u) << log;
    EXPECT_EQ(d.bug_base, -1.0f);
  }
  EXPECT_FALSE(d.windshield.marks.quads.empty());

  // The same cockpit text, or the switch at its present value, does nothing.
  mark = host::log_text().size();
  d.set_cockpit_controls("[[a,1]]");
  d.set_effect_on(true);
  EXPECT_EQ(since(), "");

  d.stains[0] = 0.5f;
  d.dust.shown = 0.3f;
  d.set_airframe_uuid("u-1");
  d.deactivate();
  EXPECT_FALSE(d.active);
  EXPECT_EQ(d.airframe_uuid, "");
  EXPECT_EQ(d.cg, (dirt::Vec3{0.5f, 1.0f, 2.0f}));  // kept
  EXPECT_EQ(d.controls_text, "[[a,1]]");            // kept
  EXPECT_TRUE(d.fuselage.present);                  // kept
  EXPECT_EQ(d.last_failure, "a problem");           // kept
  EXPECT_EQ(d.stains[0], 0.0f);
  EXPECT_EQ(d.bug_base, -1.0f);
  for (const dirt::StainSheet* s : {&d.dust, &d.spots, &d.streaks}) {
    EXPECT_TRUE(s->vertices.empty() && s->indices.empty());
    EXPECT_EQ(s->shown, 0.0f);
    EXPECT_FALSE(s->name.empty());
  }
  for (const dirt::Layer* l : {&d.windshield, &d.cabin, &d.seats, &d.tables, &d.cockpit}) {
    EXPECT_FALSE(l->built);
    EXPECT_TRUE(l->marks.quads.empty() && l->vertices.empty() && l->panes.indices.empty());
    EXPECT_FALSE(l->atlas.empty());
  }
  EXPECT_FALSE(d.interior.present);
  EXPECT_TRUE(d.interior.mesh.indices.empty());
  d.disable();
}
