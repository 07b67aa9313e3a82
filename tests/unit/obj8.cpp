#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "interior/dirt_mesh.h"

using namespace qmw::dirt;

namespace {

// Four vertices (a unit square) ahead of whatever the test appends.
const char* kQuad =
    "I\n800\nOBJ\n"
    "VT 0 0 0 0 1 0 0 0\n"
    "VT 1 0 0 0 1 0 1 0\n"
    "VT 1 0 1 0 1 0 1 1\n"
    "VT 0 0 1 0 1 0 0 1\n";

// The invariants every read object keeps, whatever its input.
void expect_invariants(const Obj8& o) {
  ASSERT_EQ(o.triangles.size(), o.animated.size());
  ASSERT_EQ(o.triangles.size(), o.chain_of.size());
  std::vector<int> users(o.chains.size(), 0);
  int32_t last = -1;
  for (size_t i = 0; i < o.triangles.size(); ++i) {
    for (uint32_t v : o.triangles[i]) ASSERT_LT(v, o.vertices.size());
    ASSERT_EQ(o.animated[i], o.chain_of[i] != -1);
    const int32_t c = o.chain_of[i];
    if (c >= 0) {
      ASSERT_LT(static_cast<size_t>(c), o.chains.size());
      // One record's triangles are contiguous, so a chain seen again must be the same as the last.
      if (users[static_cast<size_t>(c)]++ > 0) {
        ASSERT_EQ(c, last);
      }
      ASSERT_LE(o.chains[static_cast<size_t>(c)].size(), kMaxChainSteps);
    }
    last = c;
  }
}

}  // namespace

TEST(Obj8, LineEndsAndKeywords) {
  const std::string lf = std::string(kQuad) + "IDX10 0 1 2 0 2 3\nTRIS 0 6";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string& text : {lf, crlf}) {
    const Obj8 o = parse_obj8(text);
    EXPECT_EQ(o.vertices.size(), 4u);
    ASSERT_EQ(o.triangles.size(), 2u);
    EXPECT_EQ(o.triangles[1], (std::array<uint32_t, 3>{0, 2, 3}));
    EXPECT_EQ(o.chain_of[0], -1);
    EXPECT_FALSE(o.animated[0]);
  }
  // VTX, IDX1 and a VT with seven numbers are ignored; IDX10 after a tab is read.
  const Obj8 o = parse_obj8(
      "VT 0 0 0 0 1 0 0\nVTX 1 1 1 0 1 0 0 0\n" + std::string(kQuad) + "IDX1 3 3 3\nIDX10\t0 1 2\nTRIS 0 3\n");
  EXPECT_EQ(o.vertices.size(), 4u);
  ASSERT_EQ(o.triangles.size(), 1u);
  EXPECT_EQ(o.triangles[0], (std::array<uint32_t, 3>{0, 1, 2}));
}

TEST(Obj8, NumbersStayInTheirLine) {
  // A VT missing its last number must not take it from the next line, whatever the white space.
  for (const char* gap : {"\n", "\v\n", "\f\n", "\n\v"}) {
    const std::string text = std::string("VT 1 2 3 0 1 0 0") + gap + "5 VT 0 0 0 0 1 0 0 0\n";
    EXPECT_TRUE(parse_obj8(text).vertices.empty()) << "gap " << static_cast<int>(gap[0]);
  }
  // A number cut off by the end of the text is still read, and nothing past it.
  const std::string buffer = "VT 1 2 3 4 5 6 7 8.5e1";
  const Obj8 cut = parse_obj8(std::string_view(buffer.data(), buffer.size() - 2));
  ASSERT_EQ(cut.vertices.size(), 1u);
  EXPECT_FLOAT_EQ(cut.vertices[0].t, 8.5f);
  // Numbers parse the same under a locale whose decimal mark is a comma.
  const char* before = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  const Obj8 v = parse_obj8("VT 0.5 +1.25 -2e-1 0x1p1 1 0 .5 1.");
  if (before != nullptr) std::setlocale(LC_NUMERIC, "C");
  ASSERT_EQ(v.vertices.size(), 1u);
  EXPECT_EQ(v.vertices[0].pos, (Vec3{0.5f, 1.25f, -0.2f}));
  EXPECT_EQ(v.vertices[0].normal[0], 2.0f);
  EXPECT_EQ(v.vertices[0].s, 0.5f);
  EXPECT_EQ(v.vertices[0].t, 1.0f);
}

