// Waits, delayed calls and time scale at a fixed step: every count here is exact.
#include "platform/scene.h"
#include "support/engine_fixture.h"

namespace gs::testing {
namespace {

// Checks on which exact frame a wait or a delayed call comes due. Waiter's routines write down the
// frame number at each resume, and Ping counts the delayed calls. A test notes the current frame,
// starts a routine or an invoke, runs a known number of frames and compares. The last tests do the
// same around deactivation and destruction, where the world's routine count shows what has ended.
class Waiter : public Component {
public:
    std::vector<int64_t> resumed;  // frame numbers
    int calls = 0;
    void Ping() { ++calls; }
    Routine every(float s, int n) {
        for (int i = 0; i < n; ++i) {
            co_await seconds(s);
            resumed.push_back(time::frame_count());
        }
    }
    Routine real(double s) {
        co_await seconds_realtime(s);
        resumed.push_back(time::frame_count());
    }
    // The end of frame is written as a negative number, so the two resumes can be told apart even
    // when they fall in the same frame.
    Routine frames_then_end() {
        co_await next_frame();
        resumed.push_back(time::frame_count());
        co_await end_of_frame();
        resumed.push_back(-time::frame_count());
    }
    Routine zero_loop() {
        for (;;) {
            co_await seconds(0.0f);
            resumed.push_back(time::frame_count());
        }
    }
    // The routine keeps the pointer, not the value, so the flag must outlive the wait.
    Routine wait_for(const bool* flag) {
        co_await until([flag] { return *flag; });
        resumed.push_back(time::frame_count());
    }
    static void reflect(TypeBuilder<Waiter>& t) { t.op("Ping", &Waiter::Ping); }
};
GS_REGISTER(Waiter)

class Timing : public EngineTest {
protected:
    Waiter& waiter(GameObject* o = nullptr) { return *(o ? o : make("W"))->add_component<Waiter>(); }
};

TEST_F(Timing, PointTwoSecondsAtSixtyFramesIsExactlyTwelveFramesWithoutDrift) {
    Waiter& w = waiter();
    int64_t f0 = time::frame_count();
    w.start_routine(w.every(0.2f, 30));
    // At 60 frames a second 0.2 s is 12 frames, so 30 waits take 360. A wait even one tick longer
    // than 12 frames would miss its frame, and since each wait starts where the last ended, the
    // lateness would add up.
    frames(12 * 30);
    ASSERT_EQ(w.resumed.size(), 30u);
    for (size_t i = 0; i < 30; ++i) EXPECT_EQ(w.resumed[i], f0 + 12 * int64_t(i + 1)) << "resume " << i;
    EXPECT_EQ(time::ticks(), 360 * (kTicksPerSecond / 60));
}

TEST_F(Timing, AnHourOfFramesAddsUpToExactlyAnHour) {
    frames(60 * 3600);
    EXPECT_EQ(time::ticks(), 3600 * kTicksPerSecond);
    EXPECT_EQ(time::now(), 3600.0);
}

TEST_F(Timing, FloatDurationsAreTakenAtTheirShortestDecimal) {
    // The float nearest 0.2 is really about 0.200000003. Converting that value directly could give
    // a few ticks too many, so the float is read as 0.2 first.
    EXPECT_EQ(to_ticks(0.2f), kTicksPerSecond / 5);
    EXPECT_EQ(to_ticks(0.1f) * 3, to_ticks(0.3f));
    EXPECT_EQ(to_ticks(2.5f), kTicksPerSecond * 5 / 2);
    EXPECT_EQ(to_ticks(1e-3f), kTicksPerSecond / 1000);
    EXPECT_EQ(to_ticks(0.0f), 0);
}

TEST_F(Timing, ScaledWaitsAndDelayedCallsStandStillAtTimeScaleZeroButRealWaitsRun) {
    Waiter& w = waiter();
    w.start_routine(w.every(0.5f, 1));
    w.invoke("Ping", 0.5f);
    Waiter& r = waiter();
    r.start_routine(r.real(0.5));
    // Set after the waits were made, so it has to stop those already pending. None of their half
    // second passes in the 120 frames, and all 30 frames of it are still to run afterwards.
    time::set_scale(0);
    frames(120);
    EXPECT_TRUE(w.resumed.empty());
    EXPECT_EQ(w.calls, 0);
    EXPECT_EQ(r.resumed.size(), 1u);
    time::set_scale(1);
    frames(30);
    EXPECT_EQ(w.resumed.size(), 1u);
    EXPECT_EQ(w.calls, 1);
}

TEST_F(Timing, HalfTimeScaleDoublesTheFramesAWaitTakes) {
    time::set_scale(0.5f);
    Waiter& w = waiter();
    int64_t f0 = time::frame_count();
    w.start_routine(w.every(0.2f, 1));
    // At half scale a frame adds 1/120 s of game time, so 0.2 s takes 24 frames instead of 12.
    frames(24);
    ASSERT_EQ(w.resumed.size(), 1u);
    EXPECT_EQ(w.resumed[0], f0 + 24);
}

TEST_F(Timing, AZeroWaitResumesOncePerFrameAndNeverInTheFrameItWasMade) {
    Waiter& w = waiter();
    int64_t f0 = time::frame_count();
    w.start_routine(w.zero_loop());
    // A zero wait that could resume in its own frame would keep this endless loop inside the first
    // frame for good.
    frames(3);
    EXPECT_EQ(w.resumed, (std::vector<int64_t>{f0 + 1, f0 + 2, f0 + 3}));
}

TEST_F(Timing, NextFrameThenEndOfFrame) {
    Waiter& w = waiter();
    int64_t f0 = time::frame_count();
    w.start_routine(w.frames_then_end());
    frames(2);
    // Both entries carry the same frame number. Had the end of frame slipped to the next one, the
    // second would be -(f0 + 2).
    EXPECT_EQ(w.resumed, (std::vector<int64_t>{f0 + 1, -(f0 + 1)}));
}

TEST_F(Timing, UntilResumesOnTheFirstFrameItsConditionHolds) {
    Waiter& w = waiter();
    bool flag = false;
    w.start_routine(w.wait_for(&flag));
    frames(5);
    EXPECT_TRUE(w.resumed.empty());
    flag = true;
    int64_t f = time::frame_count();
    frames(1);
    EXPECT_EQ(w.resumed, (std::vector<int64_t>{f + 1}));
}

TEST_F(Timing, DelayedCallsRunOnTimeAndCancelRemovesEveryPendingCall) {
    Waiter& w = waiter();
    w.invoke("Ping", 1);
    w.invoke("Ping", 2);
    EXPECT_TRUE(w.is_invoking("Ping"));
    frames(59);
    EXPECT_EQ(w.calls, 0);
    frames(1);
    EXPECT_EQ(w.calls, 1);
    // The call set for 2 s is still pending here. The 120 frames below run past its time, so it
    // would show in the count if it were left.
    w.cancel_invoke("Ping");
    EXPECT_FALSE(w.is_invoking("Ping"));
    frames(120);
    EXPECT_EQ(w.calls, 1);
    w.invoke("NoSuchOp", 1);
    EXPECT_TRUE(log.contains("Delayed call of unknown operation NoSuchOp"));
}

TEST_F(Timing, DeactivationAndDestructionEndRoutinesForGoodButDelayedCallsOutliveDeactivation) {
    GameObject* a = make("A");
    Waiter& w = waiter(a);
    w.start_routine(w.every(0.1f, 100));
    w.invoke("Ping", 0.5f);
    size_t before = world().routine_count();
    a->set_active(false);
    // No frame has run since the deactivation, so the routine must be ended within set_active
    // itself.
    EXPECT_EQ(world().routine_count(), before - 1);
    frames(60);
    a->set_active(true);
    frames(60);
    EXPECT_TRUE(w.resumed.empty()) << "a stopped routine does not come back on reactivation";
    EXPECT_EQ(w.calls, 1);

    GameObject* b = make("B");
    Waiter& wb = waiter(b);
    wb.start_routine(wb.every(0.1f, 100));
    wb.invoke("Ping", 0.5f);
    scene::destroy(b);
    frames(60);
    EXPECT_EQ(world().routine_count(), 0u);
}

TEST_F(Timing, StartingARoutineOnAnInactiveObjectIsRefusedWithAWarning) {
    GameObject* a = make("A");
    Waiter& w = waiter(a);
    a->set_active(false);
    EXPECT_FALSE(w.start_routine(w.every(0.1f, 1)));
    EXPECT_TRUE(log.contains("Timed routine not started: /A is inactive"));
}

TEST_F(Timing, ARoutineThatDeactivatesItsOwnObjectEndsCleanly) {
    struct SelfStopper : Component {
        int after = 0;
        Routine run() {
            co_await seconds(0.1f);
            game_object().set_active(false);
            ++after;  // the rest of this step still runs; the routine then ends
            co_await seconds(0.1f);
            ++after;
        }
    };
    // Being static, the type is registered once even if the test is repeated in the same process.
    static const TypeInfo& t = register_type<SelfStopper>("TimingSelfStopper");
    GameObject* a = make("A");
    auto* s = static_cast<SelfStopper*>(a->add_component(t));
    s->start_routine(s->run());
    // Thirty frames are 0.5 s, enough for both waits of 0.1 s, so a routine that had lived on
    // would have raised after to 2.
    frames(30);
    EXPECT_EQ(s->after, 1);
    EXPECT_EQ(world().routine_count(), 0u);
}

}  // namespace
}  // namespace gs::testing
