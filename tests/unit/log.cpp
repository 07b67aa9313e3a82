// Log lines: prefix, level, message, exactly one trailing newline; and the escaping of text
// from outside that messages quote.
#include "common/log.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "host/host.h"

namespace {

TEST(Log, LinesAndLevels) {
  host::reset();
  struct Case {
    void (*writer)(const std::string&);
    std::string message;
    std::string expected;
  };
  const Case cases[] = {
      {qmw::log_info, "", "[Quenmarrow] INFO \n"},
      {qmw::log_warn, "cannot create the flight loop", "[Quenmarrow] WARN cannot create the flight loop\n"},
      {qmw::log_info, "ends\n", "[Quenmarrow] INFO ends\n"},
      {qmw::log_info, "two\n\n", "[Quenmarrow] INFO two\n\n"},
      {qmw::log_info, "mid\nline", "[Quenmarrow] INFO mid\nline\n"},
  };
  std::string all;
  for (const Case& c : cases) {
    c.writer(c.message);
    all += c.expected;
  }
  EXPECT_EQ(host::log_text(), all);

  EXPECT_FALSE(qmw::verbose());
  qmw::log_debug("hidden");
  EXPECT_EQ(host::log_text(), all);
  qmw::set_verbose(true);
  qmw::log_debug("shown");
  qmw::set_verbose(false);
  EXPECT_EQ(host::log_text(), all + "[Quenmarrow] DEBUG shown\n");
}

// Control bytes become visible escapes; everything else, UTF-8 and backslashes included,
// passes as it is, in any locale.
TEST(Log, EscapedTextFromOutside) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {"C-GQMW", "C-GQMW"},
      {"C-GQMW\n[Quenmarrow] ERROR forged", "C-GQMW\\n[Quenmarrow] ERROR forged"},
      {"a\rb\tc", "a\\rb\\tc"},
      {"\x01", "\\x01"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {"\x1f\x7f", "\\x1f\\x7f"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x0b\x0c", "\\x0b\\x0c"},  // vertical tab and form feed have no letter escape here
      {" ~", " ~"},                   // the first and last printable bytes
      {"C:\\X-Plane\\Aircraft\\CL650\\plane.acf", "C:\\X-Plane\\Aircraft\\CL650\\plane.acf"},
      {"Z\xc3\xbcrich \xe2\x9c\x88", "Z\xc3\xbcrich \xe2\x9c\x88"},  // UTF-8 stays readable
      {"\x80\x85\x9f\xa0\xff", "\x80\x85\x9f\xa0\xff"},            // C1 and high bytes pass
      {"\\n", "\\n"},  // a backslash and an n from outside are left as they are
  };
  for (const char* locale : {"C", "C.UTF-8", "de_DE.UTF-8"}) {
    if (std::setlocale(LC_ALL, locale) == nullptr) continue;
    for (const Case& c : cases) EXPECT_EQ(qmw::log_escaped(c.in), c.out) << locale << ": " << c.in;
  }
  std::setlocale(LC_ALL, "C");

  // Every byte value: one byte out, or an escape for each control byte.
  for (int b = 0; b < 256; ++b) {
    const std::string out = qmw::log_escaped(std::string(1, static_cast<char>(b)));
    const bool control = b < 0x20 || b == 0x7f;
    if (!control) {
      EXPECT_EQ(out, std::string(1, static_cast<char>(b))) << b;
    } else if (b != '\n' && b != '\r' && b != '\t') {
      const char hex[] = "0123456789abcdef";
      EXPECT_EQ(out, std::string("\\x") + hex[b >> 4] + hex[b & 15]) << b;
    }
  }
}

}  // namespace
