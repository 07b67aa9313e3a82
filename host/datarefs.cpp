// Datarefs: the simulator's own values and the accessors plugins register.
#include <algorithm>
#include <cstring>

#include "host/host.h"
#include "host/state.h"

namespace host {
namespace {

// The record behind a handle; null (after a mistake) for a null or foreign handle.
DatarefRecord* record_of(XPLMDataRef ref, const char* api) {
  // Handles are record addresses. Membership in dataref_handles is checked before the cast, so a
  // pointer this host never issued is rejected instead of dereferenced.
  if (!ref) {
    mistake(std::string(api) + " with a null dataref");
    return nullptr;
  }
  if (!state().dataref_handles.count(ref)) {
    mistake(std::string(api) + " with a dataref that was never handed out");
    return nullptr;
  }
  return static_cast<DatarefRecord*>(ref);
}

// A record that can be read now.
DatarefRecord* readable(XPLMDataRef ref, const char* api, int type) {
  // Only record_of reports mistakes. A record that is not good or lacks the asked type bit gives
  // null silently. type is a bitmask, so a Float|Double record passes for either.
  DatarefRecord* r = record_of(ref, api);
  if (!r || !r->good || !(r->type & type)) return nullptr;
  return r;
}

// writable applies every readable check first, then the writable flag.
DatarefRecord* writable(XPLMDataRef ref, const char* api, int type) {
  DatarefRecord* r = readable(ref, api, type);
  if (!r || !r->writable) return nullptr;
  return r;
}

// find also returns records that are not good (removed, orphaned or forgotten); each caller checks
// good itself.
DatarefRecord* find(const std::string& name) {
  auto it = state().dataref_names.find(name);
  return it == state().dataref_names.end() ? nullptr : it->second;
}

// The simulator's own datarefs that exist from start-up, with the simulator's types.
struct Standard {
  const char* name;
  XPLMDataTypeID type;
  bool writable;
};
// Records carrying both bits read and write as either float or double.
constexpr XPLMDataTypeID kFloatDouble = xplmType_Float | xplmType_Double;
// This table serves twice: datarefs_standard builds the start-up records from it, and sim_record
// restores a standard name's type and writability from it.
constexpr Standard kStandard[] = {
    {"sim/flightmodel/position/local_x", kFloatDouble, true},
    {"sim/flightmodel/position/local_y", kFloatDouble, true},
    {"sim/flightmodel/position/local_z", kFloatDouble, true},
    {"sim/flightmodel/position/psi", xplmType_Float, true},
    {"sim/flightmodel/position/theta", xplmType_Float, true},
    {"sim/flightmodel/position/phi", xplmType_Float, true},
    {"sim/graphics/view/view_x", xplmType_Float, false},
    {"sim/graphics/view/view_y", xplmType_Float, false},
    {"sim/graphics/view/view_z", xplmType_Float, false},
    {"sim/graphics/view/view_pitch", xplmType_Float, false},
    {"sim/graphics/view/view_heading", xplmType_Float, false},
    {"sim/graphics/view/view_roll", xplmType_Float, false},
    {"sim/graphics/view/view_is_external", xplmType_Int, false},
    {"sim/graphics/view/field_of_view_deg", xplmType_Float, false},
    {"sim/graphics/view/is_reverse_float_z", xplmType_Int, false},
    {"sim/graphics/view/acf_matrix", xplmType_FloatArray, false},
    {"sim/graphics/view/world_matrix", xplmType_FloatArray, false},
    {"sim/graphics/view/projection_matrix_3d", xplmType_FloatArray, false},
    {"sim/graphics/view/modelview_matrix", xplmType_FloatArray, false},
    {"sim/graphics/view/projection_matrix", xplmType_FloatArray, false},
    {"sim/graphics/view/viewport", xplmType_IntArray, false},
    {"sim/graphics/scenery/sun_pitch_degrees", xplmType_Float, false},
    {"sim/graphics/scenery/sun_heading_degrees", xplmType_Float, false},
};
// Where the sun stands until a scenario or test moves it: high in the south.
constexpr float kStartSunPitchDeg = 45.0f;
constexpr float kStartSunHeadingDeg = 180.0f;

// A linear scan by name; null for any name outside kStandard.
const Standard* standard(const std::string& name) {
  for (const Standard& s : kStandard)
    if (name == s.name) return &s;
  return nullptr;
}

// Find-or-create. A new record is added to datarefs, dataref_names and dataref_handles together.
// Its unique_ptr keeps the address, which is the handle, stable as the vector grows.
DatarefRecord& make(const std::string& name) {
  if (DatarefRecord* r = find(name)) return *r;
  State& s = state();
  s.datarefs.push_back(std::make_unique<DatarefRecord>());
  DatarefRecord* r = s.datarefs.back().get();
  r->name = name;
  s.dataref_names[name] = r;
  s.dataref_handles.insert(r);
  return *r;
}

// A simulator value for the test API: revives a removed or abandoned record as the
// simulator's own.
DatarefRecord& sim_record(const std::string& name, XPLMDataTypeID type) {
  DatarefRecord& r = make(name);
  // A live plugin accessor is returned untouched, and the set_ functions then route through write_
  // and its callbacks.
  if (r.accessor && r.good) return r;  // a plugin's own: the caller writes through it
  const Standard* own = standard(name);
  // A dead accessor, removed record or orphan is wiped, with callbacks and values reset.
  // Writability comes from the table for a standard name. Otherwise it is kept for a plain record
  // and is false for a former accessor. Example: an unregistered accessor with a name outside the
  // table comes back read-only.
  if (r.accessor || r.removed || r.orphaned) {
    const bool keep_writable = own ? own->writable : (!r.accessor && r.writable);
    r = DatarefRecord{};
    r.name = name;
    r.writable = keep_writable;
  }
  // Owner 0 is what datarefs_standard gives the simulator's records.
  r.owner = 0;
  if (own) {
    r.type = own->type;  // the simulator's type, whichever setter the test used
    return r;
  }
  const int scalar = xplmType_Int | xplmType_Float | xplmType_Double;
  // A scalar stays the type it was first given; the value is converted.
  if (!((r.type & scalar) && (type & scalar))) r.type = type;
  return r;
}

// All three fields are filled so a plain scalar reads alike through any getter. The int cast
// truncates toward zero, so 2.9 is stored as 2 in i.
void store_scalar(DatarefRecord& r, double value) {
  r.i = static_cast<int>(value);
  r.f = static_cast<float>(value);
  r.d = value;
}

template <class T>
int read_array(const std::vector<T>& values, T* out, int offset, int max, const char* api) {
  const int size = static_cast<int>(values.size());
  // A null buffer is a size query, answered before the offset and count are checked; get_floats,
  // get_ints and get_bytes rely on this.
  if (!out) return size;
  if (offset < 0 || max < 0) {
    mistake(std::string(api) + " with a negative offset or count");
    return 0;
  }
  if (offset >= size) return 0;
  // Example: 16 values, offset 10, max 8 gives min(8, 6) = 6 copied and returned.
  const int n = std::min(max, size - offset);
  std::copy_n(values.begin() + offset, n, out);
  return n;
}

template <class T>
void write_array(std::vector<T>& values, const T* in, int offset, int count, const char* api) {
  if (offset < 0 || count < 0 || (!in && count > 0)) {
    mistake(std::string(api) + " with a negative offset or count or a null buffer");
    return;
  }
  const int size = static_cast<int>(values.size());
  // The array never grows. Example: size 4, offset 2, count 5 writes 2 values and drops the rest;
  // an offset at or past the end writes nothing.
  if (offset >= size) return;
  const int n = std::min(count, size - offset);
  std::copy_n(in, n, values.begin() + offset);
}

}  // namespace

// After a reset, every earlier handle fails record_of, because dataref_handles no longer holds it.
void datarefs_reset() {
  State& s = state();
  s.datarefs.clear();
  s.dataref_names.clear();
  s.dataref_handles.clear();
}

// make reuses existing records, so calling this again resets only type, writability and owner. The
// sun angles are the only values it sets.
void datarefs_standard() {
  for (const Standard& s : kStandard) {
    DatarefRecord& r = make(s.name);
    r.type = s.type;
    r.writable = s.writable;
    r.owner = 0;
  }
  store_scalar(make("sim/graphics/scenery/sun_pitch_degrees"), kStartSunPitchDeg);
  store_scalar(make("sim/graphics/scenery/sun_heading_degrees"), kStartSunHeadingDeg);
}

int datarefs_forget(int plugin_id) {
  int left = 0;
  for (auto& r : state().datarefs) {
    // A forgotten accessor only loses good. It is neither removed nor orphaned, so XPLMFindDataRef
    // no longer returns it, while handles already held still pass record_of.
    if (r->accessor && r->good && r->owner == plugin_id) {
      mistake("dataref accessor \"" + r->name + "\" left registered by plugin " + std::to_string(plugin_id));
      r->good = false;
      ++left;
    }
  }
  return left;
}

int live_accessors() {
  int n = 0;
  for (auto& r : state().datarefs) n += (r->accessor && r->good) ? 1 : 0;
  return n;
}

// For a live accessor the value goes through write_int, whose false result (not writable, no write
// callback) is dropped. A plain record is stored directly, whatever its writable flag, so
// read-only simulator values can be set here.
void set_int(const std::string& name, int value) {
  DatarefRecord& r = sim_record(name, xplmType_Int);
  if (r.accessor) {
    write_int(name, value);
    return;
  }
  store_scalar(r, value);
}
void set_float(const std::string& name, float value) {
  DatarefRecord& r = sim_record(name, xplmType_Float);
  if (r.accessor) {
    write_float(name, value);
    return;
  }
  store_scalar(r, value);
}
void set_double(const std::string& name, double value) {
  DatarefRecord& r = sim_record(name, xplmType_Double);
  if (r.accessor) {
    write_double(name, value);
    return;
  }
  store_scalar(r, value);
}
// Unlike XPLMSetDatavi, this replaces the whole vector, so the size may change. For an accessor
// the values go through write_ints at offset 0.
void set_ints(const std::string& name, std::vector<int> values) {
  DatarefRecord& r = sim_record(name, xplmType_IntArray);
  if (r.accessor) {
    write_ints(name, values, 0);
    return;
  }
  r.vi = std::move(values);
}
void set_floats(const std::string& name, std::vector<float> values) {
  DatarefRecord& r = sim_record(name, xplmType_FloatArray);
  if (r.accessor) {
    write_floats(name, values, 0);
    return;
  }
  r.vf = std::move(values);
}
void set_bytes(const std::string& name, std::string bytes) {
  DatarefRecord& r = sim_record(name, xplmType_Data);
  if (r.accessor) {
    write_bytes(name, bytes.data(), 0, static_cast<int>(bytes.size()));
    return;
  }
  r.bytes = std::move(bytes);
}

// Both create the record if the name is new, with the record's default type.
void set_good(const std::string& name, bool good) {
  DatarefRecord& r = make(name);
  r.good = good;
}
void set_writable(const std::string& name, bool is_writable) {
  DatarefRecord& r = make(name);
  r.writable = is_writable;
}
// Only an existing record is touched. Clearing orphaned makes XPLMFindDataRef return null for the
// name, while held handles stay valid but not good.
void remove_dataref(const std::string& name) {
  if (DatarefRecord* r = find(name)) {
    r->good = false;
    r->removed = true;
    r->orphaned = false;
  }
}
// An orphan is created if absent. It is found by name but is not good, so reads through it give 0.
void orphan_dataref(const std::string& name) {
  DatarefRecord& r = make(name);
  r.good = false;
  r.removed = false;
  r.orphaned = true;
}

std::optional<int> get_int(const std::string& name) {
  DatarefRecord* r = find(name);
  // Unlike get_float and get_double, there is no conversion here: only records with the Int bit
  // answer.
  if (!r || !r->good || !(r->type & xplmType_Int)) return std::nullopt;
  return XPLMGetDatai(r);
}
std::optional<float> get_float(const std::string& name) {
  DatarefRecord* r = find(name);
  if (!r || !r->good) return std::nullopt;
  // Float is preferred, then Double, then Int. A Float|Double accessor is therefore read through
  // its read_f callback.
  if (r->type & xplmType_Float) return XPLMGetDataf(r);
  if (r->type & xplmType_Double) return static_cast<float>(XPLMGetDatad(r));
  if (r->type & xplmType_Int) return static_cast<float>(XPLMGetDatai(r));
  return std::nullopt;
}
std::optional<double> get_double(const std::string& name) {
  DatarefRecord* r = find(name);
  if (!r || !r->good) return std::nullopt;
  if (r->type & xplmType_Double) return XPLMGetDatad(r);
  if (r->type & xplmType_Float) return XPLMGetDataf(r);
  if (r->type & xplmType_Int) return XPLMGetDatai(r);
  return std::nullopt;
}
std::vector<float> get_floats(const std::string& name) {
  DatarefRecord* r = find(name);
  if (!r || !r->good || !(r->type & xplmType_FloatArray)) return {};
  // A size outside 1 to 1<<24 (16777216) yields an empty vector. The count returned by the second
  // call is clamped into 0..size before resizing.
  const int size = XPLMGetDatavf(r, nullptr, 0, 0);
  if (size <= 0 || size > (1 << 24)) return {};
  std::vector<float> values(static_cast<std::size_t>(size));
  const int n = XPLMGetDatavf(r, values.data(), 0, size);
  values.resize(static_cast<std::size_t>(std::clamp(n, 0, size)));
  return values;
}
std::vector<int> get_ints(const std::string& name) {
  DatarefRecord* r = find(name);
  if (!r || !r->good || !(r->type & xplmType_IntArray)) return {};
  const int size = XPLMGetDatavi(r, nullptr, 0, 0);
  if (size <= 0 || size > (1 << 24)) return {};
  std::vector<int> values(static_cast<std::size_t>(size));
  const int n = XPLMGetDatavi(r, values.data(), 0, size);
  values.resize(static_cast<std::size_t>(std::clamp(n, 0, size)));
  return values;
}
std::string get_bytes(const std::string& name) {
  DatarefRecord* r = find(name);
  if (!r || !r->good || !(r->type & xplmType_Data)) return {};
  const int size = XPLMGetDatab(r, nullptr, 0, 0);
  if (size <= 0 || size > (1 << 24)) return {};
  std::string bytes(static_cast<std::size_t>(size), '\0');
  const int n = XPLMGetDatab(r, bytes.data(), 0, size);
  bytes.resize(static_cast<std::size_t>(std::clamp(n, 0, size)));
  return bytes;
}

namespace {
DatarefRecord* companion_target(const std::string& name, int type) {
  DatarefRecord* r = find(name);
  // Requires good, writable and the type bit. No mistake is reported, so an unknown name gives a
  // quiet false.
  if (!r || !r->good || !r->writable || !(r->type & type)) return nullptr;
  return r;
}
}  // namespace

bool write_int(const std::string& name, int value) {
  DatarefRecord* r = companion_target(name, xplmType_Int);
  // An accessor without the matching write callback gives false, where XPLMSetDatai alone would do
  // nothing silently.
  if (!r || (r->accessor && !r->write_i)) return false;
  XPLMSetDatai(r, value);
  return true;
}
bool write_float(const std::string& name, float value) {
  DatarefRecord* r = companion_target(name, xplmType_Float);
  if (!r || (r->accessor && !r->write_f)) return false;
  XPLMSetDataf(r, value);
  return true;
}
bool write_double(const std::string& name, double value) {
  DatarefRecord* r = companion_target(name, xplmType_Double);
  if (!r || (r->accessor && !r->write_d)) return false;
  XPLMSetDatad(r, value);
  return true;
}
bool write_bytes(const std::string& name, const void* data, int offset, int count) {
  DatarefRecord* r = companion_target(name, xplmType_Data);
  // The arguments are checked here so a bad call returns false; write_array would report it as a
  // mistake instead.
  if (!r || (r->accessor && !r->write_b) || offset < 0 || count < 0 || (!data && count > 0)) return false;
  XPLMSetDatab(r, const_cast<void*>(data), offset, count);
  return true;
}
bool write_floats(const std::string& name, const std::vector<float>& values, int offset) {
  DatarefRecord* r = companion_target(name, xplmType_FloatArray);
  if (!r || (r->accessor && !r->write_vf) || offset < 0) return false;
  // XPLMSetDatavf takes a non-const pointer, so the callback gets a copy and not the caller's
  // vector.
  std::vector<float> copy = values;
  XPLMSetDatavf(r, copy.data(), offset, static_cast<int>(copy.size()));
  return true;
}
bool write_ints(const std::string& name, const std::vector<int>& values, int offset) {
  DatarefRecord* r = companion_target(name, xplmType_IntArray);
  if (!r || (r->accessor && !r->write_vi) || offset < 0) return false;
  std::vector<int> copy = values;
  XPLMSetDatavi(r, copy.data(), offset, static_cast<int>(copy.size()));
  return true;
}

}  // namespace host

