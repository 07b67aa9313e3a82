#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "interior/acf_lines.h"
#include "interior/dirt_mesh.h"
#include "common/numbers.h"
#include "interior/number_scan.h"

namespace qmw::dirt {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A cursor over the fields of one line; it never looks past the line's end.
struct Fields {
  const char* p;
  const char* end;

  bool next(double& value) {
    while (p < end && is_blank(*p)) ++p;
    if (p >= end) return false;
    const char* behind = scan_double(p, end, value);
    if (behind == nullptr) return false;
    p = behind;
    return true;
  }

  // As next(double&), with a quicker road for the plain unsigned integers of index records.
  bool next_whole(double& value) {
    while (p < end && is_blank(*p)) ++p;
    if (p < end && *p >= '0' && *p <= '9') {
      uint64_t whole = 0;
      auto res = std::from_chars(p, end, whole);
      if (res.ec == std::errc() && (res.ptr == end || is_blank(*res.ptr))) {
        value = static_cast<double>(whole);
        p = res.ptr;
        return true;
      }
    }
    return next(value);
  }

  // A number that must fit a finite float; anything else does not parse.
  bool next(float& value) {
    double wide = 0.0;
    return next(wide) && finite_float(wide, value);
  }

  // A number that parses; `usable` says whether it fits a finite float ("nan", "inf" and
  // "1e39" parse but are not usable). An unusable number still takes its place in the record.
  bool next(float& value, bool& usable) {
    double wide = 0.0;
    if (!next(wide)) return false;
    if (!finite_float(wide, value)) {
      value = 0.0f;
      usable = false;
    }
    return true;
  }

  std::string_view token() {
    while (p < end && is_blank(*p)) ++p;
    const char* start = p;
    while (p < end && !is_blank(*p)) ++p;
    return {start, static_cast<size_t>(p - start)};
  }

  bool more() {
    while (p < end && is_blank(*p)) ++p;
    return p < end;
  }
};

struct TriRecord {
  int32_t offset;
  int32_t count;
  int32_t chain;
};

size_t step_bytes(const AnimOp& op) {
  return sizeof(AnimOp) + op.dataref.size() + op.trans_keys.size() * sizeof(op.trans_keys[0]) +
         op.rot_keys.size() * sizeof(op.rot_keys[0]);
}

// Reader state. The chain stack is kept as one vector of steps with the length of each
// outer level: pushing a copy of the top chain and popping it back is then only a mark.
struct Parser {
  Obj8 out;
  Chain steps;                 // the top chain
  std::vector<bool> step_bad;  // per step of the top chain: a number of it was unusable
  size_t bad_steps = 0;        // unusable steps in the top chain
  std::vector<bool> vertex_bad;  // per vertex: a number of it was unusable; empty while none was
  std::vector<size_t> marks;   // lengths of the outer chains, one per open level
  size_t overflow_depth = 0;   // ANIM_begin blocks nested past kMaxAnimDepth
  bool open_key = false;
  size_t open_step = 0;
  bool draw_disabled = false;
  std::vector<uint32_t> indices;
  std::vector<TriRecord> records;
  size_t chain_bytes = 0;      // bytes of chains copied so far
  size_t top_bytes = 0;        // bytes of the top chain
  size_t text_size = 0;

  bool in_anim() const { return !marks.empty() || overflow_depth > 0; }

  // An unusable step keeps its place, so later keys still reach the step they follow; only
  // the triangles under it are dropped (see tris).
  void add_step(AnimOp&& op, bool keyed, bool usable = true) {
    if (!in_anim() || steps.size() >= kMaxChainSteps) {
      if (keyed) open_key = false;
      return;
    }
    top_bytes += step_bytes(op);
    steps.push_back(std::move(op));
    step_bad.push_back(!usable);
    if (!usable) ++bad_steps;
    if (keyed) {
      open_key = true;
      open_step = steps.size() - 1;
    }
  }

  void mark_bad(size_t step) {
    if (step < step_bad.size() && !step_bad[step]) {
      step_bad[step] = true;
      ++bad_steps;
    }
  }

  void add_vertex(const ObjVertex& v, bool usable) {
    if (!usable && vertex_bad.empty()) vertex_bad.assign(out.vertices.size(), false);
    out.vertices.push_back(v);
    if (!vertex_bad.empty()) vertex_bad.push_back(!usable);
  }

  bool vertex_usable(uint32_t v) const { return vertex_bad.empty() || !vertex_bad[v]; }

