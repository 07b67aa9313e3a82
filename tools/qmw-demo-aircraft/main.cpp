// qmw-demo-aircraft OUTDIR
// Writes the demo's CL650: an .acf with the CL650's centre of gravity and four attached
// objects (windshield glass, cockpit, cabin, fuselage) in OUTDIR/objects/. The cockpit,
// cabin and windshield sit where the dirt effect looks for them, so the demo shows every
// kind of mark; the cockpit's panel carries knobs, keys, switches and levers animated by
// CL650-style datarefs. The output is the same on every run and machine: plain arithmetic
// written with fixed decimals in the C locale.
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct V {
  double x, y, z;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator*(V a, double k) { return {a.x * k, a.y * k, a.z * k}; }
V cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V unit(V a) {
  const double l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  return l > 0 ? a * (1.0 / l) : V{0, 0, 1};
}

// Numbers as text without the process locale: fixed decimals, minus sign for negatives.
std::string num(double v, int decimals = 4) {
  const double scale = std::pow(10.0, decimals);
  long long n = std::llround(v * scale);
  std::string sign = n < 0 ? "-" : "";
  if (n < 0) n = -n;
  const long long whole = n / static_cast<long long>(scale);
  std::string frac = std::to_string(n % static_cast<long long>(scale));
  while (static_cast<int>(frac.size()) < decimals) frac = "0" + frac;
  if (whole == 0 && frac.find_first_not_of('0') == std::string::npos) sign.clear();
  return sign + std::to_string(whole) + (decimals > 0 ? "." + frac : "");
}

struct Vertex {
  V p, n;
  double s, t;
};

// One object file: vertices, triangle indices and the ordered list of draw records.
struct Obj {
  std::vector<Vertex> vertices;
  std::vector<unsigned> indices;
  std::vector<std::string> records;  // "TRIS a b" lines and animation lines
  size_t drawn = 0;                  // indices already covered by a TRIS record

  unsigned add(V p, V n, double s = 0, double t = 0) {
    vertices.push_back({p, n, s, t});
    return static_cast<unsigned>(vertices.size() - 1);
  }
  // A quad a, b, c, d (counter-clockwise seen from the side its normal faces).
  void quad(V a, V b, V c, V d, V n, double s0 = 0, double t0 = 0, double s1 = 1, double t1 = 1) {
    const unsigned i = add(a, n, s0, t0), j = add(b, n, s1, t0), k = add(c, n, s1, t1), l = add(d, n, s0, t1);
    const V face = cross(b - a, c - a);
    if (face.x * n.x + face.y * n.y + face.z * n.z >= 0) {  // counter-clockwise seen from the normal's side
      indices.insert(indices.end(), {i, j, k, i, k, l});
    } else {
      indices.insert(indices.end(), {i, k, j, i, l, k});
    }
  }
  // A quad split into nu × nv cells, so large surfaces carry many triangles.
  void grid(V origin, V du, V dv, int nu, int nv, V n) {
    for (int a = 0; a < nu; ++a) {
      for (int b = 0; b < nv; ++b) {
        const V p = origin + du * (double(a) / nu) + dv * (double(b) / nv);
        const V q = p + du * (1.0 / nu);
        const V r = q + dv * (1.0 / nv);
        const V s = p + dv * (1.0 / nv);
        quad(p, q, r, s, n);
      }
    }
  }
  // An axis-aligned box with outward normals.
  void box(V lo, V hi) {
    const V n[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    quad({lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}, {lo.x, lo.y, lo.z}, n[0]);
    quad({hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}, n[1]);
    quad({lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}, n[2]);
    quad({lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}, n[3]);
    quad({hi.x, lo.y, lo.z}, {lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, n[4]);
    quad({lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, n[5]);
  }
  // A closed cylinder from base to tip (the tip face faces along the axis).
  void cylinder(V base, V tip, double r, int sides = 16) {
    const V axis = unit(tip - base);
    const V e1 = unit(cross(axis, std::fabs(axis.y) < 0.9 ? V{0, 1, 0} : V{1, 0, 0}));
    const V e2 = cross(axis, e1);
    for (int k = 0; k < sides; ++k) {
      const double a0 = 6.283185307179586 * k / sides, a1 = 6.283185307179586 * (k + 1) / sides;
      const V r0 = e1 * std::cos(a0) + e2 * std::sin(a0), r1 = e1 * std::cos(a1) + e2 * std::sin(a1);
      quad(base + r0 * r, base + r1 * r, tip + r1 * r, tip + r0 * r, unit(r0 + r1));
      const unsigned c = add(tip, axis), i = add(tip + r0 * r, axis), j = add(tip + r1 * r, axis);
      indices.insert(indices.end(), {c, i, j});
      const unsigned cb = add(base, axis * -1.0), ib = add(base + r0 * r, axis * -1.0),
                     jb = add(base + r1 * r, axis * -1.0);
      indices.insert(indices.end(), {cb, jb, ib});
    }
  }
  // Closes the indices added since the last flush into one TRIS record.
  void flush() {
    if (indices.size() > drawn) {
      records.push_back("TRIS " + std::to_string(drawn) + " " + std::to_string(indices.size() - drawn));
      drawn = indices.size();
    }
  }
  void line(const std::string& text) {
    flush();
    records.push_back(text);
  }
};

bool write_text(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

bool write_obj(const std::string& path, Obj& obj, const std::string& texture) {
  obj.flush();
  std::string out = "I\n800\nOBJ\n\nTEXTURE " + texture + "\nPOINT_COUNTS " + std::to_string(obj.vertices.size()) +
                    " 0 0 " + std::to_string(obj.indices.size()) + "\n\n";
  for (const Vertex& v : obj.vertices) {
    out += "VT\t" + num(v.p.x) + " " + num(v.p.y) + " " + num(v.p.z) + "\t" + num(v.n.x) + " " + num(v.n.y) + " " +
           num(v.n.z) + "\t" + num(v.s) + " " + num(v.t) + "\n";
  }
  out += "\n";
  size_t i = 0;
  for (; i + 10 <= obj.indices.size(); i += 10) {
    out += "IDX10";
    for (size_t k = 0; k < 10; ++k) out += " " + std::to_string(obj.indices[i + k]);
    out += "\n";
  }
  for (; i < obj.indices.size(); ++i) out += "IDX " + std::to_string(obj.indices[i]) + "\n";
  out += "\n";
  for (const std::string& r : obj.records) out += r + "\n";
  return write_text(path, out);
}

// ---- The aircraft, in the object files' frame: metres, x right, y up, z aft, nose at z 0 ----

// Windshield: four panes sloping up and aft from (y 1.0, z 1.3) to (y 1.9, z 2.1), the side
// panes swept back. Subdivided so the glass has a realistic triangle count.
Obj glass() {
  Obj o;
  const V up{0, 0.9, 0.8};
  const V n = unit(cross(up, V{1, 0, 0}));
  o.grid({-0.85, 1.0, 1.3}, {0.85, 0, 0}, up, 8, 8, n);
  o.grid({0.0, 1.0, 1.3}, {0.85, 0, 0}, up, 8, 8, n);
  o.grid({-1.15, 1.0, 1.6}, {0.30, 0, -0.30}, up, 3, 8, unit(cross(up, V{0.30, 0, -0.30})));
  o.grid({0.85, 1.0, 1.3}, {0.30, 0, 0.30}, up, 3, 8, unit(cross(up, V{0.30, 0, 0.30})));
  return o;
}

// A knob turned through 360 degrees about its own axis (facing aft, toward the pilots).
void knob(Obj& o, const std::string& ref, V at, double r = 0.012) {
  o.line("ANIM_begin");
  o.line("ANIM_rotate 0 0 1 0 360 0 36 " + ref);
  o.cylinder(at, at + V{0, 0, 0.016}, r);
  o.line("ANIM_end");
}

// A push key that travels 4 mm into the panel.
void key(Obj& o, const std::string& ref, V at) {
  o.line("ANIM_begin");
  o.line("ANIM_trans 0 0 0 0 0 -0.004 0 1 " + ref);
  o.box(at + V{-0.011, -0.008, 0}, at + V{0.011, 0.008, 0.012});
  o.line("ANIM_end");
}

// A toggle switch that tilts 30 degrees either way about the x axis.
void toggle(Obj& o, const std::string& ref, V at, V out) {
  o.line("ANIM_begin");
  o.line("ANIM_rotate 1 0 0 -30 30 0 1 " + ref);
  o.cylinder(at, at + out, 0.0045, 10);
  o.line("ANIM_end");
}

// A lever on the pedestal, pivoting forward 40 degrees about the x axis.
void lever(Obj& o, const std::string& ref, V at) {
  o.line("ANIM_begin");
  o.line("ANIM_rotate 1 0 0 0 -40 0 1 " + ref);
  o.box(at + V{-0.015, 0, -0.015}, at + V{0.015, 0.14, 0.015});
  o.box(at + V{-0.035, 0.14, -0.02}, at + V{0.035, 0.17, 0.02});
  o.line("ANIM_end");
}

// The cabin's cross-section: the skin's ellipse (centre y 0.91, half-width 1.42, half-height
// 1.6) shrunk by the wall's thickness; the floor lies at y 0.
constexpr double kCentreY = 0.91, kHalfWidth = 1.42, kHalfHeight = 1.6, kInner = 0.92;

V inner_at(double a, double z) {
  return {kHalfWidth * kInner * std::cos(a), kCentreY + kHalfHeight * kInner * std::sin(a), z};
}

// Sidewalls and ceiling from floor to floor over the top, facing inward, from z0 to z1.
void lining(Obj& o, double z0, double z1, int cells) {
  const double floor_angle = std::asin(-kCentreY / (kHalfHeight * kInner));
  const double a_lo = floor_angle, a_hi = 3.141592653589793 - floor_angle;
  const int around = 24;
  for (int j = 0; j < around; ++j) {
    const double a0 = a_lo + (a_hi - a_lo) * j / around, a1 = a_lo + (a_hi - a_lo) * (j + 1) / around;
    const double am = (a0 + a1) * 0.5;
    const V n{-std::cos(am), -std::sin(am), 0};
    for (int k = 0; k < cells; ++k) {
      const double za = z0 + (z1 - z0) * k / cells, zb = z0 + (z1 - z0) * (k + 1) / cells;
      o.quad(inner_at(a0, za), inner_at(a1, za), inner_at(a1, zb), inner_at(a0, zb), n);
    }
  }
}

// A bulkhead across the lining at z, in 0.1 m columns, with a doorway |x| < door_half up to
// 1.85 m when door_half is above 0.
void bulkhead(Obj& o, double z, double door_half, V n) {
  for (int c = -13; c < 13; ++c) {
    const double x0 = c * 0.1, x1 = (c + 1) * 0.1, xm = (x0 + x1) * 0.5;
    const double w = kHalfWidth * kInner, h = kHalfHeight * kInner;
    if (std::fabs(xm) >= w) continue;
    const double top = kCentreY + h * std::sqrt(1.0 - (xm / w) * (xm / w));
    const double bottom = std::max(0.0, kCentreY - h * std::sqrt(1.0 - (xm / w) * (xm / w)));
    const double from = std::fabs(xm) < door_half ? 1.85 : bottom;
    if (top > from) o.quad({x0, from, z}, {x1, from, z}, {x1, top, z}, {x0, top, z}, n);
  }
}

Obj cockpit() {
  Obj o;
  // Floor, lining and the bulkhead to the cabin (facing forward into the cockpit).
  o.grid({-1.0, 0.0, 1.8}, {2.0, 0, 0}, {0, 0, 2.5}, 4, 5, {0, 1, 0});
  lining(o, 2.6, 4.3, 4);
  bulkhead(o, 4.3, 0.4, {0, 0, -1});
  // Main panel facing the pilots, glareshield above it, pedestal between the seats.
  o.grid({-1.0, 0.45, 2.2}, {2.0, 0, 0}, {0, 0.52, 0}, 6, 2, {0, 0, 1});
  o.grid({-1.0, 0.97, 2.2}, {2.0, 0, 0}, {0, 0, -0.35}, 6, 1, {0, 1, 0});
  o.box({-0.16, 0.0, 2.2}, {0.16, 0.62, 3.2});
  // Overhead panel and the two pilot seats.
  o.grid({-0.45, 1.9, 2.4}, {0.9, 0, 0}, {0, 0, 0.6}, 3, 2, {0, -1, 0});
  for (double x : {-0.5, 0.5}) {
    o.box({x - 0.25, 0.0, 3.35}, {x + 0.25, 0.45, 3.85});
    o.box({x - 0.25, 0.45, 3.8}, {x + 0.25, 1.25, 3.95});
  }
  // Flight control panel on the glareshield's face: heading, course, speed and altitude
  // knobs, autopilot keys.
  knob(o, "CL650/FCP/hdg_sel", {-0.30, 0.91, 2.2});
  knob(o, "CL650/FCP/crs_l_sel", {-0.55, 0.91, 2.2});
  knob(o, "CL650/FCP/alt_sel", {0.30, 0.91, 2.2});
  knob(o, "CL650/FCP/spd_sel", {0.05, 0.91, 2.2}, 0.010);
  key(o, "CL650/FCP/ap_btn", {-0.12, 0.91, 2.2});
  key(o, "CL650/FCP/hdg_btn", {-0.20, 0.88, 2.2});
  key(o, "CL650/FCP/nav_btn", {0.15, 0.88, 2.2});
  key(o, "CL650/FCP/appr_btn", {0.22, 0.88, 2.2});
  // Display control panel low on the main panel.
  knob(o, "CL650/DCP/l_menu_adv", {-0.75, 0.60, 2.2});
  key(o, "CL650/DCP/l_range_btn", {-0.65, 0.60, 2.2});
  // Toggle switches: master caution on the panel, three on the overhead (facing down).
  toggle(o, "CL650/glareshield/mstr_caut", {-0.85, 0.80, 2.2}, {0, 0, 0.024});
  toggle(o, "CL650/overhead/elec/batt_master", {-0.2, 1.9, 2.7}, {0, -0.024, 0});
  toggle(o, "CL650/overhead/lights/beacon", {0.0, 1.9, 2.7}, {0, -0.024, 0});
  toggle(o, "CL650/overhead/lights/nav", {0.2, 1.9, 2.7}, {0, -0.024, 0});
  // Thrust levers and the flap lever on the pedestal.
  lever(o, "CL650/pedestal/throttle/1", {-0.07, 0.62, 2.6});
  lever(o, "CL650/pedestal/throttle/2", {0.07, 0.62, 2.6});
  lever(o, "CL650/pedestal/flaps_lever", {0.12, 0.62, 2.95});
  o.flush();
  return o;
}

Obj cabin() {
  Obj o;
  // Carpet over the whole cabin floor, in cells of about 0.3 m.
  o.grid({-1.0, 0.0, 4.3}, {2.0, 0, 0}, {0, 0, 7.05}, 7, 24, {0, 1, 0});
  lining(o, 4.3, 11.35, 12);
  bulkhead(o, 11.35, 0.0, {0, 0, -1});
  // Four facing pairs of club seats: cushion tops at 0.45 m, backrests, armrests.
  for (double x : {-0.66, 0.66}) {
    for (double z : {5.9, 7.2, 8.6, 9.9}) {
      const bool faces_aft = (z == 5.9 || z == 8.6);
      o.grid({x - 0.28, 0.45, z - 0.28}, {0.56, 0, 0}, {0, 0, 0.56}, 3, 3, {0, 1, 0});
      o.box({x - 0.28, 0.0, z - 0.28}, {x + 0.28, 0.44, z + 0.28});
      const double back = faces_aft ? z - 0.38 : z + 0.28;
      o.box({x - 0.28, 0.45, back}, {x + 0.28, 1.1, back + 0.1});
      o.box({x - 0.34, 0.45, z - 0.28}, {x - 0.28, 0.62, z + 0.28});
      o.box({x + 0.28, 0.45, z - 0.28}, {x + 0.34, 0.62, z + 0.28});
    }
    // A table between each facing pair: top at 0.78 m.
    for (double z : {6.55, 9.25}) {
      o.grid({x - 0.3, 0.78, z - 0.32}, {0.6, 0, 0}, {0, 0, 0.64}, 3, 3, {0, 1, 0});
      o.box({x - 0.04, 0.0, z - 0.04}, {x + 0.04, 0.77, z + 0.04});
    }
  }
  o.flush();
  return o;
}

// The fuselage skin: elliptic rings along z, the nose's top swept down to the windshield's
// lower edge so the glass lies in the skin, open where the windshield and the main door are.
Obj fuselage() {
  Obj o;
  const int around = 36;
  struct Ring {
    double z, half_width, bottom, top;
  };
  const double b = kCentreY - kHalfHeight, t = kCentreY + kHalfHeight;
  const Ring rings[] = {{0.0, 0.05, 0.45, 0.55}, {0.6, 0.7, -0.1, 0.85}, {1.3, 1.15, -0.45, 1.0},
                        {2.1, kHalfWidth, b, 1.95}, {2.6, kHalfWidth, b, t},   {10.0, kHalfWidth, b, t},
                        {16.0, kHalfWidth, b, t},   {18.5, 1.0, -0.2, 2.3},    {20.5, 0.3, 1.2, 1.8}};
  const int count = sizeof(rings) / sizeof(rings[0]);
  auto at = [&](int r, double a) {
    const Ring& g = rings[r];
    return V{g.half_width * std::cos(a), (g.top + g.bottom) * 0.5 + (g.top - g.bottom) * 0.5 * std::sin(a), g.z};
  };
  for (int r = 0; r + 1 < count; ++r) {
    const int cells = std::max(1, static_cast<int>((rings[r + 1].z - rings[r].z) / 0.8));
    for (int j = 0; j < around; ++j) {
      const double a0 = 6.283185307179586 * j / around, a1 = 6.283185307179586 * (j + 1) / around;
      const double am = (a0 + a1) * 0.5;
      const V n = unit(V{std::cos(am), std::sin(am), 0});
      for (int k = 0; k < cells; ++k) {
        const double f0 = double(k) / cells, f1 = double(k + 1) / cells;
        const V p = at(r, a0) + (at(r + 1, a0) - at(r, a0)) * f0, q = at(r, a1) + (at(r + 1, a1) - at(r, a1)) * f0;
        const V s = at(r, a1) + (at(r + 1, a1) - at(r, a1)) * f1, u = at(r, a0) + (at(r + 1, a0) - at(r, a0)) * f1;
        const V mid = (p + s) * 0.5;
        if (mid.z > 1.3 && mid.z < 2.1 && mid.y > 0.98 && std::fabs(mid.x) < 1.15) continue;  // the windshield
        if (mid.z > 4.42 && mid.z < 5.42 && mid.x < -0.8 && mid.y > -0.14 && mid.y < 1.71) continue;  // main door
        o.quad(p, q, s, u, n);
      }
    }
  }
  o.flush();
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qmw-demo-aircraft OUTDIR\n");
    return 2;
  }
  const std::string out = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(out + "/objects", ec);
  if (ec) {
    std::fprintf(stderr, "qmw-demo-aircraft: cannot create %s/objects\n", out.c_str());
    return 1;
  }
  const std::string acf =
      "A\n1100 version\nACF\n\n"
      "P acf/_name Challenger 650 (demo)\n"
      "P acf/_ICAO CL60\n"
      "P acf/_cgY 2.0\n"
      "P acf/_cgZ 31.5\n"
      "P _obja/0/_v10_att_file_stl Glass_Exterior.obj\n"
      "P _obja/1/_v10_att_file_stl Cockpit_Interior.obj\n"
      "P _obja/2/_v10_att_file_stl Cabin_Interior.obj\n"
      "P _obja/3/_v10_att_file_stl Fuselage.obj\n";
  Obj g = glass(), c = cockpit(), b = cabin(), f = fuselage();
  const bool ok = write_text(out + "/CL650.acf", acf) &&
                  write_obj(out + "/objects/Glass_Exterior.obj", g, "glass.png") &&
                  write_obj(out + "/objects/Cockpit_Interior.obj", c, "cockpit.png") &&
                  write_obj(out + "/objects/Cabin_Interior.obj", b, "cabin.png") &&
                  write_obj(out + "/objects/Fuselage.obj", f, "fuselage.png");
  if (!ok) {
    std::fprintf(stderr, "qmw-demo-aircraft: cannot write into %s\n", out.c_str());
    return 1;
  }
  return 0;
}
