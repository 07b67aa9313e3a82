// qmw-cut --obj8 FILE...   one JSON line per object file with its counts after reading
// qmw-cut ACF_FILE         one JSON object with the interior cut of that aircraft
// qmw-cut --marks UUID ACF_FILE [--controls TEXT] [--cache-root DIR]
//                          one JSON line per mark layer that airframe gets on that aircraft; an
//                          empty UUID gives what the plugin places before it knows the airframe
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "dirt/dirt_cockpit.h"
#include "dirt/dirt_marks.h"
#include "interior/dirt_interior.h"
#include "record/json.h"

namespace {

using namespace qmw;
using namespace qmw::dirt;

std::string count(uint64_t n) { return std::to_string(n); }

int print_objects(int argc, char** argv) {
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    Obj8 obj;
    std::string error;
    if (!load_obj8(argv[i], obj, &error)) {
      std::fprintf(stderr, "qmw-cut: %s\n", error.c_str());
      if (error.rfind("cannot read ", 0) == 0) status = 1;
    }
    uint64_t animated = 0;
    for (bool a : obj.animated) animated += a ? 1 : 0;
    uint64_t steps = 0;
    uint64_t keys = 0;
    for (const Chain& chain : obj.chains) {
      steps += chain.size();
      for (const AnimOp& op : chain) keys += op.trans_keys.size() + op.rot_keys.size();
    }
    JsonObject line;
    line.add("file", argv[i])
        .raw("vertices", count(obj.vertices.size()))
        .raw("triangles", count(obj.triangles.size()))
        .raw("animated", count(animated))
        .raw("chains", count(obj.chains.size()))
        .raw("steps", count(steps))
        .raw("keys", count(keys));
    std::printf("%s\n", line.close().c_str());
  }
  return status;
}

int print_cut(const std::string& acf) {
  const AcfObjects objects = acf_objects(acf, objects_dir_of(acf));
  const InteriorCut cut = cut_interior(acf, objects);
  std::string controls = "[";
  for (const Control& c : cut.controls) {
    if (controls.size() > 1) controls += ",";
    JsonObject item;
    item.add("name", c.name.c_str()).add("kind", kind_name(c.kind));
    controls += item.close();
  }
  controls += "]";
  std::string notes = "[";
  for (const std::string& note : cut.notes) {
    if (notes.size() > 1) notes += ",";
    notes += json_quote(note);
  }
  notes += "]";
  JsonObject out;
  out.add("acf", acf.c_str())
      .raw("objects", count(objects.objects.size()))
      .add("glass", objects.glass.c_str())
      .raw("has_windshield", cut.has_windshield ? "true" : "false")
      .raw("windshield_triangles", count(cut.windshield.indices.size() / 3))
      .raw("carpet_triangles", count(cut.carpet.indices.size() / 3))
      .raw("seat_triangles", count(cut.seats.indices.size() / 3))
      .raw("table_triangles", count(cut.tables.indices.size() / 3))
      .raw("occluder_triangles", count(cut.occluders.indices.size() / 3))
      .raw("moving_parts", count(cut.parts.size()))
      .raw("controls", controls)
      .raw("notes", notes)
      .add("problem", cut.problem.c_str())
      .raw("seconds", json_number(cut.seconds, 6));
  std::printf("%s\n", out.close().c_str());
  return 0;
}

