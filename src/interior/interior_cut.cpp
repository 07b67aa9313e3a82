/*
 * Builds an aircraft's interior cut. It reads the centre of gravity from the acf file and sets
 * three floor-row filters (carpet, seats, tables) around it. It then cuts windshield panes from
 * the attached glass object and feeds each listed interior object to the floor, occluder and
 * moving-part cutters. A fatal problem goes to `problem`, per-object read failures go to `notes`,
 * and a file that exists but failed to read sets `unread_files`. A stop request, checked between
 * steps, returns the cut built so far with a problem set.
 */
#include <chrono>
#include <cmath>

#include "interior/dirt_interior.h"
#include "record/json.h"

namespace qmw::dirt {

namespace {

// The three rows differ only in their minimum upward normal and height band. Width, depth range
// and UV scale are shared, and each is centred on the given centre of gravity.
FloorCut floor_row(float min_up, float y_min, float y_max, const Vec3& cg) {
  FloorCut c;
  c.min_up = min_up;
  c.y_min = y_min;
  c.y_max = y_max;
  c.half_width = 1.2f;
  c.z_min = 4.2f;
  c.z_max = 11.5f;
  c.uv_scale = 12.0f;
  c.origin = cg;
  return c;
}

}  // namespace

// Removes parts with no vertices or whose bounding-box diagonal is below min_size, and returns how
// many went; survivors keep their order. Example: a 0.01 × 0.02 × 0.02 box has a diagonal of 0.03.
uint64_t drop_small_parts(std::vector<AnimatedPart>& parts, float min_size) {
  std::vector<AnimatedPart> kept;
  kept.reserve(parts.size());
  uint64_t dropped = 0;
  for (AnimatedPart& part : parts) {
    if (part.mesh.vertices.empty()) {
      ++dropped;
      continue;
    }
    // The first vertex replaces both sentinels on every axis, so the box is exact once any vertex
    // is seen.
    float lo[3] = {1e9f, 1e9f, 1e9f};
    float hi[3] = {-1e9f, -1e9f, -1e9f};
    for (const MeshVertex& v : part.mesh.vertices) {
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], v.pos[k]);
        hi[k] = std::max(hi[k], v.pos[k]);
      }
    }
    const float dx = hi[0] - lo[0];
    const float dy = hi[1] - lo[1];
    const float dz = hi[2] - lo[2];
    if (std::sqrt(dx * dx + dy * dy + dz * dz) < min_size) {
      ++dropped;
      continue;
    }
    kept.push_back(std::move(part));
  }
  // Moved-from parts that were dropped are discarded with the old vector.
  parts = std::move(kept);
  return dropped;
}

