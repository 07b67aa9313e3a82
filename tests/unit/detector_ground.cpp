// Doors, refuelling and parking, driven by short sample scripts.
#include <gtest/gtest.h>

#include "detector_script.h"

using qmw::DoorSource;
using qmw::test::Script;
using qmw::test::types;
using Types = std::vector<std::string>;

TEST(DetectorDoors, PrimeThresholdOrderAndWeather) {
  Script sc;
  sc.run();  // no door values: nothing primed
  sc.s.doors_known = true;
  sc.s.doors[0] = 1.0f;  // already open at the first door values
  EXPECT_TRUE(sc.run().empty());
  sc.s.doors[0] = 0.0f;
  auto e = sc.run();
  ASSERT_EQ(types(e), (Types{"door_close"}));
  EXPECT_EQ(e[0].data, R"({"door":"main","on_ground":true})");

  std::vector<std::pair<float, Types>> cabin = {
      {0.05f, {}}, {0.1f, {}}, {0.11f, {"door_open"}}, {0.1f, {"door_close"}}, {std::nanf(""), {}}};
  for (auto& [ratio, want] : cabin) {
    sc.s.doors[1] = ratio;
    EXPECT_EQ(types(sc.run()), want) << ratio;
  }

  sc.s.environment_known = true;
  sc.s.precipitation = 0.456f;
  sc.s.on_dusty = 0.1f;
  sc.s.doors[2] = 1.0f;
  sc.s.doors[0] = 0.5f;
  sc.s.on_ground = false;
  e = sc.run();
  ASSERT_EQ(types(e), (Types{"door_open", "door_open"}));
  EXPECT_EQ(e[0].data, R"({"door":"main","on_ground":false,"precipitation":0.46,"on_dusty":0.10})");
  EXPECT_EQ(qmw::test::keys(e[1].data), (Types{"door", "on_ground", "precipitation", "on_dusty"}));
  EXPECT_EQ(nlohmann::json::parse(e[1].data)["door"], "cargo");
}

TEST(DetectorDoors, SourceChangePrimesAgainWithoutEvents) {
  Script sc;
  sc.s.doors_known = true;
  sc.s.doors[0] = 0.0f;  // the simulator's ratio: main door only
  sc.detector.set_door_source(DoorSource::Simulator);
  sc.run(2);
  // The aircraft's three doors appear, cabin and cargo already open.
  sc.detector.set_door_source(DoorSource::Aircraft);
  sc.s.doors[1] = 1.0f;
  sc.s.doors[2] = 1.0f;
  EXPECT_TRUE(sc.run().empty());
  sc.s.doors[1] = 0.0f;
  EXPECT_EQ(types(sc.run()), (Types{"door_close"}));
  // Back to the simulator's ratio (aircraft doors lost): again no events for unmoved doors.
  sc.detector.set_door_source(DoorSource::Simulator);
  sc.s.doors[2] = 0.0f;
  EXPECT_TRUE(sc.run().empty());
  sc.detector.set_door_source(DoorSource::Simulator);  // same source: nothing re-primed
  sc.s.doors[0] = 1.0f;
  EXPECT_EQ(types(sc.run()), (Types{"door_open"}));
}

TEST(DetectorRefuel, RisesJumpsAndEnds) {
  struct Case {
    const char* name;
    float per_step;     // fuel added per 0.25 s step
    int rise_steps;
    int jump_at;        // rise step with an extra jump of 3000 kg, -1 none
    bool leave_ground;  // leave the ground after the rise instead of waiting
    bool flush;         // flush right after the rise
    int quiet_steps_to_event;  // steps after the rise until "refuel", -1 none in 40
    const char* payload;
  };
  const Case cases[] = {
      {"a minute at 4 kg/s", 1.0f, 240, -1, false, false, 20, R"({"from_kg":5000,"to_kg":5240,"added_kg":240})"},
      {"1.6 kg/s never starts", 0.4f, 240, -1, false, false, -1, nullptr},
      {"jump during the refuel is ignored", 1.0f, 40, 20, false, false, 20,
       R"({"from_kg":5000,"to_kg":8040,"added_kg":3040})"},
      {"leaving the ground ends it", 1.0f, 8, -1, true, false, 1, R"({"from_kg":5000,"to_kg":5008,"added_kg":8})"},
      {"flush ends it", 1.0f, 8, -1, false, true, 0, R"({"from_kg":5000,"to_kg":5008,"added_kg":8})"},
  };
  for (const Case& c : cases) {
    Script sc;
    sc.run();
    for (int i = 0; i < c.rise_steps; ++i) {
      sc.s.fuel_kg += c.per_step + (i == c.jump_at ? 3000.0f : 0.0f);
      sc.run();
    }
    ASSERT_TRUE(sc.all.empty()) << c.name;
    int at = -1;
    if (c.flush) {
      if (!sc.flush().empty()) at = 0;
    } else {
      sc.s.on_ground = !c.leave_ground;
      for (int i = 1; i <= 40 && at < 0; ++i) {
        if (!sc.run().empty()) at = i;
      }
    }
    EXPECT_EQ(at, c.quiet_steps_to_event) << c.name;
    if (c.payload != nullptr && !sc.all.empty()) {
      EXPECT_EQ(types(sc.all), (Types{"refuel"})) << c.name;
      EXPECT_EQ(sc.all[0].data, c.payload) << c.name;
    }
  }
}

TEST(DetectorRefuel, BigJumpStartsNothingAndIsTheNewBase) {
  Script sc;
  sc.s.fuel_kg = 2000.0f;
  sc.run();
  sc.s.fuel_kg = 5000.0f;
  sc.run();
  sc.s.fuel_kg = 5001.0f;  // 4 kg/s against 5000
  sc.run();
  EXPECT_TRUE(sc.detector.refuelling);
  EXPECT_EQ(sc.detector.refuel_from_kg, 5000.0f);
}

TEST(DetectorParking, OnceAfterEachRunOrFlight) {
  Script sc;
  sc.s.parking_brake = 1.0f;
  sc.run(3);  // activation with engines off and brake set
  EXPECT_TRUE(sc.all.empty());
  sc.s.n2[0] = 60.0f;
  sc.run();
  sc.s.n2[0] = 0.0f;
  sc.s.parking_brake = 0.09f;
  sc.run(2);
  EXPECT_EQ(types(sc.all), (Types{"load", "engine_start", "engine_stop"}));
  sc.s.parking_brake = 0.1f;
  auto e = sc.run();
  ASSERT_EQ(types(e), (Types{"parked"}));
  EXPECT_EQ(e[0].data, R"({"fuel_kg":5000,"mass_kg":30000})");
  sc.s.parking_brake = 0.0f;
  sc.run();
  sc.s.parking_brake = 1.0f;
  EXPECT_TRUE(sc.run().empty());
}