using host::CallingScope;
using host::DatarefRecord;

XPLM_API XPLMDataRef XPLMFindDataRef(const char* inDataRefName) {
  return host::guarded<XPLMDataRef>("XPLMFindDataRef", nullptr, [&]() -> XPLMDataRef {
    if (!inDataRefName) {
      host::mistake("XPLMFindDataRef with a null name");
      return nullptr;
    }
    auto& names = host::state().dataref_names;
    auto it = names.find(inDataRefName);
    // An orphan (its owner went away) is still found, as the simulator finds it.
    if (it == names.end() || !(it->second->good || it->second->orphaned)) return nullptr;
    return it->second;
  });
}

XPLM_API int XPLMCanWriteDataRef(XPLMDataRef inDataRef) {
  return host::guarded("XPLMCanWriteDataRef", 0, [&] {
    DatarefRecord* r = host::record_of(inDataRef, "XPLMCanWriteDataRef");
    return (r && r->good && r->writable) ? 1 : 0;
  });
}

XPLM_API int XPLMIsDataRefGood(XPLMDataRef inDataRef) {
  return host::guarded("XPLMIsDataRefGood", 0, [&] {
    // Unlike record_of, a null or foreign handle gives 0 without a mistake.
    if (!inDataRef || !host::state().dataref_handles.count(inDataRef)) return 0;
    return static_cast<DatarefRecord*>(inDataRef)->good ? 1 : 0;
  });
}

