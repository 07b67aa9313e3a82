#pragma once
// The aircraft's attached objects, the interior cut made of them and its cache file.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "common/files.h"
#include "interior/controls.h"
#include "interior/dirt_mesh.h"

namespace qmw::dirt {

struct AcfObject {
  std::string file;  // as written in the .acf, relative to the aircraft's "objects/" folder
  uint64_t size = 0;
  int64_t mtime = 0;  // units of 10 ms of the file clock; 0 when unreadable
  bool operator==(const AcfObject&) const = default;
};

struct AcfObjects {
  uint64_t acf_size = 0;  // the .acf itself: its centre of gravity shapes the cut
  int64_t acf_mtime = 0;
  ReadResult acf_read;  // how reading the .acf ended; nothing is listed unless it is ok
  std::vector<AcfObject> objects;
  std::string glass;
  uint64_t glass_size = 0;
  int64_t glass_mtime = 0;
};

struct InteriorCut {
  Vec3 cg{0.0f, 0.6096f, 9.6058f};
  bool has_windshield = false;
  Panes windshield;
  Panes carpet;
  Panes seats;
  Panes tables;
  FloorCut carpet_cut;
  FloorCut seat_cut;
  FloorCut table_cut;
  Mesh occluders;
  std::vector<AnimatedPart> parts;
  std::vector<Control> controls;
  std::vector<std::string> notes;
  std::string problem;
  bool from_cache = false;
  double seconds = 0.0;
  // Neither is stored in the cache file. A file of the aircraft that is there could not be
  // read (not a regular file, over a bound, a read error, out of memory): the cut is installed
  // for this session but never cached, so the next load cuts again.
  bool unread_files = false;
  // Why the .acf could not be read ("cannot read " + path + ": " + why); empty when it was.
  std::string acf_failure;
  bool operator==(const InteriorCut&) const = default;
};

inline constexpr float kMinPartSize = 0.25f;

// The .acf is read only when it is a regular file, at most kMaxAcfBytes of it, and lines longer
// than kMaxAcfLine are passed over; anything else reads as an unreadable .acf. A set stop flag
// ends the reading early. Throws std::bad_alloc when memory runs out.
AcfObjects acf_objects(const std::string& acf_path, const std::string& objects_dir,
                       const std::atomic<bool>* stop = nullptr);
bool is_interior_candidate(const std::string& file);
// True when a file text from the .acf stays inside the objects folder: not absolute, no "..".
bool stays_in_objects(const std::string& file);
// A set stop flag ends the cut early, between object files and stages; the cut then holds
// the problem "the interior cut was stopped" and is not whole. Running out of memory is no
// state of the aircraft's files: it throws std::bad_alloc, so such a cut is never cached.
InteriorCut cut_interior(const std::string& acf_path, const AcfObjects& objects,
                         const std::atomic<bool>* stop = nullptr);
uint64_t drop_small_parts(std::vector<AnimatedPart>& parts, float min_size);

// "cannot read " + the .acf path + ": " + why, when reading the .acf failed; else empty.
std::string acf_failure_text(const std::string& acf_path, const AcfObjects& objects);

// The .acf's folder (up to and including its last separator) + "objects/".
std::string objects_dir_of(const std::string& acf_path);

std::string interior_cache_key(const std::string& acf_path, const AcfObjects& objects);
std::string interior_cache_path(const std::string& root, const std::string& key);
// Writes a fresh file beside path and renames it over path once it is whole; a set stop flag
// ends the write, and the fresh file is removed.
bool write_interior_cache(const std::string& path, const std::string& key, const InteriorCut& cut,
                          const std::atomic<bool>* stop = nullptr);
// A set stop flag ends the read (between fields and between chunks of a mesh): false, and the
// cut untouched.
bool read_interior_cache(const std::string& path, const std::string& key, InteriorCut& cut,
                         const std::atomic<bool>* stop = nullptr);

}  // namespace qmw::dirt
