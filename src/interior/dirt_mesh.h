#pragma once
// Object files reduced to triangles, animation chains and the surfaces cut out of them.
// Coordinates: the simulator's aircraft axes in metres (x right, y up, z aft).
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/files.h"

namespace qmw::dirt {

using Vec3 = std::array<float, 3>;

// ---- Object files ----

struct ObjVertex {
  Vec3 pos{};
  Vec3 normal{};
  float s = 0.0f;
  float t = 0.0f;
  bool operator==(const ObjVertex&) const = default;
};

// Held as a 32-bit number: the cache file stores it, and a damaged file may hold any value.
enum class AnimKind : uint32_t { Translate = 0, Rotate = 1, Hide = 2, Show = 3 };

struct AnimOp {
  AnimKind kind = AnimKind::Translate;
  std::string dataref;  // as written, possibly with an index such as "[2]"; empty for a static step
  Vec3 axis{0.0f, 1.0f, 0.0f};
  std::vector<std::pair<float, Vec3>> trans_keys;
  std::vector<std::pair<float, float>> rot_keys;
  float lo = 0.0f;
  float hi = 0.0f;
  bool operator==(const AnimOp&) const = default;
};

using Chain = std::vector<AnimOp>;

struct Obj8 {
  std::vector<ObjVertex> vertices;
  std::vector<std::array<uint32_t, 3>> triangles;
  std::vector<bool> animated;     // per triangle
  std::vector<int32_t> chain_of;  // per triangle: index into chains, or -1
  std::vector<Chain> chains;      // outermost step first
};

// Bounds that keep a malformed file from growing the reader's memory without end.
inline constexpr size_t kMaxChainSteps = 4096;   // steps of one chain (the cache's own bound)
inline constexpr size_t kMaxStepKeys = 4096;     // keys of one step (the cache's own bound)
inline constexpr size_t kMaxAnimDepth = 64;      // nested ANIM_begin blocks that add a level
inline constexpr size_t kMaxChainBytes = 256u << 20;  // copied chains of one object, approx. bytes
inline constexpr uint64_t kMaxExtraTriangles = 1u << 16;  // triangles beyond one per index

Obj8 parse_obj8(std::string_view text);
// Reads an object file; a FIFO in its place is waited on only until stop (when given) is set.
// read, when given, tells how reading the file ended (ok also for "no geometry in").
bool load_obj8(const std::string& path, Obj8& out, std::string* error = nullptr,
               const std::atomic<bool>* stop = nullptr, ReadResult* read = nullptr);
// Reads the .acf as acf_objects does (a regular file only, bounded, a stop flag ends it); read,
// when given, tells how reading it ended.
bool read_cg_from_acf(const std::string& acf_path, float cg[3], const std::atomic<bool>* stop = nullptr,
                      ReadResult* read = nullptr);

// ---- Animation chains ----

bool evaluate_chain(const Chain& chain, const std::vector<float>& values, float out[16]);
Vec3 keyed_offset(const AnimOp& step, float value);
float keyed_angle(const AnimOp& step, float value);

// ---- Surface cuts ----

struct MeshVertex {
  Vec3 pos{};
  Vec3 normal{};
  float s = 0.0f;
  float t = 0.0f;
  bool operator==(const MeshVertex&) const = default;
};
static_assert(sizeof(MeshVertex) == 32, "the cache file stores vertices as raw 32-byte blocks");

struct Mesh {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
  bool operator==(const Mesh&) const = default;
};

struct Panes {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
  float extent_s = 0.0f;
  float extent_t = 0.0f;
  float s_min = 0.0f;
  float s_max = 0.0f;
  float t_min = 0.0f;
  float t_max = 0.0f;
  bool operator==(const Panes&) const = default;
};

struct PaneCut {
  float z_max = 3.6f;
  float y_min = 0.9f;
  float uv_scale = 2.4f;
  Vec3 origin{0.0f, 0.6096f, 9.6058f};
};

struct FloorCut {
  float min_up = 0.85f;
  float y_min = -0.15f;
  float y_max = 0.12f;
  float half_width = 1.2f;
  float z_min = 4.2f;
  float z_max = 11.5f;
  float uv_scale = 12.0f;
  Vec3 origin{0.0f, 0.6096f, 9.6058f};
  bool operator==(const FloorCut&) const = default;
};

struct OccluderBox {
  float half_width = 0.0f;
  float y_min = 0.0f;
  float y_max = 0.0f;
  float z_min = 0.0f;
  float z_max = 0.0f;
};

inline constexpr OccluderBox kInteriorBox{1.5f, -0.3f, 2.1f, 0.8f, 11.8f};

struct AnimatedPart {
  Chain chain;
  Mesh mesh;
  bool operator==(const AnimatedPart&) const = default;
};

bool cut_panes(const Obj8& obj, const PaneCut& cut, Panes& panes, std::string* error = nullptr);
uint64_t cut_floor(const Obj8& obj, const FloorCut& cut, Panes& panes);
void finish_surface(Panes& panes);
uint64_t cut_occluders(const Obj8& obj, const OccluderBox& box, const Vec3& origin, Mesh& mesh,
                       std::vector<AnimatedPart>& parts, uint64_t* animated = nullptr);
// The box applied to every triangle; animated ones inside it are only counted.
uint64_t cut_occluders(const Obj8& obj, const OccluderBox& box, const Vec3& origin, Mesh& mesh,
                       uint64_t* animated = nullptr);

}  // namespace qmw::dirt
