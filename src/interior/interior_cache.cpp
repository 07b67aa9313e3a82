#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/files.h"
#include "interior/dirt_interior.h"

namespace qmw::dirt {

static_assert(std::endian::native == std::endian::little, "the cache file is little-endian, written as raw blocks");

namespace {

constexpr char kMagic[8] = {'Q', 'M', 'W', 'D', 'I', 'R', 'T', '1'};
constexpr uint32_t kVersion = 12;
constexpr uint32_t kMaxString = 1048576;
// A cut of the CL650's size (some 10^6 triangles) holds well under 100 MB: a mesh may be a
// few times the largest one seen, and the whole file may make the reader allocate no more
// than kMaxCutBytes, whatever its counts say (a sparse file of gigabytes of zeros passes
// every other check).
constexpr uint32_t kMaxVertices = 0x800000;
constexpr uint32_t kMaxIndices = 0x1800000;
constexpr uint64_t kMaxCutBytes = uint64_t{384} << 20;
constexpr uint32_t kMaxParts = 100000;
constexpr uint32_t kMaxControls = 100000;
constexpr uint32_t kMaxNotes = 4096;
constexpr uint32_t kMaxSteps = 4096;
constexpr uint32_t kMaxKeys = 4096;

// The memory a cut's pieces take, charged alike by the writer's check and by the reader
// before it allocates, so the writer never stores what its reader refuses.
struct Budget {
  uint64_t left = kMaxCutBytes;

  bool take(uint64_t count, uint64_t item_bytes) {
    const uint64_t bytes = count * item_bytes;  // counts are 32-bit, items small: no wrap
    if (bytes > left) return false;
    left -= bytes;
    return true;
  }
};

// ---- writing ----

// Writes a cut, or with a null file only checks it: everything the reader would refuse (a
// count past its bound, a float that is not finite, an index outside its mesh, a control kind
// past 3) clears `ok`, so a cut that could never be read back is reported as not written.
struct Writer {
  std::FILE* file;
  const std::atomic<bool>* stop = nullptr;
  bool ok = true;
  Budget budget;

