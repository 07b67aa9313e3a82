// The dirt effect's per-step update and the placements that fill its layers.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "dirt/dirt.h"
#include "common/log.h"
#include "record/json.h"

namespace qmw {

namespace {

// The door dataref counts as open from this value up, so a door only a twentieth ajar still reads
// as shut.
constexpr float kDoorOpen = 0.1f;
// With a step of 0.015 s a shown level moves at most 0.015 / 1.5 = 0.01 per step.
constexpr float kStainSeconds = 1.5f;  // a stain level takes this long from 0 to 1
// Only the first four grimed controls get a line of their own in place_cockpit; the rest are only
// counted in its summary line.
constexpr std::size_t kGrimeLinesLogged = 4;

std::string count_text(uint64_t n) { return std::to_string(n); }

}  // namespace

// Runs once per step: it takes the finished asset load once the ready flag is set, reads the door,
// and hands a changed bug level to bugs. It then sets the windshield fades from bugs.index(),
// eases each stain sheet toward its target at a bounded rate, and sets the interior fades from the
// clamped cabin level. elapsed becomes now, the time every fade update here is stamped with.
void Dirt::tick(float bug_level, float cabin_level, const dirt::Conditions& conditions, float dt, float elapsed,
                bool step_bugs) {
  now = elapsed;
  if (ready.load()) wait_for_assets();

  // The dataref is looked up again on each step until a good one is found; after that only its
  // validity is checked.
  if (door_ref == nullptr) {
    XPLMDataRef ref = XPLMFindDataRef("CL650/doors/main/door");
    if (ref != nullptr && XPLMIsDataRefGood(ref) != 0) door_ref = ref;
  }
  // A missing or no longer good dataref reads as a closed door.
  door_open = door_ref != nullptr && XPLMIsDataRefGood(door_ref) != 0 && XPLMGetDataf(door_ref) >= kDoorOpen;

  // The level is handed over only when it changes: each hand-over restarts the fresh strikes.
  const float base = std::isfinite(bug_level) ? bug_level : 0.0f;
  // A non-finite level counts as 0. The -1 that place_marks leaves in bug_base makes the next step
  // hand any other level over again.
  if (base != bug_base) {
    bugs.set_base(static_cast<double>(base));
    bug_base = base;
  }
  // With step_bugs false the strike state stays put, but the fades below still follow its current
  // index.
  if (step_bugs) bugs.step(conditions, dt);

  const double index = bugs.index();
  windshield.quad_fades.update(dirt::shown_count(index, windshield.marks.quads.size()), now);
  windshield.fine_fades.update(dirt::shown_count(index, windshield.marks.fine.size()), now);

  const float fresh = static_cast<float>(bugs.fresh_factor());
  // stains[3] is the part of each stain that does not follow the fresh factor. With fixed 0.25 and
  // fresh 0.4, share = 0.75 × 0.4 + 0.25 = 0.55, so each of the three sheets aims at 55% of its
  // stain.
  const float fixed = stains[3];
  const float share = (1.0f - fixed) * fresh + fixed;
  for (int k = 0; k < 3; ++k) stain_targets[k] = stains[k] * share;
  // A zero, negative or non-finite dt makes the limit a whole unit, so the shown level can jump
  // straight to its target.
  const float limit = dt > 0.0f && std::isfinite(dt) ? dt / kStainSeconds : 1.0f;
  dirt::StainSheet* sheets[3] = {&dust, &spots, &streaks};
  for (int k = 0; k < 3; ++k) {
    dirt::StainSheet& sheet = *sheets[k];
    sheet.target = stain_targets[k];
    // Each step moves shown toward target by at most limit. From 0 toward 0.6 with a limit of 0.01
    // it takes 60 steps.
    sheet.shown += std::clamp(sheet.target - sheet.shown, -limit, limit);
  }

  // The cabin level is clamped to [0, 1], and a non-finite one counts as 0; the carpet, seat and
  // table fades all take this one value.
  const float wear = std::isfinite(cabin_level) ? std::clamp(cabin_level, 0.0f, 1.0f) : 0.0f;
  cabin_wear = wear;
  cabin.quad_fades.update(dirt::shown_count(wear, cabin.marks.quads.size()), now);
  cabin.fine_fades.update(dirt::shown_count(wear, cabin.marks.fine.size()), now);
  seats.quad_fades.update(dirt::shown_count(wear, seats.marks.quads.size()), now);
  tables.quad_fades.update(dirt::shown_count(wear, tables.marks.quads.size()), now);
  tables.fine_fades.update(dirt::shown_count(wear, tables.marks.fine.size()), now);

  // The cockpit fades ask for all of its marks, whatever the wear.
  cockpit.quad_fades.update(cockpit.marks.quads.size(), now);
}

// Flattens the layer's marks into five floats per corner: the position pushed out along the normal
// by lift, then s and t. Each quad becomes two triangles, strong quads before fine ones, and each
// mark gets sixteen zeroed colour floats. The layer is marked dirty so that sync_buffers uploads
// it. With keep the fades are resized with resize_keeping; without it they are reset by set_total.
void Dirt::build_arrays(dirt::Layer& layer, bool keep) {
  layer.vertices.clear();
  layer.indices.clear();
  const std::size_t marks = layer.marks.quads.size() + layer.marks.fine.size();
  layer.vertices.reserve(marks * 20);
  layer.indices.reserve(marks * 6);
  const float lift = layer.lift;
  const auto add = [&](const dirt::Quad& quad) {
    // n is the index of this quad's first vertex: after two quads the array holds 40 floats, so n
    // = 8.
    const auto n = static_cast<uint32_t>(layer.vertices.size() / 5);
    for (const dirt::MeshVertex& c : quad.corners) {
      layer.vertices.push_back(c.pos[0] + c.normal[0] * lift);
      layer.vertices.push_back(c.pos[1] + c.normal[1] * lift);
      layer.vertices.push_back(c.pos[2] + c.normal[2] * lift);
      layer.vertices.push_back(c.s);
      layer.vertices.push_back(c.t);
    }
    // Corners 0, 1, 2 and 0, 2, 3 make two triangles that share the 0–2 diagonal.
    for (uint32_t i : {n, n + 1, n + 2, n, n + 2, n + 3}) layer.indices.push_back(i);
  };
  for (const dirt::Quad& quad : layer.marks.quads) add(quad);
  for (const dirt::Quad& quad : layer.marks.fine) add(quad);
  layer.colours.assign(marks * 16, 0.0f);
  if (keep) {
    layer.quad_fades.resize_keeping(layer.marks.quads.size());
    layer.fine_fades.resize_keeping(layer.marks.fine.size());
  } else {
    layer.quad_fades.set_total(layer.marks.quads.size());
    layer.fine_fades.set_total(layer.marks.fine.size());
  }
  layer.dirty = true;
}

// Does nothing until the airframe has a UUID, whose seed places every built layer. The carpet,
// table and seat layers each XOR that seed with their own constant.
void Dirt::place_marks() {
  if (airframe_uuid.empty()) return;
  const uint32_t seed = dirt::seed_of(airframe_uuid);
  if (windshield.built) {
    windshield.marks = dirt::place_marks(windshield.panes, seed);
    // false: the new placements restart the fades instead of keeping them.
    build_arrays(windshield, false);
    const dirt::Marks& m = windshield.marks;
    log_info("dirt: " + count_text(m.quads.size()) + " strikes and " + count_text(m.fine.size()) + " grit placed for " +
             log_escaped(airframe_uuid) + " (" + count_text(m.missed) + " candidates off the glass, " +
             fixed_text(windshield.panes.extent_s) + " by " + fixed_text(windshield.panes.extent_t) + " m)");
  }
  if (cabin.built) {
    cabin.marks = dirt::place_cabin_marks(cabin.panes, carpet_cut.uv_scale, carpet_cut.half_width, carpet_cut.z_min,
                                          seed ^ dirt::kCabinSeedMix, dirt::kCabinHotX, dirt::kCabinHotZ);
    build_arrays(cabin, false);
    const dirt::Marks& m = cabin.marks;
    log_info("dirt: " + count_text(m.quads.size()) + " carpet marks and " + count_text(m.fine.size()) +
             " crumbs placed for " + log_escaped(airframe_uuid) + " (" + count_text(m.missed) + " off the carpet)");
  }
  if (tables.built) {
    tables.marks = dirt::place_table_marks(tables.panes, table_cut.uv_scale, table_cut.half_width, table_cut.z_min,
                                           seed ^ dirt::kTableSeedMix);
    build_arrays(tables, false);
    const dirt::Marks& m = tables.marks;
    log_info("dirt: " + count_text(m.quads.size()) + " table marks and " + count_text(m.fine.size()) +
             " crumbs placed for " + log_escaped(airframe_uuid));
  }
  if (seats.built) {
    seats.marks = dirt::place_seat_marks(seats.panes, seat_cut.uv_scale, seat_cut.half_width, seat_cut.z_min,
                                         seed ^ dirt::kSeatSeedMix);
    build_arrays(seats, false);
    const dirt::Marks& m = seats.marks;
    log_info("dirt: " + count_text(m.quads.size()) + " seat marks placed for " + log_escaped(airframe_uuid) + " (" +
             count_text(m.missed) + " off the seats)");
  }
  // The next step hands the companion's bug level over again.
  bug_base = -1.0f;
}

void Dirt::place_cockpit() {
  // Becomes the keep flag of build_arrays below.
  const bool had_marks = !cockpit.marks.quads.empty();

  // The first control with each name counts.
  std::unordered_map<std::string, const dirt::Control*> by_name;
  for (const dirt::Control& control : controls) by_name.emplace(control.name, &control);

  dirt::NamedControls named;
  // Without controls or controls text nothing is named, and the cockpit ends with no marks.
  if (!controls.empty() && !controls_text.empty()) {
    const dirt::NamedControls read = dirt::parse_cockpit_controls(controls_text);
    std::unordered_map<std::string, std::size_t> first_read;
    // emplace keeps the first index of each name, so a name read twice keeps its first entry.
    for (std::size_t i = 0; i < read.size(); ++i) first_read.emplace(read[i].first, i);
    std::unordered_set<std::string> taken;
    // Names grimed last time keep their places, and with them their tiles and fades.
    for (const std::string& name : grimed_names) {
      const auto it = first_read.find(name);
      // Names no longer read, and names repeated in grimed_names, are passed over.
      if (it == first_read.end() || !taken.insert(name).second) continue;
      named.push_back(read[it->second]);
    }
    // The names still untaken follow in their read order, each once.
    for (const auto& entry : read) {
      if (taken.insert(entry.first).second) named.push_back(entry);
    }
  }

  cockpit.marks = dirt::Marks{};
  grimed_names.clear();
  if (!named.empty()) {
    // Without a UUID the seed comes from the fixed text "cockpit".
    const uint32_t seed = dirt::seed_of(airframe_uuid.empty() ? std::string("cockpit") : airframe_uuid);
    cockpit.marks = dirt::place_cockpit_marks(controls, named, seed, cg);
    for (const auto& entry : named) {
      // A name that is read but matches no control is left out, so grimed_names can be shorter
      // than named.
      if (by_name.count(entry.first) != 0) grimed_names.push_back(entry.first);
    }
  }

  grime_parts.clear();
  grime_blends.clear();
  // grime_parts and grime_blends are filled in step with grimed_names, one entry per name.
  for (const std::string& name : grimed_names) {
    dirt::GrimePart part;
    const auto it = by_name.find(name);
    if (it != by_name.end()) {
      const dirt::Control& control = *it->second;
      part.chain = control.chain;
      part.kind = control.kind;
      part.cap = dirt::knob_cap(control, cg);
    } else {
      part.cap.tip = {0.0f, 0.0f, 0.0f};
      part.cap.base = {0.0f, 0.0f, 0.0f};
      part.cap.axis = {0.0f, 0.0f, 1.0f};
      part.cap.radius = 0.0f;
    }
    grime_blends.push_back(dirt::blend_of(part.kind));
    grime_parts.push_back(std::move(part));
  }

  // The fades keep their state only when the cockpit already had marks, so a re-read keeps grime
  // already shown.
  build_arrays(cockpit, had_marks);
  // built is false when no quad was placed, and then nothing is logged.
  cockpit.built = !cockpit.marks.quads.empty();
  if (!cockpit.built) return;

  const dirt::Marks& marks = cockpit.marks;
  log_info("dirt: " + count_text(marks.quads.size()) + " controls of the cockpit grimed (" + count_text(marks.missed) +
           " named by the platform but not in this aircraft)");
  const std::size_t lines = std::min(kGrimeLinesLogged, marks.quads.size());
  for (std::size_t i = 0; i < lines; ++i) {
    const dirt::Quad& quad = marks.quads[i];
    // A quad with no name at its index logs as "?" at the origin.
    const std::string name = i < grimed_names.size() ? grimed_names[i] : std::string("?");
    dirt::Vec3 centre{0.0f, 0.0f, 0.0f};
    const auto it = by_name.find(name);
    if (it != by_name.end()) centre = dirt::rest_pose_centre(*it->second, cg);
    const dirt::Vec3& a = quad.corners[0].pos;
    const dirt::Vec3& b = quad.corners[1].pos;
    const float dx = b[0] - a[0];
    const float dy = b[1] - a[1];
    const float dz = b[2] - a[2];
    // The width is the length of the quad's first edge times 100: an edge of 0.025 m logs as 2.5
    // cm.
    const float width_cm = std::sqrt(dx * dx + dy * dy + dz * dz) * 100.0f;
    const dirt::Vec3& n = quad.corners[0].normal;
    log_info("dirt: grime " + log_escaped(name) + " at (" + fixed_text(centre[0]) + ", " + fixed_text(centre[1]) +
             ", " + fixed_text(centre[2]) + ") m CG-relative, " + fixed_text(width_cm) + " cm wide, facing (" +
             fixed_text(n[0]) + ", " + fixed_text(n[1]) + ", " + fixed_text(n[2]) + "), strength " +
             fixed_text(quad.strength));
  }
}

}  // namespace qmw
