// The JSON writer's text and number rules.
#include "record/json.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace {

struct NumberCase {
  double value;
  int decimals;
  const char* expected;
};

TEST(JsonNumber, FixedDecimalsNegativeZeroAndNonFinite) {
  const double inf = std::numeric_limits<double>::infinity();
  // A negative value that rounds to zero, such as -0.004 at two decimals or -0.3 at none, is
  // written without a minus sign, while -0.006 rounds to -0.01 and keeps it. Halfway cases go to
  // the even digit: 2.5 gives "2", 3.5 gives "4", 0.125 gives "0.12". NaN and both infinities
  // become null.
  const NumberCase cases[] = {
      {-0.004, 2, "0.00"},      {-0.4, 0, "0"},          {-0.006, 2, "-0.01"},  {0.0, 1, "0.0"},
      {-0.0, 0, "0"},           {-0.0, 3, "0.000"},      {-0.01, 2, "-0.01"},   {-1.0, 0, "-1"},
      {-0.3, 0, "0"},           {12.345, 2, "12.35"},    {2.5, 0, "2"},         {3.5, 0, "4"},
      {0.125, 2, "0.12"},       {1e21, 0, "1000000000000000000000"},            {123.0, 3, "123.000"},
      {std::nan(""), 2, "null"}, {inf, 1, "null"},       {-inf, 0, "null"},     {-0.0004, 3, "0.000"},
      {-10.0, 1, "-10.0"},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(qmw::json_number(c.value, c.decimals), c.expected) << c.value << " with " << c.decimals;
  }
}

TEST(JsonNumber, LongNumbersAreNeverCut) {
  // The largest double has 309 digits before the point; every one of them is written.
  const std::string big = qmw::json_number(std::numeric_limits<double>::max(), 2);
  // The 309 integer digits, the point and two decimals make 312 characters.
  ASSERT_EQ(big.size(), 309u + 3u);
  EXPECT_EQ(big.substr(0, 6), "179769");
  EXPECT_EQ(big.substr(big.size() - 3), ".00");
  const std::string neg = qmw::json_number(-std::numeric_limits<double>::max(), 0);
  // The 309 digits plus the minus sign make 310 characters, with no point at zero decimals.
  EXPECT_EQ(neg.size(), 310u);
  EXPECT_EQ(neg[0], '-');
  // Many decimals, well past 63 characters.
  const std::string tiny = qmw::json_number(1.0 / 3.0, 80);
  // "0." plus 80 decimals makes 82 characters.
  EXPECT_EQ(tiny.size(), 82u);
  EXPECT_EQ(tiny.substr(0, 8), "0.333333");
  // Parsing the text back gives the same double, so no digit was lost.
  EXPECT_EQ(nlohmann::json::parse(big).get<double>(), std::numeric_limits<double>::max());
}

TEST(JsonNumber, IgnoresTheProcessLocale) {
  // Other plugins switch the process locale; the text must stay the C locale's.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied, because a later setlocale call may overwrite the buffer it points to.
  const std::string saved = previous ? previous : "C";
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  EXPECT_EQ(qmw::json_number(1234.5, 2), "1234.50");
  EXPECT_EQ(qmw::fixed_text(-0.25), "-0.250000");
  // The locale is restored on failure too, because EXPECT does not return early.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(JsonQuote, EscapesControlBytesAndPassesTheRest) {
  struct Case {
    std::string text;
    const char* expected;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"a\"b", R"("a\"b")"},
      {"back\\slash", R"("back\\slash")"},
      {"l1\nl2\rl3\tx", R"("l1\nl2\rl3\tx")"},
      {std::string("\x01\x1b\x1f\x7f", 4), "\"\\u0001\\u001b\\u001f\x7f\""},
      {std::string("nul\0in", 6), "\"nul\\u0000in\""},
      {"Zoë Ångström", "\"Zoë Ångström\""},
      {"\xff\x80", "\"\xff\x80\""},
  };
  for (const Case& c : cases) EXPECT_EQ(qmw::json_quote(c.text), c.expected) << c.text;
}

TEST(JsonObject, MembersCommasAndNesting) {
  EXPECT_EQ(qmw::JsonObject{}.close(), "{}");

  qmw::JsonObject two;
  two.raw("a", "1").raw("b", "2");
  EXPECT_EQ(two.close(), R"({"a":1,"b":2})");
  // close returns a copy with the brace added, so more members can still be added afterwards.
  EXPECT_EQ(two.text, R"({"a":1,"b":2)");  // the object itself stays open

  qmw::JsonObject inner;
  inner.add("name", "x\"y").add("level", -0.004f, 2).raw("count", "3").raw("ok", "true");
  const std::string payload = inner.close();
  EXPECT_EQ(payload, R"({"name":"x\"y","level":0.00,"count":3,"ok":true})");

  qmw::JsonObject outer;
  // raw inserts its value unquoted, so the nested object stays JSON, while add quotes and escapes
  // both key and value.
  outer.raw("data", payload).add("k\"ey", "v");
  EXPECT_EQ(outer.close(), std::string(R"({"data":)") + payload + R"(,"k\"ey":"v"})");

  const auto parsed = nlohmann::json::parse(outer.close());
  EXPECT_EQ(parsed["data"]["name"], "x\"y");
  EXPECT_EQ(parsed["k\"ey"], "v");
}

TEST(JsonObject, FloatMembersWidenToDouble) {
  qmw::JsonObject o;
  // 0.1f widened to double is 0.1000000014901…, so nine decimals show the float's rounding.
  o.add("v", 0.1f, 9).add("nan", std::nanf(""), 2);
  EXPECT_EQ(o.close(), R"({"v":0.100000001,"nan":null})");
}

}  // namespace
