// The dirt effect's lifecycle: enable, activation with the worker that reads or cuts the
// interior, the hand-over and installation of the cut, deactivation, and the setters.
#include "dirt/dirt.h"

#include <cmath>
#include <exception>
#include <new>
#include <utility>

#include "common/log.h"
#include "record/json.h"

namespace qmw {

namespace {

constexpr float kSheetLift = 0.009f;

constexpr const char* kRefNames[Dirt::kRefCount] = {
    "sim/graphics/view/acf_matrix",         "sim/graphics/view/projection_matrix_3d",
    "sim/graphics/view/is_reverse_float_z", "sim/graphics/view/view_x",
    "sim/graphics/view/view_y",             "sim/graphics/view/view_z",
    "sim/graphics/view/view_pitch",         "sim/graphics/view/view_heading",
    "sim/graphics/view/view_roll",          "sim/flightmodel/position/local_x",
    "sim/flightmodel/position/local_y",     "sim/flightmodel/position/local_z",
    "sim/flightmodel/position/psi",         "sim/flightmodel/position/theta",
    "sim/flightmodel/position/phi",         "sim/graphics/scenery/sun_pitch_degrees",
    "sim/graphics/scenery/sun_heading_degrees"};

void set_up(dirt::Layer& layer, const char* name, const char* atlas, float lift) {
  layer.name = name;
  layer.atlas = atlas;
  layer.lift = lift;
}

void set_up(dirt::StainSheet& sheet, const char* name, const char* path, float tile_m, bool clamp_t) {
  sheet.name = name;
  sheet.path = path;
  sheet.tile_m = tile_m;
  sheet.clamp_t = clamp_t;
}

void clear_layer(dirt::Layer& layer) {
  layer.built = false;
  layer.panes = dirt::Panes{};
  layer.marks = dirt::Marks{};
  layer.vertices.clear();
  layer.indices.clear();
  layer.colours.clear();
  layer.quad_fades.set_total(0);
  layer.fine_fades.set_total(0);
  layer.dirty = false;
}

void clear_sheet(dirt::StainSheet& sheet) {
  sheet.vertices.clear();
  sheet.normals.clear();
  sheet.colours.clear();
  sheet.indices.clear();
  sheet.target = 0.0f;
  sheet.shown = 0.0f;
}

// Why a piece of work failed, from the exception being handled; only called in a handler.
std::string failure_reason() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& e) {
    return e.what();  // fail() escapes it for the log
  } catch (...) {
    return "an unknown error";
  }
}

// The interior cut of one activation, on its own thread. It touches nothing of the effect
// but the hand-over members, makes no simulator call and logs nothing: the log belongs to
// the main thread, which logs the cut's notes when it installs it, or its failure.
struct CutJob {
  Dirt* effect;
  std::string acf_path;
  std::string system_path;

  void run() const {
    const std::atomic<bool>& stop = effect->stop_requested;
    const dirt::AcfObjects objects = dirt::acf_objects(acf_path, dirt::objects_dir_of(acf_path), &stop);
    if (stop.load()) return;
    const std::string key = dirt::interior_cache_key(acf_path, objects);
    const std::string path = dirt::interior_cache_path(system_path, key);
    auto cut = std::make_unique<dirt::InteriorCut>();
    if (!dirt::read_interior_cache(path, key, *cut, &stop)) {
      if (stop.load()) return;
      *cut = dirt::cut_interior(acf_path, objects, &stop);
      // A stopped cut is not whole: it must neither be cached nor installed.
      if (stop.load()) return;
      if (cut->unread_files) {
        // Made without a file that is there but could not be read: good for this session
        // only, so the next load cuts again.
        cut->notes.push_back("the cut is not cached: a file of the aircraft could not be read");
      } else {
        const bool cached = dirt::write_interior_cache(path, key, *cut, &stop);
        if (stop.load()) return;
        cut->notes.push_back((cached ? "the cut cached at " : "the cut could not be cached at ") + path);
      }
    } else {
      // The cache holds no warning: a .acf that is missing now is reported all the same.
      cut->acf_failure = dirt::acf_failure_text(acf_path, objects);
    }
    if (stop.load()) return;
    std::lock_guard<std::mutex> lock(effect->pending_mutex);
    effect->pending = std::move(cut);
    effect->ready.store(true);
  }

  void operator()() const noexcept {
    std::string failure;
    try {
      run();
      return;
    } catch (...) {
      // The cut and whatever it held are gone by now, so this text has memory to be made in.
      try {
        failure = "the interior cut failed: " + failure_reason();
      } catch (...) {
        return;  // nothing can be handed over; the effect stays uninstalled
      }
    }
    // Handed over like a result, so that the main thread reports it; a stopped worker
    // reports nothing.
    if (effect->stop_requested.load()) return;
    try {
      std::lock_guard<std::mutex> lock(effect->pending_mutex);
      effect->pending.reset();
      effect->pending_failure = std::move(failure);
      effect->ready.store(true);
    } catch (...) {
      // A mutex that cannot be locked: nothing can be handed over.
    }
  }
};

}  // namespace