XPLM_API XPLMDataTypeID XPLMGetDataRefTypes(XPLMDataRef inDataRef) {
  return host::guarded("XPLMGetDataRefTypes", 0, [&] {
    DatarefRecord* r = host::record_of(inDataRef, "XPLMGetDataRefTypes");
    // The type is reported even for a record that is no longer good.
    return r ? r->type : xplmType_Unknown;
  });
}

XPLM_API int XPLMCountDataRefs(void) {
  // The count includes records that are not good, as XPLMGetDataRefsByIndex does.
  return host::guarded("XPLMCountDataRefs", 0, [] { return static_cast<int>(host::state().datarefs.size()); });
}

XPLM_API void XPLMGetDataRefsByIndex(int offset, int count, XPLMDataRef* outDataRefs) {
  host::guarded_void("XPLMGetDataRefsByIndex", [&] {
    auto& all = host::state().datarefs;
    if (offset < 0 || count < 0 || (!outDataRefs && count > 0)) {
      host::mistake("XPLMGetDataRefsByIndex with a negative offset or count or a null buffer");
      return;
    }
    // Slots past the end get nullptr. Example: with 23 records, offset 20 and count 5 give 3
    // handles then 2 nulls. A count of 0 with a null buffer is accepted.
    for (int k = 0; k < count; ++k) {
      const auto index = static_cast<std::size_t>(offset) + static_cast<std::size_t>(k);
      outDataRefs[k] = index < all.size() ? all[index].get() : nullptr;
    }
  });
}