TEST(Obj8, UnusableNumbersKeepTheirPlace) {
  // A vertex whose numbers are not finite floats keeps its slot: the later vertices keep the
  // indices the file gives them, and only triangles that use the bad vertex are dropped.
  for (const char* bad : {"nan", "inf", "-inf", "1e39", "-1e39"}) {
    const std::string text = std::string("VT 0 0 0 0 1 0 0 0\nVT ") + bad +
                             " 0 0 0 1 0 0 0\nVT 1 0 0 0 1 0 0 0\nVT 1 0 1 0 1 0 0 0\nVT 0 0 1 0 1 0 0 0\n"
                             "IDX10 0 1 2 0 2 3 2 3 4\nTRIS 0 9\n";
    const Obj8 o = parse_obj8(text);
    expect_invariants(o);
    ASSERT_EQ(o.vertices.size(), 5u) << bad;
    EXPECT_EQ(o.vertices[2].pos, (Vec3{1, 0, 0})) << bad;
    EXPECT_EQ(o.triangles, (std::vector<std::array<uint32_t, 3>>{{0, 2, 3}, {2, 3, 4}})) << bad;
    for (const ObjVertex& v : o.vertices) EXPECT_TRUE(std::isfinite(v.pos[0])) << bad;
  }
  // A step with an unusable key or axis stays the step that later keys reach; the triangles
  // under it are dropped, those of other blocks are kept.
  struct Case {
    const char* block;
    std::vector<int32_t> chain_of;  // of the records: in the block, after the block
  };
  const Case cases[] = {
      {"ANIM_rotate_begin 0 0 1 sim/r\nANIM_rotate_key 0 0\nANIM_rotate_end\n"
       "ANIM_rotate_begin nan 0 1 sim/bad\nANIM_rotate_key 0 0\nANIM_rotate_key 1 90\nANIM_rotate_end\n", {-1}},
      {"ANIM_trans_begin sim/t\nANIM_trans_key 0 0 0 0\nANIM_trans_key 1 0 1e39 0\nANIM_trans_end\n", {-1}},
      {"ANIM_rotate_begin 0 1 0 sim/r\nANIM_rotate_key inf 10\nANIM_rotate_end\n", {-1}},
      {"ANIM_trans 0 0 0 0 1 0 nan 1 sim/t\n", {-1}},
      {"ANIM_rotate 0 1 0 0 inf 0 1 sim/r\n", {-1}},
      {"ANIM_hide -inf 1 sim/h\n", {-1}},
      {"ANIM_rotate_begin 0 0 1 sim/r\nANIM_rotate_key 0 0\nANIM_rotate_key 1 90\nANIM_rotate_end\n", {0, -1}},
  };
  for (const Case& c : cases) {
    const Obj8 o = parse_obj8(std::string(kQuad) + "IDX10 0 1 2\nANIM_begin\n" + c.block +
                              "TRIS 0 3\nANIM_end\nTRIS 0 3\n");
    expect_invariants(o);
    EXPECT_EQ(o.chain_of, c.chain_of) << c.block;
  }
  // The later keys still belong to the unusable step, not to the good step before it: a
  // block opened after it closes poses with the good step unchanged.
  const Obj8 o = parse_obj8(std::string(kQuad) +
                            "IDX10 0 1 2\nANIM_begin\n"
                            "ANIM_rotate_begin 0 0 1 sim/r\nANIM_rotate_key 0 0\n"
                            "ANIM_rotate_begin 0 nan 1 sim/bad\nANIM_rotate_key 1 90\n"
                            "ANIM_end\nANIM_begin\n"
                            "ANIM_rotate_begin 0 0 1 sim/r\nANIM_rotate_key 0 0\nTRIS 0 3\nANIM_end\n");
  ASSERT_EQ(o.chains.size(), 1u);
  ASSERT_EQ(o.chains[0].size(), 1u);
  EXPECT_EQ(o.chains[0][0].rot_keys, (std::vector<std::pair<float, float>>{{0, 0}}));
}

