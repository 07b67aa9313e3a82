/*
 * Decides whether the loaded user aircraft is the CL650 and, if so, binds its four identity
 * datarefs. on_plane_loaded checks the ICAO code and the .acf path, then tries resolve. If the
 * datarefs are not registered yet, tick retries once per second and on_datarefs_added retries at
 * once. identity answers only while the handles are bound, and shared_cockpit reads its datarefs
 * afresh on each call once the aircraft is known to be the CL650. on_plane_unloaded and reset drop
 * everything.
 */
#include "plugin/aircraft.h"

#include <cctype>
#include <vector>

#include "XPLMPlanes.h"
#include "common/dataref.h"
#include "common/log.h"

namespace qmw {
namespace {

// The aircraft's identity texts are short; a dataref that claims more is not trusted further.
constexpr int kMaxTextBytes = 65536;

// The cast avoids undefined behaviour when std::isspace is given a negative char.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Text that is all white space comes back empty.
std::string trimmed(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && is_space(text[begin])) ++begin;
  while (end > begin && is_space(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Case-insensitive substring match on either spelling.
bool names_cl650(const std::string& name) {
  const std::string low = lower(name);
  return low.find("cl650") != std::string::npos || low.find("challenger 650") != std::string::npos ||
         low.find("challenger650") != std::string::npos;
}

// Gives 0 when usable() rejects the handle, instead of reading it.
int read_int(XPLMDataRef ref) { return usable(ref) ? XPLMGetDatai(ref) : 0; }

}  // namespace

// The trimmed, lowercased ICAO code must equal "cl60" before the path is looked at. Either
// separator splits the path. Example: "Aircraft/Challenger 650/CL650.acf" gives the file
// "CL650.acf" and the folder "Challenger 650". A path with no separator, or one starting with a
// separator, yields no folder.
bool is_cl650(const std::string& icao, const std::string& acf_path) {
  if (lower(trimmed(icao)) != "cl60") return false;
  const size_t last = acf_path.find_last_of("/\\");
  const std::string file = last == std::string::npos ? acf_path : acf_path.substr(last + 1);
  std::string folder;
  if (last != std::string::npos && last > 0) {
    const size_t before = acf_path.find_last_of("/\\", last - 1);
    folder = before == std::string::npos ? acf_path.substr(0, last) : acf_path.substr(before + 1, last - before - 1);
  }
  return names_cl650(file) || names_cl650(folder);
}

// A first call with no buffer asks for the size, which is capped at kMaxTextBytes. The extra
// zeroed byte guarantees termination, and the text ends at the first NUL.
std::string read_text(XPLMDataRef ref) {
  if (ref == nullptr) return {};
  int size = XPLMGetDatab(ref, nullptr, 0, 0);
  if (size <= 0) return {};
  if (size > kMaxTextBytes) size = kMaxTextBytes;
  std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
  const int got = XPLMGetDatab(ref, buffer.data(), 0, size);
  if (got <= 0) return {};
  buffer[static_cast<size_t>(size)] = '\0';
  return trimmed(std::string(buffer.data()));
}

// Old handles are dropped before detection so a previous aircraft's datarefs are never read. The
// return value is true for the CL650 even when resolve has not succeeded yet.
bool Aircraft::on_plane_loaded() {
  bound = false;
  retry_timer = 0;
  drop_handles();
  char file_name[256] = {};
  char path[512] = {};
  XPLMGetNthAircraftModel(0, file_name, path);
  // Forced terminators keep the fixed buffers usable as C strings whatever the simulator wrote
  // into them.
  file_name[sizeof file_name - 1] = '\0';
  path[sizeof path - 1] = '\0';
  if (file_name[0] == '\0') {
    cl650 = false;
    log_debug("no aircraft loaded yet");
    return false;
  }
  const std::string icao = read_text(XPLMFindDataRef("sim/aircraft/view/acf_ICAO"));
  cl650 = is_cl650(icao, path);
  if (!cl650) {
    log_info("aircraft " + log_escaped(file_name) + " (ICAO " + (icao.empty() ? "?" : log_escaped(icao)) +
             ") is not the CL650: dormant");
    return false;
  }
  log_info("CL650 loaded from " + log_escaped(path));
  if (!resolve()) log_info("identity datarefs not registered yet: waiting for DATAREFS_ADDED");
  return true;
}

void Aircraft::on_plane_unloaded() {
  if (cl650) log_info("CL650 unloaded: dormant");
  cl650 = false;
  bound = false;
  drop_handles();
}

void Aircraft::reset() {
  cl650 = false;
  bound = false;
  retry_timer = 0;
  drop_handles();
}

// All four handles must be usable; otherwise the partial set is dropped, so bound is never true
// with some handles missing.
bool Aircraft::resolve() {
  uuid_ref = XPLMFindDataRef("CL650/afm/cur/uuid");
  reg_ref = XPLMFindDataRef("CL650/afm/cur/reg");
  msn_ref = XPLMFindDataRef("CL650/afm/cur/msn");
  selcal_ref = XPLMFindDataRef("CL650/afm/cur/selcal");
  if (!handles_good()) {
    bound = false;
    drop_handles();
    return false;
  }
  bound = true;
  if (auto id = identity()) {
    log_info("airframe " + log_escaped(id->uuid) + " (" + log_escaped(id->reg) + ", MSN " + std::to_string(id->msn) +
             ", SELCAL " + log_escaped(id->selcal) + ")");
  }
  return true;
}

// Being bound is not enough: the handles are re-checked on every call.
bool Aircraft::resolved() const { return bound && handles_good(); }

bool Aircraft::handles_good() const { return usable(uuid_ref) && usable(reg_ref) && usable(msn_ref) && usable(selcal_ref); }

void Aircraft::drop_handles() {
  uuid_ref = nullptr;
  reg_ref = nullptr;
  msn_ref = nullptr;
  selcal_ref = nullptr;
}

std::optional<Identity> Aircraft::identity() const {
  if (!cl650 || !bound || !handles_good()) return std::nullopt;
  Identity id;
  id.uuid = read_text(uuid_ref);
  id.reg = read_text(reg_ref);
  id.msn = XPLMGetDatai(msn_ref);
  id.selcal = read_text(selcal_ref);
  return id;
}

// Runs only while the CL650 is loaded and not yet resolved. Example: with dt 0.4, the retry
// happens on the third tick, when the timer reaches 1.2, and the timer then restarts from 0.
void Aircraft::tick(float dt) {
  if (!cl650 || resolved()) return;
  retry_timer += dt;
  if (retry_timer >= 1.0f) {
    retry_timer = 0;
    resolve();
  }
}

void Aircraft::on_datarefs_added() {
  if (cl650 && !resolved()) resolve();
}

// Returns a default state unless the CL650 is loaded and is_active reads non-zero. The remaining
// fields read 0 or empty text when their dataref is not found.
SharedCockpit Aircraft::shared_cockpit() const {
  SharedCockpit state;
  if (!cl650) return state;
  XPLMDataRef active = find_good("CL650/shared_ckpt/is_active");
  if (active == nullptr || XPLMGetDatai(active) == 0) return state;
  state.is_active = true;
  state.is_guest = read_int(find_good("CL650/shared_ckpt/is_guest")) != 0;
  state.my_name = read_text(find_good("CL650/shared_ckpt/my_name"));
  state.my_role = read_int(find_good("CL650/shared_ckpt/my_role"));
  state.my_pilot_seat = read_int(find_good("CL650/shared_ckpt/my_pilot_seat"));
  state.my_zone = read_int(find_good("CL650/shared_ckpt/my_zone"));
  return state;
}

}  // namespace qmw