InteriorCut cut_interior(const std::string& acf_path, const AcfObjects& objects, const std::atomic<bool>* stop) {
  const auto started = std::chrono::steady_clock::now();
  InteriorCut cut;
  // Setting the problem here means every early return carries its reason.
  const auto stopped = [&] {
    if (stop == nullptr || !stop->load(std::memory_order_relaxed)) return false;
    cut.problem = "the interior cut was stopped";
    return true;
  };
  const std::string dir = objects_dir_of(acf_path);
  // A file that is there but could not be read this time leaves the cut short of what the
  // aircraft holds: such a cut serves this session and is never cached.
  const auto note_read = [&](const ReadResult& read) {
    if (read.failed_while_there()) cut.unread_files = true;
  };
  note_read(objects.acf_read);
  cut.acf_failure = acf_failure_text(acf_path, objects);
  float cg[3];
  ReadResult cg_read;
  // When no centre is read, cut.cg keeps its initial value.
  if (read_cg_from_acf(acf_path, cg, stop, &cg_read)) cut.cg = {cg[0], cg[1], cg[2]};
  note_read(cg_read);
  // Built after the centre is known, since each row copies it as its origin.
  cut.carpet_cut = floor_row(0.85f, -0.15f, 0.12f, cut.cg);
  cut.seat_cut = floor_row(0.8f, 0.3f, 0.75f, cut.cg);
  cut.table_cut = floor_row(0.9f, 0.55f, 0.9f, cut.cg);

  if (stopped()) return cut;
  if (objects.glass.empty()) {
    cut.problem = "the aircraft attaches no Glass_Exterior.obj";
  } else if (!stays_in_objects(objects.glass)) {
    cut.problem = "the aircraft attaches no Glass_Exterior.obj inside its objects folder: " + objects.glass;
  } else {
    Obj8 glass;
    std::string error;
    ReadResult glass_read;
    if (!load_obj8(dir + objects.glass, glass, &error, stop, &glass_read)) {
      note_read(glass_read);
      cut.problem = error;
    } else {
      PaneCut pane;
      pane.origin = cut.cg;
      if (!cut_panes(glass, pane, cut.windshield, &error)) {
        cut.problem = error;
      } else {
        cut.has_windshield = true;
        // Three indices per triangle.
        cut.notes.push_back("windshield panes cut, " + std::to_string(cut.windshield.indices.size() / 3) +
                            " triangles, " + fixed_text(cut.windshield.extent_s, 6) + " m wide");
      }
    }
  }

  uint64_t read = 0;
  uint64_t carpet = 0;
  uint64_t seats = 0;
  uint64_t tables = 0;
  uint64_t moving = 0;
  for (const AcfObject& entry : objects.objects) {
    if (stopped()) return cut;
    Obj8 obj;
    std::string error;
    ReadResult object_read;
    if (!load_obj8(dir + entry.file, obj, &error, stop, &object_read)) {
      note_read(object_read);
      cut.notes.push_back(error);
      continue;
    }
    ++read;
    if (stopped()) return cut;
    carpet += cut_floor(obj, cut.carpet_cut, cut.carpet);
    seats += cut_floor(obj, cut.seat_cut, cut.seats);
    tables += cut_floor(obj, cut.table_cut, cut.tables);
    // Moving triangles are counted through `moving`, not returned.
    cut_occluders(obj, kInteriorBox, cut.cg, cut.occluders, cut.parts, &moving);
  }
  if (stopped()) return cut;
  finish_surface(cut.carpet);
  finish_surface(cut.seats);
  finish_surface(cut.tables);
  if (stopped()) return cut;
  // Controls are taken before small parts are dropped, so knobs and switches still yield controls.
  cut.controls = controls_of(cut.parts, cut.cg);
  const uint64_t dropped = drop_small_parts(cut.parts, kMinPartSize);

  // Extents are scaled by the carpet's UV scale; for example, an extent_s of 0.25 gives 0.25 × 12
  // = 3.
  const float width = cut.carpet.extent_s * cut.carpet_cut.uv_scale;
  const float length = cut.carpet.extent_t * cut.carpet_cut.uv_scale;
  // parts.size() + dropped restores the count of moving parts before the drop.
  cut.notes.push_back(std::to_string(read) + " of " + std::to_string(objects.objects.size()) +
                      " interior objects read: carpet " + std::to_string(carpet) + " triangles (" +
                      fixed_text(width, 6) + " by " + fixed_text(length, 6) + " m), seats " + std::to_string(seats) +
                      ", tables " + std::to_string(tables) + ", occluders " +
                      std::to_string(cut.occluders.indices.size() / 3) + " static and " + std::to_string(moving) +
                      " in " + std::to_string(cut.parts.size() + dropped) + " moving parts, " +
                      std::to_string(dropped) + " of them knobs and switches dropped; " +
                      std::to_string(cut.controls.size()) + " controls of the cockpit");
  const auto elapsed = std::chrono::steady_clock::now() - started;
  // Nanoseconds converted to fractional seconds.
  cut.seconds = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / 1e9;
  return cut;
}

}  // namespace qmw::dirt