XPLM_API void XPLMGetDataRefInfo(XPLMDataRef inDataRef, XPLMDataRefInfo_t* outInfo) {
  host::guarded_void("XPLMGetDataRefInfo", [&] {
    DatarefRecord* r = host::record_of(inDataRef, "XPLMGetDataRefInfo");
    if (!r || !outInfo) return;
    if (outInfo->structSize != static_cast<int>(sizeof(XPLMDataRefInfo_t))) {
      host::mistake("XPLMGetDataRefInfo with structSize " + std::to_string(outInfo->structSize));
      return;
    }
    // name points into the record's own string, not into a copy.
    outInfo->name = r->name.c_str();
    outInfo->type = r->type;
    outInfo->writable = r->writable ? 1 : 0;
    outInfo->owner = r->owner;
  });
}

XPLM_API int XPLMGetDatai(XPLMDataRef inDataRef) {
  return host::guarded("XPLMGetDatai", 0, [&] {
    DatarefRecord* r = host::readable(inDataRef, "XPLMGetDatai", xplmType_Int);
    if (!r) return 0;
    // A plain record returns its stored field. An accessor without read_i reads as 0, and one with
    // it is called in its owner's CallingScope.
    if (!r->accessor) return r->i;
    if (!r->read_i) return 0;
    CallingScope scope(r->owner);
    return r->read_i(r->read_refcon);
  });
}

