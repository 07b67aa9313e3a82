/*
 * Tests how the interior cutter reads an aircraft: which attached objects acf_objects lists and
 * examines, which names count as interior candidates, which attachment paths stay inside the
 * objects folder, and what cut_interior builds from the fixture aircraft. The fixture tests check
 * centre of gravity, windshield panes, carpet, seats, tables, occluders, moving parts, controls
 * and notes. Scratch tests write .acf text and objects into a fresh folder so each case sees only
 * its own variant. drop_small_parts is checked on hand-made two-vertex parts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "interior/dirt_interior.h"
#include "tests/unit/scratch_dir.h"

using namespace qmw::dirt;

namespace {

// Ends with a slash so object paths below can be built by plain appending.
const std::string kAircraft = QMW_FIXTURES "/aircraft/";
const std::string kAcf = kAircraft + "Fixture.acf";

// Compares component by component so a failure names the component; the default tolerance is 1e-5.
void expect_near(const Vec3& a, const Vec3& b, float tolerance = 1e-5f) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], tolerance) << "component " << k;
}

// A scratch aircraft folder for .acf variants.
struct Scratch {
  std::filesystem::path dir = qmw_test::fresh_scratch_dir("interior_cut");
  // Makes objects/sub up front so object() can write into sub/ without creating folders.
  Scratch() { std::filesystem::create_directories(dir / "objects" / "sub"); }
  ~Scratch() { std::filesystem::remove_all(dir); }
  // Each call overwrites the same a.acf, so every case replaces the .acf of the one before and
  // gets the same path back.
  std::string acf(const std::string& text) const {
    const std::string path = (dir / "a.acf").string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // The name is taken relative to objects/ and may include sub/; only that subfolder exists.
  void object(const std::string& file, const std::string& text) const {
    std::ofstream((dir / "objects" / file).string(), std::ios::binary) << text;
  }
};

}  // namespace

TEST(InteriorCut, FixtureObjectList) {
  const AcfObjects o = acf_objects(kAcf, objects_dir_of(kAcf));
  ASSERT_EQ(o.objects.size(), 3u);
  EXPECT_EQ(o.objects[0].file, "Cabin.obj");  // trailing blanks gone; index 5 is its duplicate
  EXPECT_EQ(o.objects[1].file, "Cockpit.obj");  // carriage return gone
  EXPECT_EQ(o.objects[2].file, "Missing.obj");
  EXPECT_EQ(o.objects[0].size, std::filesystem::file_size(kAircraft + "objects/Cabin.obj"));
  EXPECT_NE(o.objects[1].mtime, 0);
  EXPECT_EQ(o.objects[2].size, 0u);
  EXPECT_EQ(o.objects[2].mtime, 0);
  EXPECT_EQ(o.glass, "Glass_Exterior.obj");
  EXPECT_EQ(o.glass_size, std::filesystem::file_size(kAircraft + "objects/Glass_Exterior.obj"));

  const AcfObjects blind = acf_objects(kAcf, "");  // no folder: nothing examined
  EXPECT_EQ(blind.objects.size(), 3u);
  EXPECT_EQ(blind.objects[0].size, 0u);
  EXPECT_EQ(blind.glass_mtime, 0);
  // A .acf that cannot be read yields an empty object list.
  EXPECT_TRUE(acf_objects(kAircraft + "none.acf", "x/").objects.empty());
}

TEST(InteriorCut, AttachmentRules) {
  Scratch s;
  const std::string acf = s.acf(
      "P _obja/10/_v10_att_file_stl Ten.obj\n"
      "P _obja/2/_v10_att_file_stl Two.obj\r\n"
      "P _obja/1/_v10_att_file_stl Same.obj\n"
      "P _obja/1/_v10_att_z_acf_prt_ref 0.000001\n"
      "P _obja/4/_v10_att_file_stl Same.obj\n"
      "P _obja/4/_v10_att_z_acf_prt_ref 0.0000005\n"
      "P _obja/5/_v10_att_file_stl Same.obj\n"
      "P _obja/6/_v10_att_file_stl Odd.obj\n"
      "P _obja/6/_v10_att_phi_ref nan\n"
      "P _obja/7/_v10_att_file_stl sub/Glass_Exterior.obj\n"
      "P _obja/8/_v10_att_file_stl sub/Cabin.obj\n"
      "P _obja/99999999999999999999/_v10_att_file_stl Huge.obj\n"
      "P _obja/-3/_v10_att_file_stl Minus.obj\n");
  const AcfObjects o = acf_objects(acf, (s.dir / "objects/").string());
  std::vector<std::string> files;
  for (const AcfObject& e : o.objects) files.push_back(e.file);
  // The expected list shows the rules: the negative index kept and first, the index too large to
  // parse dropped, Odd.obj with a nan angle dropped, sub/Cabin.obj not listed, and Same.obj
  // attached three times listed once, after Two.obj.
  EXPECT_EQ(files, (std::vector<std::string>{"Minus.obj", "Two.obj", "Same.obj", "Ten.obj"}));
  // The outside glass may come from a subfolder; it goes to glass, not to the object list.
  EXPECT_EQ(o.glass, "sub/Glass_Exterior.obj");

  struct Name {
    const char* file;
    bool candidate;
  };
  // Candidates need an exact-case name with a stem, no folder part, and not one of the excluded
  // names such as labels, gear bay or oxygen parts.
  const Name names[] = {{"Cabin.obj", true},       {"Cockpit_Labels.obj", false}, {"CABIN.OBJ", false},
                        {".obj", false},           {"a.obj", true},               {"sub/Cabin.obj", false},
                        {"sub\\Cabin.obj", false}, {"", false},                   {"Gear_Bay.obj", false},
                        {"Oxygen_Pressure.obj", false}};
  for (const Name& n : names) EXPECT_EQ(is_interior_candidate(n.file), n.candidate) << n.file;
  // Parent steps, absolute paths and drive letters are refused in both slash styles; ".." inside a
  // folder name is fine, as the last check shows.
  for (const char* bad : {"../Glass_Exterior.obj", "/tmp/Glass_Exterior.obj", "a/../../Glass_Exterior.obj",
                          "..\\Glass_Exterior.obj", "C:\\Glass_Exterior.obj"}) {
    EXPECT_FALSE(stays_in_objects(bad)) << bad;
  }
  EXPECT_TRUE(stays_in_objects("sub/Glass_Exterior.obj"));
  EXPECT_TRUE(stays_in_objects("a..b/Glass_Exterior.obj"));
}

TEST(InteriorCut, FixtureAircraft) {
  const InteriorCut cut = cut_interior(kAcf, acf_objects(kAcf, objects_dir_of(kAcf)));
  const Vec3 cg{0, 0.6096f, 9.6012f};
  expect_near(cut.cg, cg, 1e-6f);
  // The carpet cut is measured from the centre of gravity itself.
  EXPECT_EQ(cut.carpet_cut.origin, cut.cg);
  EXPECT_EQ(cut.table_cut.min_up, 0.9f);
  EXPECT_EQ(cut.problem, "");
  ASSERT_TRUE(cut.has_windshield);
  EXPECT_EQ(cut.windshield.indices.size(), 6u);
  EXPECT_EQ(cut.windshield.vertices.size(), 4u);
  EXPECT_NEAR(cut.windshield.extent_s, 1.6f, 1e-6);
  EXPECT_NEAR(cut.windshield.extent_t, 1.0f, 1e-6);
  // The pane extents divided by 2.4: 1.6 / 2.4 = 0.667 across and 1.0 / 2.4 = 0.417 up.
  EXPECT_NEAR(cut.windshield.s_max, 1.6f / 2.4f, 1e-6);
  EXPECT_NEAR(cut.windshield.t_max, 1.0f / 2.4f, 1e-6);
  // Vertices are stored relative to the centre of gravity: the pane corner at (-0.8, 1.2, 1.2)
  // becomes (-0.8, 0.5904, -8.4012).
  expect_near(cut.windshield.vertices[0].pos, {-0.8f, 1.2f - 0.6096f, 1.2f - 9.6012f});

  EXPECT_EQ(cut.carpet.indices.size(), 6u);
  EXPECT_NEAR(cut.carpet.s_min, 0.05f, 1e-6);
  EXPECT_NEAR(cut.carpet.extent_s, 0.1f, 1e-6);
  // The carpet's extents differ from its note's 1.2 by 4 m, so they are not plain metres: 0.1
  // across, 4 / 12 along.
  EXPECT_NEAR(cut.carpet.extent_t, 4.0f / 12.0f, 1e-6);
  EXPECT_EQ(cut.seats.indices.size(), 6u);
  EXPECT_EQ(cut.tables.indices.size(), 6u);
  EXPECT_EQ(cut.occluders.indices.size(), 30u);  // carpet, seat, table, seat back, cockpit panel
  EXPECT_EQ(cut.occluders.vertices.size(), 20u);

  ASSERT_EQ(cut.parts.size(), 1u);  // only the throttle is large enough to keep
  EXPECT_EQ(cut.parts[0].chain.size(), 2u);
  EXPECT_EQ(cut.parts[0].chain[0].dataref, "CL650/pedestal/throttle_L");

  struct Expected {
    const char* name;
    ControlKind kind;
    Vec3 centre;
    float size;
  };
  // The size most fixture controls measure; the glareshield switch and the throttle are larger.
  const float small = 0.03f;
  const Expected expected[] = {
      {"CL650/CB/cb_pitot", ControlKind::Switch, {0.5f, 1.2f, 1.5f}, small},
      {"CL650/FCP/hdg_push", ControlKind::Key, {0, 1.6f, 1.0f}, small},
      {"CL650/glareshield/mode", ControlKind::Switch, {0.1f, 1.4f, 1.1f}, 0.06f},  // the larger of two
      {"CL650/overhead/knob_light", ControlKind::Knob, {-0.3f, 1.5f, 1.0f}, small},
      {"CL650/overhead/switch_bat", ControlKind::Switch, {0.3f, 1.5f, 1.0f}, small},
      {"CL650/pedestal/throttle_L", ControlKind::Lever, {-0.2f, 0.9f, 2.0f}, 0.3f},
  };
  ASSERT_EQ(cut.controls.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Control& c = cut.controls[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.name, expected[i].name);
    EXPECT_EQ(c.kind, expected[i].kind);
    expect_near(c.centre, expected[i].centre);
    EXPECT_NEAR(c.size, expected[i].size, 1e-5);
    expect_near(c.normal, {0, 0, 1});
    expect_near(c.axis, {0, 0, 1});  // the knob's (0, 0, -1) turned toward its face
    // Every part is two triangles 2a wide and 2c deep with c = a / 2, and a = size / 3.
    EXPECT_NEAR(c.reach_hi, expected[i].size / 6, 1e-5);
    EXPECT_NEAR(c.reach_lo, -expected[i].size / 6, 1e-5);
    // For size 0.03: a = 0.01, so the width 2a is 0.02 and the reach is c = 0.005 on either side.
    EXPECT_NEAR(c.width, expected[i].size * 2 / 3, 1e-5);
  }
  EXPECT_EQ(cut.controls[3].chain.size(), 2u);  // the static outer step and the knob's rotation
  EXPECT_EQ(cut.controls[3].chain[1].rot_keys.back().second, 270.0f);

  // One note for the panes, one for the object that could not be read, then the summary of
  // everything kept and dropped.
  ASSERT_EQ(cut.notes.size(), 3u);
  EXPECT_EQ(cut.notes[0], "windshield panes cut, 2 triangles, 1.600000 m wide");
  EXPECT_EQ(cut.notes[1], "cannot read " + kAircraft + "objects/Missing.obj");
  EXPECT_EQ(cut.notes[2],
            "2 of 3 interior objects read: carpet 2 triangles (1.200000 by 4.000000 m), seats 2, tables 2, "
            "occluders 10 static and 16 in 8 moving parts, 7 of them knobs and switches dropped; "
            "6 controls of the cockpit");
  // A fresh cut is marked as not from the cache and carries the time it took.
  EXPECT_FALSE(cut.from_cache);
  EXPECT_GT(cut.seconds, 0.0);
}

TEST(InteriorCut, WindshieldProblems) {
  Scratch s;
  // Three vertices with no triangles; the top-level copy adds IDX10 and TRIS to make one triangle,
  // while the sub/ copy keeps none and so yields "no geometry".
  const std::string glass = "VT -0.5 1 2 0 0 -1 0 0\nVT 0.5 1 2 0 0 -1 0 0\nVT 0 2 2 0 0 -1 0 0\n";
  s.object("Glass_Exterior.obj", glass + "IDX10 0 1 2\nTRIS 0 3\n");
  s.object("sub/Glass_Exterior.obj", glass);
  std::filesystem::create_directories(s.dir / "elsewhere");
  // Good geometry, but reached through "..", so it is refused by its path before being read.
  std::ofstream((s.dir / "elsewhere" / "Glass_Exterior.obj").string()) << glass << "IDX10 0 1 2\nTRIS 0 3\n";
  struct Case {
    std::string glass_line;
    std::string problem;
  };
  const std::string objects = (s.dir / "objects/").string();
  // The empty .acf line gives no glass; the other three reach a good pane, an empty one and one
  // outside the folder.
  const Case cases[] = {
      {"", "the aircraft attaches no Glass_Exterior.obj"},
      {"P _obja/0/_v10_att_file_stl Glass_Exterior.obj\n", ""},
      {"P _obja/0/_v10_att_file_stl sub/Glass_Exterior.obj\n", "no geometry in " + objects + "sub/Glass_Exterior.obj"},
      {"P _obja/0/_v10_att_file_stl ../elsewhere/Glass_Exterior.obj\n",
       "the aircraft attaches no Glass_Exterior.obj inside its objects folder: ../elsewhere/Glass_Exterior.obj"},
  };
  for (const Case& c : cases) {
    const std::string acf = s.acf(c.glass_line);
    const AcfObjects o = acf_objects(acf, objects);
    const InteriorCut cut = cut_interior(acf, o);
    EXPECT_EQ(cut.problem, c.problem) << c.glass_line;
    EXPECT_EQ(cut.has_windshield, c.problem.empty());
    // A pane that is cut adds its own note before the summary; on any problem only the summary is
    // left.
    EXPECT_EQ(cut.notes.size(), c.problem.empty() ? 2u : 1u);
    EXPECT_EQ(cut.notes.back(),
              "0 of 0 interior objects read: carpet 0 triangles (0.000000 by 0.000000 m), seats 0, tables 0, "
              "occluders 0 static and 0 in 0 moving parts, 0 of them knobs and switches dropped; "
              "0 controls of the cockpit");
    EXPECT_EQ(cut.cg, (Vec3{0, 0.6096f, 9.6058f}));  // no centre of gravity in the .acf
  }
  // The outside glass is never examined.
  EXPECT_EQ(acf_objects(s.acf(cases[3].glass_line), objects).glass_size, 0u);
}

TEST(InteriorCut, DropSmallParts) {
  // A negative diag gives a part with no vertices; otherwise two vertices diag apart along z, so
  // the part's diagonal is diag.
  auto part = [](float diag) {
    AnimatedPart p;
    if (diag >= 0) p.mesh.vertices = {MeshVertex{{0, 0, 0}, {}, 0, 0}, MeshVertex{{0, 0, diag}, {}, 0, 0}};
    return p;
  };
  std::vector<AnimatedPart> parts = {part(0.25f), part(-1), part(0.2499f), part(1)};
  // With a bound of 0.25, the part exactly at 0.25 stays, 0.2499 and the empty part go, and the
  // survivors keep their order.
  EXPECT_EQ(drop_small_parts(parts, 0.25f), 2u);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].mesh.vertices[1].pos[2], 0.25f);
  EXPECT_EQ(parts[1].mesh.vertices[1].pos[2], 1.0f);
}