  void bytes(const void* data, size_t size) {
    if (file == nullptr || !ok) return;
    // A stop request ends the write; the caller then removes the unfinished file.
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) ok = false;
    if (ok && size != 0 && std::fwrite(data, 1, size, file) != size) ok = false;
  }
  void u32(uint32_t v) { bytes(&v, 4); }
  void f32(float v) {
    if (!std::isfinite(v)) ok = false;
    bytes(&v, 4);
  }
  void vec(const Vec3& v) {
    for (float x : v) {
      if (!std::isfinite(x)) ok = false;
    }
    bytes(v.data(), 12);
  }
  void count(size_t n, uint32_t bound, uint64_t item_bytes) {
    if (n > bound || !budget.take(n, item_bytes)) ok = false;
    u32(static_cast<uint32_t>(n));
  }
  void str(const std::string& s) {
    count(s.size(), kMaxString, 1);
    bytes(s.data(), s.size());
  }
  void mesh(const std::vector<MeshVertex>& vertices, const std::vector<uint32_t>& indices) {
    count(vertices.size(), kMaxVertices, sizeof(MeshVertex));
    if (file == nullptr) {
      for (const MeshVertex& v : vertices) {
        float words[8];
        static_assert(sizeof words == sizeof(MeshVertex));
        std::memcpy(words, &v, sizeof words);
        for (float w : words) {
          if (!std::isfinite(w)) ok = false;
        }
      }
      if (indices.size() % 3 != 0) ok = false;
      for (uint32_t i : indices) {
        if (i >= vertices.size()) ok = false;
      }
    }
    bytes(vertices.data(), vertices.size() * sizeof(MeshVertex));
    count(indices.size(), kMaxIndices, 4);
    bytes(indices.data(), indices.size() * 4);
  }
  void panes(const Panes& p) {
    mesh(p.vertices, p.indices);
    for (float v : {p.extent_s, p.extent_t, p.s_min, p.s_max, p.t_min, p.t_max}) f32(v);
  }
  void floor(const FloorCut& c) {
    for (float v : {c.min_up, c.y_min, c.y_max, c.half_width, c.z_min, c.z_max, c.uv_scale}) f32(v);
    vec(c.origin);
  }
  void op(const AnimOp& o) {
    u32(static_cast<uint32_t>(o.kind));
    str(o.dataref);
    vec(o.axis);
    count(o.trans_keys.size(), kMaxKeys, sizeof(o.trans_keys[0]));
    for (const auto& k : o.trans_keys) {
      f32(k.first);
      vec(k.second);
    }
    count(o.rot_keys.size(), kMaxKeys, sizeof(o.rot_keys[0]));
    for (const auto& k : o.rot_keys) {
      f32(k.first);
      f32(k.second);
    }
    f32(o.lo);
    f32(o.hi);
  }
  void chain(const Chain& c) {
    count(c.size(), kMaxSteps, sizeof(AnimOp));
    for (const AnimOp& o : c) op(o);
  }
  void cut(const std::string& key, const InteriorCut& cut) {
    bytes(kMagic, 8);
    u32(kVersion);
    str(key);
    vec(cut.cg);
    u32(cut.has_windshield ? 1 : 0);
    panes(cut.windshield);
    panes(cut.carpet);
    panes(cut.seats);
    panes(cut.tables);
    floor(cut.carpet_cut);
    floor(cut.seat_cut);
    floor(cut.table_cut);
    mesh(cut.occluders.vertices, cut.occluders.indices);
    count(cut.parts.size(), kMaxParts, sizeof(AnimatedPart));
    for (const AnimatedPart& part : cut.parts) {
      chain(part.chain);
      mesh(part.mesh.vertices, part.mesh.indices);
    }
    count(cut.controls.size(), kMaxControls, sizeof(Control));
    for (const Control& c : cut.controls) {
      str(c.name);
      if (static_cast<uint32_t>(c.kind) > 3) ok = false;
      u32(static_cast<uint32_t>(c.kind));
      vec(c.centre);
      f32(c.size);
      vec(c.normal);
      vec(c.axis);
      f32(c.reach_lo);
      f32(c.reach_hi);
      f32(c.width);
      chain(c.chain);
    }
    count(cut.notes.size(), kMaxNotes, sizeof(std::string));
    for (const std::string& note : cut.notes) str(note);
    str(cut.problem);
  }
};

// ---- reading ----

// Large blocks fill fresh memory, where first-touch page faults cost more than the copying;
// huge pages take most of them away. Only a hint: a refusal changes nothing.
void ask_for_huge_pages(void* data, size_t size) {
  constexpr uintptr_t kHuge = 2u << 20;
  if (size < 2 * kHuge) return;
  const uintptr_t first = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t last = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHuge - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Trusts nothing in the file: every count is checked against its bound and against the bytes
// left before anything is allocated, every index against its mesh, every float for finiteness.
struct Reader {
  std::FILE* file;
  uint64_t left;
  bool ok = true;
  Budget budget;
  // Checked before every field and every chunk of a block: a file of hundreds of MB must not
  // hold up a join that asked the worker to stop.
  const std::atomic<bool>* stop = nullptr;

  bool bytes(void* data, uint64_t size) {
    if (!ok || size > left) return ok = false;
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return ok = false;
    if (size != 0 && std::fread(data, 1, static_cast<size_t>(size), file) != size) return ok = false;
    left -= size;
    return true;
  }
  bool u32(uint32_t& v) { return bytes(&v, 4); }
  bool f32(float& v) {
    if (!bytes(&v, 4)) return false;
    if (!std::isfinite(v)) ok = false;
    return ok;
  }
  bool vec(Vec3& v) { return f32(v[0]) && f32(v[1]) && f32(v[2]); }
  // A count within its bound whose items (at least item_bytes each in the file) fit in the
  // bytes left, and whose memory (memory_bytes each) fits in the budget.
  bool count(uint32_t& n, uint32_t bound, uint64_t item_bytes, uint64_t memory_bytes) {
    if (!u32(n)) return false;
    if (n > bound || static_cast<uint64_t>(n) * item_bytes > left || !budget.take(n, memory_bytes)) ok = false;
    return ok;
  }
  bool count(uint32_t& n, uint32_t bound, uint64_t item_bytes) { return count(n, bound, item_bytes, item_bytes); }
  std::string str() {
    uint32_t n = 0;
    if (!count(n, kMaxString, 1)) return {};
    std::string s(n, '\0');
    bytes(s.data(), n);
    return ok ? s : std::string();
  }
  // Blocks are read through a small scratch buffer that stays in cache, so the target vector
  // is written once (no zero fill first) and each item is checked while it is hot.
  std::vector<MeshVertex> vertex_scratch;
  std::vector<uint32_t> index_scratch;

  template <typename T, typename Check>
  bool block(std::vector<T>& out, std::vector<T>& scratch, uint32_t n, Check check) {
    constexpr size_t kChunk = 65536 / sizeof(T);
    if (scratch.size() < kChunk) scratch.resize(kChunk);
    out.clear();
    out.reserve(n);
    ask_for_huge_pages(out.data(), static_cast<size_t>(n) * sizeof(T));
    size_t done = 0;
    while (done < n) {
      const size_t k = std::min<size_t>(kChunk, n - done);
      if (!bytes(scratch.data(), static_cast<uint64_t>(k) * sizeof(T))) return false;
      if (!check(scratch.data(), k)) return ok = false;
      out.insert(out.end(), scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(k));
      done += k;
    }
    return true;
  }

  bool mesh(std::vector<MeshVertex>& vertices, std::vector<uint32_t>& indices) {
    uint32_t n = 0;
    if (!count(n, kMaxVertices, sizeof(MeshVertex))) return false;
    // A float is finite unless all its exponent bits are set; checked without branches.
    auto finite = [](const MeshVertex* v, size_t k) {
      uint32_t bad = 0;
      for (size_t i = 0; i < k; ++i) {
        uint32_t words[8];
        std::memcpy(words, &v[i], sizeof words);
        for (uint32_t w : words) bad |= static_cast<uint32_t>((w & 0x7f800000u) == 0x7f800000u);
      }
      return bad == 0;
    };
    if (!block(vertices, vertex_scratch, n, finite)) return false;
    uint32_t m = 0;
    if (!count(m, kMaxIndices, 4)) return false;
    if (m % 3 != 0) return ok = false;
    auto in_range = [n](const uint32_t* idx, size_t k) {
      uint32_t most = 0;
      for (size_t i = 0; i < k; ++i) most = std::max(most, idx[i]);
      return k == 0 || most < n;
    };
    return block(indices, index_scratch, m, in_range);
  }
  bool panes(Panes& p) {
    return mesh(p.vertices, p.indices) && f32(p.extent_s) && f32(p.extent_t) && f32(p.s_min) && f32(p.s_max) &&
           f32(p.t_min) && f32(p.t_max);
  }
  bool floor(FloorCut& c) {
    return f32(c.min_up) && f32(c.y_min) && f32(c.y_max) && f32(c.half_width) && f32(c.z_min) && f32(c.z_max) &&
           f32(c.uv_scale) && vec(c.origin);
  }
  bool op(AnimOp& o) {
    uint32_t kind = 0;
    if (!u32(kind)) return false;
    o.kind = static_cast<AnimKind>(kind);  // any value: posing skips what it does not know
    o.dataref = str();
    if (!vec(o.axis)) return false;
    uint32_t n = 0;
    if (!count(n, kMaxKeys, 16, sizeof(o.trans_keys[0]))) return false;
    o.trans_keys.resize(n);
    for (auto& k : o.trans_keys) {
      if (!f32(k.first) || !vec(k.second)) return false;
    }
    if (!count(n, kMaxKeys, 8, sizeof(o.rot_keys[0]))) return false;
    o.rot_keys.resize(n);
    for (auto& k : o.rot_keys) {
      if (!f32(k.first) || !f32(k.second)) return false;
    }
    return f32(o.lo) && f32(o.hi);
  }
  bool chain(Chain& c) {
    uint32_t n = 0;
    if (!count(n, kMaxSteps, 4 + 4 + 12 + 4 + 4 + 8, sizeof(AnimOp))) return false;
    c.resize(n);
    for (AnimOp& o : c) {
      if (!op(o)) return false;
    }
    return true;
  }
};

bool read_cut(Reader& r, const std::string& key, InteriorCut& cut) {
  char magic[8];
  uint32_t version = 0;
  if (!r.bytes(magic, 8) || std::memcmp(magic, kMagic, 8) != 0) return false;
  if (!r.u32(version) || version != kVersion) return false;
  const std::string stored = r.str();
  if (!r.ok || stored != key) return false;

  float cg[3];
  uint32_t windshield = 0;
  if (!r.f32(cg[0]) || !r.f32(cg[1]) || !r.f32(cg[2]) || !r.u32(windshield)) return false;
  cut.cg = {cg[0], cg[1], cg[2]};
  cut.has_windshield = windshield != 0;
  if (!r.panes(cut.windshield) || !r.panes(cut.carpet) || !r.panes(cut.seats) || !r.panes(cut.tables)) return false;
  if (!r.floor(cut.carpet_cut) || !r.floor(cut.seat_cut) || !r.floor(cut.table_cut)) return false;
  if (!r.mesh(cut.occluders.vertices, cut.occluders.indices)) return false;

  uint32_t n = 0;
  // The smallest part: a step count and two empty mesh counts.
  if (!r.count(n, kMaxParts, 12, sizeof(AnimatedPart))) return false;
  cut.parts.resize(n);
  for (AnimatedPart& part : cut.parts) {
    if (!r.chain(part.chain) || !r.mesh(part.mesh.vertices, part.mesh.indices)) return false;
  }
  // The smallest control: name, kind, twelve floats and a step count.
  if (!r.count(n, kMaxControls, 4 + 4 + 48 + 4, sizeof(Control))) return false;
  cut.controls.resize(n);
  for (Control& c : cut.controls) {
    c.name = r.str();
    uint32_t kind = 0;
    if (!r.ok || !r.u32(kind) || kind > 3) return false;
    c.kind = static_cast<ControlKind>(kind);
    if (!r.vec(c.centre) || !r.f32(c.size) || !r.vec(c.normal) || !r.vec(c.axis) || !r.f32(c.reach_lo) ||
        !r.f32(c.reach_hi) || !r.f32(c.width) || !r.chain(c.chain)) {
      return false;
    }
  }
  if (!r.count(n, kMaxNotes, 4, sizeof(std::string))) return false;
  cut.notes.resize(n);
  for (std::string& note : cut.notes) {
    note = r.str();
    if (!r.ok) return false;
  }
  cut.problem = r.str();
  return r.ok;
}

}  // namespace

std::string interior_cache_key(const std::string& acf_path, const AcfObjects& objects) {
  std::string key = "v12|" + acf_path + ":" + std::to_string(objects.acf_size) + ":" + std::to_string(objects.acf_mtime);
  key += "|" + objects.glass + ":" + std::to_string(objects.glass_size) + ":" + std::to_string(objects.glass_mtime);
  for (const AcfObject& o : objects.objects) {
    key += "|" + o.file + ":" + std::to_string(o.size) + ":" + std::to_string(o.mtime);
  }
  return key;
}

std::string interior_cache_path(const std::string& root, const std::string& key) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : key) {
    hash ^= c;
    hash *= 16777619u;
  }
  static const char kHex[] = "0123456789abcdef";
  char digits[8];
  for (int i = 0; i < 8; ++i) digits[i] = kHex[(hash >> (28 - 4 * i)) & 0xF];
  return root + "Output/Quenmarrow/cache/interior-" + std::string(digits, 8) + ".bin";
}

