/*
 * Table tests of window_lines, which turns a WindowInput into the ordered tone, text and bar lines
 * of the status window, along with tests of the text helpers it is built from (durations, clocks,
 * sim time, levels, stains, condition bars, shared roles, lease and maintenance lines). flying()
 * is the base input for most cases, and flying_head and flying_tail are its expected lines. join,
 * drop and take splice those two lists so that each case writes out only the lines that differ.
 * Every case builds a fresh input through its function and runs under a trace of its name.
 */
#include "window/window_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace qmw {

// Readable failure output for whole line lists.
void PrintTo(const Line& line, std::ostream* out) {
  *out << "{tone " << static_cast<int>(line.tone) << ", \"" << line.text << "\", bar " << line.bar << "}";
}

namespace {

// One-letter tone names keep the expected tables short.
constexpr Tone N = Tone::Normal, M = Tone::Muted, W = Tone::Warning, H = Tone::Heading, G = Tone::Good,
               A = Tone::Alert;
// Lines without a bar carry -1. Bars are compared exactly by same().
constexpr float kNoBar = -1.0f;
// Used both as the identity's uuid and as the booked airframe's uuid, so in flying() the booked
// and the loaded airframe match.
const std::string kUuid = "0f3c9a12-77aa-4b1e-9c1d-5e2f00c0ffee";

// A CL650 flown by its own pilot, with everything optional switched off.
WindowInput flying() {
  // A default input is inactive: the first case shows that it yields only the title, the dormant
  // line and "Not booked".
  WindowInput in;
  in.version = "0.2.0-53";
  in.active = true;
  in.identity = Identity{kUuid, "N650QM", 6123, "AB-CD"};
  in.lease_state = LeaseState::Yours;
  in.lease_holder = "maria";
  // 3900 s is shown as "1 h 05 min", as the Durations test confirms.
  in.lease_expires_in_s = 3900;
  in.airframe_uuid = kUuid;
  in.events_open = true;
  // Only the part after the last separator appears in the events line.
  in.events_path = "/sim/Output/Quenmarrow/events/2026-12-17-041000.jsonl";
  in.events_written = 4;
  return in;
}

// The lines of flying() above from the lease heading down.
std::vector<Line> flying_tail() {
  // Five lines: the lease heading and its line, then the flight heading, the engines line and the
  // events line.
  return {{H, "Who has it", kNoBar},
          {G, "Yours: 1 h 05 min left at the last heartbeat", kNoBar},
          {H, "Flight", kNoBar},
          {N, "Engines: 1 off, 2 off; APU off; on the ground", kNoBar},
          {M, "4 events in 2026-12-17-041000.jsonl", kNoBar}};
}

// Four lines: the title with the version, then the airframe heading, the identity line and the
// uuid line.
std::vector<Line> flying_head() {
  return {{H, "Quenmarrow 0.2.0-53", kNoBar},
          {H, "Airframe", kNoBar},
          {N, "Airframe N650QM, MSN 6123, SELCAL AB-CD", kNoBar},
          {M, "uuid " + kUuid, kNoBar}};
}

// Takes a by value and appends b, leaving the caller's lists untouched.
std::vector<Line> join(std::vector<Line> a, const std::vector<Line>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Removes the first n lines; n must not exceed the size.
std::vector<Line> drop(std::vector<Line> lines, std::size_t n) {
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(n));
  return lines;
}

// Keeps the first n lines. An n larger than the size would pad the list with default lines, so
// callers keep n within it.
std::vector<Line> take(std::vector<Line> lines, std::size_t n) {
  lines.resize(n);
  return lines;
}

// input is a function so that each run of the table builds its input afresh.
struct Case {
  const char* name;
  std::function<WindowInput()> input;
  std::vector<Line> expected;
};

// The default text for compatibility state 3 when there is no note. A note replaces the first
// sentence, as the state-2 case shows.
const Line kRequired{A,
                     "Update required: the plugin, the companion and the platform are not in step. "
                     "Nothing of this flight is recorded until they are",
                     kNoBar};

std::vector<Case> cases() {
  return {
      {"DormantNobodyBooked",
       [] {
         WindowInput in;
         in.version = "0.2.0-53";
         // While inactive, stains, condition details and the slot countdown add nothing.
         in.stain_targets[0] = 0.5f;
         in.condition_details = true;
         in.slot_seconds_left = 100;
         return in;
       },
       {{H, "Quenmarrow 0.2.0-53", kNoBar},
        {N, "No Challenger 650 loaded: the plugin is dormant", kNoBar},
        {M, "Not booked", kNoBar}}},
      {"DormantYoursWithMaintenanceAndEvents",
       [] {
         WindowInput in;
         in.version = "0.2.0-53";
         in.lease_state = LeaseState::Yours;
         // 59 s stays in seconds. While inactive, the Yours line has the Normal tone, not Good.
         in.lease_expires_in_s = 59;
         in.maintenance_note = "A check";
         // State 3 without a note puts kRequired straight after the title.
         in.compat_state = 3;
         // 754.2 s truncates to "12:34", and 3600 s switches to the hour form "1:00:00".
         in.recent = {{754.2f, "engine_start"}, {3600.0f, "takeoff"}};
         return in;
       },
       {{H, "Quenmarrow 0.2.0-53", kNoBar},
        kRequired,
        {N, "No Challenger 650 loaded: the plugin is dormant", kNoBar},
        {N, "Yours: 59 s left at the last heartbeat", kNoBar},
        {G, "Maintenance: A check", kNoBar},
        {H, "Latest events", kNoBar},
        {N, "  12:34  engine_start", kNoBar},
        {N, "  1:00:00  takeoff", kNoBar}}},
      {"FlyingOwnAirframe", flying, join(flying_head(), flying_tail())},
      {"UpdateRequiredWhileFlying",
       [] {
         WindowInput in = flying();
         // The Alert line goes between the title and the airframe heading. drop(..., 1) removes
         // the title that is already written out.
         in.compat_state = 2;
         in.compat_note = "install 0.3.0";
         return in;
       },
       join(join({{H, "Quenmarrow 0.2.0-53", kNoBar},
                  {A, "Update required: install 0.3.0. Nothing of this flight is recorded until they are", kNoBar}},
                 drop(flying_head(), 1)),
            flying_tail())},
      {"UpdateAvailable",
       [] {
         WindowInput in = flying();
         // State 1 with a note gives a Warning line in the same place.
         in.compat_state = 1;
         in.compat_note = "0.2.1 is out";
         return in;
       },
       join(join({{H, "Quenmarrow 0.2.0-53", kNoBar}, {W, "Update available: 0.2.1 is out", kNoBar}},
                 drop(flying_head(), 1)),
            flying_tail())},
      {"UpdateAvailableWithoutNoteAndUnknownState",
       [] {
         WindowInput in = flying();
         // State 1 without a note adds no line at all.
         in.compat_state = 1;
         return in;
       },
       join(flying_head(), flying_tail())},
      {"CompatibilityStateFourAddsNoLine",
       [] {
         WindowInput in = flying();
         // An unknown state adds no line, even when a note is set.
         in.compat_state = 4;
         in.compat_note = "a state this version does not know";
         return in;
       },
       join(flying_head(), flying_tail())},
      {"GuestInSharedCockpit",
       [] {
         WindowInput in = flying();
         // As a guest, the airframe section is replaced by the shared-cockpit lines: no identity
         // line and no uuid. Role 1 in seat 1 reads "pilot in the right seat". An empty holder
         // reads "someone else", and version 3 is shown as ", entry 3".
         in.shared_cockpit = SharedCockpit{true, true, "Jo", 1, 1, 0};
         in.lease_state = LeaseState::Theirs;
         in.lease_holder = "";
         in.airframe_name = "Blue Heron";
         in.airframe_version = 3;
         return in;
       },
       {{H, "Quenmarrow 0.2.0-53", kNoBar},
        {H, "Airframe", kNoBar},
        {N, "Shared cockpit: the host's aircraft, flown from their PC", kNoBar},
        {M, "You are pilot in the right seat as Jo; nothing of this aircraft is kept on this PC", kNoBar},
        {M, "On the platform: Blue Heron, entry 3", kNoBar},
        {H, "Who has it", kNoBar},
        {W, "With someone else: fly this aircraft only after booking it yourself", kNoBar},
        {M, "Your app is watching the host's flight: it is recorded under the host", kNoBar},
        {W, "Shared cockpit as a guest: this PC records nothing of the flight; the host's app does", kNoBar},
        {H, "Flight", kNoBar},
        {N, "Engines: 1 off, 2 off; APU off; on the ground", kNoBar},
        {M, "4 events in 2026-12-17-041000.jsonl", kNoBar}}},
      {"HostOfSharedCockpitIdentityPending",
       [] {
         WindowInput in = flying();
         // Without an identity, the pending line replaces both the identity and uuid lines.
         // Version 0 leaves out the ", entry" suffix. As host rather than guest, one "Shared
         // cockpit on" line follows the lease line.
         in.identity.reset();
         in.shared_cockpit = SharedCockpit{true, false, "", 0, 0, 0};
         in.lease_state = LeaseState::NotBooked;
         in.airframe_name = "Blue Heron";
         in.airframe_version = 0;
         // Index 1 is engine 2, so the engines line reads "1 off, 2 running".
         in.engine_running[1] = true;
         in.apu_running = true;
         in.airborne = true;
         return in;
       },
       {{H, "Quenmarrow 0.2.0-53", kNoBar},
        {H, "Airframe", kNoBar},
        {N, "Airframe: identity pending (the CL650 has not registered its datarefs yet)", kNoBar},
        {M, "On the platform: Blue Heron", kNoBar},
        {H, "Who has it", kNoBar},
        {W, "Nobody booked this aircraft: this flight will not be recorded", kNoBar},
        {N, "Shared cockpit on: your app shares the key with the members", kNoBar},
        {H, "Flight", kNoBar},
        {N, "Engines: 1 off, 2 running; APU running; airborne", kNoBar},
        {M, "4 events in 2026-12-17-041000.jsonl", kNoBar}}},
      {"BookedAnotherAirframeThanLoaded",
       [] {
         WindowInput in = flying();
         // The mismatch line abbreviates both uuids to their first 8 characters plus "...". No
         // platform line appears here, although a name is set.
         in.airframe_uuid = kUuid.substr(0, 8) + "-ffff";  // same first 8 bytes, different airframe
         in.airframe_name = "Blue Heron";
         return in;
       },
       join(flying_head(),
            {{H, "Who has it", kNoBar},
             {G, "Yours: 1 h 05 min left at the last heartbeat", kNoBar},
             {W, "You booked 0f3c9a12..., but N650QM (0f3c9a12...) is loaded: its flight will not count", kNoBar},
             {H, "Flight", kNoBar},
             {N, "Engines: 1 off, 2 off; APU off; on the ground", kNoBar},
             {M, "4 events in 2026-12-17-041000.jsonl", kNoBar}})},
      {"BookedBySomeoneElse",
       [] {
         WindowInput in = flying();
         in.lease_state = LeaseState::Theirs;
         // A named holder appears in both the Warning line and the watching line. Version 12 is
         // shown as "entry 12".
         in.lease_holder = "Sam";
         in.airframe_name = "Blue Heron";
         in.airframe_version = 12;
         return in;
       },
       join(flying_head(),
            {{M, "On the platform: Blue Heron, entry 12", kNoBar},
             {H, "Who has it", kNoBar},
             {W, "With Sam: fly this aircraft only after booking it yourself", kNoBar},
             {M, "Your app is watching Sam's flight: it is recorded under Sam", kNoBar},
             {H, "Flight", kNoBar},
             {N, "Engines: 1 off, 2 off; APU off; on the ground", kNoBar},
             {M, "4 events in 2026-12-17-041000.jsonl", kNoBar}})},
      {"LeaseLostWithUnknownState",
       [] {
         WindowInput in = flying();
         // A lost lease gives one Warning line and nothing about a holder.
         in.lease_state = LeaseState::Lost;
         return in;
       },
       join(flying_head(),
            {{H, "Who has it", kNoBar},
             {W, "The aircraft is no longer yours: return it from the app as soon as X-Plane is closed", kNoBar},
             {H, "Flight", kNoBar},
             {N, "Engines: 1 off, 2 off; APU off; on the ground", kNoBar},
             {M, "4 events in 2026-12-17-041000.jsonl", kNoBar}})},
      {"MaintenanceRunning",
       [] {
         WindowInput in = flying();
         in.maintenance_note = "Wash";
         // With a countdown the maintenance line turns Warning: 61 s reads "1:01". It goes after
         // the lease line, before the flight heading.
         in.maintenance_seconds_left = 61;
         return in;
       },
       join(join(flying_head(),
                 {{H, "Who has it", kNoBar},
                  {G, "Yours: 1 h 05 min left at the last heartbeat", kNoBar},
                  {W, "Maintenance: Wash, 1:01 to go. The aircraft is not to be flown", kNoBar}}),
            drop(flying_tail(), 2))},
      {"MaintenanceUnderWayWithoutCountdown",
       [] {
         WindowInput in = flying();
         // A note containing "under way" turns it Warning without a countdown.
         in.maintenance_note = "cabin cleaning under way";
         return in;
       },
       join(join(flying_head(),
                 {{H, "Who has it", kNoBar},
                  {G, "Yours: 1 h 05 min left at the last heartbeat", kNoBar},
                  {W, "Maintenance: cabin cleaning under way. The aircraft is not to be flown", kNoBar}}),
            drop(flying_tail(), 2))},
      {"MaintenanceDone",
       [] {
         WindowInput in = flying();
         // A note with neither " left" nor "under way" and no countdown gives a Good line.
         in.maintenance_note = "Wash done";
         return in;
       },
       join(join(flying_head(),
                 {{H, "Who has it", kNoBar},
                  {G, "Yours: 1 h 05 min left at the last heartbeat", kNoBar},
                  {G, "Maintenance: Wash done", kNoBar}}),
            drop(flying_tail(), 2))},
      {"ConditionDetailsWithWatchedControls",
       [] {
         WindowInput in = flying();
         // The condition section goes between the lease lines and the flight heading, which is why
         // take(..., 2) keeps only the first two tail lines.
         in.condition_details = true;
         in.dirt_enabled = true;
         // The windshield bar comes from the shown amount, 0.3, while its text comes from the
         // level, 2.
         in.dirt_windshield_shown = 0.3f;
         in.dirt_level_windshield = 2;
         in.stain_targets[0] = 0.2f;
         // Slot 0 is dust and slot 2 is streaks. 1.5 is capped at 100%, and the unset spots slot
         // is left out.
         in.stain_targets[2] = 1.5f;
         // 1.7 is capped at a bar of 1.0, and level 9 at 4 of 4. Likewise -0.2 becomes 0.0 and
         // level -1 becomes 0.
         in.dirt_exterior = 1.7f;
         in.dirt_level_exterior = 9;
         in.dirt_cabin = -0.2f;
         in.dirt_level_cabin = -1;
         in.dirt_cockpit = 0.6f;
         in.dirt_level_cockpit = 3;
         in.controls_watched = 42;
         // 5000000000 does not fit in 32 bits; it must be printed in full.
         in.touches_total = 5000000000ull;
         in.marks_placed = 17;
         in.marks_shown = 9;
         return in;
       },
       join(join(flying_head(), take(flying_tail(), 2)),
            {{H, "Condition", kNoBar},
             {N, "Windshield bugs: level 2 of 4", 0.3f},
             {M, "Stains on the glass: dust 20%, streaks 100%", kNoBar},
             {N, "Exterior dirt: level 4 of 4", 1.0f},
             {N, "Cabin: level 0 of 4", 0.0f},
             {N, "Cockpit grime: level 3 of 4", 0.6f},
             {M, "Hands: 42 controls watched, 5000000000 touches this session; grime: 17 marks placed, 9 shown",
              kNoBar},
             {H, "Flight", kNoBar},
             {N, "Engines: 1 off, 2 off; APU off; on the ground", kNoBar},
             {M, "4 events in 2026-12-17-041000.jsonl", kNoBar}})},
      {"ConditionDetailsDirtOffNoControls",
       [] {
         WindowInput in = flying();
         in.condition_details = true;
         // With dirt off, the windshield and stains lines are marked "(hidden)" and the windshield
         // bar is 0. No hands line appears, because no controls are watched, even though marks
         // were placed.
         in.dirt_enabled = false;
         in.marks_placed = 17;
         return in;
       },
       join(join(flying_head(), take(flying_tail(), 2)),
            {{H, "Condition", kNoBar},
             {N, "Windshield bugs: level 0 of 4 (hidden)", 0.0f},
             {M, "Stains on the glass: none (hidden)", kNoBar},
             {N, "Exterior dirt: level 0 of 4", 0.0f},
             {N, "Cabin: level 0 of 4", 0.0f},
             {N, "Cockpit grime: level 0 of 4", 0.0f},
             {H, "Flight", kNoBar},
             {N, "Engines: 1 off, 2 off; APU off; on the ground", kNoBar},
             {M, "4 events in 2026-12-17-041000.jsonl", kNoBar}})},
      {"SlotCountdownAndClosedEventFile",
       [] {
         WindowInput in = flying();
         // 605 s reads "10:05" in the slot section, which goes before the flight heading.
         in.slot_seconds_left = 605;
         // A closed event file replaces the count line with a Warning.
         in.events_open = false;
         in.engine_running[0] = true;
         return in;
       },
       join(join(flying_head(), take(flying_tail(), 2)),
            {{H, "Your slot", kNoBar},
             {G, "10:05 to start flying; ten more minutes from the app", kNoBar},
             {H, "Flight", kNoBar},
             {N, "Engines: 1 running, 2 off; APU off; on the ground", kNoBar},
             {W, "No event file: the events of this flight are lost (see Log.txt)", kNoBar}})},
      {"EventPathEndingInSeparator",
       [] {
         WindowInput in = flying();
         // A path ending in a separator leaves an empty file name, so the line ends at "3 events
         // in ".
         in.events_path = "C:\\sim\\events\\";
         in.events_written = 3;
         return in;
       },
       join(join(flying_head(), take(flying_tail(), 3)),
            {{N, "Engines: 1 off, 2 off; APU off; on the ground", kNoBar}, {M, "3 events in ", kNoBar}})},
      {"MoreThanEightRecentEvents",
       [] {
         WindowInput in = flying();
         // Of twelve events only the last eight, e4 to e11, are listed. 240 s is "04:00" in the
         // two-digit form.
         for (int i = 0; i < 12; ++i) in.recent.push_back({60.0f * static_cast<float>(i), "e" + std::to_string(i)});
         return in;
       },
       join(join(flying_head(), flying_tail()),
            {{H, "Latest events", kNoBar},
             {N, "  04:00  e4", kNoBar},
             {N, "  05:00  e5", kNoBar},
             {N, "  06:00  e6", kNoBar},
             {N, "  07:00  e7", kNoBar},
             {N, "  08:00  e8", kNoBar},
             {N, "  09:00  e9", kNoBar},
             {N, "  10:00  e10", kNoBar},
             {N, "  11:00  e11", kNoBar}})},
  };
}

// Bars compared exactly, with not-a-number equal to itself.
bool same(const Line& a, const Line& b) {
  // NaN never compares equal with ==, so a NaN bar on both sides is matched separately.
  bool bars = a.bar == b.bar || (std::isnan(a.bar) && std::isnan(b.bar));
  return a.tone == b.tone && a.text == b.text && bars;
}

TEST(WindowLines, Table) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // ASSERT_EQ ends the whole test on a size mismatch, so the cases after that one are not run.
    std::vector<Line> got = window_lines(c.input());
    ASSERT_EQ(got.size(), c.expected.size()) << ::testing::PrintToString(got);
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_TRUE(same(got[i], c.expected[i]))
          << "line " << i << ": " << ::testing::PrintToString(got[i]) << " expected "
          << ::testing::PrintToString(c.expected[i]);
  }
}

