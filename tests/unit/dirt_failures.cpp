// The dirt effect when memory runs out: each allocation of the installation, and of the
// worker's cut, is made to fail in turn. The installation is all or nothing, a failure of
// either is reported once through the effect's warning, and the next activation starts afresh.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dirt/dirt.h"
#include "host/host.h"
#include "tests/e2e/dirt_aircraft.h"
#include "tests/unit/count_of.h"
#include "tests/unit/dirt_fixture.h"
#include "tests/unit/alloc_probe.h"

using namespace qmw;
namespace fs = std::filesystem;

namespace {

constexpr const char* kInstallFailed = "[Quenmarrow] WARN dirt: the interior could not be installed: out of memory\n";
constexpr const char* kCutFailed = "[Quenmarrow] WARN dirt: the interior cut failed: out of memory\n";

using qmw_test::count_of;

// Nothing of a cut is left in the effect.
void expect_nothing_installed(const Dirt& d) {
  for (const dirt::Layer* l : {&d.windshield, &d.cabin, &d.seats, &d.tables, &d.cockpit}) {
    EXPECT_FALSE(l->built) << l->name;
    EXPECT_TRUE(l->panes.indices.empty() && l->marks.quads.empty() && l->marks.fine.empty()) << l->name;
    EXPECT_TRUE(l->vertices.empty() && l->indices.empty()) << l->name;
  }
  for (const dirt::StainSheet* s : {&d.dust, &d.spots, &d.streaks}) {
    EXPECT_TRUE(s->vertices.empty() && s->indices.empty()) << s->name;
  }
  EXPECT_FALSE(d.interior.present);
  EXPECT_TRUE(d.interior.mesh.indices.empty() && d.interior.parts.empty() && d.interior.xyz.empty());
  EXPECT_TRUE(d.controls.empty());
  EXPECT_FALSE(d.cut_from_cache);
}

class Failures : public qmw_test::DirtTest {
 protected:
  Failures() : DirtTest("dirt_failures") {}
  void SetUp() override {
    DirtTest::SetUp();
    acf = dirt_test::cl650_in(dir / "plane");
  }

  // Steps until the cut is installed or a failure is reported, for at most 30 s.
  void step_until_done(Dirt& d, size_t mark) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!d.interior.present && host::log_text().find("WARN dirt: the interior", mark) == std::string::npos &&
           std::chrono::steady_clock::now() < until) {
      elapsed += 0.25f;
      d.tick(0, 0, dirt::Conditions{}, 0.25f, elapsed, false);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::vector<fs::path> cache_files() const {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(cache_dir(), ec)) files.push_back(entry.path());
    return files;
  }

  std::string acf;
  float elapsed = 100.0f;
};

// What an installation built, counted.
std::vector<size_t> built_of(const Dirt& d) {
  std::vector<size_t> counts;
  for (const dirt::Layer* l : {&d.windshield, &d.cabin, &d.seats, &d.tables, &d.cockpit}) {
    counts.insert(counts.end(), {l->built ? 1u : 0u, l->panes.indices.size(), l->marks.quads.size(),
                                 l->marks.fine.size(), l->vertices.size()});
  }
  for (const dirt::StainSheet* s : {&d.dust, &d.spots, &d.streaks}) counts.push_back(s->vertices.size());
  counts.insert(counts.end(), {d.interior.present ? 1u : 0u, d.interior.mesh.indices.size(), d.interior.parts.size(),
                               d.interior.xyz.size(), d.controls.size(), d.grime_parts.size()});
  return counts;
}

