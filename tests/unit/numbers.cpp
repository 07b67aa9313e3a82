// The number reader against the C library's strtof in the C locale, under the C locale and
// under a decimal comma; a hexadecimal number's value against its exact, correctly rounded
// answer, which glibc's strtof misses for some denormals.
#include <gtest/gtest.h>
#include <locale.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/numbers.h"
#include "tests/unit/exact_hex_float.h"

namespace {

// What strtof reads from text in the C locale, whatever the process's locale.
qmw::FloatRead strtof_in_c(const std::string& text) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  char* end = nullptr;
  const float value = strtof_l(text.c_str(), &end, c_locale);
  return {value, static_cast<std::size_t>(end - text.c_str())};
}

// Equal as strtof's results are told apart: the same bits, any NaN with the same sign.
bool same(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

// A text, and where strtof's value cannot be the judge, the bits it stands for.
struct Case {
  Case(const char* t) : text(t) {}
  Case(std::string t) : text(std::move(t)) {}
  Case(std::string t, uint32_t b) : text(std::move(t)), bits(b) {}
  std::string text;
  std::optional<uint32_t> bits;
};

const std::vector<Case> kCases = {
    // plain, signed, spaced, followed by other text
    "0", "0.25", "-0.25", "+0.25", "-0", " \t\n\v\f\r0.5", "0.125 m", "0.5\r", "5.", ".5", "007", "1,5",
    // exponents, complete or not
    "1e3", "1E-3", "2.5e+2", "1e", "1e+", "1e-x", "1ee2",
    // hexadecimal, with and without digits behind the prefix
    "0x0.4p0", "0X1P-3", "-0x1.8p1", "0x.8", "0x1.", "0xa", "0x", "0x.", "0xg", "0x-1", "0x1p", "0x1p+", "0x1.fffffep127",
    // an exponent of two signs is none: the number ends before the p
    "0x1p+-1", "0x1.8p+-1",
    // no number at all
    "", " ", "+", "-", ".", "+-1", "-+1", "--1", "abc", "e5", "x1",
    // infinities and not-a-number in any case, whole words or not
    "inf", "-INF", "Infinity", "infinit", "infinityx", "nan", "-NaN", "nan(123)", "nan(", "nan(a b)", "NAN()",
    // beyond a float: an infinity, a denormal, 0
    "1e39", "-1e39", "3.4028235e38", "3.4028236e38", "1e-40", "1e-45", "1e-46", "-1e-50", "0x1p-149", "0x1p-151",
    "0x1p128", "1e99999", "1e-99999", std::string(60, '9'), "0." + std::string(60, '0') + "1",
    // beyond even a long double, where only the place of the first digit tells large from small
    "0." + std::string(4980, '0') + "1", "1" + std::string(5000, '0') + "e-10",
    "0x0." + std::string(4200, '0') + "1", "0x1" + std::string(4200, '0') + "p-10",
    // rounding: exactly halfway between two floats, and just above it
    "1.000000059604644775390625", "1.0000000596046447753906250001", "16777217", "0x1.000001p0",
    "0x1.0000011p0",
    // hexadecimal denormals just above a halfway point: glibc 2.36 rounds them first to 24
    // bits, onto the halfway point, and then down
    {"0x1.000001p-150", 0x00000001},
    {"0x4100004P-170", 0x00000021},
    {" -0x00000.00000000000000000000000000000000000004000004000", 0x80000001},
    {"0x1.0000000000000000001p-150", 0x00000001},  // the digit that decides lies far behind
    // exactly halfway: to the even neighbour, 0 or 2^128
    {"0x1p-150", 0x00000000}, {"0x3p-150", 0x00000002}, {"0x1.ffffffp127", 0x7f800000},
    {"0x1.fffffefffffffffp127", 0x7f7fffff},
    // a denormal that rounds up to the smallest normal
    {"0x0.fffffffp-126", 0x00800000},
};

// What the reader must give: strtof's length, and its value unless the number is hexadecimal,
// whose exact answer is worked out independently of both.
qmw::FloatRead wanted(const std::string& text) {
  qmw::FloatRead want = strtof_in_c(text);
  if (const std::optional<uint32_t> exact = qmw_test::exact_hex_float(text)) want.value = std::bit_cast<float>(*exact);
  return want;
}

void expect_wanted(const Case& c) {
  const qmw::FloatRead want = wanted(c.text);
  const qmw::FloatRead got = qmw::read_float(c.text);
  EXPECT_TRUE(same(got.value, want.value)) << '"' << c.text << "\": " << got.value << " instead of " << want.value;
  EXPECT_EQ(got.length, want.length) << '"' << c.text << '"';
  if (c.bits) {
    // The exact answer is checked here too, against the bits worked out by hand.
    EXPECT_EQ(std::bit_cast<uint32_t>(got.value), *c.bits) << '"' << c.text << '"';
    EXPECT_EQ(qmw_test::exact_hex_float(c.text), c.bits) << '"' << c.text << '"';
  }
}

// Number-like texts from a small alphabet, many of them malformed.
std::vector<std::string> random_texts() {
  std::mt19937 rng(650);
  const std::string alphabet = "0123456789.eEpPxX+- \tainfINF(";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 14);
  std::vector<std::string> texts;
  for (int n = 0; n < 200000; ++n) {
    std::string text;
    for (int i = length(rng); i > 0; --i) text.push_back(alphabet[pick(rng)]);
    texts.push_back(text);
  }
  return texts;
}

TEST(ReadFloat, ReadsWhatStrtofReadsInTheCLocale) {
  for (const Case& c : kCases) expect_wanted(c);
  for (const std::string& text : random_texts()) {
    const qmw::FloatRead want = wanted(text);
    const qmw::FloatRead got = qmw::read_float(text);
    ASSERT_TRUE(same(got.value, want.value) && got.length == want.length)
        << '"' << text << "\": " << got.value << " (" << got.length << " characters) instead of " << want.value
        << " (" << want.length << ")";
  }
}

TEST(ReadFloat, TheProcessLocaleChangesNothing) {
  const std::string before = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  // Under a decimal comma the process's own strtof stops at the point.
  EXPECT_EQ(std::strtof("0.5", nullptr), 0.0f);
  for (const Case& c : kCases) expect_wanted(c);
  EXPECT_EQ(qmw::read_float("1,5").length, 1u);
  std::setlocale(LC_ALL, before.c_str());
}

TEST(ReadFloat, NeverReadsPastTheEndOfItsText) {
  // The number goes on in memory behind the view: only the view's characters count.
  const std::string text = "0x1.8p1234";
  EXPECT_EQ(qmw::read_float(std::string_view(text).substr(0, 6)).value, 1.5f);
  EXPECT_EQ(qmw::read_float(std::string_view(text).substr(0, 2)).length, 1u);  // "0x" alone is its 0
  EXPECT_EQ(qmw::read_float(std::string_view("1e5", 2)).value, 1.0f);
  EXPECT_EQ(qmw::read_float(std::string_view("infinity", 5)).length, 3u);
}

}  // namespace