TEST(WindowText, Durations) {
  // Negative values read as "0 s". Below a minute the value is given in seconds, then in whole
  // minutes (3599 s reads "59 min"), and from an hour in hours with two-digit minutes that never
  // roll over into days (90061 s reads "25 h 01 min").
  const std::pair<int, const char*> kDurations[] = {{-5, "0 s"},         {0, "0 s"},          {59, "59 s"},
                                                   {60, "1 min"},       {3599, "59 min"},    {3600, "1 h 00 min"},
                                                   {3900, "1 h 05 min"}, {90061, "25 h 01 min"}};
  for (auto [seconds, text] : kDurations) EXPECT_EQ(duration_text(seconds), text) << seconds;
  // Minutes are not wrapped at 60, so 3600 s reads "60:00", and negative values read "0:00".
  const std::pair<int, const char*> kClocks[] = {{-3, "0:00"}, {75, "1:15"}, {600, "10:00"}, {3600, "60:00"}};
  for (auto [seconds, text] : kClocks) EXPECT_EQ(clock_text(seconds), text) << seconds;
}

TEST(WindowText, SimTimeIncludingValuesAnIntCannotHold) {
  const float kInf = std::numeric_limits<float>::infinity();
  // Fractions truncate (59.9 s reads "00:59"). Below an hour the form is mm:ss, from an hour
  // h:mm:ss. NaN, infinities, negatives and 3e9, which is beyond an int, read "00:00". 2147483520
  // is the largest float below 2^31 and still fits: 596523 h and 720 s, shown as 596523:12:00.
  const std::pair<float, const char*> kTimes[] = {
      {-0.5f, "00:00"},    {59.9f, "00:59"},     {3599.99f, "59:59"},  {3600.0f, "1:00:00"},
      {100000.0f, "27:46:40"}, {std::nanf(""), "00:00"}, {kInf, "00:00"},   {-kInf, "00:00"},
      {3e9f, "00:00"},     {2147483520.0f, "596523:12:00"}};
  for (auto [seconds, text] : kTimes) EXPECT_EQ(sim_time_text(seconds), text) << seconds;
}