// Each allocation of the installation, the placement of marks and grime included, fails in
// turn: every time, the effect is either left as after a deactivation with one warning, or
// (when only a log line was lost: the simulator's log swallows its own faults) whole.
TEST_F(Failures, InstallationIsAllOrNothing) {
  const dirt::InteriorCut cut = dirt::cut_interior(acf, dirt::acf_objects(acf, dirt::objects_dir_of(acf)));
  ASSERT_TRUE(cut.has_windshield);
  ASSERT_FALSE(cut.carpet.indices.empty());
  ASSERT_FALSE(cut.controls.empty());
  // Only the hand-over and installation fail: the n-th allocation from its start (0: none).
  const auto install = [&](Dirt& d, int64_t n) {
    enable(d);
    d.active = true;
    d.airframe_uuid = "u-1";  // the installation places the marks too
    d.pending = std::make_unique<dirt::InteriorCut>(cut);
    d.ready = true;
    if (n > 0) alloc_probe::arm(n, alloc_probe::Scope::ThisThread);
    d.wait_for_assets();
    return alloc_probe::disarm();
  };
  std::vector<size_t> whole;
  {
    Dirt d;
    install(d, 0);
    ASSERT_TRUE(d.interior.present && d.windshield.built && d.cabin.built);
    ASSERT_FALSE(d.windshield.marks.quads.empty());
    whole = built_of(d);
  }
  int64_t n = 1;
  int64_t undone = 0;
  for (;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    Dirt d;
    const size_t mark = host::log_text().size();
    const bool failed = install(d, n);
    const std::string log = host::log_text().substr(mark);
    if (!failed || count_of(log, "WARN dirt: the interior could not be installed") == 0) {
      EXPECT_EQ(built_of(d), whole) << log;
      EXPECT_EQ(count_of(log, "WARN"), 0u) << log;
      if (!failed) break;
      continue;
    }
    ++undone;
    expect_nothing_installed(d);
    EXPECT_FALSE(d.active);
    EXPECT_TRUE(d.airframe_uuid.empty());
    // The warning comes last, once: whatever the installation had logged did not stand.
    ASSERT_GE(log.size(), std::string(kInstallFailed).size()) << log;
    EXPECT_EQ(log.substr(log.size() - std::string(kInstallFailed).size()), kInstallFailed) << log;
    EXPECT_EQ(count_of(log, "WARN dirt: the interior could not be installed"), 1u) << log;
    // Nothing more happens on later steps.
    const size_t later = host::log_text().size();
    d.tick(0, 0, dirt::Conditions{}, 0.25f, 101.0f, false);
    EXPECT_EQ(host::log_text().substr(later), "");
    if (HasFailure()) break;
  }
  EXPECT_GT(undone, 20);  // the installation does allocate: failures were tried
}

// Each allocation of the worker fails in turn. Those that the readers take in their stride
// (an object that cannot be read, a cache that misses or cannot be written) still give an
// installed cut; every other one is handed over and reported once, nothing is installed, and
// the next activation starts afresh.
TEST_F(Failures, WorkerFailuresAreReportedOnce) {
  int64_t reported = 0;
  int64_t n = 1;
  for (;; n += n < 200 ? 1 : 7) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    fs::remove_all(cache_dir());
    Dirt d;
    enable(d);
    const size_t mark = host::log_text().size();
    alloc_probe::arm(n, alloc_probe::Scope::OtherThreads);
    d.activate(acf, sim());
    step_until_done(d, mark);
    const bool failed = alloc_probe::disarm();
    const std::string log = host::log_text().substr(mark);
    if (!failed) {
      EXPECT_TRUE(d.interior.present);
      EXPECT_EQ(count_of(log, "WARN"), 0u) << log;
      break;
    }
    if (count_of(log, kCutFailed) == 1) {
      ++reported;
      expect_nothing_installed(d);
      EXPECT_EQ(count_of(log, "WARN"), 1u) << log;
      EXPECT_EQ(count_of(log, "dirt: interior installed"), 0u) << log;
      EXPECT_FALSE(d.ready.load());
      const size_t later = host::log_text().size();
      for (int i = 0; i < 4; ++i) d.tick(0, 0, dirt::Conditions{}, 0.25f, 101.0f + static_cast<float>(i), false);
      EXPECT_EQ(host::log_text().substr(later), "");
    } else {
      EXPECT_TRUE(d.interior.present) << log;
      EXPECT_EQ(count_of(log, "WARN dirt: the interior"), 0u) << log;
      // A file that is there but could not be read this time: the cut is not cached.
      for (const char* name : {"Glass_Exterior.obj", "Cabin.obj", "Cockpit.obj"}) {
        if (log.find("dirt: cannot read " + (dir / "plane/objects" / name).string() + "\n") == std::string::npos) {
          continue;
        }
        EXPECT_EQ(count_of(log, "INFO dirt: the cut is not cached: a file of the aircraft could not be read\n"), 1u)
            << log;
        EXPECT_EQ(count_of(log, "dirt: the cut cached at "), 0u) << log;
        EXPECT_TRUE(cache_files().empty()) << name;
      }
    }
    // Never a fresh cache file left half-written beside its place.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(cache_dir(), ec)) {
      EXPECT_EQ(entry.path().extension(), ".bin") << entry.path();
    }
    if (HasFailure()) break;
  }
  EXPECT_GT(reported, 0);
  // A failure is not remembered: the next activation cuts afresh and installs.
  Dirt d;
  enable(d);
  d.activate(acf, sim());
  step_until_done(d, host::log_text().size());
  EXPECT_TRUE(d.interior.present);
}