XPLM_API void XPLMSetDatai(XPLMDataRef inDataRef, int inValue) {
  host::guarded_void("XPLMSetDatai", [&] {
    DatarefRecord* r = host::writable(inDataRef, "XPLMSetDatai", xplmType_Int);
    if (!r) return;
    if (!r->accessor) {
      host::store_scalar(*r, inValue);
    } else if (r->write_i) {
      CallingScope scope(r->owner);
      r->write_i(r->write_refcon, inValue);
    }
  });
}

XPLM_API float XPLMGetDataf(XPLMDataRef inDataRef) {
  return host::guarded("XPLMGetDataf", 0.0f, [&] {
    DatarefRecord* r = host::readable(inDataRef, "XPLMGetDataf", xplmType_Float);
    if (!r) return 0.0f;
    if (!r->accessor) return r->f;
    if (!r->read_f) return 0.0f;
    CallingScope scope(r->owner);
    return r->read_f(r->read_refcon);
  });
}

XPLM_API void XPLMSetDataf(XPLMDataRef inDataRef, float inValue) {
  host::guarded_void("XPLMSetDataf", [&] {
    DatarefRecord* r = host::writable(inDataRef, "XPLMSetDataf", xplmType_Float);
    if (!r) return;
    if (!r->accessor) {
      host::store_scalar(*r, inValue);
    } else if (r->write_f) {
      CallingScope scope(r->owner);
      r->write_f(r->write_refcon, inValue);
    }
  });
}

