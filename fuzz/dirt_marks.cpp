// libFuzzer target: on any surface (odd floats, stray indices, slivers) every placer finishes and
// gives the same bytes through the texture-space grid as through the walk over every triangle.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "dirt/dirt_marks.h"

using namespace qmw::dirt;

namespace {

struct Bytes {
  const uint8_t* p;
  size_t n;
  uint8_t byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  float raw() {
    uint32_t b = 0;
    for (int k = 0; k < 4; ++k) b = b << 8 | byte();
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
  }
  // Mostly small steps on a coarse lattice, so that points land on vertices and shared edges;
  // now and then any float at all.
  float coordinate() {
    const uint8_t b = byte();
    return b >= 250 ? raw() : static_cast<float>(b) / 64.0f;
  }
};

std::string bytes_of(const Marks& m) {
  std::string out;
  for (const std::vector<Quad>* list : {&m.quads, &m.fine}) {
    out += std::to_string(list->size()) + ":";
    out.append(reinterpret_cast<const char*>(list->data()), list->size() * sizeof(Quad));
  }
  return out + std::to_string(m.missed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in{data, size};
  const uint32_t seed = static_cast<uint32_t>(in.byte()) << 8 | in.byte();
  Panes p;
  // Extents of at most 4 units keep an input's attempts, and so its time, small.
  p.extent_s = static_cast<float>(in.byte()) / 64.0f;
  p.extent_t = static_cast<float>(in.byte()) / 64.0f;
  p.s_min = in.coordinate();
  p.s_max = in.coordinate();
  p.t_min = in.coordinate();
  p.t_max = in.coordinate();
  const size_t vertices = in.byte() % 24;
  for (size_t k = 0; k < vertices; ++k) {
    MeshVertex v;
    v.pos = {in.coordinate(), in.coordinate(), in.coordinate()};
    v.normal = {in.coordinate() - 2.0f, in.coordinate() - 2.0f, in.coordinate() - 2.0f};
    v.s = in.coordinate();
    v.t = in.coordinate();
    p.vertices.push_back(v);
  }
  while (in.n > 0 && p.indices.size() < 48) p.indices.push_back(in.byte() % (vertices + 2));
  const float scale = 0.25f + static_cast<float>(seed & 3);
  const Marks pairs[][2] = {
      {place_marks(p, seed, TriangleSearch::Grid), place_marks(p, seed, TriangleSearch::Walk)},
      {place_cabin_marks(p, scale, 0.5f, 0.25f, seed, kCabinHotX, kCabinHotZ, TriangleSearch::Grid),
       place_cabin_marks(p, scale, 0.5f, 0.25f, seed, kCabinHotX, kCabinHotZ, TriangleSearch::Walk)},
      {place_seat_marks(p, scale, 0.5f, 0.25f, seed, TriangleSearch::Grid),
       place_seat_marks(p, scale, 0.5f, 0.25f, seed, TriangleSearch::Walk)},
      {place_table_marks(p, scale, 0.5f, 0.25f, seed, TriangleSearch::Grid),
       place_table_marks(p, scale, 0.5f, 0.25f, seed, TriangleSearch::Walk)},
  };
  for (const auto& pair : pairs) {
    if (bytes_of(pair[0]) != bytes_of(pair[1])) __builtin_trap();
  }
  return 0;
}