// One allocation that fails while the worker reads a file that is there: the cockpit object,
// which then "cannot be read" and leaves the cut without the cockpit's controls, or the .acf
// the second time, for its centre of gravity, which leaves the cut on the default centre. Such
// a cut says nothing of the aircraft's files: it is installed for this session but not cached,
// and the next load cuts again and gets them all; only that whole cut is cached and read back
// by the load after it.
TEST_F(Failures, ACutMadeWithoutAFileThatIsThereIsNotCached) {
  const std::string cockpit = (dir / "plane/objects/Cockpit.obj").string();
  const dirt::InteriorCut whole = dirt::cut_interior(acf, dirt::acf_objects(acf, dirt::objects_dir_of(acf)));
  ASSERT_FALSE(whole.controls.empty());
  ASSERT_FALSE(whole.unread_files);
  const std::string summary = whole.notes.back();
  ASSERT_NE(summary.find(" interior objects read: "), std::string::npos) << summary;
  const dirt::Vec3 default_cg{0, 0.6096f, 9.6058f};  // a cut's centre when the .acf gives none
  ASSERT_NE(whole.cg, default_cg);

  struct Case {
    const char* read;
    // The failed allocation fell in this read.
    std::function<bool(const Dirt&, const std::string& log)> failed_in;
    // What the cut made without it lacks.
    std::function<void(const Dirt&, const std::string& log)> expect_short;
  };
  const Case cases[] = {
      {"the cockpit object",
       [&](const Dirt&, const std::string& log) {
         return log.find("INFO dirt: cannot read " + cockpit + "\n") != std::string::npos;
       },
       [&](const Dirt& d, const std::string& log) {
         EXPECT_LT(d.controls.size(), whole.controls.size()) << log;
         EXPECT_EQ(count_of(log, summary), 0u) << log;
       }},
      {"the .acf for its centre of gravity",
       [&](const Dirt& d, const std::string&) { return d.interior.present && d.cg != whole.cg; },
       [&](const Dirt& d, const std::string& log) {
         EXPECT_EQ(d.cg, default_cg);
         // Every object was read as for the whole cut.
         for (const std::string& note : whole.notes) EXPECT_EQ(count_of(log, "INFO dirt: " + note + "\n"), 1u) << log;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    // The first allocation of the worker's that falls in the read.
    bool found = false;
    for (int64_t n = 1; !found && !HasFailure(); ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      fs::remove_all(cache_dir());
      Dirt d;
      enable(d);
      size_t mark = host::log_text().size();
      alloc_probe::arm(n, alloc_probe::Scope::OtherThreads);
      d.activate(acf, sim());
      step_until_done(d, mark);
      ASSERT_TRUE(alloc_probe::disarm()) << "the worker ended before any allocation in the read failed";
      std::string log = host::log_text().substr(mark);
      if (!c.failed_in(d, log)) continue;
      found = true;
      EXPECT_TRUE(d.interior.present) << log;
      c.expect_short(d, log);
      EXPECT_EQ(count_of(log, "INFO dirt: the cut is not cached: a file of the aircraft could not be read\n"), 1u)
          << log;
      EXPECT_EQ(count_of(log, "WARN"), 0u) << log;
      EXPECT_TRUE(cache_files().empty()) << log;

      // The next load cuts again, with every object, all the cockpit's controls and the centre.
      mark = host::log_text().size();
      d.activate(acf, sim());
      step_until_done(d, mark);
      log = host::log_text().substr(mark);
      EXPECT_EQ(count_of(log, "INFO dirt: interior installed ("), 1u) << log;
      EXPECT_EQ(count_of(log, "INFO dirt: " + summary + "\n"), 1u) << log;
      EXPECT_EQ(d.controls.size(), whole.controls.size());
      EXPECT_EQ(d.cg, whole.cg);
      EXPECT_EQ(count_of(log, "INFO dirt: the cut cached at "), 1u) << log;
      EXPECT_EQ(cache_files().size(), 1u);

      // And the load after that reads the whole cut back.
      mark = host::log_text().size();
      d.activate(acf, sim());
      step_until_done(d, mark);
      log = host::log_text().substr(mark);
      EXPECT_EQ(count_of(log, "INFO dirt: interior installed from the cache ("), 1u) << log;
      EXPECT_EQ(d.controls.size(), whole.controls.size());
      EXPECT_EQ(d.cg, whole.cg);
    }
    EXPECT_TRUE(found);
  }
}

}  // namespace
