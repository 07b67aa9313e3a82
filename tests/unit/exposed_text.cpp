// The text accessors of the published datarefs: bounded by capacity whatever is asked.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "plugin/exposed.h"

namespace {

using Text = qmw::Exposed::Text;

// Gives read_text room for max bytes (none when max is not positive) plus eight '#' bytes, so any
// byte written past the returned count would show; with max 64 the buffer holds 72.
std::string read_all(Text& t, int offset, int max, int* got) {
  std::string out(static_cast<size_t>(max > 0 ? max : 0) + 8, '#');
  *got = qmw::Exposed::read_text(&t, out.data(), offset, max);
  return out;
}

TEST(ExposedText, SizeQueryAndReads) {
  Text holder{"", 64};
  // A null buffer is a size query: the answer is the capacity, 64, whether the value is empty or
  // "Bob".
  EXPECT_EQ(qmw::Exposed::read_text(&holder, nullptr, 0, 0), 64);
  holder.value = "Bob";
  EXPECT_EQ(qmw::Exposed::read_text(&holder, nullptr, 0, 0), 64);

  int got = 0;
  std::string out = read_all(holder, 0, 64, &got);
  EXPECT_EQ(got, 64);
  EXPECT_EQ(out.substr(0, 3), "Bob");
  // The read pads the value with NUL bytes up to the capacity: 3 letters and 61 NULs make 64.
  EXPECT_EQ(out.substr(3, 61), std::string(61, '\0'));
  EXPECT_EQ(out[64], '#');  // nothing past the count

  struct Case {
    int offset, max, expected;
  };
  // The count is capacity minus offset, capped by max: offset 62 with max 10 gives 64 - 62 = 2;
  // offsets at or past 64, and a max of 0 or less, give 0; max 1000 gives 64.
  const Case cases[] = {{62, 10, 2}, {64, 10, 0}, {100, 10, 0}, {0, 0, 0}, {0, -1, 0}, {-5, 4, 4}, {0, 1000, 64}};
  for (const Case& c : cases) {
    out = read_all(holder, c.offset, c.max, &got);
    EXPECT_EQ(got, c.expected) << c.offset << "/" << c.max;
    EXPECT_EQ(out[static_cast<size_t>(got)], '#');
  }
  out = read_all(holder, -5, 4, &got);
  EXPECT_EQ(out.substr(0, 3), "Bob");  // a negative offset reads from the start
  EXPECT_EQ(qmw::Exposed::read_text(nullptr, out.data(), 0, 4), 0);
}

TEST(ExposedText, VersionReadsWithTrailingNuls) {
  Text version{"0.2.0-53", 16};
  int got = 0;
  const std::string out = read_all(version, 0, 16, &got);
  EXPECT_EQ(got, 16);
  // Eight characters and eight NULs fill the 16-byte capacity.
  EXPECT_EQ(out.substr(0, 16), std::string("0.2.0-53\0\0\0\0\0\0\0\0", 16));
}

TEST(ExposedText, WritesMergeAndStayInCapacity) {
  struct Case {
    const char* name;
    std::string before;
    std::string bytes;
    int offset;
    int count;
    std::string after;
  };
  const std::string seventy(70, 'x');
  // Each write lays count bytes over the value from offset, and the result ends at its first NUL:
  // "cd" at offset 5 of "ab" leaves a NUL gap, so only "ab" stays, and a write at 63 keeps one
  // byte whatever the count.
  const Case cases[] = {
      {"merge keeps the tail", "ABCDEFG", "xyz", 0, 3, "xyzDEFG"},
      {"with its NUL cuts", "ABCDEFG", std::string("xy\0", 3), 0, 3, "xy"},
      {"oversize is cut to capacity", "", seventy, 0, 70, std::string(64, 'x')},
      {"a NUL gap drops the rest", "ab", "cd", 5, 2, "ab"},
      {"append at the end", "ab", "cd", 2, 2, "abcd"},
      {"offset at capacity", "ab", "cd", 64, 2, "ab"},
      {"offset past capacity", "ab", "cd", 1000, 2, "ab"},
      {"negative offset is 0", "ab", "cd", -3, 2, "cd"},
      {"negative count", "ab", "cd", 0, -1, "ab"},
      {"zero count", "ab", "cd", 0, 0, "ab"},
      {"written past a NUL gap", "", seventy, 60, 70, ""},
      {"huge count at the end", std::string(63, 'a'), seventy, 63, 2000000000, std::string(63, 'a') + "x"},
  };
  for (const Case& c : cases) {
    Text t{c.before, 64};
    std::string in = c.bytes;
    // The source holds 70 bytes; a larger count is safe only because the capacity bounds the copy.
    in.resize(std::max<size_t>(in.size(), 70), 'x');
    qmw::Exposed::write_text(&t, in.data(), c.offset, c.count);
    EXPECT_EQ(t.value, c.after) << c.name;
    EXPECT_LE(t.value.size(), 64u) << c.name;
  }
  Text t{"keep", 64};
  // A null source leaves the value as it was, and a null holder is ignored.
  qmw::Exposed::write_text(&t, nullptr, 0, 3);
  EXPECT_EQ(t.value, "keep");
  qmw::Exposed::write_text(nullptr, t.value.data(), 0, 3);
}

TEST(ExposedNumbers, NullRefconsAndNaN) {
  // Null refcons read as zero and writes to them are dropped; a NaN is stored and read back as
  // NaN.
  EXPECT_EQ(qmw::Exposed::read_int(nullptr), 0);
  EXPECT_EQ(qmw::Exposed::read_float(nullptr), 0.0f);
  qmw::Exposed::write_int(nullptr, 3);
  qmw::Exposed::write_float(nullptr, 3.0f);
  float level = 0;
  qmw::Exposed::write_float(&level, std::nanf(""));
  EXPECT_TRUE(std::isnan(qmw::Exposed::read_float(&level)));
}

TEST(ExposedNames, TwentyEightInOrder) {
  // Checks the name table at its first and last index and two between, pinning its order.
  const char* const* names = qmw::Exposed::dataref_names();
  EXPECT_STREQ(names[0], "quenmarrow/lease/state");
  EXPECT_STREQ(names[13], "quenmarrow/plugin/version");
  EXPECT_STREQ(names[20], "quenmarrow/dirt/cockpit_controls");
  EXPECT_STREQ(names[27], "quenmarrow/maintenance/seconds_left");
}

}  // namespace
