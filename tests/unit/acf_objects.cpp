// The .acf's attached objects: what a later line of the same object, and a later glass
// object, do to what an earlier one said; where the objects folder is.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "interior/dirt_interior.h"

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

}  // namespace
