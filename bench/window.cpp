// The status window's costs: building its lines, and one whole frame of the window
// (UI layout plus drawing in the offscreen context) with the flight's lines against the
// same window with no lines at all.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "XPLMGraphics.h"
#include "host/display.h"
#include "host/host.h"
#include "window/window.h"
#include "window/window_model.h"

namespace {

// A flight in full: booked by the pilot, condition details on, eight latest events.
qmw::WindowInput flight() {
  qmw::WindowInput in;
  in.version = "0.2.0-53";
  in.active = true;
  in.identity = qmw::Identity{"0f3c9a12-77aa-4b1e-9c1d-5e2f00c0ffee", "N650QM", 6123, "AB-CD"};
  in.lease_state = qmw::LeaseState::Yours;
  in.lease_holder = "maria";
  in.lease_expires_in_s = 3900;
  in.airframe_uuid = in.identity->uuid;
  in.airframe_name = "Blue Heron";
  in.airframe_version = 3;
  in.maintenance_note = "Wash done";
  in.condition_details = true;
  in.dirt_enabled = true;
  in.dirt_windshield_shown = 0.35f;
  in.dirt_level_windshield = 2;
  in.stain_targets[0] = 0.2f;
  in.stain_targets[2] = 0.7f;
  in.dirt_exterior = 0.62f;
  in.dirt_level_exterior = 3;
  in.dirt_cabin = 0.2f;
  in.dirt_level_cabin = 1;
  in.dirt_cockpit = 0.85f;
  in.dirt_level_cockpit = 4;
  in.controls_watched = 42;
  in.touches_total = 118;
  in.marks_placed = 17;
  in.marks_shown = 9;
  in.slot_seconds_left = 605;
  in.engine_running[0] = in.engine_running[1] = true;
  in.airborne = true;
  in.events_open = true;
  in.events_path = "/sim/Output/Quenmarrow/events/2026-12-17-041000.jsonl";
  in.events_written = 14;
  const char* types[] = {"plane_loaded", "airframe", "apu_start", "engine_start", "engine_start", "takeoff",
                         "environment", "landing"};
  for (int i = 0; i < 8; ++i) in.recent.push_back({100.0f + 300.0f * static_cast<float>(i), types[i]});
  return in;
}

void BM_WindowLines(benchmark::State& state) {
  const qmw::WindowInput in = flight();
  for (auto _ : state) {
    std::vector<qmw::Line> lines = qmw::window_lines(in);
    benchmark::DoNotOptimize(lines.data());
  }
}
BENCHMARK(BM_WindowLines);

// One window frame, 560 by 320 boxels: argument 1 draws the flight's lines, 0 none.
void BM_WindowFrame(benchmark::State& state) {
  host::reset();
  host::set_screen(1280, 800, 1.0f, 0, 0);
  static std::vector<qmw::Line> lines;
  lines = state.range(0) ? qmw::window_lines(flight()) : std::vector<qmw::Line>{};
  qmw::Window window;
  window.create([]() -> const std::vector<qmw::Line>& { return lines; });
  window.set_visible(true);
  host::render_frame();  // makes the context current, publishes the view, builds the font
  host::render_frame();
  for (auto _ : state) {
    window.draw();
    glFinish();
  }
  state.counters["lines"] = static_cast<double>(lines.size());
  window.destroy();
}
BENCHMARK(BM_WindowFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
