// The scheduler under the cases that break intrusive wait lists: routines stopped while a pass walks
// their list, many waits leaving a heap out of order, far waits, and frames torn down unresumed.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/scene.h"
#include "support/engine_fixture.h"

namespace gs::testing {
namespace {

void note(std::string e) { events().push_back(std::move(e)); }

// Notes its going when the frame holding it is destroyed.
struct Tracker {
    std::string name;
    ~Tracker() { note(name + ".gone"); }
};

// The order matters: StartsInUpdate writes these as numbers, and its test expects 0 to 3 in the
// order scaled, real, next frame, until.
enum class Kind { Scaled, Real, NextFrame, Until, EndOfFrame };

// Holds the routines that the tests start. Each one notes its progress in events(), so the order
// of the list is the order in which the scheduler resumed or destroyed them.
class Sched : public Component {
public:
    // Set by the test after the killer has been started, and read only when the killer resumes, so
    // it has to be filled in before the frames run.
    RoutineId victim;
    int64_t resumed_at = -1;

    // Waits once in the chosen way, then notes its name. The name is taken by value because the
    // coroutine outlives the call. The tracker is made before the wait, so a routine that finishes
    // leaves "V" and "V.gone", and one stopped while waiting leaves "V.gone" alone.
    Routine wait(Kind k, std::string name) {
        Tracker t{name};
        switch (k) {
            case Kind::Scaled: co_await seconds(0.1); break;
            case Kind::Real: co_await seconds_realtime(0.1); break;
            case Kind::NextFrame: co_await next_frame(); break;
            case Kind::Until: co_await until([] { return true; }); break;
            case Kind::EndOfFrame: co_await end_of_frame(); break;
        }
        note(name);
    }
    // Waits in the same way as its victim, so both are due in the same pass. The notes on either
    // side of the stop show whether the victim's frame is destroyed inside that call or later.
    Routine killer(Kind k) {
        switch (k) {
            case Kind::Scaled: co_await seconds(0.1); break;
            case Kind::Real: co_await seconds_realtime(0.1); break;
            case Kind::NextFrame: co_await next_frame(); break;
            case Kind::Until: co_await until([] { return true; }); break;
            case Kind::EndOfFrame: co_await end_of_frame(); break;
        }
        note("K");
        stop_routine(victim);
        note("K.after");
    }
    // Asks for n frames as n / 60 seconds, for example 0.05 s for 3 frames, and notes its id on
    // resuming.
    Routine frames(int n, int id) {
        co_await seconds(n / 60.0);
        note(std::to_string(id));
        resumed_at = time::frame_count();
    }
    Routine throwing_until() {
        // The return type is spelled out because a body that only throws would be deduced as void,
        // which is no condition.
        co_await until([]() -> bool { throw std::runtime_error("no answer"); });
        note("resumed");
    }
    Routine until_deactivates_owner() {
        Tracker t{"until"};
        co_await until([this] {
            // The owner goes inactive while its own condition is being evaluated. The condition
            // still returns true, yet the routine must not resume.
            game_object().set_active(false);
            return true;
        });
        note("resumed");
    }
    Routine stops_itself() {
        Tracker t{"self"};
        co_await next_frame();
        // The routine is running here, so its frame cannot be destroyed under it. It carries on to
        // "stopped" and goes at the next wait, and the last note is never reached.
        stop_all_routines();
        note("stopped");
        co_await next_frame();
        note("resumed again");
    }
    Routine long_wait(std::string name) {
        Tracker t{name};
        co_await seconds(100);
        note(name);
    }
    Routine zero_wait(std::string name) {
        co_await seconds(0);
        note(name);
    }
    // Called by name through invoke(), which is why reflect() lists it as an op.
    void Ping() { note("call"); }
    static void reflect(TypeBuilder<Sched>& t) { t.op("Ping", &Sched::Ping); }
};
GS_REGISTER(Sched)

class Scheduling : public EngineTest {
protected:
    void SetUp() override { events().clear(); }
    void TearDown() override { events().clear(); }
    Sched& sched(const std::string& name = "S") { return *make(name)->add_component<Sched>(); }
};

TEST_F(Scheduling, WithinAFrameScaledThenRealThenNextFrameThenUntilThenDelayedCallsThenEndOfFrame) {
    // Started in nearly the reverse of the expected order, so the result cannot come from the
    // order of starting.
    Sched& s = sched();
    s.start_routine(s.wait(Kind::EndOfFrame, "end"));
    s.start_routine(s.wait(Kind::Until, "until"));
    s.start_routine(s.wait(Kind::NextFrame, "next"));
    s.start_routine(s.wait(Kind::Real, "real"));
    s.start_routine(s.wait(Kind::Scaled, "scaled"));
    s.invoke("Ping", 0);
    frames(1);  // the first frame: end of frame, next frame, until and the delayed call
    frames(6);  // 0.1 s
    std::vector<std::string> names;
    // Each wait also leaves a ".gone" note from its tracker, which says nothing about the order of
    // resuming.
    for (const std::string& e : events())
        if (e.find(".gone") == std::string::npos) names.push_back(e);
    EXPECT_EQ(names, (std::vector<std::string>{"next", "until", "call", "end", "scaled", "real"}));
}

TEST_F(Scheduling, ARoutineStoppedByOneResumedBeforeItInTheSamePassNeverRunsAndItsFrameGoesAtOnce) {
    for (Kind k : {Kind::Scaled, Kind::Real, Kind::NextFrame, Kind::Until, Kind::EndOfFrame}) {
        SCOPED_TRACE(static_cast<int>(k));
        events().clear();
        Sched& s = sched();
        s.start_routine(s.killer(k));
        // The killer has to start first, because waits due together resume in the order they were
        // made.
        s.victim = s.start_routine(s.wait(k, "V"));
        // Seven frames cover the longest of these waits, 0.1 s or six frames.
        frames(7);
        EXPECT_EQ(events(), (std::vector<std::string>{"K", "V.gone", "K.after"}));
        EXPECT_EQ(world().routine_count(), 0u);
    }
}

TEST_F(Scheduling, WaitsOfManyLengthsStoppedAtRandomResumeExactlyWhenDueInTheOrderTheyWereMade) {
    // Lengths from one frame to well past the horizon where far waits are kept apart, with many
    // ties; every third routine is stopped before it is due, near ones and far ones alike.
    Sched& s = sched();
    struct Wait {
        int frames, id;
        RoutineId rid;
    };
    std::vector<Wait> waits;
    uint32_t seed = 12345;
    for (int i = 0; i < 300; ++i) {
        // A fixed seed and unsigned wrap-around give the same lengths on every run. The first step
        // gives 3554416254, whose upper 16 bits are 54236; modulo 400 that is 236, so routine 0
        // asks for 237 frames.
        seed = seed * 1103515245u + 12345u;
        int n = 1 + static_cast<int>((seed >> 16) % 400);
        waits.push_back({n, i, s.start_routine(s.frames(n, i))});
    }
    const int64_t f0 = time::frame_count();
    std::vector<Wait> kept;
    for (const Wait& w : waits) {
        // Stops ids 0, 3, 6 and so on, 100 of the 300, which leaves 200 to resume.
        if (w.id % 3 == 0) s.stop_routine(w.rid);
        else kept.push_back(w);
    }
    EXPECT_EQ(world().routine_count(), kept.size());
    // The sort must be stable: waits of equal length are expected in the order they were made.
    std::stable_sort(kept.begin(), kept.end(), [](const Wait& a, const Wait& b) { return a.frames < b.frames; });
    std::vector<std::string> expected;
    for (const Wait& w : kept) expected.push_back(std::to_string(w.id));
    std::vector<std::string> seen;
    // 400 is the longest length that can be drawn, so nothing may be left waiting afterwards.
    for (int f = 1; f <= 400; ++f) {
        frames(1);
        for (const std::string& e : events()) seen.push_back(e);
        for (const std::string& e : events()) {
            auto it =
                std::find_if(waits.begin(), waits.end(), [&](const Wait& w) { return std::to_string(w.id) == e; });
            ASSERT_NE(it, waits.end());
            // Checks the exact frame of each routine. The order across all frames is compared
            // after the loop.
            EXPECT_EQ(it->frames, f) << "routine " << e << " resumed on frame " << f0 + f;
        }
        events().clear();
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(world().routine_count(), 0u);
}

TEST_F(Scheduling, AnUntilConditionThatThrowsIsReportedAndEndsItsRoutine) {
    Sched& s = sched("U");
    s.start_routine(s.throwing_until());
    frames(3);
    EXPECT_TRUE(log.contains("Exception in /U:Sched.until: no answer"));
    // An empty list shows that the routine did not resume after its condition failed.
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(world().routine_count(), 0u);
}

TEST_F(Scheduling, AnUntilConditionThatDeactivatesItsOwnerEndsItsRoutineOnceTheConditionReturns) {
    Sched& s = sched();
    s.start_routine(s.until_deactivates_owner());
    frames(2);
    // Only the tracker's note is there: the frame was destroyed although its condition had come
    // true.
    EXPECT_EQ(events(), (std::vector<std::string>{"until.gone"}));
    EXPECT_EQ(world().routine_count(), 0u);
}

TEST_F(Scheduling, ARoutineThatStopsItselfFinishesItsStepAndGoesWhenItNextWaits) {
    Sched& s = sched();
    s.start_routine(s.stops_itself());
    frames(3);
    EXPECT_EQ(events(), (std::vector<std::string>{"stopped", "self.gone"}));
    EXPECT_EQ(world().routine_count(), 0u);
}

TEST_F(Scheduling, ARoutineStartedDuringAPassWaitsForTheNextFrame) {
    // The zero wait is due at once, made while the pass that resumes due waits is running.
    struct Starter : Component {
        Routine run(Sched* s) {
            co_await seconds(0);
            note("starter");
            // This new wait is already due, but picking it up in the running pass would let
            // routines that keep starting others hold up the frame. It must appear one frame
            // later.
            s->start_routine(s->zero_wait("started"));
        }
    };
    static const TypeInfo& t = register_type<Starter>("SchedulingStarter");
    Sched& s = sched();
    auto* st = static_cast<Starter*>(make("Starter")->add_component(t));
    st->start_routine(st->run(&s));
    frames(1);
    EXPECT_EQ(events(), (std::vector<std::string>{"starter"}));
    frames(1);
    EXPECT_EQ(events(), (std::vector<std::string>{"starter", "started"}));
}

// Starts one wait of each kind, due at once, from its update on a chosen frame: the step that
// resumes them comes later in that same frame.
class StartsInUpdate : public Component {
public:
    // Stays at -1, which keeps update() idle, until the test picks a frame.
    int64_t on_frame = -1;
    void update() {
        if (time::frame_count() != on_frame) return;
        for (Kind k : {Kind::Scaled, Kind::Real, Kind::NextFrame, Kind::Until}) start_routine(zero(k));
        invoke("Ping", 0);
    }
    Routine zero(Kind k) {
        switch (k) {
            case Kind::Scaled: co_await seconds(0); break;
            case Kind::Real: co_await seconds_realtime(0); break;
            case Kind::NextFrame: co_await next_frame(); break;
            // Reached only for Until, since update() starts no end-of-frame wait.
            default: co_await until([] { return true; }); break;
        }
        note(std::to_string(static_cast<int>(k)) + "@" + std::to_string(time::frame_count()));
    }
    void Ping() { note("call@" + std::to_string(time::frame_count())); }
    static void reflect(TypeBuilder<StartsInUpdate>& t) { t.op("Ping", &StartsInUpdate::Ping); }
};
GS_REGISTER(StartsInUpdate)

TEST_F(Scheduling, WaitsAndDelayedCallsMadeInAnUpdateAreDueAtOnceYetResumeOnTheNextFrame) {
    auto* c = make("U")->add_component<StartsInUpdate>();
    frames(1);
    // If the count is now N, the waits are made on frame N + 1 and must all resume on N + 2, after
    // a frame that notes nothing.
    c->on_frame = time::frame_count() + 1;
    frames(1);
    EXPECT_TRUE(events().empty()) << events().front();
    frames(1);
    const std::string next = std::to_string(c->on_frame + 1);
    EXPECT_EQ(events(), (std::vector<std::string>{"0@" + next, "1@" + next, "2@" + next, "3@" + next, "call@" + next}));
}

TEST_F(Scheduling, AWorldGoingDownDestroysEveryWaitingFrameWithoutResumingIt) {
    Sched& s = sched();
    const Kind kinds[] = {Kind::Scaled, Kind::Real, Kind::NextFrame, Kind::Until, Kind::EndOfFrame};
    for (Kind k : kinds) s.start_routine(s.wait(k, "w"));
    s.start_routine(s.long_wait("w"));  // kept apart from the near waits
    // No frame has run, so all six routines are still waiting when the engine goes. They share one
    // name because the order of their destruction is not checked.
    engine.reset();
    EXPECT_EQ(events(), std::vector<std::string>(6, "w.gone")) << "every frame destroyed, none resumed";
}

}  // namespace
}  // namespace gs::testing
