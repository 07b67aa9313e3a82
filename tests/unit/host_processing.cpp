// The host's clock and flight loops: intervals in seconds and frames, the elapsed
// arguments, scheduling, and destruction.
#include <vector>

#include "XPLMProcessing.h"
#include "host_fixture.h"

namespace {

using qmw_test::HostTest;
using ProcessingTest = HostTest;

// One record per callback run: the two elapsed-time arguments and the counter exactly as the host
// passed them, plus the host's simulated time at that moment.
struct Call {
  float since_call, since_loop;
  int counter;
  double at;
};

// The state that record reaches through its refcon. next is returned from every call as the next
// interval. self is filled in by create so that the callback can destroy its own loop when
// destroy_self is set.
struct Loop {
  float next = 0.25f;
  std::vector<Call> calls;
  XPLMFlightLoopID self = nullptr;
  bool destroy_self = false;
};

// Shared callback for every loop in this file. It logs the call first, then may destroy its own
// loop from inside the callback, and still returns next; the destruction test expects no call
// after that.
float record(float since_call, float since_loop, int counter, void* refcon) {
  auto* loop = static_cast<Loop*>(refcon);
  loop->calls.push_back({since_call, since_loop, counter, host::sim_time()});
  if (loop->destroy_self) XPLMDestroyFlightLoop(loop->self);
  return loop->next;
}

// The refcon is the address of loop, so loop must outlive the flight loop. Tests destroy the loop
// before their Loop goes out of scope.
XPLMFlightLoopID create(Loop& loop, int phase = xplm_FlightLoop_Phase_AfterFlightModel) {
  XPLMCreateFlightLoop_t params = {static_cast<int>(sizeof params), phase, record, &loop};
  loop.self = XPLMCreateFlightLoop(&params);
  return loop.self;
}

// Later tests write the size as the literal 24 and expect a size of 20 to be refused, so the
// struct must stay 24 bytes.
static_assert(sizeof(XPLMCreateFlightLoop_t) == 24);

TEST_F(ProcessingTest, QuarterSecondLoopAtTwentyFramesPerSecondRunsEveryFifthFrame) {
  Loop loop;
  XPLMFlightLoopID id = create(loop);
  ASSERT_TRUE(id);
  // At the default 20 frames a second (since_loop is 0.05 below), ten frames bring the time to 0.5
  // s with no call.
  host::run_frames(10);
  EXPECT_TRUE(loop.calls.empty()) << "created loops wait to be scheduled";
  // Counted from now (0.5 s), the first call falls at 0.75 s, which is frame 15. It then repeats
  // every five frames: 15, 20, 25 and 30, the last at 1.5 s.
  XPLMScheduleFlightLoop(id, 0.25f, 1);
  host::run_frames(20);
  ASSERT_EQ(loop.calls.size(), 4u);
  for (std::size_t k = 0; k < loop.calls.size(); ++k) {
    EXPECT_FLOAT_EQ(loop.calls[k].since_call, 0.25f);
    EXPECT_FLOAT_EQ(loop.calls[k].since_loop, 0.05f);
    // The counter is the host's cycle number at the call, so it steps by 5 from 15.
    EXPECT_EQ(loop.calls[k].counter, 15 + 5 * static_cast<int>(k));
    EXPECT_DOUBLE_EQ(loop.calls[k].at, 0.75 + 0.25 * static_cast<double>(k));
  }
  // A host-wide count of callback runs, which matches this loop's four calls because it is the
  // only loop.
  EXPECT_EQ(host::flight_loop_calls(), 4);
  EXPECT_FLOAT_EQ(XPLMGetElapsedTime(), 1.5f);
  XPLMDestroyFlightLoop(id);
  EXPECT_TRUE(host::mistakes().empty());
}

TEST_F(ProcessingTest, IntervalsInFramesSecondsAndZero) {
  struct Case {
    float next;
    int frames;
    std::size_t calls;
  };
  // 10 fps: a negative interval counts frames, 0 stops after the first call.
  const Case cases[] = {{-1.0f, 10, 10}, {-3.0f, 10, 4}, {0.3f, 10, 4}, {0.0f, 10, 1}, {1.0f, 25, 3}};
  // Each case starts from a fresh host, and the rate is set after the reset. At 10 fps, -1 means
  // every frame (10 calls). -3 fires on frames 1, 4, 7 and 10 (4 calls). 0.3 s fires at 0.1, 0.4,
  // 0.7 and 1.0 (4 calls). 1.0 s over 2.5 s fires at 0.1, 1.1 and 2.1 (3 calls).
  for (const Case& c : cases) {
    host::reset();
    host::set_frame_rate(10);
    Loop loop;
    loop.next = c.next;
    // -1 makes the first call come on the next frame, and from then on the callback's returned
    // interval decides.
    XPLMScheduleFlightLoop(create(loop), -1.0f, 1);
    host::run_frames(c.frames);
    EXPECT_EQ(loop.calls.size(), c.calls) << "interval " << c.next;
    // Destroyed before loop, which the refcon points to, leaves scope at the end of the iteration.
    XPLMDestroyFlightLoop(loop.self);
  }
  EXPECT_TRUE(host::mistakes().empty());
}

TEST_F(ProcessingTest, SchedulingRelativeToTheLastCall) {
  Loop loop;
  loop.next = 0;  // runs once, then waits to be scheduled again
  XPLMFlightLoopID id = create(loop);
  XPLMScheduleFlightLoop(id, 0.1f, 1);
  host::run_frames(10);  // called at 0.1
  ASSERT_EQ(loop.calls.size(), 1u);
  XPLMScheduleFlightLoop(id, 0.5f, 0);  // 0.5 after that call: at 0.6
  // After the first run the time is 0.5 s. This frame only reaches 0.55, short of 0.6, so the
  // count stays at 1.
  host::run_frames(1);
  EXPECT_EQ(loop.calls.size(), 1u);
  host::run_frames(1);
  ASSERT_EQ(loop.calls.size(), 2u);
  EXPECT_DOUBLE_EQ(loop.calls[1].at, 0.6);
  EXPECT_FLOAT_EQ(loop.calls[1].since_call, 0.5f);
  XPLMScheduleFlightLoop(id, 0.5f, 1);  // from now (0.6): at 1.1
  // 0.45 s brings the time to 1.05, one frame short of the 1.1 target.
  host::run_for(0.45);
  EXPECT_EQ(loop.calls.size(), 2u);
  host::run_frames(1);
  EXPECT_EQ(loop.calls.size(), 3u);
  XPLMDestroyFlightLoop(id);

  // Not relative to now and never called: counted from the loop's creation.
  Loop late;
  late.next = 0;
  XPLMFlightLoopID late_id = create(late);
  host::run_for(1.0);
  // late was created at 1.1 s, so the target is 1.6. The clock already reads 2.1, so the loop is
  // overdue and runs on the very next frame.
  XPLMScheduleFlightLoop(late_id, 0.5f, 0);
  host::run_frames(1);
  EXPECT_EQ(late.calls.size(), 1u);
  XPLMDestroyFlightLoop(late_id);
  EXPECT_TRUE(host::mistakes().empty());
}

TEST_F(ProcessingTest, PhasesRunBeforeThenAfterTheFlightModel) {
  std::vector<int> order;
  auto before = [](float, float, int, void* r) -> float {
    static_cast<std::vector<int>*>(r)->push_back(0);
    return -1.0f;
  };
  auto after = [](float, float, int, void* r) -> float {
    static_cast<std::vector<int>*>(r)->push_back(1);
    return -1.0f;
  };
  // 24 equals sizeof(XPLMCreateFlightLoop_t), as the static_assert above pins. The after-phase
  // loop is created and scheduled first, yet the before-phase loop still runs first in each frame.
  XPLMCreateFlightLoop_t a = {24, xplm_FlightLoop_Phase_AfterFlightModel, after, &order};
  XPLMCreateFlightLoop_t b = {24, xplm_FlightLoop_Phase_BeforeFlightModel, before, &order};
  XPLMFlightLoopID ia = XPLMCreateFlightLoop(&a);
  XPLMFlightLoopID ib = XPLMCreateFlightLoop(&b);
  XPLMScheduleFlightLoop(ia, -1.0f, 1);
  XPLMScheduleFlightLoop(ib, -1.0f, 1);
  host::run_frames(2);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 0, 1}));
  // registrations counts live flight loops, and destroying both brings the count back to 0.
  EXPECT_EQ(host::registrations().flight_loops, 2);
  XPLMDestroyFlightLoop(ia);
  XPLMDestroyFlightLoop(ib);
  EXPECT_EQ(host::registrations().flight_loops, 0);
}