bool write_interior_cache(const std::string& path, const std::string& key, const InteriorCut& cut,
                          const std::atomic<bool>* stop) {
  try {
    Writer check{nullptr, nullptr, true, {}};
    check.cut(key, cut);
    if (!check.ok) return false;  // the reader would refuse it: write nothing
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    // Written beside the file and renamed over it once whole: whatever stands at the path (a
    // FIFO that would block an open for writing for good, an older cut) is never opened, and
    // a crash part-way leaves no torn file behind.
    Replacement fresh;
    if (!begin_replacing(path, fresh)) return false;
    Writer w{fresh.file, stop, true, {}};
    try {
      w.cut(key, cut);
    } catch (...) {
      w.ok = false;
    }
    return finish_replacing(fresh, path, w.ok);
  } catch (...) {
    return false;
  }
}

bool read_interior_cache(const std::string& path, const std::string& key, InteriorCut& cut,
                         const std::atomic<bool>* stop) {
  try {
    int error = 0;
    const int fd = open_regular(path, O_RDONLY, error);
    if (fd < 0) return false;
    struct stat st {};
    std::FILE* file = ::fstat(fd, &st) == 0 ? ::fdopen(fd, "rb") : nullptr;
    if (file == nullptr) {
      ::close(fd);
      return false;
    }
    Reader r{file, static_cast<uint64_t>(st.st_size), true, {}, stop, {}, {}};
    InteriorCut fresh;
    bool whole = false;
    try {
      whole = read_cut(r, key, fresh);
    } catch (...) {
      whole = false;
    }
    std::fclose(file);
    if (!whole) return false;
    fresh.from_cache = true;
    fresh.seconds = 0.0;
    cut = std::move(fresh);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace qmw::dirt