// The shortest text that reads back to the same float, whatever the process locale.
void add_float(std::string& out, float v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void add_vertex(std::string& out, const MeshVertex& v) {
  out += '[';
  const float f[8] = {v.pos[0], v.pos[1], v.pos[2], v.normal[0], v.normal[1], v.normal[2], v.s, v.t};
  for (int k = 0; k < 8; ++k) {
    if (k > 0) out += ',';
    add_float(out, f[k]);
  }
  out += ']';
}

void add_quads(std::string& out, const char* key, const std::vector<Quad>& quads) {
  out += ",\"";
  out += key;
  out += "\":[";
  for (size_t i = 0; i < quads.size(); ++i) {
    if (i > 0) out += ',';
    out += "{\"corners\":[";
    for (int c = 0; c < 4; ++c) {
      if (c > 0) out += ',';
      add_vertex(out, quads[i].corners[c]);
    }
    out += "],\"strength\":";
    add_float(out, quads[i].strength);
    out += '}';
  }
  out += ']';
}

void add_field(std::string& out, const char* key, float v) {
  out += ",\"";
  out += key;
  out += "\":";
  add_float(out, v);
}

// One layer's line: its seed (null when nothing was placed with one), the surface and floor cut
// it was placed on, and its marks.
void print_layer(const char* layer, std::optional<uint32_t> seed, const Panes* surface, const FloorCut* cut,
                 const Marks& marks) {
  std::string out = "{\"layer\":" + json_quote(layer) + ",\"seed\":" + (seed ? std::to_string(*seed) : "null");
  if (surface != nullptr) {
    out += ",\"surface\":{\"vertices\":[";
    for (size_t i = 0; i < surface->vertices.size(); ++i) {
      if (i > 0) out += ',';
      add_vertex(out, surface->vertices[i]);
    }
    out += "],\"indices\":[";
    for (size_t i = 0; i < surface->indices.size(); ++i) {
      if (i > 0) out += ',';
      out += std::to_string(surface->indices[i]);
    }
    out += ']';
    add_field(out, "extent_s", surface->extent_s);
    add_field(out, "extent_t", surface->extent_t);
    add_field(out, "s_min", surface->s_min);
    add_field(out, "s_max", surface->s_max);
    add_field(out, "t_min", surface->t_min);
    add_field(out, "t_max", surface->t_max);
    out += '}';
  }
  if (cut != nullptr) {
    out += ",\"cut\":{\"uv_scale\":";
    add_float(out, cut->uv_scale);
    add_field(out, "half_width", cut->half_width);
    add_field(out, "z_min", cut->z_min);
    out += '}';
  }
  add_quads(out, "quads", marks.quads);
  add_quads(out, "fine", marks.fine);
  out += ",\"missed\":" + std::to_string(marks.missed) + "}";
  std::printf("%s\n", out.c_str());
}

// The named list of the plugin's first grime placement on an aircraft: the companion's entries
// in text order, each name once (its first entry), none while the aircraft has no controls.
NamedControls first_grime_list(const std::vector<Control>& controls, const std::string& text) {
  NamedControls named;
  if (controls.empty() || text.empty()) return named;
  std::unordered_set<std::string> taken;
  for (const auto& entry : parse_cockpit_controls(text)) {
    if (taken.insert(entry.first).second) named.push_back(entry);
  }
  return named;
}

// The marks an airframe gets, placed as the plugin places them: the cut from the interior cache
// when one matches, else cut afresh; the same seeds and seed mixes. An empty uuid is an airframe
// not known yet: the plugin then places no windshield, cabin, seat or table marks (their lines
// show the surfaces with no marks and a null seed) and seeds the cockpit grime with "cockpit".
int print_marks(const std::string& uuid, const std::string& acf, const std::string* controls_text,
                const std::string* cache_root) {
  const AcfObjects objects = acf_objects(acf, objects_dir_of(acf));
  InteriorCut cut;
  bool cached = false;
  if (cache_root != nullptr) {
    std::string root = *cache_root;
    if (!root.empty() && root.back() != '/') root += '/';
    const std::string key = interior_cache_key(acf, objects);
    const std::string path = interior_cache_path(root, key);
    cached = read_interior_cache(path, key, cut);
    std::fprintf(stderr, cached ? "qmw-cut: the cut read from %s\n" : "qmw-cut: no matching cache at %s, cut afresh\n",
                 path.c_str());
  }
  if (!cached) cut = cut_interior(acf, objects);
  const bool known = !uuid.empty();
  const uint32_t seed = seed_of(uuid);
  const auto mixed = [&](uint32_t mix) { return known ? std::optional<uint32_t>(seed ^ mix) : std::nullopt; };
  const Marks windshield = known && cut.has_windshield ? place_marks(cut.windshield, seed) : Marks{};
  print_layer("windshield", mixed(0), &cut.windshield, nullptr, windshield);
  const FloorCut& c = cut.carpet_cut;
  print_layer("cabin", mixed(kCabinSeedMix), &cut.carpet, &c,
              known ? place_cabin_marks(cut.carpet, c.uv_scale, c.half_width, c.z_min, seed ^ kCabinSeedMix,
                                        kCabinHotX, kCabinHotZ)
                    : Marks{});
  const FloorCut& s = cut.seat_cut;
  print_layer("seats", mixed(kSeatSeedMix), &cut.seats, &s,
              known ? place_seat_marks(cut.seats, s.uv_scale, s.half_width, s.z_min, seed ^ kSeatSeedMix) : Marks{});
  const FloorCut& t = cut.table_cut;
  print_layer("tables", mixed(kTableSeedMix), &cut.tables, &t,
              known ? place_table_marks(cut.tables, t.uv_scale, t.half_width, t.z_min, seed ^ kTableSeedMix)
                    : Marks{});
  if (controls_text != nullptr) {
    const uint32_t grime_seed = known ? seed : seed_of("cockpit");
    print_layer("cockpit", grime_seed, nullptr, nullptr,
                place_cockpit_marks(cut.controls, first_grime_list(cut.controls, *controls_text), grime_seed, cut.cg));
  }
  return 0;
}

int marks_command(int argc, char** argv) {
  if (argc < 4) return 2;
  std::string controls, root;
  bool has_controls = false, has_root = false;
  for (int i = 4; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return 2;
    if (option == "--controls") {
      controls = argv[++i];
      has_controls = true;
    } else if (option == "--cache-root") {
      root = argv[++i];
      has_root = true;
    } else {
      return 2;
    }
  }
  return print_marks(argv[2], argv[3], has_controls ? &controls : nullptr, has_root ? &root : nullptr);
}

}  // namespace

int main(int argc, char** argv) try {
  const std::string first = argc > 1 ? argv[1] : "";
  if (first == "--obj8" && argc > 2) return print_objects(argc, argv);
  if (argc == 2 && first.rfind("--", 0) != 0) return print_cut(first);
  if (first == "--marks") {
    const int status = marks_command(argc, argv);
    if (status != 2) return status;
  }
  std::fprintf(stderr,
               "usage: qmw-cut --obj8 FILE...\n       qmw-cut ACF_FILE\n"
               "       qmw-cut --marks UUID ACF_FILE [--controls TEXT] [--cache-root DIR]\n"
               "         (an empty UUID: what the plugin places before it knows the airframe,\n"
               "          no marks but the cockpit grime, which is seeded with \"cockpit\")\n");
  return 2;
} catch (...) {
  std::fprintf(stderr, "qmw-cut: out of memory\n");
  return 1;
}
