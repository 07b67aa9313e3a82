// Simulated time and flight loops.
#include <algorithm>
#include <cmath>

#include "host/host.h"
#include "host/state.h"

namespace host {
namespace {

// Works like menu_of. Destroyed loops keep their handles, so they are reported as destroyed, not
// as unknown.
FlightLoopRecord* loop_of(const void* id, const char* api) {
  if (!id) {
    mistake(std::string(api) + " with a null flight loop");
    return nullptr;
  }
  if (!state().loop_handles.count(id)) {
    mistake(std::string(api) + " with a flight loop that was never handed out");
    return nullptr;
  }
  auto* loop = static_cast<FlightLoopRecord*>(const_cast<void*>(id));
  if (!loop->alive) {
    mistake(std::string(api) + " with a flight loop that was destroyed");
    return nullptr;
  }
  return loop;
}

// Legacy loops are found by the callback and refcon pair among live legacy records; the first
// match wins.
FlightLoopRecord* legacy_loop(XPLMFlightLoop_f callback, void* refcon) {
  for (auto& loop : state().loops)
    if (loop->alive && loop->legacy && loop->callback == callback && loop->refcon == refcon) return loop.get();
  return nullptr;
}

// Creation time and frame are kept, so that a later non-relative schedule of a loop never yet
// called counts from its creation.
FlightLoopRecord& add_loop(int phase, XPLMFlightLoop_f callback, void* refcon, bool legacy) {
  State& s = state();
  s.loops.push_back(std::make_unique<FlightLoopRecord>());
  FlightLoopRecord& loop = *s.loops.back();
  loop.owner = s.calling;
  loop.phase = phase;
  loop.callback = callback;
  loop.refcon = refcon;
  loop.legacy = legacy;
  loop.anchor_time = s.time;
  loop.anchor_frame = s.frame;
  loop.scheduled_time = s.time;
  loop.created_time = s.time;
  loop.created_frame = s.frame;
  s.loop_handles.insert(&loop);
  return loop;
}

// A non-finite interval becomes 0, and due never fires a loop with interval 0. For example, a loop
// created at t=2 and never called, then scheduled at t=5 for 1.0 s and not relative to now, is
// anchored at 2, so it fires on the next frame. scheduled_time is reset only before the first
// call, because it feeds the first call's elapsed argument.
void schedule(FlightLoopRecord& loop, float interval, bool relative_to_now) {
  const State& s = state();
  loop.interval = std::isfinite(interval) ? interval : 0.0f;
  if (relative_to_now) {
    loop.anchor_time = s.time;
    loop.anchor_frame = s.frame;
  } else if (!loop.called) {
    // Never called: the interval counts from the loop's creation.
    loop.anchor_time = loop.created_time;
    loop.anchor_frame = loop.created_frame;
  } else {
    loop.anchor_time = loop.last_call_time;
    loop.anchor_frame = loop.last_call_frame;
  }
  if (!loop.called) loop.scheduled_time = s.time;
}

// A positive interval is in seconds after the anchor, and a negative one is in frames. For
// example, 0.1f is slightly above 0.1, and the tolerance lets it fire at t=0.1 after six 60 Hz
// frames. Frame counts round: -2.6 gives 3, and -0.3 rounds to 0, which max lifts to 1.
bool due(const FlightLoopRecord& loop) {
  const State& s = state();
  if (!loop.alive || loop.interval == 0) return false;
  if (loop.interval > 0) {
    // Intervals are floats: allow for their rounding against the frame clock.
    const double interval = loop.interval;
    return s.time >= loop.anchor_time + interval - (1e-6 + interval * 1e-6);
  }
  const long frames = std::max(1L, std::lround(-static_cast<double>(loop.interval)));
  return s.frame >= loop.anchor_frame + frames;
}

void call(FlightLoopRecord& loop) {
  State& s = state();
  // The first argument is the time since the previous call, or since scheduling for a first call.
  // The second is the time since the previous dispatch pass.
  const double since_call = s.time - (loop.called ? loop.last_call_time : loop.scheduled_time);
  const double since_loop = s.time - s.last_dispatch_time;
  float next = 0;
  {
    CallingScope scope(loop.owner);
    try {
      next = loop.callback(static_cast<float>(since_call), static_cast<float>(since_loop),
                           static_cast<int>(s.frame), loop.refcon);
    } catch (...) {
      mistake("an exception escaped from a flight loop of plugin " + std::to_string(loop.owner));
    }
  }
  // Counted even when the callback threw.
  ++s.loop_calls;
  if (!loop.alive) return;  // destroyed by its own callback
  loop.called = true;
  loop.last_call_time = s.time;
  loop.last_call_frame = s.frame;
  // The return value reschedules from now: 0 stops the loop, a positive value means seconds, a
  // negative value means frames.
  loop.interval = std::isfinite(next) ? next : 0.0f;
  loop.anchor_time = s.time;
  loop.anchor_frame = s.frame;
}

}  // namespace

void loops_reset() {
  State& s = state();
  s.loops.clear();
  s.loop_handles.clear();
}

// Leftover loops are only marked dead; their records and handles remain.
int loops_forget(int plugin_id) {
  int left = 0;
  for (auto& loop : state().loops) {
    if (loop->alive && loop->owner == plugin_id) {
      mistake("flight loop left registered by plugin " + std::to_string(plugin_id));
      loop->alive = false;
      ++left;
    }
  }
  return left;
}

int live_loops() {
  int n = 0;
  for (auto& loop : state().loops) n += loop->alive ? 1 : 0;
  return n;
}

// The before-flight-model phase runs first, then the after phase.
void loops_run_frame(double dt) {
  State& s = state();
  for (int phase : {xplm_FlightLoop_Phase_BeforeFlightModel, xplm_FlightLoop_Phase_AfterFlightModel}) {
    // Callbacks may create or destroy loops: walk a snapshot (records are never freed).
    std::vector<FlightLoopRecord*> snapshot;
    for (auto& loop : s.loops)
      if (loop->phase == phase) snapshot.push_back(loop.get());
    for (FlightLoopRecord* loop : snapshot)
      if (due(*loop)) call(*loop);
  }
  // Set after both phases, so every loop in one frame sees the same since-dispatch time.
  s.last_dispatch_time = s.time;
  (void)dt;
}

// Rebases the clock so earlier frames keep their times. For example, at frame 90 and 60 Hz
// (t=1.5), switching to 30 Hz puts frame 93 at 1.5 + 3/30 = 1.6.
void set_frame_rate(double hz) {
  State& s = state();
  if (!(hz > 0) || !std::isfinite(hz)) {
    mistake("set_frame_rate needs a positive rate");
    return;
  }
  s.rate_base_time = s.time;
  s.rate_base_frame = s.frame;
  s.hz = hz;
}

void run_frames(int n) {
  State& s = state();
  for (int k = 0; k < n; ++k) {
    ++s.frame;
    // Counting from the last rate change keeps long runs free of summed rounding.
    s.time = s.rate_base_time + static_cast<double>(s.frame - s.rate_base_frame) / s.hz;
    const double dt = 1.0 / s.hz;
    // Each frame runs in a fixed order: ground, commands, flight loops, display.
    ground_step(dt);
    commands_frame();
    loops_run_frame(dt);
    display_frame();
  }
}

void run_for(double seconds) {
  if (!(seconds > 0)) return;
  // The frame count is rounded. For example, 1.0 s at 60 Hz gives 60 frames, while 0.004 s gives
  // 0.24 frames, which rounds to none. A non-positive or NaN duration runs nothing.
  const int frames = static_cast<int>(std::lround(seconds * state().hz));
  run_frames(frames);
}

int flight_loop_calls() { return state().loop_calls; }

}  // namespace host