TEST(Obj8, IndicesAndTriangleRecords) {
  struct Case {
    const char* records;
    std::vector<std::array<uint32_t, 3>> triangles;
  };
  const Case cases[] = {
      {"IDX10 0 -1 1 2\nTRIS 0 3", {{0, 1, 2}}},               // a negative index is skipped
      {"IDX10 0 x 1 2\nIDX 2\nTRIS 0 3", {}},                  // a word ends the list: 0, then 2
      {"IDX10 0 1 2 3\nTRIS 0 4", {{0, 1, 2}}},                // count 4 loses one index
      {"IDX10 0 1 2 3\nTRIS 0 2", {}},                         // count 2 gives nothing
      {"IDX10 0 1 2 3 0 1 2\nTRIS 3 6", {{3, 0, 1}}},          // the record ends with the list
      {"IDX10 0 1 4 1 2 3\nTRIS 0 6", {{1, 2, 3}}},            // index 4 = vertex count drops one
      {"IDX10 0 1 2\nATTR_draw_disable\nTRIS 0 3\nATTR_draw_enable", {}},
      {"IDX10 0 1 2\nTRIS 0", {}},                             // count missing
      {"IDX10 0 1 2\nTRIS -3 6", {}},                          // negative offset
      {"IDX10 0 1 2\nTRIS 0 3.9", {{0, 1, 2}}},                // truncated toward zero
      {"IDX10 4294967296 1e300 nan inf 0 1 2\nTRIS 0 3", {{0, 1, 2}}},  // out of range: skipped
      {"IDX10 0 1 2\nTRIS 0 1e300\nTRIS 4294967296 3\nTRIS nan 3", {}},  // out of range: ignored
      {"IDX -1\nIDX 1\nIDX 2\nIDX 3\nTRIS 0 3", {{1, 2, 3}}},
  };
  for (const Case& c : cases) {
    const Obj8 o = parse_obj8(std::string(kQuad) + c.records + "\n");
    EXPECT_EQ(o.triangles, c.triangles) << c.records;
    expect_invariants(o);
  }
}

TEST(Obj8, AnimationChains) {
  const Obj8 o = parse_obj8(std::string(kQuad) +
                            "IDX10 0 1 2 0 2 3\n"
                            "ANIM_trans 0 0 0 0 0 1 0 1 outside/ignored\n"
                            "ANIM_begin\n"
                            "ANIM_trans_key 0 0 0 0\n"                         // no open step: ignored
                            "ANIM_rotate_begin 0 0 -1 CL650/overhead/knob[1]\n"
                            "ANIM_rotate_key 0 0\n"
                            "ANIM_trans_key 1 1 1 1\n"                         // wrong kind: ignored
                            "ANIM_hide 0.5 1\n"                                // keeps the open step
                            "ANIM_rotate_key 1 135\n"
                            "ANIM_rotate_end\n"
                            "ANIM_rotate_key 2 180\n"                          // closed: ignored
                            "TRIS 0 3\n"
                            "ANIM_begin\n"
                            "ANIM_trans 0 0 0 0 0.1 0 0 1 sim/a\n"
                            "ANIM_trans 1 2 3 4 5 6 1 1 sim/b\n"               // equal values: static
                            "ANIM_trans 1 2 3 4 5 6 0 1 none\n"                // none: static
                            "ANIM_rotate 1 0 0 10 20 0 1\n"                    // no dataref: static
                            "ANIM_show 0 1 sim/c\n"
                            "TRIS 3 3\n"
                            "ANIM_end\n"
                            "TRIS 0 3\n"
                            "ANIM_end\n"
                            "TRIS 3 3\n"
                            "ANIM_end\n");
  expect_invariants(o);
  ASSERT_EQ(o.chains.size(), 3u);
  ASSERT_EQ(o.chain_of, (std::vector<int32_t>{0, 1, 2, -1}));
  const Chain& outer = o.chains[0];
  ASSERT_EQ(outer.size(), 2u);
  EXPECT_EQ(outer[0].kind, AnimKind::Rotate);
  EXPECT_EQ(outer[0].dataref, "CL650/overhead/knob[1]");
  EXPECT_EQ(outer[0].axis, (Vec3{0, 0, -1}));
  EXPECT_EQ(outer[0].rot_keys, (std::vector<std::pair<float, float>>{{0, 0}, {1, 135}}));
  EXPECT_EQ(outer[1].kind, AnimKind::Hide);
  EXPECT_EQ(outer[1].dataref, "");
  EXPECT_EQ(outer[1].lo, 0.5f);
  EXPECT_EQ(outer[1].hi, 1.0f);
  EXPECT_EQ(o.chains[2], outer);  // two records of one block: equal copies
  const Chain& inner = o.chains[1];
  ASSERT_EQ(inner.size(), 7u);
  EXPECT_EQ(Chain(inner.begin(), inner.begin() + 2), outer);
  EXPECT_EQ(inner[2].dataref, "sim/a");
  ASSERT_EQ(inner[2].trans_keys.size(), 2u);
  EXPECT_EQ(inner[2].trans_keys[1].second, (Vec3{0, 0.1f, 0}));
  for (int i : {3, 4}) {
    EXPECT_EQ(inner[i].dataref, "");
    ASSERT_EQ(inner[i].trans_keys.size(), 1u);
    EXPECT_EQ(inner[i].trans_keys[0].first, 0.0f);
    EXPECT_EQ(inner[i].trans_keys[0].second, (Vec3{1, 2, 3}));
  }
  EXPECT_EQ(inner[5].rot_keys, (std::vector<std::pair<float, float>>{{0, 10}}));
  EXPECT_EQ(inner[5].axis, (Vec3{1, 0, 0}));
  EXPECT_EQ(inner[6].kind, AnimKind::Show);
  EXPECT_EQ(inner[6].dataref, "sim/c");
}

