// Recognition of the CL650 and the identity texts, through the stand-in simulator's datarefs.
#include "plugin/aircraft.h"

#include <gtest/gtest.h>

#include <string>

#include "host/host.h"

namespace {

// The ICAO code decides first: after trimming whitespace and ignoring case it must be exactly
// CL60, so CL65, CL600 and an empty code fail whatever the path says. Only then does the file
// name, or the folder holding it, have to name the 650. For example, "CL650/plane.acf" passes on
// its folder, while "/plane.acf" has no folder to look at.
TEST(IsCl650, IcaoFirstThenFileThenFolder) {
  struct Case {
    const char* icao;
    const char* path;
    bool expected;
  };
  const Case cases[] = {
      {" cl60 ", "/x/Aircraft/CL650/plane.acf", true},          // folder matches, file says nothing
      {"CL60", "/x/Jets/Challenger 650.acf", true},
      {"CL60", "/x/Jets/Challenger 605.acf", false},
      {"CL65", "/x/Aircraft/CL650/CL650.acf", false},          // the ICAO code decides first
      {"CL60", "C:\\X-Plane\\Aircraft\\CL650\\plane.acf", true},  // backslashes
      {"CL60", "cl650.acf", true},                             // only a file name
      {"CL60", "plane.acf", false},
      {"CL60", "/plane.acf", false},                           // the only separator is the first byte
      {"CL60", "CL650/plane.acf", true},                       // one separator: everything before it
      {"CL60", "/a/CHALLENGER650x/p.acf", true},
      {"", "/a/CL650/CL650.acf", false},
      {"CL600", "/a/CL650/CL650.acf", false},
      {"\tCl60\n", "/a/b/\xc3\x89" "CL650.acf", true},
      {"CL60", "/a/\xff\xfe/\x80.acf", false},                   // high bytes are handled as bytes
  };
  // Both inputs are printed with a failure, so the failing case can be found among the table's
  // rows.
  for (const Case& c : cases) EXPECT_EQ(qmw::is_cl650(c.icao, c.path), c.expected) << c.icao << " " << c.path;
}

class AircraftHost : public ::testing::Test {
 protected:
  // Resets the host before each test, so datarefs, the log and the user aircraft left by one test
  // do not reach the next.
  void SetUp() override { host::reset(); }
};

TEST_F(AircraftHost, ReadTextTrimsAndStopsAtNul) {
  // The 16 bytes hold two NULs and junk. Reading stops at the first NUL, and the spaces around it
  // are trimmed.
  host::set_bytes("t/uuid", std::string("  abc-123 \0\0junk", 16));
  EXPECT_EQ(qmw::read_text(XPLMFindDataRef("t/uuid")), "abc-123");
  host::set_bytes("t/empty", "");
  EXPECT_EQ(qmw::read_text(XPLMFindDataRef("t/empty")), "");
  // A null handle and a dataref that is not bytes (the int below) both read as empty text.
  EXPECT_EQ(qmw::read_text(nullptr), "");
  host::set_int("t/int", 5);
  EXPECT_EQ(qmw::read_text(XPLMFindDataRef("t/int")), "");
  // High bytes are kept as they are. Only the trailing space goes.
  host::set_bytes("t/high", "\xc3\xa9t\xc3\xa9 ");
  EXPECT_EQ(qmw::read_text(XPLMFindDataRef("t/high")), "\xc3\xa9t\xc3\xa9");
}

// The uuid has padding and a NUL, and the MSN is negative, so trimming and a signed value are both
// checked through resolution.
void set_identity() {
  host::set_bytes("CL650/afm/cur/uuid", std::string(" 9f1c \0", 7));
  host::set_bytes("CL650/afm/cur/reg", "C-GQMW");
  host::set_int("CL650/afm/cur/msn", -6077);
  host::set_bytes("CL650/afm/cur/selcal", "AB-CD");
}

// At load the CL650 is recognised without its identity bound. Ticks add up elapsed time, and the
// retry comes only once a full second, 0.5 + 0.5, has passed.
TEST_F(AircraftHost, LateIdentityIsRetriedEverySecond) {
  host::set_bytes("sim/aircraft/view/acf_ICAO", "CL60");
  host::set_user_aircraft("CL650.acf", "/sim/Aircraft/CL650/CL650.acf");
  qmw::Aircraft a;
  EXPECT_TRUE(a.on_plane_loaded());
  EXPECT_TRUE(a.cl650);
  EXPECT_FALSE(a.bound);
  EXPECT_FALSE(a.identity().has_value());
  EXPECT_NE(host::log_text().find("identity datarefs not registered yet: waiting for DATAREFS_ADDED"),
            std::string::npos);
  set_identity();
  a.tick(0.5f);
  EXPECT_FALSE(a.resolved());  // not yet a second
  a.tick(0.5f);
  ASSERT_TRUE(a.resolved());
  const auto id = a.identity();
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(id->uuid, "9f1c");
  EXPECT_EQ(id->reg, "C-GQMW");
  EXPECT_EQ(id->msn, -6077);
  EXPECT_EQ(id->selcal, "AB-CD");
  EXPECT_NE(host::log_text().find("airframe 9f1c (C-GQMW, MSN -6077, SELCAL AB-CD)"), std::string::npos);

  // Removing one identity dataref makes resolution fail again, so the identity is checked each
  // time it is asked for and not cached.
  host::remove_dataref("CL650/afm/cur/reg");
  EXPECT_FALSE(a.resolved());
  EXPECT_FALSE(a.identity().has_value());

  a.on_plane_unloaded();
  EXPECT_FALSE(a.cl650);
  EXPECT_NE(host::log_text().find("CL650 unloaded: dormant"), std::string::npos);
}

TEST_F(AircraftHost, OtherAircraftIsDormantWithQuestionMark) {
  host::set_user_aircraft("C172.acf", "/sim/Aircraft/C172/C172.acf");
  qmw::Aircraft a;
  EXPECT_FALSE(a.on_plane_loaded());
  // With no ICAO dataref, the log shows "?" in place of the code.
  EXPECT_NE(host::log_text().find("aircraft C172.acf (ICAO ?) is not the CL650: dormant"), std::string::npos);
  host::set_user_aircraft("", "");
  EXPECT_FALSE(a.on_plane_loaded());
}

// Shared-cockpit values count only while is_active is 1. Until then the result keeps its defaults,
// such as an empty name.
TEST_F(AircraftHost, SharedCockpitNeedsIsActive) {
  host::set_bytes("sim/aircraft/view/acf_ICAO", "CL60");
  host::set_user_aircraft("CL650.acf", "/a/CL650/CL650.acf");
  qmw::Aircraft a;
  a.on_plane_loaded();
  host::set_int("CL650/shared_ckpt/is_active", 0);
  host::set_int("CL650/shared_ckpt/is_guest", 1);
  host::set_bytes("CL650/shared_ckpt/my_name", " Ann ");
  host::set_int("CL650/shared_ckpt/my_role", 2);
  EXPECT_FALSE(a.shared_cockpit().is_active);
  EXPECT_TRUE(a.shared_cockpit().my_name.empty());
  host::set_int("CL650/shared_ckpt/is_active", 1);
  const qmw::SharedCockpit s = a.shared_cockpit();
  EXPECT_TRUE(s.is_active);
  EXPECT_TRUE(s.is_guest);
  EXPECT_EQ(s.my_name, "Ann");
  EXPECT_EQ(s.my_role, 2);
  // my_pilot_seat was never set, so it reads 0.
  EXPECT_EQ(s.my_pilot_seat, 0);  // missing: the default
}

}  // namespace
