// qmw-cut --obj8 FILE...   one JSON line per object file with its counts after reading
// qmw-cut ACF_FILE         one JSON object with the interior cut of that aircraft
#include <cstdio>
#include <string>
#include <vector>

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

}  // namespace

int main(int argc, char** argv) try {
  const std::string first = argc > 1 ? argv[1] : "";
  if (first == "--obj8" && argc > 2) return print_objects(argc, argv);
  if (argc == 2 && first.rfind("--", 0) != 0) return print_cut(first);
  std::fprintf(stderr, "usage: qmw-cut --obj8 FILE...\n       qmw-cut ACF_FILE\n");
  return 2;
} catch (...) {
  std::fprintf(stderr, "qmw-cut: out of memory\n");
  return 1;
}