namespace dirt {

std::string cut_time_text(double seconds) { return fixed_text(seconds, 6).substr(0, 4); }

}  // namespace dirt

Dirt::Dirt() {
  interior.name = "interior";
  fuselage.name = "fuselage";
}

Dirt::~Dirt() {
  try {
    if (registered) {
      XPLMUnregisterDrawCallback(&Dirt::draw_callback, xplm_Phase_Window, 0, this);
      registered = false;
    }
    deactivate();
  } catch (...) {
    // Destruction happens at library unload: nothing may escape it.
  }
}

void Dirt::enable(const std::string& prefs_folder, const std::string& plugin_folder) {
  prefs_dir = prefs_folder;
  plugin_dir = plugin_folder;
  settings = dirt::load_settings(prefs_dir);

  set_up(windshield, "windshield", "assets/dirt_atlas.png", 0.01f);
  set_up(cabin, "cabin", "assets/cabin_atlas.png", 0.005f);
  set_up(seats, "seats", "assets/cabin_atlas.png", 0.005f);
  set_up(tables, "tables", "assets/cabin_atlas.png", 0.005f);
  set_up(cockpit, "cockpit", "assets/cockpit_atlas.png", 0.001f);
  set_up(dust, "dust", "assets/stains_dust.png", 0.35f, false);
  set_up(spots, "spots", "assets/stains_spots.png", 0.35f, false);
  set_up(streaks, "streaks", "assets/stains_streaks.png", 1.0f, true);
  interior.name = "interior";

  log_info(std::string("dirt: windshield dirt ") + (settings.windshield_dirt ? "on" : "off") + " (" +
           log_escaped(prefs_dir + dirt::kSettingsFile) + ")");

  for (std::size_t i = 0; i < kRefCount; ++i) {
    XPLMDataRef ref = XPLMFindDataRef(kRefNames[i]);
    refs[i] = ref != nullptr && XPLMIsDataRefGood(ref) != 0 ? ref : nullptr;
  }

  fuselage.name = "fuselage";
  fuselage.mesh = dirt::fuselage_shell(false);
  shell_door_open = false;
  dirt::fill_xyz(fuselage);
  fuselage.present = true;
  fuselage.dirty = true;

  if (registered) return;
  registered = XPLMRegisterDrawCallback(&Dirt::draw_callback, xplm_Phase_Window, 0, this) != 0;
  if (!registered) fail("the draw callback was refused");
}

void Dirt::disable() {
  if (registered) {
    XPLMUnregisterDrawCallback(&Dirt::draw_callback, xplm_Phase_Window, 0, this);
    registered = false;
  }
  deactivate();
  // The simulator's context is current at disable: give its video memory back now, as no
  // frame of this effect may follow. The next enable loads the textures afresh.
  release_buffers();
  release_textures();
}

void Dirt::activate(const std::string& acf, const std::string& system_folder) {
  deactivate();
  acf_path = acf;
  system_path = system_folder;
  active = true;
  ready.store(false);
  stop_requested.store(false);
  try {
    worker = std::thread(CutJob{this, acf, system_folder});
  } catch (const std::exception&) {
    fail("the interior cut could not be started");
  }
}

void Dirt::stop_worker() {
  // The worker gives up at its next check, so this join waits at most for the object
  // file being read, not for the rest of the cut.
  stop_requested.store(true);
  if (worker.joinable()) worker.join();
  std::unique_ptr<dirt::InteriorCut> dropped;
  {
    std::lock_guard<std::mutex> lock(pending_mutex);
    dropped = std::move(pending);
    pending_failure.clear();
    ready.store(false);
  }
  stop_requested.store(false);
}

void Dirt::deactivate() {
  stop_worker();
  controls.clear();
  active = false;
  airframe_uuid.clear();
  cut_from_cache = false;

  bool buffers = interior.vbo.id != 0 && interior.ibo.id != 0;
  buffers = buffers || (fuselage.vbo.id != 0 && fuselage.ibo.id != 0);
  for (const dirt::Layer* layer : {&windshield, &cabin, &seats, &tables, &cockpit}) {
    buffers = buffers || layer->vbo.id != 0;
  }
  if (buffers) release_pending = true;

  for (dirt::StainSheet* sheet : {&dust, &spots, &streaks}) clear_sheet(*sheet);
  for (dirt::Layer* layer : {&windshield, &cabin, &seats, &tables, &cockpit}) clear_layer(*layer);

  interior.mesh = dirt::Mesh{};
  interior.present = false;
  interior.parts.clear();
  interior.xyz.clear();
  interior.dirty = false;

  bugs.reset();
  for (float& target : stain_targets) target = 0.0f;
  bug_base = -1.0f;
  cabin_wear = 0.0f;
  door_ref = nullptr;
  door_open = false;
  for (float& level : stains) level = 0.0f;
}

