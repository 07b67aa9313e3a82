// The settings file: what the reader makes of people's edits, and saves that fail honestly.
#include "dirt/dirt_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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
  fs::create_directories(t.dir / "full");
  if (fs::exists("/dev/full")) {
    // The device takes the open but not the data.
    fs::create_symlink("/dev/full", t.dir / "full" / qd::kSettingsFile);
    EXPECT_FALSE(qd::save_settings(t.prefs("full"), {false}));
  }
  fs::create_directories(t.dir / "fifo");
  ASSERT_EQ(::mkfifo((t.dir / "fifo" / qd::kSettingsFile).c_str(), 0644), 0);
  EXPECT_FALSE(qd::save_settings(t.prefs("fifo"), {false})) << "no reader: fails instead of blocking";
}

TEST(DirtSettings, LoadingOddFiles) {
  TempDir t;
  // A FIFO would block a plain open; a folder cannot be read: both give the default.
  fs::create_directories(t.dir / "fifo");
  ASSERT_EQ(::mkfifo((t.dir / "fifo" / qd::kSettingsFile).c_str(), 0644), 0);
  EXPECT_TRUE(qd::load_settings(t.prefs("fifo")).windshield_dirt);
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
