// One frame of the stand-in simulator's 3D view from the pilot's seat of the demo CL650 in the
// software renderer, the real plugin file loaded and every mark shown, against the same
// frame with the dirt switched off from the plugin's menu.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "host/display.h"
#include "host/host.h"

namespace {

namespace fs = std::filesystem;

// The running plugin with the demo CL650 installed and every level at its top.
bool set_up(int& id) {
  host::reset();
  id = host::load_plugin(QMW_PLUGIN_FILE);
  if (id < 1) return false;
  host::set_bytes("sim/aircraft/view/acf_ICAO", std::string("CL60\0\0\0\0", 8));
  host::set_bytes("CL650/afm/cur/uuid", std::string("5f3c2a9e-650-0042\0", 18));
  host::set_bytes("CL650/afm/cur/reg", "C-GQMW");
  host::set_int("CL650/afm/cur/msn", 6077);
  host::set_bytes("CL650/afm/cur/selcal", "AB-CD");
  host::set_float("sim/time/total_running_time_sec", 0.0f);
  host::set_int("sim/flightmodel/failures/onground_any", 1);
  host::set_floats("sim/cockpit2/engine/indicators/N2_percent", {0.0f, 0.0f});
  host::set_screen(1280, 800, 1.0f, 0, 0);
  host::set_sun(40.0, 150.0);
  const fs::path aircraft = fs::path(host::sim_dir()) / "Aircraft/Hot Start CL650";
  fs::create_directories(aircraft);
  fs::copy(fs::path(QMW_FIXTURES) / "demo_cl650", aircraft, fs::copy_options::recursive);
  if (!host::enable_plugin(id)) return false;
  host::load_user_aircraft("CL650.acf", (aircraft / "CL650.acf").string());
  const std::string uuid = "5f3c2a9e-650-0042";
  host::write_bytes("quenmarrow/airframe/uuid", uuid.data(), 0, static_cast<int>(uuid.size()));
  for (const char* name : {"windshield", "cabin", "windshield_dust", "windshield_spots", "windshield_streaks"})
    host::write_float(std::string("quenmarrow/dirt/") + name, 1.0f);
  const std::string controls = R"([["CL650/FCP/hdg_sel",1],["CL650/FCP/ap_btn",1],["CL650/FCP/alt_sel",1]])";
  host::write_bytes("quenmarrow/dirt/cockpit_controls", controls.data(), 0, static_cast<int>(controls.size()));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (host::log_text().find("placed for " + uuid) == std::string::npos && std::chrono::steady_clock::now() < until) {
    host::run_for(0.25);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  host::run_for(3.0);  // marks and stains fade in
  return host::log_text().find("placed for " + uuid) != std::string::npos;
}

double ms_per_frame(int frames) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) host::render_view_frame();
  glFinish();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
}

void BM_DemoCockpitFrameRatio(benchmark::State& state) {
  int id = -1;
  if (!set_up(id)) {
    if (id >= 1) host::unload_plugin(id);
    state.SkipWithError("the demo CL650 was not installed");
    return;
  }
  host::render_view_frame();  // textures and buffers are loaded outside the timing
  double on = 0.0, off = 0.0;
  for (auto _ : state) {
    on = ms_per_frame(5);
    host::click_menu("Quenmarrow/Windshield dirt");
    off = ms_per_frame(5);
    host::click_menu("Quenmarrow/Windshield dirt");
  }
  state.counters["on_ms"] = on;
  state.counters["off_ms"] = off;
  state.counters["ratio"] = on / off;
  host::unload_plugin(id);
  std::printf("demo cockpit frame: dirt off %.2f ms, on %.2f ms, ratio %.2f\n", off, on, on / off);
}
BENCHMARK(BM_DemoCockpitFrameRatio)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