  AnimOp* key_step(AnimKind kind) {
    if (!open_key || open_step >= steps.size()) return nullptr;
    AnimOp& op = steps[open_step];
    return op.kind == kind ? &op : nullptr;
  }

  void open_block() {
    open_key = false;
    if (marks.size() >= kMaxAnimDepth) {
      ++overflow_depth;
      return;
    }
    marks.push_back(steps.size());
  }

  void close_block() {
    open_key = false;
    if (overflow_depth > 0) {
      --overflow_depth;
      return;
    }
    if (marks.empty()) return;
    const size_t keep = marks.back();
    marks.pop_back();
    for (size_t i = keep; i < steps.size(); ++i) {
      top_bytes -= step_bytes(steps[i]);
      if (step_bad[i]) --bad_steps;
    }
    steps.resize(keep);
    step_bad.resize(keep);
  }

  void tris(Fields& f) {
    // Inside blocks nested too deep the chain is not known: such triangles are left out.
    if (draw_disabled || overflow_depth > 0) return;
    double offset = 0.0;
    double count = 0.0;
    if (!f.next(offset) || !f.next(count)) return;
    uint64_t o = 0;
    uint64_t c = 0;
    const uint64_t max32 = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    if (!whole_in_range(offset, max32, o) || !whole_in_range(count, max32, c)) return;
    // Under a step with an unusable number the triangles cannot be posed: they are dropped.
    if (bad_steps > 0) return;
    int32_t chain = -1;
    if (in_anim()) {
      if (out.chains.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) return;
      const size_t bytes = sizeof(Chain) + top_bytes;
      if (chain_bytes + bytes > kMaxChainBytes) return;  // a malformed file cannot copy chains forever
      chain_bytes += bytes;
      chain = static_cast<int32_t>(out.chains.size());
      out.chains.push_back(steps);
    }
    records.push_back({static_cast<int32_t>(o), static_cast<int32_t>(c), chain});
  }

  // The header's counts only size the vectors ahead, never beyond what the text can hold.
  void reserve(Fields& f) {
    double counts[4];
    for (double& c : counts) {
      if (!f.next_whole(c)) return;
    }
    uint64_t vertices = 0;
    uint64_t idx = 0;
    if (whole_in_range(counts[0], text_size / 18, vertices)) out.vertices.reserve(static_cast<size_t>(vertices));
    if (whole_in_range(counts[3], text_size / 2, idx)) indices.reserve(static_cast<size_t>(idx));
  }

