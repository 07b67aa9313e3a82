#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "interior/controls.h"
#include "interior/dirt_interior.h"
#include "tests/e2e/dirt_aircraft.h"
#include "tests/unit/alloc_probe.h"
#include "tests/unit/file_limits.h"
#include "tests/unit/hang_guard.h"
#include "tests/unit/scratch_dir.h"

using namespace qmw::dirt;

namespace {

const std::string kAcf = QMW_FIXTURES "/aircraft/Fixture.acf";

struct Scratch {
  std::filesystem::path dir = qmw_test::fresh_scratch_dir("interior_cache");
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

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A cache file for the key "k" whose arrays are all zeros and take no disk: only the counts
// are written, and the file is made as long as they say.
struct SparseCut {
  int fd;
  uint64_t at = 0;

  void put(const void* data, size_t n) {
    EXPECT_EQ(::pwrite(fd, data, n, static_cast<off_t>(at)), static_cast<ssize_t>(n));
    at += n;
  }
  void u32(uint32_t v) { put(&v, 4); }
  void mesh(uint32_t vertices, uint32_t indices) {
    u32(vertices);
    at += uint64_t{vertices} * 32;
    u32(indices);
    at += uint64_t{indices} * 4;
  }

  // Four panes and the occluders with the counts given (vertices, indices), the rest empty.
  static void write(const std::string& path, const std::vector<std::pair<uint32_t, uint32_t>>& meshes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    SparseCut f{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
    ASSERT_GE(f.fd, 0);
    f.put("QMWDIRT1", 8);
    f.u32(12);
    f.u32(1);
    f.put("k", 1);
    f.at += 12 + 4;  // cg, no windshield
    for (size_t m = 0; m < 5; ++m) {
      const auto counts = m < meshes.size() ? meshes[m] : std::pair<uint32_t, uint32_t>{0, 0};
      f.mesh(counts.first, counts.second);
      if (m < 4) f.at += 24;     // the pane's extents
      if (m == 3) f.at += 3 * 40;  // the floor selections
    }
    f.at += 4 * 4;  // no parts, controls or notes; no problem
    EXPECT_EQ(::ftruncate(f.fd, static_cast<off_t>(f.at)), 0);
    ::close(f.fd);
  }
};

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
  // A device is never replaced, and nothing is left beside it.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
  for (const std::string& name : names_in("/dev")) EXPECT_NE(name.rfind("full.tmp", 0), 0u) << name;
}

// The file is written beside the path and renamed over it once whole: whatever stands at the
// path is replaced without being opened. A FIFO there used to block the writer's open for
// good (and with it every join of the worker); a folder is never replaced.
TEST(InteriorCache, WriterReplacesWhateverStandsAtThePath) {
  Scratch s;
  const InteriorCut cut = fixture_cut();
  const std::string path = s.file("cut.bin");
  const std::string elsewhere = s.file("elsewhere.bin");
  struct Case {
    const char* what;
    std::function<void()> plant;
    bool written;
  };
  const Case cases[] = {
      {"nothing", [] {}, true},
      {"an older cut", [&] { ASSERT_TRUE(write_interior_cache(path, "old", InteriorCut{})); }, true},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, true},
      {"a link to another file",
       [&] {
         spill(elsewhere, "not ours");
         std::filesystem::create_symlink(elsewhere, path);
       },
       true},
      {"a folder", [&] { std::filesystem::create_directories(path); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(s.dir);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    c.plant();
    InteriorCut out;
    {
      const qmw_test::HangGuard guard(10, std::string("reading the cache from ") + c.what);
      EXPECT_FALSE(read_interior_cache(path, "key", out));  // never waits on a FIFO either
    }
    dirt_test::Drainer drainer(path);
    EXPECT_EQ(write_interior_cache(path, "key", cut), c.written);
    drainer.stop();
    EXPECT_FALSE(drainer.drained()) << "the writer opened what stood at the path";
    EXPECT_EQ(read_interior_cache(path, "key", out), c.written);
    if (c.written) {
      EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
    }
    if (std::filesystem::exists(elsewhere)) {
      EXPECT_EQ(slurp(elsewhere), "not ours");
    }
    // Nothing but the file (and the link's target) in the folder.
    for (const std::string& name : names_in(std::filesystem::path(path).parent_path())) {
      EXPECT_TRUE(name == "cut.bin" || name == "elsewhere.bin") << name;
    }
  }
}

// A write that fails part-way, or is asked to stop, leaves the old file as it was and no other.
TEST(InteriorCache, FailedOrStoppedWriteLeavesTheOldFile) {
  Scratch s;
  const std::string path = s.file("cut.bin");
  ASSERT_TRUE(write_interior_cache(path, "old", InteriorCut{}));
  const std::string old = slurp(path);
  const InteriorCut cut = fixture_cut();
  {
    const qmw_test::FileSizeLimit small(old.size() + 100);
    EXPECT_FALSE(write_interior_cache(path, "new", cut));
  }
  EXPECT_EQ(slurp(path), old);
  EXPECT_EQ(names_in(std::filesystem::path(path).parent_path()), std::vector<std::string>{"cut.bin"});
  const std::atomic<bool> stop{true};
  EXPECT_FALSE(write_interior_cache(path, "new", cut, &stop));
  EXPECT_EQ(slurp(path), old);
  EXPECT_EQ(names_in(std::filesystem::path(path).parent_path()), std::vector<std::string>{"cut.bin"});
  const std::atomic<bool> go{false};
  EXPECT_TRUE(write_interior_cache(path, "new", cut, &go));
  InteriorCut back;
  EXPECT_TRUE(read_interior_cache(path, "new", back));
}

// Counts that pass every check of a file of gigabytes of zeros (sparse: no disk is used)
// allocate no more than the reader's budget of some hundred MB: a damaged file once made the
// plugin ask for 11 GB. Allocations past 512 MB are refused here, so a reader that would
// take more is caught without the machine paying for it.
TEST(InteriorCache, SparseFilesAllocateNoMoreThanTheBudget) {
  Scratch s;
  const std::string path = s.file("sparse.bin");
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, uint32_t>> meshes;
    bool ok;
  };
  const Case cases[] = {
      {"a mesh at the old bounds", {{0x4000000, 0x8000000}}, false},
      {"a mesh one vertex past the bound", {{0x800001, 0}}, false},
      {"two meshes of 208 MB, past the budget together", {{0x680000, 0}, {0x680000, 0}}, false},
      {"a CL650-sized cut", {{0, 0}, {0x100000, 0x300000}, {0, 0}, {0, 0}, {0x200000, 0x600000}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SparseCut::write(path, c.meshes);
    InteriorCut out;
    out.problem = "untouched";
    bool read = false;
    int64_t refused = 0;
    int64_t peak = 0;
    {
      const alloc_probe::Cap cap(int64_t{512} << 20);
      read = read_interior_cache(path, "k", out);
      refused = cap.refused();
      peak = cap.peak();
    }
    EXPECT_EQ(read, c.ok);
    EXPECT_EQ(refused, 0) << "the reader asked for more than 512 MB";
    EXPECT_LE(peak, (int64_t{384} + 8) << 20);
    if (!c.ok) {
      EXPECT_EQ(out.problem, "untouched");
    }
    std::filesystem::remove(path);
  }
}

namespace {

// Bytes this process has read through read() and its kin so far.
int64_t bytes_read_so_far() {
  std::ifstream in("/proc/self/io");
  std::string key;
  int64_t value = -1;
  while (in >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

}  // namespace

// A stop request ends the read of the cache at once: a file of some hundred MB is not read on
// while the main thread waits to join the worker. Here a file of 44 MB (sparse): with the flag
// set, less than a chunk of it is read and the cut is left as it was; with the flag clear, all
// of it is read.
TEST(InteriorCache, AStopRequestEndsTheRead) {
  Scratch s;
  const std::string path = s.file("big.bin");
  SparseCut::write(path, {{0, 0}, {0x100000, 0x300000}});
  if (bytes_read_so_far() < 0) GTEST_SKIP() << "no /proc/self/io to count the bytes read";
  const std::atomic<bool> stop{true};
  InteriorCut out;
  out.problem = "untouched";
  int64_t before = bytes_read_so_far();
  EXPECT_FALSE(read_interior_cache(path, "k", out, &stop));
  EXPECT_LT(bytes_read_so_far() - before, int64_t{64} << 10) << "the reader went on after the stop request";
  EXPECT_EQ(out.problem, "untouched");

  const std::atomic<bool> go{false};
  before = bytes_read_so_far();
  EXPECT_TRUE(read_interior_cache(path, "k", out, &go));
  EXPECT_GE(bytes_read_so_far() - before, int64_t{44} << 20);
  EXPECT_EQ(out.carpet.vertices.size(), 0x100000u);
}
