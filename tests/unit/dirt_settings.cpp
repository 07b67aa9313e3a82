// The settings file: what the reader makes of people's edits, and saves that fail honestly.
#include "dirt/dirt_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include "tests/unit/child_process.h"
#include "tests/unit/file_limits.h"
#include "tests/unit/hang_guard.h"

namespace fs = std::filesystem;
namespace qd = qmw::dirt;

namespace {

struct TempDir {
  fs::path dir;
  TempDir() {
    dir = fs::temp_directory_path() / ("qmw_settings_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // The folder as the effect hands it over: ending in a separator.
  std::string prefs(const std::string& sub = "") const { return (dir / sub).string() + (sub.empty() ? "" : "/"); }
  void write(const std::string& prefs_dir, const std::string& content) const {
    fs::create_directories(prefs_dir);
    std::ofstream(prefs_dir + qd::kSettingsFile, std::ios::binary) << content;
  }
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

TEST(DirtSettings, Parsing) {
  struct Case {
    const char* name;
    std::string text;
    bool on;
  };
  const Case cases[] = {
      {"empty", "", true},
      {"comments only", "# one\n#windshield_dirt=0\n", true},
      {"as written, off", "# Quenmarrow settings (Plugins > Quenmarrow)\nwindshield_dirt=0\n", false},
      {"blanks around the sign", "windshield_dirt = off\n", false},
      {"tabs and blanks around the line", " \twindshield_dirt\t=\tfalse \t\n", false},
      {"capital Off is on", "windshield_dirt = Off\n", true},
      {"empty value is on", "windshield_dirt =\n", true},
      {"no is on", "windshield_dirt = no\n", true},
      {"indented comment", "   # windshield_dirt = 0\n", true},
      {"a later line overrides", "windshield_dirt = 0\nwindshield_dirt = 1\n", true},
      {"and the other way", "windshield_dirt = 1\nwindshield_dirt = 0\n", false},
      {"Windows line ends", "# c\r\nwindshield_dirt=0\r\n", false},
      {"no final line feed", "windshield_dirt=0", false},
      {"other keys are ignored", "other=0\nwindshield_dirt_x=0\nWindshield_dirt=0\n", true},
      {"a line without a sign", "windshield_dirt 0\n", true},
      {"value after the first sign", "windshield_dirt=0=0\n", true},
      {"key before the first sign", "windshield_dirt==0\n", true},
      {"a=b=c has the key a", "a=windshield_dirt=0\n", true},
      {"carriage returns only", "windshield_dirt=0\r\r", false},
      {"NUL in the value", std::string("windshield_dirt=0\0", 18), true},
  };
  for (const Case& c : cases) EXPECT_EQ(qd::parse_settings(c.text).windshield_dirt, c.on) << c.name;
}

TEST(DirtSettings, TextRoundTrips) {
  EXPECT_EQ(qd::settings_text({true}), "# Quenmarrow settings (Plugins > Quenmarrow)\nwindshield_dirt=1\n");
  EXPECT_EQ(qd::settings_text({false}), "# Quenmarrow settings (Plugins > Quenmarrow)\nwindshield_dirt=0\n");
  for (bool on : {true, false}) EXPECT_EQ(qd::parse_settings(qd::settings_text({on})), qd::Settings{on});
}

TEST(DirtSettings, SaveThenLoad) {
  TempDir t;
  const std::string prefs = t.prefs("Output/preferences");  // made by the save
  EXPECT_TRUE(qd::load_settings(prefs).windshield_dirt) << "missing file";
  ASSERT_TRUE(qd::save_settings(prefs, {false}));
  EXPECT_EQ(slurp(prefs + qd::kSettingsFile), qd::settings_text({false}));
  EXPECT_FALSE(qd::load_settings(prefs).windshield_dirt);
  ASSERT_TRUE(qd::save_settings(prefs, {true}));
  EXPECT_EQ(slurp(prefs + qd::kSettingsFile), qd::settings_text({true})) << "truncated, not appended";
  EXPECT_TRUE(qd::load_settings(prefs).windshield_dirt);
}

TEST(DirtSettings, FailedSavesReportFalse) {
  TempDir t;
  std::ofstream(t.dir / "plain") << "a file, not a folder";
  EXPECT_FALSE(qd::save_settings(t.prefs("plain"), {false})) << "a folder that cannot be made";
  fs::create_directories(t.dir / "folder" / qd::kSettingsFile);
  EXPECT_FALSE(qd::save_settings(t.prefs("folder"), {false})) << "a folder is never replaced";
  EXPECT_TRUE(fs::is_directory(t.dir / "folder" / qd::kSettingsFile));
}

// The file is written beside its place and renamed over it once whole, so whatever stands
// there is replaced without being opened: a FIFO (no reader: an open would fail or block), a
// link to a device that takes no data and a link to a file elsewhere all give way to the plain
// file, and what a link pointed to is left as it was.
TEST(DirtSettings, WhateverStandsInTheFilesPlaceIsReplacedUnopened) {
  TempDir t;
  const std::string elsewhere = (t.dir / "elsewhere.txt").string();
  const std::string theirs = "another program's file\n";
  std::ofstream(elsewhere, std::ios::binary) << theirs;
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> plant;
  };
  const Case cases[] = {
      {"a FIFO without a reader", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
      {"a link to /dev/full",
       [](const fs::path& p) {
         if (fs::exists("/dev/full")) fs::create_symlink("/dev/full", p);
       }},
      {"a link to a file outside the folder", [&](const fs::path& p) { fs::create_symlink(elsewhere, p); }},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string prefs = t.prefs("case" + std::to_string(i++));
    fs::create_directories(prefs);
    c.plant(prefs + qd::kSettingsFile);
    const qmw_test::HangGuard guard(10, "saving the settings over what stands in their place");
    EXPECT_TRUE(qd::save_settings(prefs, {false}));
    if (!fs::is_regular_file(fs::symlink_status(prefs + qd::kSettingsFile))) {
      ADD_FAILURE() << "not replaced";
      continue;
    }
    EXPECT_EQ(slurp(prefs + qd::kSettingsFile), qd::settings_text({false}));
    EXPECT_EQ(std::distance(fs::directory_iterator(prefs), fs::directory_iterator()), 1) << "nothing beside it";
  }
  EXPECT_EQ(slurp(elsewhere), theirs);
}

// A disk that fills up while the file is written (a file-size limit in a child process of its
// own) leaves the old file whole: the pilot's "off" stays off. Written in place, the file was
// emptied first and then cut off.
TEST(DirtSettings, AFullDiskLeavesTheOldFileWhole) {
  TempDir t;
  const std::string prefs = t.prefs("prefs");
  ASSERT_TRUE(qd::save_settings(prefs, {false}));
  const std::string old = slurp(prefs + qd::kSettingsFile);
  const int code = qmw_test::exit_code_in_child([&] {
    alarm(10);
    if (!qmw_test::limit_file_size_for_good(10)) return 2;
    return qd::save_settings(prefs, {true}) ? 1 : 0;
  });
  EXPECT_EQ(code, 0) << "the save reported success on a full disk";
  EXPECT_EQ(slurp(prefs + qd::kSettingsFile), old);
  EXPECT_FALSE(qd::load_settings(prefs).windshield_dirt);
  EXPECT_EQ(std::distance(fs::directory_iterator(prefs), fs::directory_iterator()), 1) << "nothing beside it";
}

TEST(DirtSettings, LoadingOddFiles) {
  TempDir t;
  // A FIFO would block a plain open; a folder cannot be read: both give the default.
  fs::create_directories(t.dir / "fifo");
  ASSERT_EQ(::mkfifo((t.dir / "fifo" / qd::kSettingsFile).c_str(), 0644), 0);
  {
    const qmw_test::HangGuard guard(10, "loading the settings from a FIFO");
    EXPECT_TRUE(qd::load_settings(t.prefs("fifo")).windshield_dirt);
  }
  fs::create_directories(t.dir / "folder" / qd::kSettingsFile);
  EXPECT_TRUE(qd::load_settings(t.prefs("folder")).windshield_dirt);

  // A huge file is read only to its bound, in whole lines.
  const std::string off = "windshield_dirt=0\n";
  t.write(t.prefs("early"), off + std::string(1 << 20, '#'));
  EXPECT_FALSE(qd::load_settings(t.prefs("early")).windshield_dirt);
  t.write(t.prefs("late"), std::string(1 << 20, '\n') + off);
  EXPECT_TRUE(qd::load_settings(t.prefs("late")).windshield_dirt) << "beyond the bound";
  // The bound cuts "windshield_dirt=of|f": the broken line is left out, not read as "of".
  const std::size_t bound = 64 * 1024;
  const std::string kept = "windshield_dirt=0\nwindshield_dirt=of";
  t.write(t.prefs("cut"), std::string(bound - kept.size(), '\n') + kept + "f\n");
  EXPECT_FALSE(qd::load_settings(t.prefs("cut")).windshield_dirt);
}
