/*
 * Watches the cockpit controls' datarefs and counts deliberate touches. bind resolves each
 * control's dataref and its optional "_snd" companion. tick accumulates frame time and, at most
 * once per sample interval, compares each value with the previous sample, deciding by control kind
 * (or by a sound-dataref change) whether the movement counts, subject to a debounce. drain_lines
 * moves the per-control counts into JSON lines and zeroes them, while touches_total keeps growing
 * until bind or unbind.
 */
#include "interior/touches.h"

#include <algorithm>
#include <cmath>

#include "common/dataref.h"
#include "record/json.h"

namespace qmw {

namespace {

constexpr float kSampleEvery = 0.05f;
constexpr float kStillBeforeTurn = 1.0f;
constexpr float kDebounce = 0.2f;
constexpr float kChanged = 0.000001f;
// Cap on one control's count per drain. Touches above it are lost, because the counter is zeroed
// at the same time.
constexpr uint32_t kMostPerLine = 120;

}  // namespace

// Replaces any previous bindings. Each new Watched is unprimed, so the first sample after bind
// only records starting values.
void Touches::bind(const std::vector<dirt::Control>& controls) {
  watched.clear();
  touches_total = 0;
  for (const dirt::Control& control : controls) {
    // The simulator keeps a dataref whose owner went away as an orphan that reads 0: watched,
    // it would prime at 0 and count false touches when the values come back.
    XPLMDataRef ref = XPLMFindDataRef(control.name.c_str());
    if (ref == nullptr || XPLMIsDataRefGood(ref) == 0) continue;
    Watched w;
    w.control = control;
    w.ref = ref;
    XPLMDataRef snd = XPLMFindDataRef((control.name + "_snd").c_str());
    w.snd_ref = snd != nullptr && XPLMIsDataRefGood(snd) != 0 ? snd : nullptr;
    watched.push_back(std::move(w));
  }
}

void Touches::unbind() {
  watched.clear();
  touches_total = 0;
}

void Touches::tick(float dt) {
  // The whole accumulated time becomes the step, so the timers follow real time even when frames
  // are long. Example: two frames of 0.03 give a sample with step 0.06.
  const float acc = since_sample + dt;
  if (acc < kSampleEvery) {
    since_sample = acc;
    return;
  }
  since_sample = 0.0f;
  const float step = acc;
  for (Watched& w : watched) {
    const float snd = w.snd_ref != nullptr ? read_number(w.snd_ref) : 0.0f;
    const float v = read_number(w.ref);
    // The first sample also fixes rest_value, which stays the baseline for keys afterwards.
    if (!w.primed) {
      w.primed = true;
      w.last_value = v;
      w.rest_value = v;
      w.last_snd = snd;
      continue;
    }
    w.still_time += step;
    w.since_touch += step;
    const bool changed = std::fabs(v - w.last_value) > kChanged;
    const bool snd_changed = w.snd_ref != nullptr && snd != w.last_snd;
    w.last_snd = snd;
    bool candidate = false;
    // A change of the sound dataref makes a candidate for any kind, even if the value did not
    // move. The still timer and last value are updated only when the value also changed.
    if (snd_changed) {
      candidate = true;
      if (changed) {
        w.still_time = 0.0f;
        w.last_value = v;
      }
    } else if (changed) {
      switch (w.control.kind) {
        case dirt::ControlKind::Switch:
          candidate = true;
          break;
        case dirt::ControlKind::Knob:
        case dirt::ControlKind::Lever:
          candidate = w.still_time >= kStillBeforeTurn;  // a continuous turn counts once, at its start
          break;
        case dirt::ControlKind::Key:
        default:
          // A key counts when it leaves its rest position, not when it returns.
          candidate = std::fabs(w.last_value - w.rest_value) <= kChanged && std::fabs(v - w.rest_value) > kChanged;
          break;
      }
      // Every change restarts the still timer, so a knob turned continuously stays below
      // kStillBeforeTurn until it rests.
      w.still_time = 0.0f;
      w.last_value = v;
    }
    // since_touch starts at kDebounce in Watched, so the first real touch after priming can count
    // immediately.
    if (candidate && w.since_touch >= kDebounce) {
      ++w.touches;
      ++touches_total;
      w.since_touch = 0.0f;
    }
  }
}

// Packs the pending counts into lines of the form {"controls":[...]}. A new line is started when
// the next item would push the current one past max_bytes. An item is never split, so one larger
// than max_bytes still goes out alone on its own line.
std::vector<std::string> Touches::drain_lines(std::size_t max_bytes) {
  std::vector<std::string> lines;
  std::string items;
  auto finish = [&] {
    if (items.empty()) return;
    lines.push_back("{\"controls\":[" + items + "]}");
    items.clear();
  };
  for (Watched& w : watched) {
    if (w.touches == 0) continue;
    const uint32_t n = std::min(w.touches, kMostPerLine);
    w.touches = 0;
    JsonObject item;
    item.add("id", w.control.name.c_str()).add("kind", dirt::kind_name(w.control.kind)).raw("n", std::to_string(n));
    const std::string text = item.close();
    if (!items.empty()) {
      if (items.size() + text.size() + 17 > max_bytes) {
        finish();
      } else {
        items.push_back(',');
      }
    }
    items += text;
  }
  finish();
  return lines;
}

}  // namespace qmw