void Dirt::wait_for_assets() {
  // The worker has published and is returning: this join is short.
  if (worker.joinable()) worker.join();
  std::unique_ptr<dirt::InteriorCut> cut;
  std::string failure;
  {
    std::lock_guard<std::mutex> lock(pending_mutex);
    cut = std::move(pending);
    failure.swap(pending_failure);
    ready.store(false);
  }
  if (!failure.empty()) {
    // Reported once; the effect stays uninstalled until the next activation.
    if (active) fail(failure);
    return;
  }
  if (cut == nullptr || !active) return;
  bool installed = false;
  try {
    install(std::move(*cut));
    installed = true;
  } catch (...) {
    try {
      failure = failure_reason();
    } catch (...) {
      failure.clear();  // not even the reason could be made
    }
  }
  if (installed) return;
  // All or nothing: what the installation had built goes again, as at a deactivation, and
  // the cut's memory is given back before the failure is reported.
  cut.reset();
  deactivate();
  fail("the interior could not be installed: " + (failure.empty() ? std::string("out of memory") : failure));
}

void Dirt::install(dirt::InteriorCut cut) {
  cg = cut.cg;
  cut_from_cache = cut.from_cache;
  for (const std::string& note : cut.notes) log_info("dirt: " + log_escaped(note));
  if (!cut.acf_failure.empty()) fail(cut.acf_failure);
  if (!cut.problem.empty()) fail(cut.problem);

  if (cut.has_windshield) {
    windshield.panes = std::move(cut.windshield);
    windshield.built = true;
    dirt::build_sheet(dust, windshield.panes, kSheetLift);
    dirt::build_sheet(spots, windshield.panes, kSheetLift);
    dirt::build_sheet(streaks, windshield.panes, kSheetLift);
    log_info("dirt: stain sheets built over " + std::to_string(dust.vertices.size() / 5) + " pane vertices");
  }

  carpet_cut = cut.carpet_cut;
  seat_cut = cut.seat_cut;
  table_cut = cut.table_cut;
  if (cut.carpet.indices.empty()) {
    log_warn("dirt: no carpet found in the aircraft's objects");
  } else {
    cabin.panes = std::move(cut.carpet);
    cabin.built = true;
  }
  if (!cut.seats.indices.empty()) {
    seats.panes = std::move(cut.seats);
    seats.built = true;
  }
  if (!cut.tables.indices.empty()) {
    tables.panes = std::move(cut.tables);
    tables.built = true;
  }

  controls = std::move(cut.controls);
  place_cockpit();

  interior.mesh = std::move(cut.occluders);
  interior.parts.clear();
  interior.parts.reserve(cut.parts.size());
  for (dirt::AnimatedPart& part : cut.parts) {
    dirt::MovingPart moving;
    moving.chain = std::move(part.chain);
    moving.mesh = std::move(part.mesh);
    interior.parts.push_back(std::move(moving));
  }
  dirt::fill_xyz(interior);
  interior.present = true;
  interior.dirty = true;

  log_info(std::string("dirt: interior installed") + (cut.from_cache ? " from the cache" : "") + " (" +
           dirt::cut_time_text(cut.seconds) + " s of cutting)");

  if (!airframe_uuid.empty()) {
    place_marks();
    place_cockpit();
  }
}

void Dirt::fail(const std::string& message) {
  if (message == last_failure) return;
  last_failure = message;
  // Failures quote object names and paths from the aircraft and the simulator.
  log_warn("dirt: " + log_escaped(message));
}

void Dirt::set_effect_on(bool on) {
  if (on == settings.windshield_dirt) return;
  settings.windshield_dirt = on;
  if (!dirt::save_settings(prefs_dir, settings)) fail("cannot write " + prefs_dir + dirt::kSettingsFile);
  log_info(std::string("dirt: windshield dirt ") + (on ? "on" : "off"));
}

void Dirt::set_stains(float dust_level, float spots_level, float streaks_level, float fixed) {
  // Not finite or negative counts as none: an infinite level is a fault, not a full one.
  const auto level = [](float v) { return std::isfinite(v) && v >= 0.0f ? std::fmin(1.0f, v) : 0.0f; };
  stains[0] = level(dust_level);
  stains[1] = level(spots_level);
  stains[2] = level(streaks_level);
  stains[3] = level(fixed);
}

void Dirt::set_cockpit_controls(const std::string& text) {
  if (text == controls_text) return;
  controls_text = text;
  place_cockpit();
}

void Dirt::set_airframe_uuid(const std::string& uuid) {
  airframe_uuid = uuid;
  place_marks();
  place_cockpit();
}

}  // namespace qmw
