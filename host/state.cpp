// The host's state as a whole: reset, simulator folder, mistakes and registrations.
#include "host/state.h"

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "host/display.h"
#include "host/host.h"
#include "host/internal.h"
#include "host/render.h"

namespace host {
namespace {

// The single State behind state(); every area of the host reads and writes this one object.
State g_state;
// A default id makes on_main_thread accept every thread until reset records the calling thread.
std::thread::id g_main_thread;  // none until the first reset
// Guards only the mistakes list; other State fields take no lock.
std::mutex g_mistakes_lock;     // mistakes may be reported from a plugin's other threads

// A temporary simulator folder goes with the process.
struct TemporaryFolderSweeper {
  // Runs when globals are destroyed at process exit, so a folder made by the last reset does not
  // outlive the process.
  ~TemporaryFolderSweeper() {
    std::error_code ec;
    if (g_state.sim_dir_is_temporary && !g_state.sim_dir.empty()) std::filesystem::remove_all(g_state.sim_dir, ec);
  }
};
TemporaryFolderSweeper g_sweeper;

// An empty path becomes "/"; "a" becomes "a/", and "a/" is returned unchanged.
std::string with_slash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::string make_temp_dir() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / "qmw-sim-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated copy of the
  // pattern.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // If mkdtemp fails, "/tmp/" is returned in place of a new folder.
  if (!mkdtemp(buffer.data())) return "/tmp/";
  return buffer.data();
}

}  // namespace

State& state() { return g_state; }

void internal_fault(const char* where) {
  std::fprintf(stderr, "qmw host: internal fault in %s\n", where);
}

void copy_out(char* out, const std::string& text, std::size_t capacity) {
  if (!out || capacity == 0) return;
  // Keeps one byte for the terminator: 600 bytes of text into capacity 512 copies 511 bytes, then
  // writes the NUL.
  const std::size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

int calling_plugin() { return g_state.calling; }

// Records the mistake and also prints it at once, so it shows up even if nobody reads mistakes()
// later.
void mistake(const std::string& what) {
  std::lock_guard<std::mutex> lock(g_mistakes_lock);
  g_state.mistakes.push_back(what);
  std::fprintf(stderr, "qmw host: MISTAKE: %s\n", what.c_str());
}

std::vector<std::string> mistakes() {
  std::lock_guard<std::mutex> lock(g_mistakes_lock);
  return g_state.mistakes;
}

void clear_mistakes() {
  std::lock_guard<std::mutex> lock(g_mistakes_lock);
  g_state.mistakes.clear();
}

bool on_main_thread() noexcept {
  return g_main_thread == std::thread::id() || g_main_thread == std::this_thread::get_id();
}

void foreign_thread_call(const char* api) noexcept {
  try {
    // Building the message can throw; catching here keeps the noexcept promise and reports an
    // internal fault instead.
    mistake(std::string(api) + " called from a thread other than the simulator's main thread");
  } catch (...) {
    internal_fault(api);
  }
}

double sim_time() { return g_state.time; }

std::string sim_dir() { return g_state.sim_dir; }
std::string last_error() { return g_state.last_error; }

void reset(const std::string& dir) {
  // The areas are reset after the plugins so that unloading a plugin still finds the registrations
  // it cleans up.
  plugins_reset();  // unloads every plugin while its registrations still exist
  datarefs_reset();
  datarefs_standard();
  loops_reset();
  commands_reset();
  menus_reset();
  display_reset();

  State& s = g_state;
  std::error_code ec;
  // Removes the folder made by the previous reset before choosing the new one.
  if (s.sim_dir_is_temporary && !s.sim_dir.empty()) std::filesystem::remove_all(s.sim_dir, ec);
  s.sim_dir_is_temporary = dir.empty();
  std::filesystem::path folder = dir.empty() ? std::filesystem::path(make_temp_dir()) : std::filesystem::path(dir);
  folder = std::filesystem::absolute(folder, ec);
  std::filesystem::create_directories(folder / "Output" / "preferences", ec);
  // Normalised and ending in a slash, so the paths built below can be formed by simple
  // concatenation.
  s.sim_dir = with_slash(folder.lexically_normal().string());
  s.prefs_path = s.sim_dir + "Output/preferences/X-Plane.prf";
  { std::ofstream truncate(s.sim_dir + "Log.txt", std::ios::trunc); }

  s.last_error.clear();
  s.features.clear();
  s.calling = -1;
  s.hz = 20;
  s.rate_base_time = 0;
  s.rate_base_frame = 0;
  s.frame = 0;
  s.time = 0;
  s.last_dispatch_time = 0;
  s.loop_calls = 0;
  s.log.clear();
  clear_mistakes();
  // From here on, only this thread passes on_main_thread.
  g_main_thread = std::this_thread::get_id();
  s.aircraft_file.clear();
  s.aircraft_path.clear();
  s.refusals = Refusals{};
  graphics_cache_forget();
  // Comes last because the editors need the simulator folder set above.
  plugins_add_editors();
}

void refuse(const Refusals& refusals) {
  State& s = state();
  s.refusals = refusals;
  // The editors leave, or come back when no longer refused.
  for (auto& p : s.plugins)
    if (p->editor) p->loaded = !refusals.editors;
}

Registrations registrations() {
  Registrations r;
  // A snapshot of counts taken at call time; nothing in it stays linked to the live registrations.
  r.flight_loops = live_loops();
  r.accessors = live_accessors();
  r.commands = command_count();
  r.command_handlers = command_handler_count();
  r.menus = live_menus();
  r.menu_items = live_menu_items();
  r.windows = static_cast<int>(windows().size());
  r.draw_callbacks = draw_callback_count();
  return r;
}

}  // namespace host