TEST_F(ProcessingTest, DestructionMistakesAndBadParameters) {
  Loop loop;
  loop.destroy_self = true;
  XPLMScheduleFlightLoop(create(loop), -1.0f, 1);
  // The callback destroys its loop during the first frame, so frames 2 and 3 make no call and
  // record no mistake.
  host::run_frames(3);
  EXPECT_EQ(loop.calls.size(), 1u) << "a loop that destroyed itself is not called again";
  EXPECT_TRUE(host::mistakes().empty());

  // Each of the next four steps is expected to be recorded as one mistake: destroying the same id
  // a second time, scheduling an address the host never handed out, a structSize of 20, and a null
  // callback.
  XPLMDestroyFlightLoop(loop.self);  // twice
  int never = 0;
  XPLMScheduleFlightLoop(&never, 1.0f, 1);
  XPLMCreateFlightLoop_t wrong_size = {20, 0, record, &loop};
  EXPECT_FALSE(XPLMCreateFlightLoop(&wrong_size));
  XPLMCreateFlightLoop_t no_callback = {24, 0, nullptr, &loop};
  EXPECT_FALSE(XPLMCreateFlightLoop(&no_callback));
  EXPECT_EQ(host::mistakes().size(), 4u);
}

// 60 frames at 60 fps is 1 s, and 2 s at 10 fps is 20 frames, giving 3.0 s and cycle 80 in total.
TEST_F(ProcessingTest, ElapsedTimeFollowsTheFrameRate) {
  host::set_frame_rate(60);
  host::run_frames(60);
  host::set_frame_rate(10);
  host::run_for(2.0);
  EXPECT_DOUBLE_EQ(host::sim_time(), 3.0);
  EXPECT_FLOAT_EQ(XPLMGetElapsedTime(), 3.0f);
  EXPECT_EQ(XPLMGetCycleNumber(), 80);
}

}  // namespace
