#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <new>
#include <set>

#include "interior/acf_lines.h"
#include "interior/dirt_interior.h"
#include "interior/number_scan.h"

namespace qmw::dirt {

namespace {

constexpr const char* kWords[] = {
    "avatar",       "Shadow",      "Drawing_Surfaces", "Glass_",          "Lights_",    "Labels",
    "Label",        "Decals",      "Placard",          "Regmark",         "HUD",        "broken_windshield",
    "Bird_Strike",  "fan_blur",    "particles",        "Covers_Exterior", "Wing_",      "Wingbox",
    "Engines",      "Vertical_Tail", "Gear",           "Nose_Equipment",  "Rear_Cargo", "Antennas",
    "ADG",          "Weather_Radar", "Maintenance_Area", "FBO_",          "Fuel_Refuel", "NoseCone",
    "Oxygen_Pressure"};

// Attachment lines kept at most: a real aircraft has some thousands; a damaged file of
// kMaxAcfBytes of short lines could otherwise make the map take several times its size.
constexpr size_t kMaxAttachmentLines = size_t{1} << 18;

constexpr const char* kOffsetKeys[] = {"_v10_att_x_acf_prt_ref", "_v10_att_y_acf_prt_ref", "_v10_att_z_acf_prt_ref",
                                       "_v10_att_psi_ref",       "_v10_att_the_ref",       "_v10_att_phi_ref"};

// The signed decimal integer at the start of text; 0 without digits, false when it overflows.
bool leading_index(std::string_view text, int64_t& out) {
  out = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  if (p >= end || *p < '0' || *p > '9') return true;
  uint64_t magnitude = 0;
  auto res = std::from_chars(p, end, magnitude);
  if (res.ec != std::errc() || magnitude > static_cast<uint64_t>(INT64_MAX)) return false;
  out = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

bool offset_is_zero(const std::string& value) {
  const char* p = value.data();
  const char* end = p + value.size();
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  double v = 0.0;
  if (scan_double(p, end, v) == nullptr) v = 0.0;
  return std::fabs(v) < 1e-6;  // not a number fails this too
}

void examine(const std::string& path, uint64_t& size, int64_t& mtime) {
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(path, ec);
  size = ec ? 0 : static_cast<uint64_t>(bytes);
  const auto when = std::filesystem::last_write_time(path, ec);
  if (ec) {
    mtime = 0;
    return;
  }
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
  mtime = static_cast<int64_t>(ns / 10000000);
}

std::string base_name(const std::string& file) {
  const size_t cut = file.find_last_of("/\\");
  return cut == std::string::npos ? file : file.substr(cut + 1);
}

}  // namespace

bool is_interior_candidate(const std::string& file) {
  if (file.empty() || file.find('/') != std::string::npos || file.find('\\') != std::string::npos) return false;
  for (const char* word : kWords) {
    if (file.find(word) != std::string::npos) return false;
  }
  return file.size() > 4 && file.compare(file.size() - 4, 4, ".obj") == 0;
}

bool stays_in_objects(const std::string& file) {
  if (file.empty() || file[0] == '/' || file[0] == '\\') return false;
  if (file.size() >= 2 && file[1] == ':') return false;  // a drive letter
  size_t start = 0;
  while (start <= file.size()) {
    size_t stop = file.find_first_of("/\\", start);
    if (stop == std::string::npos) stop = file.size();
    if (file.compare(start, stop - start, "..") == 0) return false;
    start = stop + 1;
  }
  return true;
}

std::string acf_failure_text(const std::string& acf_path, const AcfObjects& objects) {
  const ReadResult& read = objects.acf_read;
  if (read.ok() || read.status == ReadStatus::Stopped) return {};
  return "cannot read " + acf_path + ": " + read_failure_text(read);
}

std::string objects_dir_of(const std::string& acf_path) {
  const size_t cut = acf_path.find_last_of("/\\");
  return (cut == std::string::npos ? std::string() : acf_path.substr(0, cut + 1)) + "objects/";
}

AcfObjects acf_objects(const std::string& acf_path, const std::string& objects_dir, const std::atomic<bool>* stop) {
  AcfObjects result;
  std::map<int64_t, std::map<std::string, std::string>> lines;
  size_t kept = 0;
  result.acf_read = read_acf_lines(acf_path, stop, [&](std::string_view line) {
    if (line.substr(0, 8) != "P _obja/") return true;
    const size_t slash = line.find('/', 8);
    const size_t blank = line.find(' ', 8);
    if (slash == std::string::npos || blank == std::string::npos || slash > blank) return true;
    int64_t index = 0;
    if (!leading_index(line.substr(8), index)) return true;
    size_t stop_at = line.size();
    while (stop_at > blank + 1 &&
           (line[stop_at - 1] == ' ' || line[stop_at - 1] == '\t' || line[stop_at - 1] == '\r')) {
      --stop_at;
    }
    std::string key(line.substr(slash + 1, blank - slash - 1));
    std::string value(line.substr(blank + 1, stop_at - blank - 1));
    const auto at = lines.find(index);
    if (at != lines.end()) {
      const auto it = at->second.find(key);
      if (it != at->second.end()) {
        it->second = std::move(value);  // a later line replaces the earlier value
        return true;
      }
    }
    if (kept >= kMaxAttachmentLines) return true;
    lines[index].emplace(std::move(key), std::move(value));
    ++kept;
    return true;
  });
  // Out of memory is no state of the aircraft's files: the whole cut fails and is reported.
  if (result.acf_read.status == ReadStatus::OutOfMemory) throw std::bad_alloc();
  // A .acf that cannot be read whole (not a regular file, too large, a stop request) lists
  // nothing: a part of its attachments would make a cut and a cache key of another aircraft.
  if (!result.acf_read.ok()) return result;
  examine(acf_path, result.acf_size, result.acf_mtime);
  std::set<std::string> taken;
  for (const auto& [index, keys] : lines) {
    const auto file_it = keys.find("_v10_att_file_stl");
    if (file_it == keys.end() || file_it->second.empty()) continue;
    const std::string& file = file_it->second;
    bool placed = true;
    for (const char* key : kOffsetKeys) {
      const auto it = keys.find(key);
      if (it != keys.end() && !offset_is_zero(it->second)) {
        placed = false;
        break;
      }
    }
    if (!placed || !taken.insert(file).second) continue;
    uint64_t size = 0;
    int64_t mtime = 0;
    // A glass text that leaves the objects folder is never opened; the cut reports it.
    if (!objects_dir.empty() && stays_in_objects(file)) examine(objects_dir + file, size, mtime);
    if (base_name(file) == "Glass_Exterior.obj") {
      result.glass = file;
      result.glass_size = size;
      result.glass_mtime = mtime;
    } else if (is_interior_candidate(file)) {
      result.objects.push_back({file, size, mtime});
    }
  }
  return result;
}

}  // namespace qmw::dirt
