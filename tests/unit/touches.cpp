#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/host.h"
#include "interior/touches.h"

using namespace qmw;
using dirt::Control;
using dirt::ControlKind;

namespace {

Control control(const std::string& name, ControlKind kind) {
  Control c;
  c.name = name;
  c.kind = kind;
  return c;
}

// One watcher over one control whose dataref starts at value.
struct Rig {
  Touches touches;
  std::string name;
  explicit Rig(ControlKind kind, float value = 0, bool snd = false) : name("CL650/overhead/c") {
    host::reset();
    host::set_float(name, value);
    if (snd) host::set_float(name + "_snd", 0);
    touches.bind({control(name, kind)});
    touches.tick(0.1f);  // the priming sample
  }
  // Sets the value and takes one sample of dt seconds.
  void at(float value, float dt = 0.1f) {
    host::set_float(name, value);
    touches.tick(dt);
  }
  uint32_t count() const { return touches.watched[0].touches; }
};

}  // namespace

TEST(Touches, BindAndPrime) {
  host::reset();
  host::set_float("CL650/overhead/a", 1);
  host::set_floats("CL650/glareshield/mode", {0, 0, 0});
  Touches t;
  t.touches_total = 9;
  t.since_sample = 0.03f;
  t.bind({control("CL650/overhead/a", ControlKind::Switch), control("CL650/overhead/missing", ControlKind::Key),
          control("CL650/glareshield/mode", ControlKind::Switch)});
  ASSERT_EQ(t.watched.size(), 2u);
  EXPECT_EQ(t.touches_total, 0u);
  EXPECT_EQ(t.since_sample, 0.03f);  // bind leaves the sampling clock alone
  EXPECT_EQ(t.watched[0].snd_ref, nullptr);
  EXPECT_EQ(t.watched[0].still_time, 1.0f);
  EXPECT_EQ(t.watched[0].since_touch, 0.2f);
  t.tick(0.1f);
  EXPECT_TRUE(t.watched[0].primed);
  EXPECT_EQ(t.watched[0].rest_value, 1.0f);
  EXPECT_EQ(t.touches_total, 0u);  // the first sample never counts
  // An array dataref is watched through its first element.
  host::set_floats("CL650/glareshield/mode", {1, 0, 0});
  host::set_float("CL650/overhead/a", 0);
  t.tick(0.1f);
  EXPECT_EQ(t.watched[1].touches, 1u);
  EXPECT_EQ(t.touches_total, 2u);
  t.unbind();
  EXPECT_TRUE(t.watched.empty());
  EXPECT_EQ(t.touches_total, 0u);
}

TEST(Touches, OrphanedDatarefsAreNotWatched) {
  // An aircraft plugin reloading leaves its datarefs as orphans that read 0: watched, a
  // switch at 1 would prime at 0 and count a touch when its value comes back.
  host::reset();
  host::set_float("CL650/overhead/a", 1);
  host::set_float("CL650/overhead/a_snd", 0);
  host::set_float("CL650/overhead/b", 1);
  host::set_float("CL650/overhead/b_snd", 0);
  host::orphan_dataref("CL650/overhead/a");
  host::orphan_dataref("CL650/overhead/b_snd");
  ASSERT_NE(XPLMFindDataRef("CL650/overhead/a"), nullptr);  // found, as in the simulator
  Touches t;
  t.bind({control("CL650/overhead/a", ControlKind::Switch), control("CL650/overhead/b", ControlKind::Switch)});
  ASSERT_EQ(t.watched.size(), 1u);
  EXPECT_EQ(t.watched[0].control.name, "CL650/overhead/b");
  EXPECT_EQ(t.watched[0].snd_ref, nullptr);  // an orphaned companion is none
  t.tick(0.1f);
  host::set_float("CL650/overhead/a", 1);  // the owner is back
  host::set_float("CL650/overhead/b_snd", 1);
  t.tick(0.1f);
  EXPECT_EQ(t.touches_total, 0u);
}

TEST(Touches, SamplingClock) {
  Rig r(ControlKind::Switch);
  // Ticks of 0.02 s sample on every third call, when 0.06 s have gathered.
  host::set_float(r.name, 1);
  r.touches.tick(0.02f);
  r.touches.tick(0.02f);
  EXPECT_EQ(r.count(), 0u);
  r.touches.tick(0.02f);
  EXPECT_EQ(r.count(), 1u);
  EXPECT_EQ(r.touches.since_sample, 0.0f);
}