  void line(const char* p, const char* end);
  void resolve();
};

bool keyword_is(std::string_view word, const char* key) { return word == key; }

void Parser::line(const char* p, const char* end) {
  Fields f{p, end};
  const std::string_view word = f.token();
  if (word.empty()) return;
  switch (word[0]) {
    case 'V':
      if (word.size() == 2 && word[1] == 'T') {
        ObjVertex v;
        float n[8];
        bool usable = true;
        for (float& x : n) {
          if (!f.next(x, usable)) return;
        }
        // A vertex with an unusable number keeps its slot, so later indices still meet
        // the vertices the file means; triangles that use it are dropped when resolved.
        if (usable) {
          v.pos = {n[0], n[1], n[2]};
          v.normal = {n[3], n[4], n[5]};
          v.s = n[6];
          v.t = n[7];
        }
        add_vertex(v, usable);
      }
      return;
    case 'I':
      if (keyword_is(word, "IDX10")) {
        double x = 0.0;
        while (f.next_whole(x)) {
          uint64_t index = 0;
          if (whole_in_range(x, std::numeric_limits<uint32_t>::max(), index)) {
            indices.push_back(static_cast<uint32_t>(index));
          }
        }
      } else if (keyword_is(word, "IDX")) {
        double x = 0.0;
        uint64_t index = 0;
        if (f.next_whole(x) && whole_in_range(x, std::numeric_limits<uint32_t>::max(), index)) {
          indices.push_back(static_cast<uint32_t>(index));
        }
      }
      return;
    case 'T':
      if (keyword_is(word, "TRIS")) tris(f);
      return;
    case 'P':
      if (keyword_is(word, "POINT_COUNTS")) reserve(f);
      return;
    case 'A':
      break;
    default:
      return;
  }
  if (keyword_is(word, "ATTR_draw_disable")) {
    draw_disabled = true;
  } else if (keyword_is(word, "ATTR_draw_enable")) {
    draw_disabled = false;
  } else if (word.substr(0, 5) != "ANIM_") {
    return;
  } else if (keyword_is(word, "ANIM_begin")) {
    open_block();
  } else if (keyword_is(word, "ANIM_end")) {
    close_block();
  } else if (!in_anim() || overflow_depth > 0) {
    return;  // steps outside every block, or inside blocks nested too deep, are ignored
  } else if (keyword_is(word, "ANIM_trans_begin")) {
    AnimOp op;
    op.kind = AnimKind::Translate;
    op.dataref = std::string(f.token());
    add_step(std::move(op), true);
  } else if (keyword_is(word, "ANIM_trans_key")) {
    AnimOp* op = key_step(AnimKind::Translate);
    float k[4];
    bool usable = true;
    if (op == nullptr || op->trans_keys.size() >= kMaxStepKeys) return;
    for (float& x : k) {
      if (!f.next(x, usable)) return;
    }
    if (!usable) mark_bad(open_step);
    op->trans_keys.push_back({k[0], {k[1], k[2], k[3]}});
    top_bytes += sizeof(op->trans_keys[0]);
  } else if (keyword_is(word, "ANIM_trans_end") || keyword_is(word, "ANIM_rotate_end")) {
    open_key = false;
  } else if (keyword_is(word, "ANIM_rotate_begin")) {
    float a[3];
    bool usable = true;
    if (!f.next(a[0], usable) || !f.more() || !f.next(a[1], usable) || !f.more() || !f.next(a[2], usable)) return;
    AnimOp op;
    op.kind = AnimKind::Rotate;
    op.axis = {a[0], a[1], a[2]};
    op.dataref = std::string(f.token());
    add_step(std::move(op), true, usable);
  } else if (keyword_is(word, "ANIM_rotate_key")) {
    AnimOp* op = key_step(AnimKind::Rotate);
    float k[2];
    bool usable = true;
    if (op == nullptr || op->rot_keys.size() >= kMaxStepKeys) return;
    if (!f.next(k[0], usable) || !f.next(k[1], usable)) return;
    if (!usable) mark_bad(open_step);
    op->rot_keys.push_back({k[0], k[1]});
    top_bytes += sizeof(op->rot_keys[0]);
  } else if (keyword_is(word, "ANIM_trans")) {
    float n[8];
    int got = 0;
    bool usable = true;
    while (got < 8 && f.next(n[got], usable)) ++got;
    if (got < 6) return;
    AnimOp op;
    op.kind = AnimKind::Translate;
    const std::string_view ref = got == 8 ? f.token() : std::string_view();
    if (got == 8 && !ref.empty() && ref != "none" && n[6] != n[7]) {
      op.dataref = std::string(ref);
      op.trans_keys = {{n[6], {n[0], n[1], n[2]}}, {n[7], {n[3], n[4], n[5]}}};
    } else {
      op.trans_keys = {{0.0f, {n[0], n[1], n[2]}}};
    }
    add_step(std::move(op), false, usable);
  } else if (keyword_is(word, "ANIM_rotate")) {
    float n[7];
    int got = 0;
    bool usable = true;
    while (got < 7 && f.next(n[got], usable)) ++got;
    if (got < 5) return;
    AnimOp op;
    op.kind = AnimKind::Rotate;
    op.axis = {n[0], n[1], n[2]};
    const std::string_view ref = got == 7 ? f.token() : std::string_view();
    if (got == 7 && !ref.empty() && ref != "none" && n[5] != n[6]) {
      op.dataref = std::string(ref);
      op.rot_keys = {{n[5], n[3]}, {n[6], n[4]}};
    } else {
      op.rot_keys = {{0.0f, n[3]}};
    }
    add_step(std::move(op), false, usable);
  } else if (keyword_is(word, "ANIM_hide") || keyword_is(word, "ANIM_show")) {
    float lo = 0.0f;
    float hi = 0.0f;
    bool usable = true;
    if (!f.next(lo, usable) || !f.next(hi, usable)) return;
    AnimOp op;
    op.kind = word == "ANIM_hide" ? AnimKind::Hide : AnimKind::Show;
    op.lo = lo;
    op.hi = hi;
    op.dataref = std::string(f.token());
    add_step(std::move(op), false, usable);
  }
}

void Parser::resolve() {
  const uint32_t n = static_cast<uint32_t>(std::min<size_t>(out.vertices.size(), std::numeric_limits<uint32_t>::max()));
  const uint64_t length = indices.size();
  // Records may reuse one index range; real files do so rarely, but a malformed file could
  // make a few bytes of TRIS records resolve the same range without end. Stop past this.
  const uint64_t most = length + kMaxExtraTriangles;
  uint64_t total = 0;
  for (const TriRecord& r : records) total += static_cast<uint32_t>(r.count) / 3;
  const size_t room = static_cast<size_t>(std::min<uint64_t>(total, std::min<uint64_t>(most, length / 3 + records.size())));
  out.triangles.reserve(room);
  out.chain_of.reserve(room);
  out.animated.reserve(room);
  for (const TriRecord& r : records) {
    if (out.triangles.size() >= most) break;
    // Offsets and counts are below 2^31, so these sums cannot wrap in 64 bits.
    const uint64_t first = static_cast<uint32_t>(r.offset);
    const uint64_t stop = first + static_cast<uint32_t>(r.count);
    for (uint64_t j = first + 2; j < stop; j += 3) {
      if (j >= length) break;
      const uint32_t a = indices[j - 2];
      const uint32_t b = indices[j - 1];
      const uint32_t c = indices[j];
      if (std::max(a, std::max(b, c)) >= n) continue;
      if (!vertex_usable(a) || !vertex_usable(b) || !vertex_usable(c)) continue;
      if (out.triangles.size() >= most) break;
      out.triangles.push_back({a, b, c});
      out.animated.push_back(r.chain >= 0);
      out.chain_of.push_back(r.chain);
    }
  }
}

}  // namespace

