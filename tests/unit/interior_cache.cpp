#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "interior/controls.h"
#include "interior/dirt_interior.h"

using namespace qmw::dirt;

namespace {

const std::string kAcf = QMW_FIXTURES "/aircraft/Fixture.acf";

struct Scratch {
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
      ("qmw_unit_interior_cache_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  Scratch() { std::filesystem::remove_all(dir); }
  ~Scratch() { std::filesystem::remove_all(dir); }
  std::string file(const char* name) const { return (dir / "deep" / "er" / name).string(); }
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void spill(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

void put_u32(std::string& bytes, size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

InteriorCut fixture_cut() { return cut_interior(kAcf, acf_objects(kAcf, objects_dir_of(kAcf))); }

// The bytes of the file up to the first section: magic, version, key.
size_t header_size(const std::string& key) { return 16 + key.size(); }

}  // namespace

TEST(InteriorCache, KeyAndPath) {
  AcfObjects none;
  EXPECT_EQ(interior_cache_key("/a/b.acf", none), "v12|/a/b.acf:0:0|:0:0");
  AcfObjects some;
  some.acf_size = 900;
  some.acf_mtime = 170000000001;
  some.glass = "Glass_Exterior.obj";
  some.glass_size = 12;
  some.glass_mtime = -5;
  some.objects = {{"Cabin.obj", 7, 170000000000}, {"X.obj", 0, 0}};
  EXPECT_EQ(interior_cache_key("b.acf", some), "v12|b.acf:900:170000000001|Glass_Exterior.obj:12:-5|Cabin.obj:7:170000000000|X.obj:0:0");
  // FNV-1a: the empty text hashes to the offset basis; "a" to e40c292c.
  EXPECT_EQ(interior_cache_path("/sim/", ""), "/sim/Output/Quenmarrow/cache/interior-811c9dc5.bin");
  EXPECT_EQ(interior_cache_path("/sim/", "a"), "/sim/Output/Quenmarrow/cache/interior-e40c292c.bin");
}

TEST(InteriorCache, ChangedObjectMisses) {
  Scratch s;
  const auto aircraft = s.dir / "aircraft";
  std::filesystem::create_directories(aircraft);
  std::filesystem::copy(QMW_FIXTURES "/aircraft", aircraft, std::filesystem::copy_options::recursive);
  const std::string acf = (aircraft / "Fixture.acf").string();
  const std::string key = interior_cache_key(acf, acf_objects(acf, objects_dir_of(acf)));
  const std::string path = interior_cache_path((s.dir / "sim/").string(), key);
  ASSERT_TRUE(write_interior_cache(path, key, cut_interior(acf, acf_objects(acf, objects_dir_of(acf)))));
  InteriorCut cut;
  EXPECT_TRUE(read_interior_cache(path, key, cut));
  // Grow one object by a byte: its size enters the key, so the old file no longer matches.
  std::ofstream((aircraft / "objects" / "Cockpit.obj").string(), std::ios::app) << "\n";
  const std::string grown = interior_cache_key(acf, acf_objects(acf, objects_dir_of(acf)));
  EXPECT_NE(grown, key);
  EXPECT_FALSE(read_interior_cache(path, grown, cut));
  // Only a new time: the key changes too.
  const auto glass = aircraft / "objects" / "Glass_Exterior.obj";
  std::filesystem::last_write_time(glass, std::filesystem::last_write_time(glass) + std::chrono::seconds(5));
  const std::string later = interior_cache_key(acf, acf_objects(acf, objects_dir_of(acf)));
  EXPECT_NE(later, grown);
  // An update that changes only the .acf (its centre of gravity) misses too: the cut
  // depends on it.
  std::ofstream(acf, std::ios::app) << "P acf/_cgZ 32.0\n";
  const std::string moved = interior_cache_key(acf, acf_objects(acf, objects_dir_of(acf)));
  EXPECT_NE(moved, later);
  EXPECT_FALSE(read_interior_cache(path, moved, cut));
}

TEST(InteriorCache, RoundTrip) {
  Scratch s;
  const std::string path = s.file("cut.bin");
  InteriorCut cut = fixture_cut();
  ASSERT_FALSE(cut.controls.empty());
  cut.controls[0].chain.push_back(AnimOp{static_cast<AnimKind>(7), "odd", {1, 2, 3}, {}, {}, 0, 0});
  cut.controls[0].kind = ControlKind::Lever;
  ASSERT_TRUE(write_interior_cache(path, "key", cut));
  InteriorCut back;
  back.problem = "untouched";
  ASSERT_TRUE(read_interior_cache(path, "key", back));
  EXPECT_TRUE(back.from_cache);
  EXPECT_EQ(back.seconds, 0.0);
  InteriorCut expected = cut;
  expected.from_cache = true;
  expected.seconds = 0.0;
  EXPECT_EQ(back, expected);

  // An empty cut writes every count as 0 and reads back.
  ASSERT_TRUE(write_interior_cache(path, "", InteriorCut{}));
  ASSERT_TRUE(read_interior_cache(path, "", back));
  InteriorCut empty;
  empty.from_cache = true;
  EXPECT_EQ(back, empty);
  EXPECT_EQ(std::filesystem::file_size(path), 16 + 16 + 4 * (8 + 6 * 4) + 3 * 40 + 8 + 4 * 4);
}

TEST(InteriorCache, HeaderAndBounds) {
  Scratch s;
  const std::string path = s.file("cut.bin");
  const InteriorCut cut = fixture_cut();
  ASSERT_TRUE(write_interior_cache(path, "the key", cut));
  const std::string good = slurp(path);
  InteriorCut out;
  out.problem = "untouched";

  for (const char* key : {"the kez", "the ke", "the keys", ""}) EXPECT_FALSE(read_interior_cache(path, key, out)) << key;
  std::string bytes = good;
  put_u32(bytes, 8, 11);
  spill(path, bytes);
  EXPECT_FALSE(read_interior_cache(path, "the key", out));
  bytes = good;
  bytes[0] = 'X';
  spill(path, bytes);
  EXPECT_FALSE(read_interior_cache(path, "the key", out));
  EXPECT_FALSE(read_interior_cache(s.file("missing.bin"), "the key", out));

  // A windshield flag of 2 reads as true.
  bytes = good;
  put_u32(bytes, header_size("the key") + 12, 2);
  spill(path, bytes);
  ASSERT_TRUE(read_interior_cache(path, "the key", out));
  EXPECT_TRUE(out.has_windshield);

  // Cut short anywhere, even inside the last string: rejected. Trailing bytes: ignored.
  out.problem = "untouched";
  for (size_t n = 0; n < good.size(); n += (n < 64 || n + 64 > good.size()) ? 1 : 13) {
    spill(path, good.substr(0, n));
    ASSERT_FALSE(read_interior_cache(path, "the key", out)) << n;
  }
  EXPECT_EQ(out.problem, "untouched");
  spill(path, good + "trailing");
  EXPECT_TRUE(read_interior_cache(path, "the key", out));
}

TEST(InteriorCache, CountBounds) {
  Scratch s;
  const std::string path = s.file("cut.bin");
  struct Case {
    const char* what;
    InteriorCut cut;
    bool ok;
  };
  std::vector<Case> cases;
  InteriorCut c;
  c.notes.assign(4096, "n");
  cases.push_back({"4096 notes", c, true});
  c.notes.push_back("n");
  cases.push_back({"4097 notes", c, false});
  c = InteriorCut{};
  c.parts.resize(100000);
  cases.push_back({"100000 parts", c, true});
  c.parts.emplace_back();
  cases.push_back({"100001 parts", c, false});
  c = InteriorCut{};
  c.controls.resize(1);
  c.controls[0].kind = ControlKind::Lever;
  cases.push_back({"kind 3", c, true});
  c.controls[0].kind = static_cast<ControlKind>(4);
  cases.push_back({"kind 4", c, false});
  c = InteriorCut{};
  c.parts.resize(1);
  c.parts[0].chain.resize(4097);
  cases.push_back({"4097 steps", c, false});
  c.parts[0].chain.resize(1);
  c.parts[0].chain[0].rot_keys.resize(4097);
  cases.push_back({"4097 keys", c, false});
  // What the reader now checks as well: indices in range, whole triangles, finite floats.
  c = InteriorCut{};
  c.occluders.vertices.resize(3);
  c.occluders.indices = {0, 1, 2};
  cases.push_back({"good mesh", c, true});
  c.occluders.indices = {0, 1, 3};
  cases.push_back({"index past the vertices", c, false});
  c.occluders.indices = {0, 1};
  cases.push_back({"half a triangle", c, false});
  c.occluders.indices = {0, 1, 2};
  c.occluders.vertices[1].s = NAN;
  cases.push_back({"a vertex not finite", c, false});
  c = InteriorCut{};
  c.cg[1] = INFINITY;
  cases.push_back({"cg not finite", c, false});
  c = InteriorCut{};
  c.parts.resize(1);
  c.parts[0].chain.resize(1);
  c.parts[0].chain[0].trans_keys = {{NAN, {0, 0, 0}}};
  cases.push_back({"a key not finite", c, false});

  // A cut of controls measured on huge coordinates: every measure stays finite, so it is stored.
  c = InteriorCut{};
  AnimatedPart far;
  AnimOp knob;
  knob.kind = AnimKind::Rotate;
  knob.dataref = "CL650/overhead/far_knob";
  knob.axis = {3e38f, 3e38f, 0};
  knob.rot_keys = {{0, 0}, {1, 180}};
  far.chain = {knob};
  far.mesh.vertices = {{{-3e38f, -3e38f, -3e38f}, {0, 0, 1}, 0, 0}, {{3e38f, 3e38f, 3e38f}, {0, 0, 1}, 0, 0},
                       {{3e38f, -3e38f, 0}, {0, 0, 1}, 0, 0}};
  far.mesh.indices = {0, 1, 2};
  c.controls = controls_of({far}, {0, 3e38f, 3e38f});
  cases.push_back({"controls of huge coordinates", c, true});

  // The writer refuses what its reader refuses, so the caller never believes such a cut stored.
  for (const Case& k : cases) {
    std::filesystem::remove(path);
    EXPECT_EQ(write_interior_cache(path, "k", k.cut), k.ok) << k.what;
    InteriorCut out;
    EXPECT_EQ(read_interior_cache(path, "k", out), k.ok) << k.what;
  }
  // A key longer than the reader takes.
  for (size_t length : {size_t{1048576}, size_t{1048577}}) {
    std::filesystem::remove(path);
    const std::string key(length, 'k');
    const bool fits = length <= 1048576;
    EXPECT_EQ(write_interior_cache(path, key, InteriorCut{}), fits) << length;
    InteriorCut out;
    EXPECT_EQ(read_interior_cache(path, key, out), fits) << length;
  }
}

TEST(InteriorCache, DamagedCountsAllocateNothingHuge) {
  Scratch s;
  const std::string path = s.file("cut.bin");
  ASSERT_TRUE(write_interior_cache(path, "k", InteriorCut{}));
  const std::string good = slurp(path);
  const size_t windshield = header_size("k") + 16;  // the windshield's vertex count
  // Counts within their bounds but far beyond the bytes left: a miss before any allocation.
  for (uint32_t count : {0x4000000u, 0x3FFFFFFu, 1000u}) {
    std::string bytes = good;
    put_u32(bytes, windshield, count);
    spill(path, bytes);
    InteriorCut out;
    EXPECT_FALSE(read_interior_cache(path, "k", out)) << count;
  }
  std::string bytes = good;
  put_u32(bytes, 12, 0xFFFFFFFFu);  // key length
  spill(path, bytes);
  InteriorCut out;
  EXPECT_FALSE(read_interior_cache(path, "k", out));
}

TEST(InteriorCache, UnwritablePath) {
  Scratch s;
  std::filesystem::create_directories(s.dir);
  spill((s.dir / "file").string(), "x");
  EXPECT_FALSE(write_interior_cache((s.dir / "file" / "cut.bin").string(), "k", InteriorCut{}));
  EXPECT_FALSE(write_interior_cache("/dev/full", "k", fixture_cut()));
}