XPLM_API double XPLMGetDatad(XPLMDataRef inDataRef) {
  return host::guarded("XPLMGetDatad", 0.0, [&] {
    DatarefRecord* r = host::readable(inDataRef, "XPLMGetDatad", xplmType_Double);
    if (!r) return 0.0;
    if (!r->accessor) return r->d;
    if (!r->read_d) return 0.0;
    CallingScope scope(r->owner);
    return r->read_d(r->read_refcon);
  });
}

XPLM_API void XPLMSetDatad(XPLMDataRef inDataRef, double inValue) {
  host::guarded_void("XPLMSetDatad", [&] {
    DatarefRecord* r = host::writable(inDataRef, "XPLMSetDatad", xplmType_Double);
    if (!r) return;
    if (!r->accessor) {
      host::store_scalar(*r, inValue);
    } else if (r->write_d) {
      CallingScope scope(r->owner);
      r->write_d(r->write_refcon, inValue);
    }
  });
}

XPLM_API int XPLMGetDatavi(XPLMDataRef inDataRef, int* outValues, int inOffset, int inMax) {
  return host::guarded("XPLMGetDatavi", 0, [&] {
    DatarefRecord* r = host::readable(inDataRef, "XPLMGetDatavi", xplmType_IntArray);
    if (!r) return 0;
    if (!r->accessor) return host::read_array(r->vi, outValues, inOffset, inMax, "XPLMGetDatavi");
    if (!r->read_vi) return 0;
    CallingScope scope(r->owner);
    return r->read_vi(r->read_refcon, outValues, inOffset, inMax);
  });
}