TEST(WindowText, LevelsAndStains) {
  // Levels are clamped to 0..4.
  EXPECT_EQ(level_text(2), "level 2 of 4");
  EXPECT_EQ(level_text(-1), "level 0 of 4");
  EXPECT_EQ(level_text(7), "level 4 of 4");
  const float kNaN = std::nanf("");
  // The three slots are named dust, spots and streaks in that order. Percentages are rounded, so
  // 0.4% is left out, 0.5% reads 1% and 12.5% reads 13%. Values above 1 are capped at 100%. Zero,
  // negative, NaN and infinite values are left out, and a stain with nothing left reads "none".
  const std::pair<std::array<float, 3>, const char*> kStains[] = {
      {{0.2f, 0.0f, 1.5f}, "dust 20%, streaks 100%"},
      {{0.0f, 0.0f, 0.0f}, "none"},
      {{-1.0f, kNaN, std::numeric_limits<float>::infinity()}, "none"},
      {{0.004f, 0.005f, 0.125f}, "spots 1%, streaks 13%"},
      {{1.0f, 1.0001f, 0.999f}, "dust 100%, spots 100%, streaks 100%"}};
  for (const auto& [levels, text] : kStains) EXPECT_EQ(stains_line(levels), text);
}

TEST(WindowText, ConditionBar) {
  // When not shown, the line gains " (hidden)". The bar is capped at 1 (3.0 becomes 1.0), but a
  // NaN bar stays NaN.
  Line shown = condition_bar("Cabin", 0.4f, 2, true);
  EXPECT_TRUE(same(shown, Line{N, "Cabin: level 2 of 4", 0.4f}));
  EXPECT_TRUE(same(condition_bar("Windshield bugs", 3.0f, 1, false), Line{N, "Windshield bugs: level 1 of 4 (hidden)", 1.0f}));
  EXPECT_TRUE(std::isnan(condition_bar("Cabin", std::nanf(""), 0, true).bar));
}