Obj8 parse_obj8(std::string_view text) {
  Parser parser;
  parser.text_size = text.size();
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* line_end = nl != nullptr ? nl : end;
    const char* a = p;
    const char* b = line_end;
    while (a < b && is_blank(*a)) ++a;
    while (b > a && (is_blank(b[-1]) || b[-1] == '\r')) --b;
    if (a < b) parser.line(a, b);
    p = nl != nullptr ? nl + 1 : end;
  }
  parser.resolve();
  return std::move(parser.out);
}

namespace {

constexpr size_t kMaxObjectBytes = size_t{1} << 30;  // far above any aircraft's largest object
// A FIFO in an object's place is read until its writer closes it; one that brings nothing
// for this long is given up. A stop request ends the wait at once.
constexpr int kFifoPatienceMs = 30000;

}  // namespace

bool load_obj8(const std::string& path, Obj8& out, std::string* error, const std::atomic<bool>* stop,
               ReadResult* read) {
  ReadResult result;
  try {
    std::string text;
    ReadBounds bounds;
    bounds.max_bytes = kMaxObjectBytes;
    bounds.stop = stop;
    bounds.fifo_patience_ms = kFifoPatienceMs;
    result = read_file(path, bounds, text);
    if (result.ok()) out = parse_obj8(text);
  } catch (const std::bad_alloc&) {
    // Out of memory for a huge object: it counts as unreadable, this time.
    result.status = ReadStatus::OutOfMemory;
  } catch (...) {
    result.status = ReadStatus::ReadError;
    result.error = EIO;
  }
  if (read != nullptr) *read = result;
  if (!result.ok()) {
    if (error != nullptr) *error = "cannot read " + path;
    out = Obj8{};
    return false;
  }
  if (out.vertices.empty() || out.triangles.empty()) {
    if (error != nullptr) *error = "no geometry in " + path;
    return false;
  }
  return true;
}

bool read_cg_from_acf(const std::string& acf_path, float cg[3], const std::atomic<bool>* stop,
                      ReadResult* read) try {
  float y = 0.0f;
  float z = 0.0f;
  bool have_y = false;
  bool have_z = false;
  // The rest of the line as strtof reads it, 0 when it holds no number.
  auto value_of = [](std::string_view text, size_t from) { return read_float(text.substr(from)).value; };
  // Both values are usually found near the top, and reading stops there; a file that cannot
  // be read to them (not a regular file, too large, a stop request) gives no centre.
  const ReadResult result = read_acf_lines(acf_path, stop, [&](std::string_view line) {
    if (line.substr(0, 11) == "P acf/_cgY ") {
      y = value_of(line, 11);
      have_y = true;
    } else if (line.substr(0, 11) == "P acf/_cgZ ") {
      z = value_of(line, 11);
      have_z = true;
    }
    return !(have_y && have_z);
  });
  if (read != nullptr) *read = result;
  if (!have_y || !have_z || !std::isfinite(y) || !std::isfinite(z)) return false;
  cg[0] = 0.0f;
  cg[1] = y * 0.3048f;
  cg[2] = z * 0.3048f;
  return true;
} catch (...) {
  if (read != nullptr) read->status = ReadStatus::OutOfMemory;
  return false;
}

}  // namespace qmw::dirt