XPLM_API void XPLMSetDatavi(XPLMDataRef inDataRef, int* inValues, int inoffset, int inCount) {
  host::guarded_void("XPLMSetDatavi", [&] {
    DatarefRecord* r = host::writable(inDataRef, "XPLMSetDatavi", xplmType_IntArray);
    if (!r) return;
    if (!r->accessor) {
      host::write_array(r->vi, inValues, inoffset, inCount, "XPLMSetDatavi");
    } else if (r->write_vi) {
      CallingScope scope(r->owner);
      r->write_vi(r->write_refcon, inValues, inoffset, inCount);
    }
  });
}

XPLM_API int XPLMGetDatavf(XPLMDataRef inDataRef, float* outValues, int inOffset, int inMax) {
  return host::guarded("XPLMGetDatavf", 0, [&] {
    DatarefRecord* r = host::readable(inDataRef, "XPLMGetDatavf", xplmType_FloatArray);
    if (!r) return 0;
    if (!r->accessor) return host::read_array(r->vf, outValues, inOffset, inMax, "XPLMGetDatavf");
    if (!r->read_vf) return 0;
    CallingScope scope(r->owner);
    return r->read_vf(r->read_refcon, outValues, inOffset, inMax);
  });
}

XPLM_API void XPLMSetDatavf(XPLMDataRef inDataRef, float* inValues, int inoffset, int inCount) {
  host::guarded_void("XPLMSetDatavf", [&] {
    DatarefRecord* r = host::writable(inDataRef, "XPLMSetDatavf", xplmType_FloatArray);
    if (!r) return;
    if (!r->accessor) {
      host::write_array(r->vf, inValues, inoffset, inCount, "XPLMSetDatavf");
    } else if (r->write_vf) {
      CallingScope scope(r->owner);
      r->write_vf(r->write_refcon, inValues, inoffset, inCount);
    }
  });
}

XPLM_API int XPLMGetDatab(XPLMDataRef inDataRef, void* outValue, int inOffset, int inMaxBytes) {
  return host::guarded("XPLMGetDatab", 0, [&] {
    DatarefRecord* r = host::readable(inDataRef, "XPLMGetDatab", xplmType_Data);
    if (!r) return 0;
    if (!r->accessor) {
      // The bytes are copied into a vector so the read_array template serves strings too.
      std::vector<char> bytes(r->bytes.begin(), r->bytes.end());
      return host::read_array(bytes, static_cast<char*>(outValue), inOffset, inMaxBytes, "XPLMGetDatab");
    }
    if (!r->read_b) return 0;
    CallingScope scope(r->owner);
    return r->read_b(r->read_refcon, outValue, inOffset, inMaxBytes);
  });
}

XPLM_API void XPLMSetDatab(XPLMDataRef inDataRef, void* inValue, int inOffset, int inLength) {
  host::guarded_void("XPLMSetDatab", [&] {
    DatarefRecord* r = host::writable(inDataRef, "XPLMSetDatab", xplmType_Data);
    if (!r) return;
    if (!r->accessor) {
      std::vector<char> bytes(r->bytes.begin(), r->bytes.end());
      // write_array never grows, so bytes past the stored length are dropped, and the copy is then
      // written back.
      host::write_array(bytes, static_cast<const char*>(inValue), inOffset, inLength, "XPLMSetDatab");
      r->bytes.assign(bytes.begin(), bytes.end());
    } else if (r->write_b) {
      CallingScope scope(r->owner);
      r->write_b(r->write_refcon, inValue, inOffset, inLength);
    }
  });
}

