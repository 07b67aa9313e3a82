/*
 * Generates deterministic OBJ8 test objects and the .acf that lists them. ObjWriter collects four
 * buffers as geometry is added: VT text, one shared index list, the index ranges of static
 * triangles, and the text of animation blocks. write() then emits them in OBJ8 order: header,
 * vertices, IDX10/IDX lines, static TRIS, animated blocks. write_synthetic_aircraft builds one
 * windshield grid object and eleven named objects, each filled with moving parts and then static
 * grids until bytes() reaches its share of target_bytes. A fixed seed drives next(), so every run
 * writes the same files.
 */
#pragma once
// Writes a large synthetic aircraft of realistic shape for the benchmarks: an .acf and about
// target_bytes of OBJ8 text over a dozen objects (cabin and cockpit grids in IDX10 runs, a
// windshield, and a few thousand moving parts in nested animation blocks). Never committed.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace qmw::bench {

class ObjWriter {
 public:
  // A grid of nu by nv cells spanned from o by the edges u and v, all vertices with normal n.
  void grid(const float o[3], const float u[3], const float v[3], const float n[3], int nu, int nv) {
    // Vertex numbers continue across every grid and part in one writer, so this grid's indices are
    // offset by the vertices already written.
    const uint32_t base = count_;
    for (int j = 0; j <= nv; ++j) {
      for (int i = 0; i <= nu; ++i) {
        const float a = static_cast<float>(i) / static_cast<float>(nu);
        const float b = static_cast<float>(j) / static_cast<float>(nv);
        // next() % 1000 lies in 0..999, so each vertex is raised by less than 0.0005 in y.
        const float jitter = 0.0005f * static_cast<float>(next() % 1000) / 1000.0f;
        vertex(o[0] + a * u[0] + b * v[0], o[1] + a * u[1] + b * v[1] + jitter, o[2] + a * u[2] + b * v[2], n, a, b);
      }
    }
    const uint32_t first = static_cast<uint32_t>(indices_.size());
    for (int j = 0; j < nv; ++j) {
      for (int i = 0; i < nu; ++i) {
        // Row stride is nu + 1. With nu = 2, cell (1, 0) has p = base+1 and q = base+4, giving
        // triangles (1,2,5) and (1,5,4).
        const uint32_t p = base + static_cast<uint32_t>(j * (nu + 1) + i);
        const uint32_t q = p + static_cast<uint32_t>(nu + 1);
        indices_.insert(indices_.end(), {p, p + 1, q + 1, p, q + 1, q});
      }
    }
    // Records the first index and the count, 6·nu·nv. The 40×20 windshield gives 4800 indices over
    // 861 vertices.
    static_tris_.push_back({first, static_cast<uint32_t>(indices_.size()) - first});
  }