TEST(Touches, KindsAndDebounce) {
  {  // a switch flipped twice within 0.2 s counts once; 0.25 s apart, twice
    Rig r(ControlKind::Switch);
    r.at(1, 0.1f);
    r.at(0, 0.1f);
    EXPECT_EQ(r.count(), 1u);
    Rig s(ControlKind::Switch);
    s.at(1, 0.25f);
    s.at(0, 0.25f);
    EXPECT_EQ(s.count(), 2u);
  }
  {  // a knob turned for 3 s counts once; after resting 1 s it counts again
    Rig r(ControlKind::Knob);
    for (int i = 1; i <= 30; ++i) r.at(static_cast<float>(i), 0.1f);
    EXPECT_EQ(r.count(), 1u);
    for (int i = 0; i < 10; ++i) r.at(30, 0.1f);
    r.at(31, 0.1f);
    EXPECT_EQ(r.count(), 2u);
  }
  {  // a key counts when pressed, not when released
    Rig r(ControlKind::Key);
    r.at(1, 0.3f);
    r.at(0, 0.3f);
    EXPECT_EQ(r.count(), 1u);
    r.at(1, 0.3f);
    EXPECT_EQ(r.count(), 2u);
  }
  {  // a key first sampled at 1 counts when it first moves away from 1
    Rig r(ControlKind::Key, 1);
    r.at(0, 0.3f);
    EXPECT_EQ(r.count(), 1u);
    r.at(1, 0.3f);
    EXPECT_EQ(r.count(), 1u);
  }
  {  // a companion change counts for any kind, even a key going back to rest
    Rig r(ControlKind::Key, 0, true);
    r.at(1, 0.3f);
    host::set_float(r.name + "_snd", 1);
    r.at(0, 0.3f);
    EXPECT_EQ(r.count(), 2u);
    host::set_float(r.name + "_snd", 2);
    r.touches.tick(0.3f);
    EXPECT_EQ(r.count(), 3u);
    EXPECT_EQ(r.touches.touches_total, 3u);
  }
}

TEST(Touches, DrainLines) {
  host::reset();
  Touches t;
  EXPECT_TRUE(t.drain_lines(1800).empty());
  std::vector<Control> controls;
  for (int i = 0; i < 60; ++i) {
    const std::string name = "CL650/overhead/control_with_a_long_name_" + std::to_string(100 + i);
    host::set_float(name, 0);
    controls.push_back(control(name, i % 2 ? ControlKind::Knob : ControlKind::Switch));
  }
  t.bind(controls);
  for (auto& w : t.watched) w.touches = 3;
  t.watched[0].touches = 130;
  const std::vector<std::string> lines = t.drain_lines(1800);
  ASSERT_GT(lines.size(), 1u);
  size_t items = 0;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 1799u);
    EXPECT_EQ(line.rfind("{\"controls\":[{", 0), 0u) << line;
    EXPECT_EQ(line.find(' '), std::string::npos);
    const auto json = nlohmann::json::parse(line);
    ASSERT_EQ(json.size(), 1u);
    for (const auto& item : json["controls"]) {
      ASSERT_EQ(item.size(), 3u);
      const size_t i = items++;
      EXPECT_EQ(item["id"], controls[i].name);
      EXPECT_EQ(item["kind"], i % 2 ? "knob" : "switch");
      EXPECT_EQ(item["n"], i == 0 ? 120 : 3);
    }
  }
  EXPECT_EQ(items, 60u);
  EXPECT_TRUE(t.drain_lines(1800).empty());  // drained; the 10 past 120 are lost

  // An item longer than the limit forms a line of its own.
  t.watched[0].touches = 1;
  t.watched[1].touches = 1;
  const auto tiny = t.drain_lines(10);
  ASSERT_EQ(tiny.size(), 2u);
  EXPECT_EQ(tiny[1], "{\"controls\":[{\"id\":\"" + controls[1].name + "\",\"kind\":\"knob\",\"n\":1}]}");
}

// Two items share a line while the line stays below the limit: a limit one byte above the
// joined line keeps them together, the limit equal to the line's length splits them.
TEST(Touches, DrainSplitsExactlyAtTheLimit) {
  host::reset();
  const std::vector<Control> controls = {control("CL650/a", ControlKind::Switch), control("CL650/b", ControlKind::Knob)};
  for (const Control& c : controls) host::set_float(c.name, 0);
  const std::string first = R"({"id":"CL650/a","kind":"switch","n":1})";
  const std::string second = R"({"id":"CL650/b","kind":"knob","n":2})";
  const std::string joined = "{\"controls\":[" + first + "," + second + "]}";
  struct Case {
    std::size_t max_bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {joined.size() + 1, {joined}},
      {joined.size(), {"{\"controls\":[" + first + "]}", "{\"controls\":[" + second + "]}"}},
  };
  for (const Case& c : cases) {
    Touches t;
    t.bind(controls);
    t.watched[0].touches = 1;
    t.watched[1].touches = 2;
    EXPECT_EQ(t.drain_lines(c.max_bytes), c.lines) << c.max_bytes;
  }
}