TEST(Obj8, NestingIsBounded) {
  // Far deeper nesting than any aircraft: records inside the blocks past the limit are
  // ignored, and nothing of them reaches the enclosing chains when those blocks close.
  std::string text = kQuad;
  text += "IDX10 0 1 2\n";
  for (size_t i = 0; i < kMaxAnimDepth; ++i) text += "ANIM_begin\nANIM_hide 0 1 level\n";
  for (int i = 0; i < 3; ++i) text += "ANIM_begin\nANIM_hide 0 1 too_deep\nANIM_trans_begin too_deep\nTRIS 0 3\n";
  for (int i = 0; i < 3; ++i) text += "ANIM_end\n";
  text += "TRIS 0 3\n";                 // back at the deepest level kept
  text += "ANIM_end\nTRIS 0 3\n";       // one level up
  for (size_t i = 1; i < kMaxAnimDepth; ++i) text += "ANIM_end\n";
  text += "TRIS 0 3\n";
  const Obj8 o = parse_obj8(text);
  expect_invariants(o);
  ASSERT_EQ(o.chains.size(), 2u);
  EXPECT_EQ(o.chain_of, (std::vector<int32_t>{0, 1, -1}));  // every ANIM_end still closes its block
  EXPECT_EQ(o.chains[0].size(), kMaxAnimDepth);
  EXPECT_EQ(o.chains[1].size(), kMaxAnimDepth - 1);
  for (const Chain& chain : o.chains)
    for (const AnimOp& op : chain) EXPECT_EQ(op.dataref, "level");

  // Longer chains than any aircraft: the chain stops growing.
  std::string longer = kQuad;
  longer += "IDX10 0 1 2\nANIM_begin\n";
  for (size_t i = 0; i < kMaxChainSteps + 100; ++i) longer += "ANIM_hide 0 1 a\n";
  longer += "TRIS 0 3\nANIM_end\n";
  const Obj8 l = parse_obj8(longer);
  ASSERT_EQ(l.chains.size(), 1u);
  EXPECT_EQ(l.chains[0].size(), kMaxChainSteps);
}

