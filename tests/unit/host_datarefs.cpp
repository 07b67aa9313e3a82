// The host's datarefs: typed reads and writes, arrays with offsets and size queries,
// flags, and accessors registered by plugins.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "XPLMDataAccess.h"
#include "host_fixture.h"

namespace {

using qmw_test::HostTest;
using DatarefTest = HostTest;

// A dataref's type is fixed by its first set, and each getter answers only for its own type.
TEST_F(DatarefTest, ScalarsReadBackAsTheirTypeOnly) {
  host::set_int("sim/i", 7);
  host::set_float("sim/f", 2.5f);
  host::set_double("sim/d", 1e10);
  XPLMDataRef i = XPLMFindDataRef("sim/i");
  XPLMDataRef f = XPLMFindDataRef("sim/f");
  XPLMDataRef d = XPLMFindDataRef("sim/d");
  ASSERT_TRUE(i && f && d);
  EXPECT_EQ(XPLMGetDataRefTypes(i), xplmType_Int);
  EXPECT_EQ(XPLMGetDataRefTypes(f), xplmType_Float);
  EXPECT_EQ(XPLMGetDataRefTypes(d), xplmType_Double);
  EXPECT_EQ(XPLMGetDatai(i), 7);
  EXPECT_EQ(XPLMGetDataf(f), 2.5f);
  EXPECT_EQ(XPLMGetDatad(d), 1e10);
  // Reading through another type's getter gives zero, not a converted value.
  EXPECT_EQ(XPLMGetDataf(i), 0.0f);  // not its type
  EXPECT_EQ(XPLMGetDatai(d), 0);
  // A later set of another scalar kind keeps the type and converts the value.
  host::set_float("sim/i", 9.75f);
  // The float 9.75 is stored in the int dataref truncated, as 9.
  EXPECT_EQ(XPLMGetDatai(i), 9);
  EXPECT_FALSE(XPLMFindDataRef("sim/none"));
  EXPECT_TRUE(host::mistakes().empty());
}

TEST_F(DatarefTest, ArrayReadsFollowOffsetCountAndSizeQuery) {
  host::set_floats("sim/vf", {1, 2, 3, 4, 5});
  XPLMDataRef ref = XPLMFindDataRef("sim/vf");
  ASSERT_TRUE(ref);
  // A null buffer asks for the size: here 5 elements.
  EXPECT_EQ(XPLMGetDatavf(ref, nullptr, 0, 0), 5);
  struct Case {
    int offset, max, expected_count;
    float first;
  };
  // Each case is offset, max, count returned, first value. For example, offset 3 and max 10 over
  // five elements give 2 values starting at 4. An offset at or past the end gives 0 and writes
  // nothing.
  const Case cases[] = {{0, 5, 5, 1}, {0, 2, 2, 1}, {3, 10, 2, 4}, {4, 1, 1, 5}, {5, 3, 0, -1}, {9, 3, 0, -1}};
  for (const Case& c : cases) {
    // The buffer is filled with -1 so that the slot just after the count shows any write past it.
    std::vector<float> out(12, -1.0f);
    EXPECT_EQ(XPLMGetDatavf(ref, out.data(), c.offset, c.max), c.expected_count) << c.offset << "," << c.max;
    EXPECT_EQ(out[0], c.first) << c.offset << "," << c.max;
    EXPECT_EQ(out[static_cast<std::size_t>(c.expected_count)], -1.0f) << "wrote past the count";
  }
  EXPECT_TRUE(host::mistakes().empty());
  float out[2];
  // A negative offset returns 0 and, unlike an offset past the end, counts as a mistake.
  EXPECT_EQ(XPLMGetDatavf(ref, out, -1, 2), 0);
  EXPECT_EQ(host::mistakes().size(), 1u);
}

TEST_F(DatarefTest, ArrayWritesAreClippedToTheArray) {
  host::set_ints("sim/vi", {0, 0, 0});
  XPLMDataRef ref = XPLMFindDataRef("sim/vi");
  int values[] = {7, 8, 9, 10};
  // Four values at offset 1 into three elements keep only 7 and 8. The rest are dropped without a
  // mistake.
  XPLMSetDatavi(ref, values, 1, 4);
  EXPECT_EQ(host::get_ints("sim/vi"), (std::vector<int>{0, 7, 8}));
  XPLMSetDatavi(ref, values, 3, 1);  // past the end: nothing
  EXPECT_EQ(host::get_ints("sim/vi"), (std::vector<int>{0, 7, 8}));
}

TEST_F(DatarefTest, BytesAreTheTextWithoutATerminator) {
  host::set_bytes("sim/b", "N650QM");
  XPLMDataRef ref = XPLMFindDataRef("sim/b");
  // The size counts the six characters only, with no terminator.
  EXPECT_EQ(XPLMGetDatab(ref, nullptr, 0, 0), 6);
  char out[16];
  std::memset(out, 'x', sizeof out);
  // Offset 2, three bytes gives "50Q". The fourth byte keeps its 'x', so nothing is written beyond
  // the count.
  EXPECT_EQ(XPLMGetDatab(ref, out, 2, 3), 3);
  EXPECT_EQ(std::string(out, 4), "50Qx");
  // The two bytes at offset 4 replace "QM".
  XPLMSetDatab(ref, const_cast<char*>("AB"), 4, 2);
  EXPECT_EQ(host::get_bytes("sim/b"), "N650AB");
}

TEST_F(DatarefTest, FlagsGoodWritableAndRemoval) {
  host::set_int("sim/w", 1);
  XPLMDataRef ref = XPLMFindDataRef("sim/w");
  EXPECT_TRUE(XPLMIsDataRefGood(ref));
  EXPECT_TRUE(XPLMCanWriteDataRef(ref));
  host::set_writable("sim/w", false);
  EXPECT_FALSE(XPLMCanWriteDataRef(ref));
  // Once the dataref is not writable, a plugin's set is ignored and the value stays 1. The host's
  // own write_int reports false.
  XPLMSetDatai(ref, 5);
  EXPECT_EQ(XPLMGetDatai(ref), 1);
  EXPECT_FALSE(host::write_int("sim/w", 5));

  host::set_good("sim/w", false);
  EXPECT_FALSE(XPLMIsDataRefGood(ref));
  // A dataref that is not good reads 0 through the SDK and gives no value through host::get_int.
  EXPECT_EQ(XPLMGetDatai(ref), 0);
  EXPECT_FALSE(host::get_int("sim/w").has_value());
  host::set_good("sim/w", true);

  host::orphan_dataref("sim/w");  // its owner went away: still found, not good, reads 0
  EXPECT_EQ(XPLMFindDataRef("sim/w"), ref);
  EXPECT_FALSE(XPLMIsDataRefGood(ref));
  EXPECT_EQ(XPLMGetDatai(ref), 0);
  // A set makes the orphaned dataref good again.
  host::set_int("sim/w", 1);
  EXPECT_TRUE(XPLMIsDataRefGood(ref));

  host::remove_dataref("sim/w");
  EXPECT_FALSE(XPLMIsDataRefGood(ref));  // the old handle stays valid
  EXPECT_FALSE(XPLMFindDataRef("sim/w"));
  // A set after removal brings the name back with the handle it had before.
  host::set_int("sim/w", 3);  // back again behind the same handle
  EXPECT_TRUE(XPLMIsDataRefGood(ref));
  EXPECT_EQ(XPLMFindDataRef("sim/w"), ref);
  EXPECT_EQ(XPLMGetDatai(ref), 3);
  EXPECT_TRUE(host::mistakes().empty());
}

TEST_F(DatarefTest, BadHandlesAreMistakes) {
  // Three mistakes: a null handle, a pointer that is no dataref, and unregistering that pointer.
  EXPECT_EQ(XPLMGetDatai(nullptr), 0);
  int not_a_dataref = 0;
  EXPECT_EQ(XPLMGetDataf(&not_a_dataref), 0.0f);
  XPLMUnregisterDataAccessor(&not_a_dataref);
  EXPECT_EQ(host::mistakes().size(), 3u);
  EXPECT_FALSE(XPLMIsDataRefGood(&not_a_dataref));  // asking is always allowed
  EXPECT_EQ(host::mistakes().size(), 3u);
}

// From a thread other than the test's own, a get returns 0 and a set changes nothing. Each call is
// a mistake whose text names the function.
TEST_F(DatarefTest, CallsFromAnotherThreadAreRefused) {
  host::set_int("sim/i", 7);
  XPLMDataRef ref = XPLMFindDataRef("sim/i");
  int seen = -1;
  std::thread worker([&] {
    seen = XPLMGetDatai(ref);
    XPLMSetDatai(ref, 9);
  });
  worker.join();
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(XPLMGetDatai(ref), 7);
  ASSERT_EQ(host::mistakes().size(), 2u);
  EXPECT_NE(host::mistakes()[0].find("XPLMGetDatai called from a thread other than"), std::string::npos);
}

// An accessor that records which refcon and calling plugin each call saw.
struct Probe {
  int value = 0;
  float values[4] = {0, 0, 0, 0};
  std::string text = "hello";
  // Counts the int reads and writes, so a test can see which Probe each call reached.
  int reads = 0;
  int writes = 0;
};
int probe_read_int(void* refcon) {
  auto* p = static_cast<Probe*>(refcon);
  ++p->reads;
  return p->value;
}
void probe_write_int(void* refcon, int v) {
  auto* p = static_cast<Probe*>(refcon);
  ++p->writes;
  p->value = v;
}
// A null buffer returns the size, 4. Otherwise it copies from the offset, stopping at max values
// or the end, and returns how many it copied.
int probe_read_floats(void* refcon, float* out, int offset, int max) {
  auto* p = static_cast<Probe*>(refcon);
  if (!out) return 4;
  int n = 0;
  for (int k = offset; k < 4 && n < max; ++k) out[n++] = p->values[k];
  return n;
}
// Writes at most up to the fourth slot, dropping values past it.
void probe_write_floats(void* refcon, float* in, int offset, int count) {
  auto* p = static_cast<Probe*>(refcon);
  for (int k = 0; k < count && offset + k < 4; ++k) p->values[offset + k] = in[k];
}
// A null buffer returns the text's length. The count is clamped to zero when the offset lies past
// the end.
int probe_read_text(void* refcon, void* out, int offset, int max) {
  auto* p = static_cast<Probe*>(refcon);
  const int size = static_cast<int>(p->text.size());
  if (!out) return size;
  const int n = std::max(0, std::min(max, size - offset));
  std::memcpy(out, p->text.data() + offset, static_cast<std::size_t>(n));
  return n;
}
// Grows the text to cover offset plus count, so a write past the end lengthens it.
void probe_write_text(void* refcon, void* in, int offset, int count) {
  auto* p = static_cast<Probe*>(refcon);
  p->text.resize(static_cast<std::size_t>(std::max<int>(static_cast<int>(p->text.size()), offset + count)));
  std::memcpy(p->text.data() + offset, in, static_cast<std::size_t>(count));
}

TEST_F(DatarefTest, AccessorsReceiveReadsAndWritesWithTheirRefcons) {
  Probe read_side, write_side;
  // The read refcon and the write refcon point to different Probes. A read therefore reaches
  // read_side and a write reaches write_side.
  XPLMDataRef ref = XPLMRegisterDataAccessor("test/int", xplmType_Int, 1, probe_read_int, probe_write_int,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, &read_side, &write_side);
  ASSERT_TRUE(ref);
  EXPECT_EQ(XPLMFindDataRef("test/int"), ref);
  read_side.value = 42;
  EXPECT_EQ(host::get_int("test/int"), 42);
  EXPECT_TRUE(host::write_int("test/int", 5));
  EXPECT_EQ(write_side.value, 5);
  // The write did not touch read_side, which shows the write refcon was used.
  EXPECT_EQ(read_side.value, 42);
  EXPECT_EQ(read_side.reads, 1);
  EXPECT_EQ(write_side.writes, 1);
  // A float write to an int accessor is refused, and it is not counted as a mistake.
  EXPECT_FALSE(host::write_float("test/int", 1.0f));  // not its type
  EXPECT_EQ(host::registrations().accessors, 1);

  XPLMUnregisterDataAccessor(ref);
  EXPECT_FALSE(XPLMIsDataRefGood(ref));
  // After unregistering, the old handle is not good and the host reads no value.
  EXPECT_FALSE(host::get_int("test/int").has_value());
  EXPECT_EQ(host::registrations().accessors, 0);
  EXPECT_TRUE(host::mistakes().empty());
  XPLMUnregisterDataAccessor(ref);  // twice
  EXPECT_EQ(host::mistakes().size(), 1u);
}

TEST_F(DatarefTest, ArrayAndTextAccessorsAsACompanionUsesThem) {
  Probe p;
  // Registered writable, with only the float-array callbacks given.
  XPLMDataRef floats = XPLMRegisterDataAccessor("test/floats", xplmType_FloatArray, 1, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, nullptr, nullptr, probe_read_floats,
                                                probe_write_floats, nullptr, nullptr, &p, &p);
  // Registered with writable 0, so writes are refused even though a write callback is given.
  XPLMDataRef text = XPLMRegisterDataAccessor("test/text", xplmType_Data, 0, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, probe_read_text,
                                              probe_write_text, &p, &p);
  ASSERT_TRUE(floats && text);
  // Two values written at offset 1 leave slots 0 and 3 at zero.
  EXPECT_TRUE(host::write_floats("test/floats", {0.5f, 0.25f}, 1));
  EXPECT_EQ(host::get_floats("test/floats"), (std::vector<float>{0, 0.5f, 0.25f, 0}));
  EXPECT_EQ(host::get_bytes("test/text"), "hello");
  EXPECT_FALSE(host::write_bytes("test/text", "x", 0, 1));  // registered read-only
  // The refused write never reached probe_write_text.
  EXPECT_EQ(p.text, "hello");
  XPLMUnregisterDataAccessor(floats);
  XPLMUnregisterDataAccessor(text);
  EXPECT_TRUE(host::mistakes().empty());
}

TEST_F(DatarefTest, RegisteringAnExistingNameIsAMistake) {
  host::set_int("sim/taken", 1);
  Probe p;
  // Registering a name the host already has returns null and counts as one mistake.
  EXPECT_FALSE(XPLMRegisterDataAccessor("sim/taken", xplmType_Int, 0, probe_read_int, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &p,
                                        nullptr));
  EXPECT_EQ(host::mistakes().size(), 1u);
}

}  // namespace