TEST(WindowText, SharedRoles) {
  // Role 0 is a passenger whatever the seat; role 1 is pilot and role 2 captain. Seat 0 is left
  // and seat 1 right; any other seat or role is printed by its number.
  const std::pair<SharedCockpit, const char*> kRoles[] = {
      {{true, true, "", 0, 7, 0}, "passenger"},
      {{true, true, "", 1, 1, 0}, "pilot in the right seat"},
      {{true, true, "", 2, 0, 0}, "captain in the left seat"},
      {{true, true, "", 1, -1, 0}, "pilot in the seat -1"},
      {{true, true, "", 5, 3, 0}, "role 5 in the seat 3"}};
  for (const auto& [cockpit, text] : kRoles) EXPECT_EQ(shared_role_text(cockpit), text);
}

TEST(WindowText, LeaseAndMaintenanceLines) {
  // An out-of-range state reads as not booked: Muted "Not booked" when the first argument is
  // false, the Warning line when it is true.
  EXPECT_TRUE(same(lease_line(false, static_cast<LeaseState>(7), "x", 0), Line{M, "Not booked", kNoBar}));
  EXPECT_TRUE(same(lease_line(true, static_cast<LeaseState>(7), "x", 0),
                   Line{W, "Nobody booked this aircraft: this flight will not be recorded", kNoBar}));
  // Negative seconds read "0 s".
  EXPECT_TRUE(same(lease_line(true, LeaseState::Yours, "", -10),
                   Line{N, "Yours: 0 s left at the last heartbeat", kNoBar}));
  WindowInput in;
  // " left" with its leading blank marks maintenance as under way: Warning tone and the
  // not-to-be-flown suffix.
  in.maintenance_note = "2 h left";
  EXPECT_TRUE(same(maintenance_line(in), Line{W, "Maintenance: 2 h left. The aircraft is not to be flown", kNoBar}));
  in.maintenance_note = "leftover check";  // "left" without its leading blank
  EXPECT_TRUE(same(maintenance_line(in), Line{G, "Maintenance: leftover check", kNoBar}));
  in.maintenance_note = "Under way";  // the search is case-sensitive
  EXPECT_EQ(maintenance_line(in).tone, G);
  // A countdown makes the line Warning whatever the note says, with ", 1:01 to go" appended to it.
  in.maintenance_seconds_left = 61;
  EXPECT_TRUE(same(maintenance_line(in),
                   Line{W, "Maintenance: Under way, 1:01 to go. The aircraft is not to be flown", kNoBar}));
}

}  // namespace
}  // namespace qmw