using host::FlightLoopRecord;

XPLM_API float XPLMGetElapsedTime(void) {
  return host::guarded("XPLMGetElapsedTime", 0.0f, [] { return static_cast<float>(host::state().time); });
}

XPLM_API int XPLMGetCycleNumber(void) {
  return host::guarded("XPLMGetCycleNumber", 0, [] { return static_cast<int>(host::state().frame); });
}

XPLM_API void XPLMRegisterFlightLoopCallback(XPLMFlightLoop_f inFlightLoop, float inInterval, void* inRefcon) {
  host::guarded_void("XPLMRegisterFlightLoopCallback", [&] {
    if (!inFlightLoop) {
      host::mistake("XPLMRegisterFlightLoopCallback with a null callback");
      return;
    }
    // Legacy loops always run before the flight model and are scheduled relative to now. A second
    // registration with the same callback and refcon adds another record, and unregistering or
    // rescheduling then reaches only the first.
    FlightLoopRecord& loop = host::add_loop(xplm_FlightLoop_Phase_BeforeFlightModel, inFlightLoop, inRefcon, true);
    host::schedule(loop, inInterval, true);
  });
}

XPLM_API void XPLMUnregisterFlightLoopCallback(XPLMFlightLoop_f inFlightLoop, void* inRefcon) {
  host::guarded_void("XPLMUnregisterFlightLoopCallback", [&] {
    FlightLoopRecord* loop = host::legacy_loop(inFlightLoop, inRefcon);
    if (!loop) {
      host::mistake("XPLMUnregisterFlightLoopCallback of a callback that is not registered");
      return;
    }
    // Marked dead only; the record and handle stay.
    loop->alive = false;
  });
}

