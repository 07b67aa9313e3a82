// Log lines: prefix, level, message, exactly one trailing newline.
#include "common/log.h"

#include <gtest/gtest.h>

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

}  // namespace
