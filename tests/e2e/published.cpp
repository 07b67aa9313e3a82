// The published datarefs, commands, menu and the announcement to the dataref editors.
#include <cmath>
#include <cstring>

#include "XPLMDataAccess.h"
#include "tests/e2e/harness.h"

namespace {

using namespace e2e;

// One expected dataref: its name, its type, its text capacity in bytes (0 for numbers) and whether
// writes are accepted.
struct Published {
  const char* name;
  XPLMDataTypeID type;
  int capacity;  // text datarefs
  bool writable;
};

// The order matters: the editors must receive the names in exactly this order, and the 28 rows
// match the 28 accessors counted by the lifecycle tests.
const Published kPublished[] = {
    {"quenmarrow/lease/state", xplmType_Int, 0, true},
    {"quenmarrow/lease/holder", xplmType_Data, 64, true},
    {"quenmarrow/lease/expires_in_s", xplmType_Int, 0, true},
    {"quenmarrow/airframe/uuid", xplmType_Data, 64, true},
    {"quenmarrow/dirt/windshield", xplmType_Float, 0, true},
    {"quenmarrow/dirt/exterior", xplmType_Float, 0, true},
    {"quenmarrow/dirt/cabin", xplmType_Float, 0, true},
    {"quenmarrow/dirt/level_windshield", xplmType_Int, 0, true},
    {"quenmarrow/dirt/level_exterior", xplmType_Int, 0, true},
    {"quenmarrow/dirt/level_cabin", xplmType_Int, 0, true},
    {"quenmarrow/dirt/enabled", xplmType_Int, 0, false},
    {"quenmarrow/dirt/windshield_shown", xplmType_Float, 0, false},
    {"quenmarrow/maintenance/note", xplmType_Data, 64, true},
    {"quenmarrow/plugin/version", xplmType_Data, 16, false},
    {"quenmarrow/compat/state", xplmType_Int, 0, true},
    {"quenmarrow/compat/note", xplmType_Data, 64, true},
    {"quenmarrow/airframe/name", xplmType_Data, 64, true},
    {"quenmarrow/airframe/version", xplmType_Int, 0, true},
    {"quenmarrow/dirt/cockpit", xplmType_Float, 0, true},
    {"quenmarrow/dirt/level_cockpit", xplmType_Int, 0, true},
    {"quenmarrow/dirt/cockpit_controls", xplmType_Data, 16384, true},
    {"quenmarrow/dirt/windshield_dust", xplmType_Float, 0, true},
    {"quenmarrow/dirt/windshield_spots", xplmType_Float, 0, true},
    {"quenmarrow/dirt/windshield_streaks", xplmType_Float, 0, true},
    {"quenmarrow/dirt/windshield_fixed", xplmType_Float, 0, true},
    {"quenmarrow/condition/details", xplmType_Int, 0, true},
    {"quenmarrow/slot/seconds_left", xplmType_Int, 0, true},
    {"quenmarrow/maintenance/seconds_left", xplmType_Int, 0, true},
};

class PublishedTest : public PluginTest {
 protected:
  // Enabled in SetUp, so every test here starts with all the datarefs and commands registered.
  void SetUp() override {
    PluginTest::SetUp();
    enable();
  }
};

TEST_F(PublishedTest, TwentyEightInOrderAnnouncedOnceToBothEditors) {
  host::run_for(2.0);
  std::vector<std::string> names;
  for (const Published& p : kPublished) names.push_back(p.name);
  EXPECT_EQ(host::editor_messages("xplanesdk.examples.DataRefEditor"), names);
  EXPECT_EQ(host::editor_messages("com.leecbaker.datareftool"), names);
  EXPECT_EQ(count_of(host::log_text(), "INFO datarefs announced to the dataref editor"), 1u);
  // A new enable announces again.
  host::disable_plugin(id);
  enable();
  host::run_for(1.0);
  // The second enable sends the list again: 56 = 2 × 28, so the earlier messages are kept and the
  // names are appended a second time, not merged.
  EXPECT_EQ(host::editor_messages("com.leecbaker.datareftool").size(), 56u);
}

TEST_F(PublishedTest, TypesCapacitiesAndAccess) {
  for (const Published& p : kPublished) {
    XPLMDataRef ref = XPLMFindDataRef(p.name);
    ASSERT_NE(ref, nullptr) << p.name;
    EXPECT_EQ(XPLMGetDataRefTypes(ref), p.type) << p.name;
    EXPECT_EQ(XPLMCanWriteDataRef(ref) != 0, p.writable) << p.name;
    if (p.type == xplmType_Data) {
      // With a null buffer, XPLMGetDatab returns the data's size, which must equal the capacity.
      EXPECT_EQ(XPLMGetDatab(ref, nullptr, 0, 0), p.capacity) << p.name;
      EXPECT_EQ(host::get_bytes(p.name).size(), static_cast<size_t>(p.capacity)) << p.name;
    }
  }
  // The version text is padded with NULs up to its 16-byte capacity.
  EXPECT_EQ(host::get_bytes("quenmarrow/plugin/version"), std::string("0.2.0-53\0\0\0\0\0\0\0\0", 16));
  EXPECT_EQ(host::get_int("quenmarrow/dirt/enabled"), std::optional<int>(1));
  // Writes to the read-only datarefs are refused, and the last check shows the value stayed
  // unchanged.
  EXPECT_FALSE(host::write_int("quenmarrow/dirt/enabled", 0));
  EXPECT_FALSE(host::write_float("quenmarrow/dirt/windshield_shown", 0.5f));
  EXPECT_FALSE(host::write_bytes("quenmarrow/plugin/version", "9.9", 0, 3));
  EXPECT_EQ(host::get_int("quenmarrow/dirt/enabled"), std::optional<int>(1));
}

TEST_F(PublishedTest, CompanionWritesStayInBounds) {
  const char* holder = "quenmarrow/lease/holder";
  struct Step {
    std::string bytes;
    int offset;
    int count;
    std::string expected;  // the text up to its first NUL afterwards
  };
  const std::string seventy(70, 'q');
  // The steps run in sequence, each on the text the one before left: "xyz" over "ABCDEFG" gives
  // "xyzDEFG", and "cd" at offset 2 after "ab" gives "abcd".
  const Step steps[] = {
      {"ABCDEFG", 0, 7, "ABCDEFG"},                 // no NUL
      {"xyz", 0, 3, "xyzDEFG"},                     // merges into the current text
      {std::string("ab\0", 3), 0, 3, "ab"},         // with NUL
      {"cd", 5, 2, "ab"},                           // a gap of NULs cuts it
      {"cd", 2, 2, "abcd"},                         // at the end of the text
      {seventy, 0, 70, std::string(64, 'q')},       // oversize: capacity wins
      {"zz", 64, 2, std::string(64, 'q')},          // offset at capacity
      {"zz", 1 << 30, 2, std::string(64, 'q')},     // huge offset
      {"zz", -4, 2, "zz" + std::string(62, 'q')},   // negative offset counts from 0
      {"zz", 0, -5, "zz" + std::string(62, 'q')},   // negative count writes nothing
  };
  for (const Step& s : steps) {
    std::string source = s.bytes;
    source.resize(std::max<size_t>(source.size(), 80), 'q');  // every count below stays inside the source
    // Straight through the SDK call, as another plugin would: the host's own companion
    // helper refuses negative offsets and counts before the plugin sees them.
    XPLMSetDatab(XPLMFindDataRef(holder), source.data(), s.offset, s.count);
    // The read always returns the full 64 bytes; c_str() then cuts the text at its first NUL.
    const std::string all = host::get_bytes(holder);
    ASSERT_EQ(all.size(), 64u);
    EXPECT_EQ(std::string(all.c_str()), s.expected) << s.bytes << " @" << s.offset << " x" << s.count;
  }
  // A count of 3 includes the literal's closing NUL, so "Jo" cuts off the 64 q's left by the steps
  // above.
  EXPECT_TRUE(host::write_bytes(holder, "Jo", 0, 3));  // with its NUL
  EXPECT_EQ(std::string(host::get_bytes(holder).c_str()), "Jo");
  XPLMDataRef ref = XPLMFindDataRef(holder);
  char out[16];
  std::memset(out, '#', sizeof out);
  // Asking for 10 bytes from offset 62 returns only 2 and leaves out[2] untouched, so the copy is
  // clipped at the capacity. Offset 64 and a negative count both return 0.
  EXPECT_EQ(XPLMGetDatab(ref, out, 62, 10), 2);
  EXPECT_EQ(out[2], '#');
  EXPECT_EQ(XPLMGetDatab(ref, out, 64, 10), 0);
  EXPECT_EQ(XPLMGetDatab(ref, out, 0, -1), 0);

  // The common textual form of a UUID, 36 characters, arrives whole: a cut one would no
  // longer match the aircraft's own uuid in the window.
  const std::string uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
  // 36 characters fit within the 64-byte capacity, so the whole UUID is kept.
  EXPECT_TRUE(host::write_bytes("quenmarrow/airframe/uuid", uuid.data(), 0, static_cast<int>(uuid.size())));
  EXPECT_EQ(std::string(host::get_bytes("quenmarrow/airframe/uuid").c_str()), uuid);

  // NaN is accepted and read back as NaN; the float is stored without any range check.
  ASSERT_TRUE(host::write_float("quenmarrow/dirt/cabin", std::nanf("")));
  EXPECT_TRUE(std::isnan(*host::get_float("quenmarrow/dirt/cabin")));
  ASSERT_TRUE(host::write_int("quenmarrow/lease/state", 2));
  EXPECT_EQ(host::get_int("quenmarrow/lease/state"), std::optional<int>(2));
}

// The Windshield dirt item starts checked, and clearing it also sets dirt/enabled to 0; the debug
// item starts unchecked and becomes checked after one click.
TEST_F(PublishedTest, CommandsAndMenu) {
  for (const char* name : {"quenmarrow/ui/toggle", "quenmarrow/action/wash", "quenmarrow/action/clean_cabin"}) {
    EXPECT_TRUE(host::command_exists(name)) << name;
  }
  const auto top = host::menu_items("");
  EXPECT_NE(std::find(top.begin(), top.end(), "Quenmarrow"), top.end());
  EXPECT_EQ(host::menu_items("Quenmarrow"), std::vector<std::string>({"Show or hide the window", "Windshield dirt",
                                                                      "Show the dirt's occluders (debug)"}));
  EXPECT_EQ(host::menu_checked("Quenmarrow/Windshield dirt"), std::optional<bool>(true));
  EXPECT_EQ(host::menu_checked("Quenmarrow/Show the dirt's occluders (debug)"), std::optional<bool>(false));
  ASSERT_TRUE(host::click_menu("Quenmarrow/Show the dirt's occluders (debug)"));
  EXPECT_EQ(host::menu_checked("Quenmarrow/Show the dirt's occluders (debug)"), std::optional<bool>(true));
  ASSERT_TRUE(host::click_menu("Quenmarrow/Windshield dirt"));
  EXPECT_EQ(host::menu_checked("Quenmarrow/Windshield dirt"), std::optional<bool>(false));
  EXPECT_EQ(host::get_int("quenmarrow/dirt/enabled"), std::optional<int>(0));

  // The toggle flips what the plugin wants, one press at a time.
  ASSERT_TRUE(host::run_command("quenmarrow/ui/toggle"));
  // The menu item is the second of three presses; each press logs "INFO command toggle" once.
  ASSERT_TRUE(host::click_menu("Quenmarrow/Show or hide the window"));
  ASSERT_TRUE(host::run_command("quenmarrow/ui/toggle"));
  const std::string log = host::log_text();
  EXPECT_EQ(count_of(log, "INFO command toggle\n"), 3u);
  const size_t first = log.find("toggle: the simulator says the window is hidden, the plugin says hidden");
  const size_t second = log.find("toggle: the simulator says the window is visible, the plugin says shown");
  // Searched from just after the first match so it finds a later line; with second between the
  // two, the three states run hidden, visible, hidden.
  const size_t third = log.find("toggle: the simulator says the window is hidden, the plugin says hidden", first + 1);
  EXPECT_NE(first, std::string::npos);
  EXPECT_NE(second, std::string::npos);
  EXPECT_NE(third, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
}

}  // namespace