XPLM_API XPLMDataRef XPLMRegisterDataAccessor(
    const char* inDataName, XPLMDataTypeID inDataType, int inIsWritable, XPLMGetDatai_f inReadInt,
    XPLMSetDatai_f inWriteInt, XPLMGetDataf_f inReadFloat, XPLMSetDataf_f inWriteFloat,
    XPLMGetDatad_f inReadDouble, XPLMSetDatad_f inWriteDouble, XPLMGetDatavi_f inReadIntArray,
    XPLMSetDatavi_f inWriteIntArray, XPLMGetDatavf_f inReadFloatArray, XPLMSetDatavf_f inWriteFloatArray,
    XPLMGetDatab_f inReadData, XPLMSetDatab_f inWriteData, void* inReadRefcon, void* inWriteRefcon) {
  return host::guarded<XPLMDataRef>("XPLMRegisterDataAccessor", nullptr, [&]() -> XPLMDataRef {
    if (!inDataName || !*inDataName) {
      host::mistake("XPLMRegisterDataAccessor with a null or empty name");
      return nullptr;
    }
    const std::string name = inDataName;
    if (inDataType == xplmType_Unknown) {
      host::mistake("XPLMRegisterDataAccessor \"" + name + "\" with no type");
      return nullptr;
    }
    // Only a good record blocks registration. A removed, orphaned or forgotten one is reused at
    // the same address, so handles found earlier now reach the new accessor.
    if (host::DatarefRecord* existing = host::find(name); existing && existing->good) {
      host::mistake("XPLMRegisterDataAccessor \"" + name + "\" which already exists");
      return nullptr;
    }
    DatarefRecord& r = host::make(name);
    // Resetting the record drops any values and flags left by its earlier life before the new
    // callbacks are set.
    r = DatarefRecord{};
    r.name = name;
    r.type = inDataType;
    r.writable = inIsWritable != 0;
    r.good = true;
    r.accessor = true;
    r.owner = host::state().calling;
    r.read_i = inReadInt;
    r.write_i = inWriteInt;
    r.read_f = inReadFloat;
    r.write_f = inWriteFloat;
    r.read_d = inReadDouble;
    r.write_d = inWriteDouble;
    r.read_vi = inReadIntArray;
    r.write_vi = inWriteIntArray;
    r.read_vf = inReadFloatArray;
    r.write_vf = inWriteFloatArray;
    r.read_b = inReadData;
    r.write_b = inWriteData;
    r.read_refcon = inReadRefcon;
    r.write_refcon = inWriteRefcon;
    // A type whose read callback is missing reads as 0, as in the simulator; a missing
    // read callback for every declared type is surely a mistake.
    const bool any_read = inReadInt || inReadFloat || inReadDouble || inReadIntArray || inReadFloatArray ||
                          inReadData;
    // This is reported, yet the handle is still returned and every read gives 0.
    if (!any_read) host::mistake("XPLMRegisterDataAccessor \"" + name + "\" without any read callback");
    return &r;
  });
}

XPLM_API void XPLMUnregisterDataAccessor(XPLMDataRef inDataRef) {
  host::guarded_void("XPLMUnregisterDataAccessor", [&] {
    DatarefRecord* r = host::record_of(inDataRef, "XPLMUnregisterDataAccessor");
    if (!r) return;
    if (!r->accessor || !r->good) {
      host::mistake("XPLMUnregisterDataAccessor of \"" + r->name + "\" which is not a registered accessor");
      return;
    }
    // A plugin other than the owner is reported but still unregisters it.
    if (r->owner != host::state().calling) {
      host::mistake("XPLMUnregisterDataAccessor of \"" + r->name + "\" by a plugin that did not register it");
    }
    r->good = false;  // handles found before stay valid but are no longer good
    r->orphaned = true;  // and the name still finds one, as in the simulator
  });
}
