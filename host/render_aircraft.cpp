// The user's aircraft as the simulator draws it before the plugins' window phase: the
// objects its .acf attaches, read with the plugin's own readers, posed from the datarefs of
// their animations, lit by their normals in plain colours (the glass translucent bluish),
// relative to the centre of gravity under the aircraft matrix, with depth.
#include <GL/gl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <string_view>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "common/files.h"
#include "host/host.h"
#include "host/render.h"
#include "host/state.h"
#include "interior/dirt_interior.h"
#include "interior/dirt_mesh.h"

namespace host {
namespace {

namespace dirt = qmw::dirt;

struct Colour {
  float r, g, b, a;
};

// Plain colours for the objects in turn, and the glass.
constexpr Colour kPalette[] = {
    {0.62f, 0.64f, 0.68f, 1.0f}, {0.78f, 0.72f, 0.60f, 1.0f}, {0.45f, 0.52f, 0.64f, 1.0f},
    {0.72f, 0.56f, 0.44f, 1.0f}, {0.55f, 0.66f, 0.52f, 1.0f}, {0.70f, 0.70f, 0.70f, 1.0f},
};
constexpr Colour kGlass = {0.55f, 0.75f, 0.95f, 0.35f};
constexpr Colour kGround = {0.42f, 0.44f, 0.42f, 1.0f};
constexpr float kAmbient = 0.3f;
constexpr float kGroundHalfSizeM = 20000.0f;

struct Piece {
  dirt::Obj8 obj;
  Colour colour{};
  bool glass = false;
};

struct Model {
  std::string acf_path;  // the file the pieces were read from
  float cg[3] = {0.0f, 0.0f, 0.0f};
  std::vector<Piece> pieces;
};
Model g_model;

// The value of a chain step's dataref ("name" or "name[i]"); 0 when missing.
float dataref_value(const std::string& ref) {
  if (ref.empty()) return 0.0f;
  const std::size_t open = ref.find('[');
  if (open == std::string::npos || ref.back() != ']') return get_float(ref).value_or(0.0f);
  int index = 0;
  const char* first = ref.data() + open + 1;
  const char* last = ref.data() + ref.size() - 1;
  if (std::from_chars(first, last, index).ptr != last || index < 0) return 0.0f;
  const std::vector<float> values = get_floats(ref.substr(0, open));
  if (static_cast<std::size_t>(index) < values.size()) return values[static_cast<std::size_t>(index)];
  const std::vector<int> ints = get_ints(ref.substr(0, open));
  return static_cast<std::size_t>(index) < ints.size() ? static_cast<float>(ints[static_cast<std::size_t>(index)]) : 0.0f;
}

// Bounds like the plugin's own on what a damaged .acf makes the simulator read and hold.
constexpr uint64_t kMaxAcfBytes = uint64_t{128} << 20;
constexpr std::size_t kMaxAcfLine = std::size_t{64} << 10;
constexpr std::size_t kMaxAcfEntries = std::size_t{1} << 16;

// Every object file the .acf attaches in place (no offset or turn), in the order of their
// index: the plugin's reader keeps only those of the interior and the glass, the simulator
// draws the outside ones too.
std::vector<std::string> attached_in_place(const std::string& acf_path) {
  std::map<long, std::map<std::string, std::string>> entries;
  constexpr std::string_view kPrefix = "P _obja/";
  // Read as the plugin reads it: a planted FIFO or device must not hold the simulator.
  qmw::ReadBounds bounds;
  bounds.max_bytes = kMaxAcfBytes;
  qmw::read_lines(acf_path, bounds, kMaxAcfLine, [&](std::string_view line) {
    if (line.substr(0, kPrefix.size()) != kPrefix) return true;
    const std::size_t slash = line.find('/', kPrefix.size());
    const std::size_t blank = line.find(' ', kPrefix.size());
    if (slash == std::string::npos || blank == std::string::npos || slash > blank) return true;
    long index = 0;
    const char* first = line.data() + kPrefix.size();
    if (std::from_chars(first, line.data() + slash, index).ptr != line.data() + slash) return true;
    std::size_t stop = line.size();
    while (stop > blank + 1 && std::isspace(static_cast<unsigned char>(line[stop - 1]))) --stop;
    if (entries.size() < kMaxAcfEntries || entries.count(index) != 0)
      entries[index][std::string(line.substr(slash + 1, blank - slash - 1))] =
          std::string(line.substr(blank + 1, stop - blank - 1));
    return true;
  });
  std::vector<std::string> files;
  for (const auto& [index, keys] : entries) {
    const auto file = keys.find("_v10_att_file_stl");
    if (file == keys.end() || file->second.empty()) continue;
    bool in_place = true;
    for (const auto& [key, value] : keys) {
      if (key == "_v10_att_file_stl") continue;
      double v = 0.0;
      const char* begin = value.data();
      while (begin < value.data() + value.size() && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
      const auto parsed = std::from_chars(begin, value.data() + value.size(), v);
      if (parsed.ec == std::errc() && !(std::fabs(v) < 1e-6)) in_place = false;
    }
    if (in_place && std::find(files.begin(), files.end(), file->second) == files.end()) files.push_back(file->second);
  }
  return files;
}

// Reads the aircraft's objects when the user's aircraft changed.
const Model& model() {
  const std::string& path = state().aircraft_path;
  if (path == g_model.acf_path) return g_model;
  g_model = Model{};
  g_model.acf_path = path;
  if (path.empty()) return g_model;
  // The centre of gravity as the interior cut takes it, its default included.
  const dirt::InteriorCut defaults;
  float cg[3] = {defaults.cg[0], defaults.cg[1], defaults.cg[2]};
  if (!dirt::read_cg_from_acf(path, cg)) std::copy(defaults.cg.begin(), defaults.cg.end(), cg);
  std::copy(cg, cg + 3, g_model.cg);
  const std::string dir = dirt::objects_dir_of(path);
  const dirt::AcfObjects found = dirt::acf_objects(path, dir);
  std::vector<std::pair<std::string, bool>> files;
  for (const dirt::AcfObject& o : found.objects) files.emplace_back(o.file, false);
  for (const std::string& file : attached_in_place(path)) {
    const bool known = file == found.glass || std::any_of(found.objects.begin(), found.objects.end(),
                                                          [&](const dirt::AcfObject& o) { return o.file == file; });
    if (!known) files.emplace_back(file, file.find("Glass") != std::string::npos);
  }
  if (!found.glass.empty()) files.emplace_back(found.glass, true);
  // Translucent pieces last, over everything else.
  std::stable_partition(files.begin(), files.end(), [](const auto& f) { return !f.second; });
  std::size_t colour = 0;
  for (const auto& [file, glass] : files) {
    if (!dirt::stays_in_objects(file)) continue;
    Piece piece;
    if (!dirt::load_obj8(dir + file, piece.obj)) continue;
    piece.glass = glass;
    piece.colour = glass ? kGlass : kPalette[colour++ % std::size(kPalette)];
    g_model.pieces.push_back(std::move(piece));
  }
  return g_model;
}

void transform(const float m[16], const float in[3], float w, float out[3]) {
  for (int r = 0; r < 3; ++r) out[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r] * w;
}

void draw_piece(const Piece& piece, const float cg[3], const double sun[3], float daylight) {
  const dirt::Obj8& obj = piece.obj;
  std::vector<float> matrix(obj.chains.size() * 16, 0.0f);
  std::vector<bool> shown(obj.chains.size(), true);
  for (std::size_t c = 0; c < obj.chains.size(); ++c) {
    std::vector<float> values;
    for (const dirt::AnimOp& step : obj.chains[c]) values.push_back(dataref_value(step.dataref));
    shown[c] = dirt::evaluate_chain(obj.chains[c], values, &matrix[c * 16]);
  }
  static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  glBegin(GL_TRIANGLES);
  for (std::size_t t = 0; t < obj.triangles.size(); ++t) {
    const int32_t chain = t < obj.chain_of.size() ? obj.chain_of[t] : -1;
    const bool posed = chain >= 0 && static_cast<std::size_t>(chain) < obj.chains.size();
    if (posed && !shown[static_cast<std::size_t>(chain)]) continue;
    const float* m = posed ? &matrix[static_cast<std::size_t>(chain) * 16] : kIdentity;
    float p[3][3];
    float n[3][3];
    for (int k = 0; k < 3; ++k) {
      const dirt::ObjVertex& v = obj.vertices[obj.triangles[t][static_cast<std::size_t>(k)]];
      transform(m, v.pos.data(), 1.0f, p[k]);
      transform(m, v.normal.data(), 0.0f, n[k]);
    }
    // A vertex without a normal takes the face's.
    const float e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const float e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    const float face[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    for (int k = 0; k < 3; ++k) {
      const float* normal = n[k];
      float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
      if (!(length > 1e-6f)) {
        normal = face;
        length = std::sqrt(face[0] * face[0] + face[1] * face[1] + face[2] * face[2]);
      }
      const double facing =
          length > 1e-12f ? (normal[0] * sun[0] + normal[1] * sun[1] + normal[2] * sun[2]) / length : 0.0;
      // Both sides lit: an object's inside faces are seen from the cabin.
      const float shade = kAmbient + (1.0f - kAmbient) * daylight * static_cast<float>(std::fabs(facing));
      glColor4f(piece.colour.r * shade, piece.colour.g * shade, piece.colour.b * shade, piece.colour.a);
      glVertex3f(p[k][0] - cg[0], p[k][1] - cg[1], p[k][2] - cg[2]);
    }
  }
  glEnd();
}

void begin_3d(const View& view, const std::vector<float>& modelview) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadMatrixf(view.projection.data());
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadMatrixf(modelview.data());
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(view.reverse_z ? GL_GREATER : GL_LESS);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void end_3d() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}

}  // namespace

bool aircraft_drawable() { return !model().pieces.empty(); }

void draw_aircraft(const View& view) {
  const Model& m = model();
  if (m.pieces.empty()) return;
  const double pitch = get_float("sim/graphics/scenery/sun_pitch_degrees").value_or(45.0f);
  // Full light from 10 degrees up, a quarter of it once the sun is 6 degrees down.
  const float daylight = static_cast<float>(std::clamp((pitch + 6.0) / 16.0, 0.25, 1.0));
  begin_3d(view, view.acf);
  for (const Piece& piece : m.pieces) {
    if (piece.glass) continue;
    draw_piece(piece, m.cg, view.sun_acf, daylight);
  }
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  for (const Piece& piece : m.pieces)
    if (piece.glass) draw_piece(piece, m.cg, view.sun_acf, daylight);
  end_3d();
}

void draw_ground(const View& view) {
  begin_3d(view, view.world);
  const float x = static_cast<float>(get_double("sim/flightmodel/position/local_x").value_or(0.0));
  const float z = static_cast<float>(get_double("sim/flightmodel/position/local_z").value_or(0.0));
  const float y = static_cast<float>(view.ground_y);
  glColor4f(kGround.r, kGround.g, kGround.b, kGround.a);
  glBegin(GL_TRIANGLE_FAN);
  glVertex3f(x - kGroundHalfSizeM, y, z - kGroundHalfSizeM);
  glVertex3f(x + kGroundHalfSizeM, y, z - kGroundHalfSizeM);
  glVertex3f(x + kGroundHalfSizeM, y, z + kGroundHalfSizeM);
  glVertex3f(x - kGroundHalfSizeM, y, z + kGroundHalfSizeM);
  glEnd();
  end_3d();
}

void aircraft_reset() { g_model = Model{}; }

}  // namespace host