XPLM_API void XPLMSetFlightLoopCallbackInterval(XPLMFlightLoop_f inFlightLoop, float inInterval,
                                                int inRelativeToNow, void* inRefcon) {
  host::guarded_void("XPLMSetFlightLoopCallbackInterval", [&] {
    FlightLoopRecord* loop = host::legacy_loop(inFlightLoop, inRefcon);
    if (!loop) {
      host::mistake("XPLMSetFlightLoopCallbackInterval of a callback that is not registered");
      return;
    }
    host::schedule(*loop, inInterval, inRelativeToNow != 0);
  });
}

XPLM_API XPLMFlightLoopID XPLMCreateFlightLoop(XPLMCreateFlightLoop_t* inParams) {
  return host::guarded<XPLMFlightLoopID>("XPLMCreateFlightLoop", nullptr, [&]() -> XPLMFlightLoopID {
    if (!inParams) {
      host::mistake("XPLMCreateFlightLoop with null parameters");
      return nullptr;
    }
    // Validation runs in this order: null, structSize, callback, phase. The refusal is checked
    // only after all of them pass.
    if (inParams->structSize != static_cast<int>(sizeof(XPLMCreateFlightLoop_t))) {
      host::mistake("XPLMCreateFlightLoop with structSize " + std::to_string(inParams->structSize));
      return nullptr;
    }
    if (!inParams->callbackFunc) {
      host::mistake("XPLMCreateFlightLoop with a null callback");
      return nullptr;
    }
    if (inParams->phase != xplm_FlightLoop_Phase_BeforeFlightModel &&
        inParams->phase != xplm_FlightLoop_Phase_AfterFlightModel) {
      host::mistake("XPLMCreateFlightLoop with phase " + std::to_string(inParams->phase));
      return nullptr;
    }
    if (host::state().refusals.flight_loops) return nullptr;
    // Created unscheduled: nothing runs until XPLMScheduleFlightLoop.
    return &host::add_loop(inParams->phase, inParams->callbackFunc, inParams->refcon, false);
  });
}

XPLM_API void XPLMDestroyFlightLoop(XPLMFlightLoopID inFlightLoopID) {
  host::guarded_void("XPLMDestroyFlightLoop", [&] {
    FlightLoopRecord* loop = host::loop_of(inFlightLoopID, "XPLMDestroyFlightLoop");
    if (loop) loop->alive = false;
  });
}

XPLM_API void XPLMScheduleFlightLoop(XPLMFlightLoopID inFlightLoopID, float inInterval, int inRelativeToNow) {
  host::guarded_void("XPLMScheduleFlightLoop", [&] {
    FlightLoopRecord* loop = host::loop_of(inFlightLoopID, "XPLMScheduleFlightLoop");
    // A bad handle is recorded as a mistake by loop_of, and nothing is scheduled.
    if (loop) host::schedule(*loop, inInterval, inRelativeToNow != 0);
  });
}
