// The .acf's attached objects: what a later line of the same object, and a later glass
// object, do to what an earlier one said; where the objects folder is.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>

#include "interior/dirt_interior.h"
#include "interior/dirt_mesh.h"
#include "tests/e2e/dirt_aircraft.h"
#include "tests/unit/alloc_probe.h"

using namespace qmw::dirt;

namespace {

namespace fs = std::filesystem;

struct Scratch {
  fs::path dir = fs::temp_directory_path() / ("qmw_unit_acf_objects_" + std::to_string(getpid()));
  Scratch() {
    fs::remove_all(dir);
    fs::create_directories(dir / "objects" / "sub");
  }
  ~Scratch() { fs::remove_all(dir); }
  std::string acf(const std::string& text) const {
    const std::string path = (dir / "a.acf").string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

TEST(AcfObjects, LaterLinesReplaceEarlierOnes) {
  Scratch s;
  std::ofstream(s.dir / "objects" / "sub" / "Glass_Exterior.obj", std::ios::binary) << "I\n800\nOBJ\n";
  const std::string acf = s.acf(
      // Object 1: first moved off its place under another name, then given again in place.
      "P _obja/1/_v10_att_file_stl Seats.obj\n"
      "P _obja/1/_v10_att_x_acf_prt_ref 1.5\n"
      "P _obja/1/_v10_att_file_stl Cabin.obj\n"
      "P _obja/1/_v10_att_x_acf_prt_ref 0.0\n"
      // Object 2: in place at first, moved off by a later line.
      "P _obja/2/_v10_att_file_stl Galley.obj\n"
      "P _obja/2/_v10_att_y_acf_prt_ref 0\n"
      "P _obja/2/_v10_att_y_acf_prt_ref -2\n"
      // Two glass objects: the later index wins, wherever its lines stand in the file.
      "P _obja/7/_v10_att_file_stl sub/Glass_Exterior.obj\n"
      "P _obja/4/_v10_att_file_stl Glass_Exterior.obj\n");
  const AcfObjects o = acf_objects(acf, (s.dir / "objects/").string());
  ASSERT_EQ(o.objects.size(), 1u);
  EXPECT_EQ(o.objects[0].file, "Cabin.obj");
  EXPECT_EQ(o.glass, "sub/Glass_Exterior.obj");
  EXPECT_EQ(o.glass_size, 10u);
  EXPECT_NE(o.glass_mtime, 0);
}

// The objects folder sits beside the .acf: after its last separator of either kind, or in the
// current folder when the path names none.
TEST(AcfObjects, ObjectsFolderBesideTheAcf) {
  const struct {
    const char* acf;
    const char* objects;
  } cases[] = {
      {"/x/CL650/CL650.acf", "/x/CL650/objects/"},
      {"CL650.acf", "objects/"},
      {"", "objects/"},
      {"C:\\X-Plane\\CL650\\CL650.acf", "C:\\X-Plane\\CL650\\objects/"},
      {"/x/a\\b/CL650.acf", "/x/a\\b/objects/"},
      {"/x/a/b\\CL650.acf", "/x/a/b\\objects/"},
      {"/CL650.acf", "/objects/"},
      {"CL650/", "CL650/objects/"},
  };
  for (const auto& c : cases) EXPECT_EQ(objects_dir_of(c.acf), c.objects) << c.acf;
}

// The .acf is read on the worker: only a regular file, never waited on, at most 128 MiB of
// it and no line longer than 64 KiB held. Whatever else stands at the path reads as an
// unreadable .acf, at once and without memory to speak of (allocations past 64 MB are refused
// here: a reader that tried to hold /dev/zero's one line is caught that way).
TEST(AcfObjects, OnlyARegularFileOfBoundedSizeIsRead) {
  Scratch s;
  const std::string good = "P acf/_cgY 2\nP acf/_cgZ 31.5\nP _obja/2/_v10_att_file_stl Cabin.obj\n";
  const std::string path = (s.dir / "b.acf").string();
  struct Case {
    const char* what;
    std::function<void()> plant;
    bool read;
  };
  const Case cases[] = {
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", path); }, false},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, false},
      {"a folder", [&] { fs::create_directories(path); }, false},
      {"a file of 129 MiB",
       [&] {
         std::ofstream(path, std::ios::binary) << good;
         fs::resize_file(path, (uint64_t{128} << 20) + (1u << 20));
       },
       false},
      {"a file of 128 MiB",
       [&] {
         std::ofstream(path, std::ios::binary) << good << "\n";
         fs::resize_file(path, uint64_t{128} << 20);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(path);
    c.plant();
    dirt_test::Rescuer rescuer(path);
    AcfObjects o;
    float cg[3] = {7, 7, 7};
    bool have_cg = false;
    int64_t refused = 0;
    {
      const alloc_probe::Cap cap(int64_t{64} << 20);
      o = acf_objects(path, (s.dir / "objects/").string());
      have_cg = read_cg_from_acf(path, cg);
      refused = cap.refused();
    }
    rescuer.stop();
    EXPECT_FALSE(rescuer.rescued()) << "a reader waited on the FIFO";
    EXPECT_EQ(refused, 0) << "a reader tried to hold more than 64 MB";
    EXPECT_EQ(o.objects.size(), c.read ? 1u : 0u);
    EXPECT_EQ(have_cg, c.read);
    EXPECT_EQ(cg[2], c.read ? 31.5f * 0.3048f : 7.0f);
    if (!c.read) {
      EXPECT_EQ(o.acf_size, 0u);
    }
  }
  // A stop request ends the reading: nothing is listed.
  fs::remove_all(path);
  std::ofstream(path, std::ios::binary) << good;
  const std::atomic<bool> stop{true};
  EXPECT_TRUE(acf_objects(path, "", &stop).objects.empty());
  float cg[3] = {7, 7, 7};
  EXPECT_FALSE(read_cg_from_acf(path, cg, &stop));
}

// A line longer than any the readers look for is passed over whole, and reading goes on.
TEST(AcfObjects, OversizedLinesArePassedOver) {
  Scratch s;
  const std::string huge_name(1u << 20, 'A');
  const std::string acf = s.acf("P acf/_cgY " + std::string(1u << 20, '9') + "\n" +  // no number this long
                                "P _obja/1/_v10_att_file_stl " + huge_name + ".obj\n" +
                                "P _obja/2/_v10_att_file_stl Cabin.obj\n"
                                "P acf/_cgY 2\n"
                                "P acf/_cgZ 31.5\n" +
                                std::string(3u << 20, 'x'));  // a last line without end, too long
  const AcfObjects o = acf_objects(acf, "");
  ASSERT_EQ(o.objects.size(), 1u);
  EXPECT_EQ(o.objects[0].file, "Cabin.obj");
  float cg[3] = {7, 7, 7};
  ASSERT_TRUE(read_cg_from_acf(acf, cg));
  EXPECT_EQ(cg[1], 2.0f * 0.3048f);
  EXPECT_EQ(cg[2], 31.5f * 0.3048f);
}

}  // namespace