TEST(Obj8, LoadAndCentreOfGravity) {
  const auto dir = std::filesystem::temp_directory_path() /
      ("qmw_unit_obj8_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(dir);
  const std::string flat = (dir / "flat.obj").string();
  std::ofstream(flat, std::ios::binary) << kQuad;
  Obj8 o;
  std::string error;
  EXPECT_FALSE(load_obj8(flat, o, &error));
  EXPECT_EQ(error, "no geometry in " + flat);
  EXPECT_EQ(o.vertices.size(), 4u);
  const std::string missing = (dir / "missing.obj").string();
  EXPECT_FALSE(load_obj8(missing, o, &error));
  EXPECT_EQ(error, "cannot read " + missing);
  EXPECT_TRUE(o.vertices.empty());
  std::ofstream(flat, std::ios::binary) << kQuad << "IDX10 0 1 2\nTRIS 0 3";
  EXPECT_TRUE(load_obj8(flat, o, nullptr));

  struct Case {
    const char* text;
    bool ok;
    Vec3 cg;
  };
  const Case cases[] = {
      {"P acf/_cgY 2\nP acf/_cgZ 31.5\n", true, {0, 0.6096f, 9.6012f}},
      {"P acf/_cgZ 1\nP acf/_cgY 2\r\nP acf/_cgY 3\n", true, {0, 0.6096f, 0.3048f}},
      {"P acf/_cgY 2\n", false, {}},
      {"P acf/_cgY 1e39\nP acf/_cgZ 1\n", false, {}},
      {"P acf/_cgY x\nP acf/_cgZ \t\n", true, {0, 0, 0}},
      {"P acf/_cgY 0x1p1\nP acf/_cgZ +0x0.4p0\n", true, {0, 0.6096f, 0.0762f}},
      // Just above halfway between 1 and the next float: read straight into a float, not
      // through a double that rounds it to the halfway point first.
      {"P acf/_cgY 1.0000000596046447753906250001\nP acf/_cgZ 1\n", true,
       {0, std::nextafter(1.0f, 2.0f) * 0.3048f, 0.3048f}},
  };
  for (const Case& c : cases) {
    const std::string acf = (dir / "a.acf").string();
    std::ofstream(acf, std::ios::binary) << c.text;
    float cg[3] = {7, 7, 7};
    ASSERT_EQ(read_cg_from_acf(acf, cg), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ((Vec3{cg[0], cg[1], cg[2]}), c.cg) << c.text;
    } else {
      EXPECT_EQ((Vec3{cg[0], cg[1], cg[2]}), (Vec3{7, 7, 7}));
    }
  }
  float cg[3] = {7, 7, 7};
  EXPECT_FALSE(read_cg_from_acf((dir / "none.acf").string(), cg));
  std::filesystem::remove_all(dir);
}

// What stands in an object's place is read only when it ends: a device is refused, a folder
// too, and a FIFO is waited on only until the reader is asked to stop (or it is fed).
TEST(Obj8, OnlyFilesThatEndAreRead) {
  const auto dir = std::filesystem::temp_directory_path() /
      ("qmw_unit_obj8_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(dir / "folder.obj");
  Obj8 o;
  std::string error;
  for (const std::string& path : {std::string("/dev/zero"), (dir / "folder.obj").string()}) {
    EXPECT_FALSE(load_obj8(path, o, &error)) << path;
    EXPECT_EQ(error, "cannot read " + path);
  }

  const std::string fifo = (dir / "fifo.obj").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> stop{false};
  std::thread asker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop = true;
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(load_obj8(fifo, o, &error, &stop));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "the stop request was not heard";
  EXPECT_EQ(error, "cannot read " + fifo);
  asker.join();

  stop = false;
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);  // waits for the reader
    const std::string text = std::string(kQuad) + "IDX10 0 1 2\nTRIS 0 3";
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
  });
  EXPECT_TRUE(load_obj8(fifo, o, &error, &stop)) << error;
  EXPECT_EQ(o.triangles.size(), 1u);
  writer.join();
  std::filesystem::remove_all(dir);
}

// Real-world objects exported by a common modelling tool: every one reads with the invariants.
TEST(Obj8, RealWorldSamples) {
  const std::filesystem::path dir = QMW_SOURCE_DIR "/../shared/obj8-samples";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no sample folder at " << dir;
  size_t files = 0;
  size_t triangles = 0;
  size_t chains = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".obj") continue;
    Obj8 o;
    load_obj8(entry.path().string(), o, nullptr);
    SCOPED_TRACE(entry.path().filename().string());
    expect_invariants(o);
    ++files;
    triangles += o.triangles.size();
    chains += o.chains.size();
  }
  EXPECT_GT(files, 100u);
  EXPECT_GT(triangles, 1000u);
  EXPECT_GT(chains, 50u);
}