  // A small box of edge size at c, moved by a chain of nested blocks driven by dataref.
  void part(const float c[3], float size, const std::string& dataref, int depth, bool rotate) {
    const uint32_t base = count_;
    const float h = size / 2;
    for (int k = 0; k < 8; ++k) {
      // Bits 0, 1 and 2 of k pick the sign on x, y and z, so k = 5 is the (+,−,+) corner. The
      // normal points along the corner's diagonal and is not unit length.
      const float n[3] = {(k & 1) ? 1.0f : -1.0f, (k & 2) ? 1.0f : -1.0f, (k & 4) ? 1.0f : -1.0f};
      vertex(c[0] + n[0] * h, c[1] + n[1] * h, c[2] + n[2] * h, n, 0.5f, 0.5f);
    }
    const uint32_t first = static_cast<uint32_t>(indices_.size());
    // Twelve triangles over that corner numbering, two per face.
    static const uint32_t kBox[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                      2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    for (uint32_t i : kBox) indices_.push_back(base + i);
    std::string& b = body_;
    // depth − 1 outer blocks, each holding a fixed translate with both dataref values 0. The d = 0
    // block offsets by zero.
    for (int d = 0; d < depth - 1; ++d) {
      b += "ANIM_begin\n";
      b += "ANIM_trans 0 0 0 0 " + num(0.001f * static_cast<float>(d)) + " 0 0 0 none\n";
    }
    b += "ANIM_begin\n";
    if (rotate) {
      // Rotation keys: 0° at 0, then 0–89° at 0.5, then 90–269° at 1.
      b += "ANIM_rotate_begin 0 0 1 " + dataref + "\nANIM_rotate_key 0 0\nANIM_rotate_key 0.5 " +
           num(static_cast<float>(next() % 90)) + "\nANIM_rotate_key 1 " + num(static_cast<float>(90 + next() % 180)) +
           "\nANIM_rotate_end\n";
    } else {
      b += "ANIM_trans_begin " + dataref + "\nANIM_trans_key 0 0 0 0\nANIM_trans_key 1 0 0 " + num(size / 4) +
           "\nANIM_trans_end\n";
    }
    // Roughly one part in four also gets a hide step on a second dataref.
    if (next() % 4 == 0) b += "ANIM_hide 2 3 " + dataref + "_hidden\n";
    // first indexes the same shared list as the grids, so it stays valid after write() places all
    // indices in one run.
    b += "TRIS " + std::to_string(first) + " 36\n";
    // depth ends close the depth − 1 outer blocks plus the innermost one.
    for (int d = 0; d < depth; ++d) b += "ANIM_end\n";
  }

  // A rough text-size estimate: 80 bytes per vertex, 7 per index, plus the animation text. It only
  // decides when to stop adding grids.
  size_t bytes() const { return count_ * 80 + indices_.size() * 7 + body_.size(); }

  bool write(const std::string& path) {
    // POINT_COUNTS gives vertices, 0 lines, 0 lights, then indices. It precedes the VT and IDX
    // data it counts.
    std::string text = "I\n800\nOBJ\n\nTEXTURE synthetic.png\nPOINT_COUNTS " + std::to_string(count_) + " 0 0 " +
                       std::to_string(indices_.size()) + "\n\n";
    text += vt_;
    size_t i = 0;
    // Full groups of ten are written as IDX10 and the rest as single IDX lines. For example, 36
    // indices give 3 IDX10 lines and 6 IDX lines.
    for (; i + 10 <= indices_.size(); i += 10) {
      text += "IDX10";
      for (size_t k = i; k < i + 10; ++k) text += " " + std::to_string(indices_[k]);
      text += "\n";
    }
    for (; i < indices_.size(); ++i) text += "IDX " + std::to_string(indices_[i]) + "\n";
    text += "\nATTR_LOD 0 20000\n";
    for (const auto& t : static_tris_) text += "TRIS " + std::to_string(t[0]) + " " + std::to_string(t[1]) + "\n";
    text += body_;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose runs even after a short write. The result is true only if both the write and the
    // close succeed.
    ok = std::fclose(f) == 0 && ok;
    return ok;
  }

 private:
  static std::string num(float v) {
    char buf[32];
    // Fixed notation with six decimals, so 0.3f becomes "0.300000".
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return std::string(buf, r.ptr);
  }
  void vertex(float x, float y, float z, const float n[3], float s, float t) {
    vt_ += "VT " + num(x) + " " + num(y) + " " + num(z) + "\t" + num(n[0]) + " " + num(n[1]) + " " + num(n[2]) + "\t" +
           num(s) + " " + num(t) + "\n";
    ++count_;
  }
  uint32_t next() {
    // A linear congruential step that wraps modulo 2³². Returning the upper 24 bits drops the
    // weakest low bits.
    seed_ = seed_ * 1664525u + 1013904223u;
    return seed_ >> 8;
  }

  uint32_t seed_ = 12345;
  uint32_t count_ = 0;
  std::string vt_;
  std::vector<uint32_t> indices_;
  std::vector<std::array<uint32_t, 2>> static_tris_;
  std::string body_;
};

struct SyntheticAircraft {
  std::string acf;
  // Summed on-disk sizes of all object files, and the largest single one.
  uint64_t object_bytes = 0;
  uint64_t largest_object = 0;
  std::vector<std::string> objects;  // paths
};

// Writes the aircraft into dir (created); about target_bytes of object text in all.
inline SyntheticAircraft write_synthetic_aircraft(const std::filesystem::path& dir, uint64_t target_bytes) {
  SyntheticAircraft out;
  std::filesystem::create_directories(dir / "objects");
  const char* names[] = {"Cockpit_Main_Panel.obj", "Cockpit_Overhead.obj", "Cockpit_Pedestal.obj", "Cockpit_Seats.obj",
                         "Cabin_Floor.obj",        "Cabin_Seats.obj",      "Cabin_Walls.obj",      "Cabin_Ceiling.obj",
                         "Galley.obj",             "Lavatory.obj",         "Cabin_Tables.obj"};
  const char* panels[] = {"CL650/overhead/", "CL650/pedestal/", "CL650/FCP/", "CL650/CB/", "CL650/glareshield/"};
  std::string acf = "A\n1100 version\nACF\n\nP acf/_cgY 2\nP acf/_cgZ 31.5\n";
  acf += "P _obja/0/_v10_att_file_stl Glass_Exterior.obj\n";
  {
    ObjWriter glass;
    const float o[3] = {-1.1f, 1.2f, 1.2f}, u[3] = {2.2f, 0, 0}, v[3] = {0, 0.6f, 0.8f}, n[3] = {0, 0.8f, -0.6f};
    glass.grid(o, u, v, n, 40, 20);
    const std::string path = (dir / "objects" / "Glass_Exterior.obj").string();
    glass.write(path);
    out.objects.push_back(path);
  }
  // The windshield is not counted against the target. Each of the eleven objects gets an equal
  // share.
  const uint64_t per_object = target_bytes / 11;
  // Shared across the cockpit objects and halved, so consecutive parts share a dataref: counters 0
  // and 1 both give control_0.
  int control = 0;
  for (int k = 0; k < 11; ++k) {
    ObjWriter w;
    const bool cockpit = k < 4;
    // Cockpit objects sit at z = 1.0. Cabin objects run from 4.2 (k = 4) to 7.8 (k = 10).
    const float z0 = cockpit ? 1.0f : 4.2f + 0.6f * static_cast<float>(k - 4);
    // Moving parts: about 700 per cockpit object, a few in the cabin (shades, tables).
    const int parts = cockpit ? 700 : 40;
    for (int p = 0; p < parts; ++p) {
      // Forty parts per row across x from −0.8 to 0.76. Each row rises by 0.02, and z cycles
      // through seven steps.
      const float c[3] = {-0.8f + 1.6f * static_cast<float>(p % 40) / 40.0f, 0.9f + 0.02f * static_cast<float>(p / 40),
                          z0 + 0.3f * static_cast<float>(p % 7) / 7.0f};
      const bool large = p % 50 == 0;
      std::string ref = cockpit ? std::string(panels[p % 5]) + "control_" + std::to_string(control++ / 2)
                                : "sim/cabin/part_" + std::to_string(p);
      // p is a multiple of 9 here, so p % 3 is 0 and the suffix is always "[0]".
      if (cockpit && p % 9 == 0) ref += "[" + std::to_string(p % 3) + "]";
      // Depth cycles 1, 2, 3. Depth-1 parts translate and deeper ones rotate. Every fiftieth part
      // is 0.3 in size, the others 0.02 to 0.049.
      w.part(c, large ? 0.3f : 0.02f + 0.001f * static_cast<float>(p % 30), ref, 1 + p % 3, p % 3 != 0);
    }
    // Static grids until the object holds its share of text.
    const float up[3] = {0, 1, 0}, aft[3] = {0, 0, 1};
    int g = 0;
    // Each 60×30 grid adds 1891 vertices and 10800 indices, about 227 kB by the bytes() estimate.
    while (w.bytes() < per_object) {
      const float y = cockpit ? 0.5f + 0.1f * static_cast<float>(g % 10) : (g % 3 == 0 ? 0.0f : g % 3 == 1 ? 0.5f : 0.8f);
      const float o[3] = {-1.0f, y, z0 + 0.05f * static_cast<float>(g % 20)};
      const float u[3] = {2.0f, 0, 0}, v[3] = {0, 0, 0.5f}, wall[3] = {0, 0.6f, 0};
      // Every fourth grid is an upright wall facing aft. The others lie flat facing up.
      if (g % 4 == 3) {
        w.grid(o, u, wall, aft, 60, 30);
      } else {
        w.grid(o, u, v, up, 60, 30);
      }
      ++g;
    }
    const std::string path = (dir / "objects" / names[k]).string();
    w.write(path);
    out.objects.push_back(path);
    // Index k + 1, since the windshield holds slot 0.
    acf += "P _obja/" + std::to_string(k + 1) + "/_v10_att_file_stl " + names[k] + "\n";
  }
  for (const std::string& p : out.objects) {
    // Sizes come from the files actually written, not from the bytes() estimates.
    const uint64_t size = std::filesystem::file_size(p);
    out.object_bytes += size;
    out.largest_object = std::max(out.largest_object, size);
  }
  out.acf = (dir / "Synthetic.acf").string();
  std::FILE* f = std::fopen(out.acf.c_str(), "wb");
  if (f != nullptr) {
    std::fwrite(acf.data(), 1, acf.size(), f);
    std::fclose(f);
  }
  return out;
}

}  // namespace qmw::bench
