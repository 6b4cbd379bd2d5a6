// Time at the edges of its range: conversions that saturate or refuse, game time that neither wraps
// nor runs backwards whatever the time scale, and waits of absurd lengths that still behave.
#include <cmath>
#include <limits>
#include <optional>

#include "engine/core/clock.h"
#include "platform/scene.h"
#include "support/engine_fixture.h"

namespace gs::testing {
namespace {

// Feeds the tick conversions, tick addition and the running game clock with values at or past the
// ends of their range. The first three tests are plain tables over the tick functions. The others
// start an engine through the fixture, put a Waits component on a new object, set an extreme
// scale, delay or clock value, run some frames, and then read the clock and the component's
// counters.
constexpr Ticks kMax = kMaxDurationTicks;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Ticks, ConversionsSaturateAtTheLongestDuration) {
    struct Case {
        double seconds;
        Ticks ticks;
    } cases[] = {
        {kNaN, 0},
        {kInf, kMax},
        {-kInf, -kMax},
        {1e20, kMax},
        {-1e20, -kMax},
        {1e300, kMax},
        {-1.7976931348623157e308, -kMax},
        {1e-300, 0},
        {-1, -kTicksPerSecond},
        {3e9, 3'000'000'000 * kTicksPerSecond},
    };
    // Too long a duration gives plus or minus kMax, and not a number gives 0. 3e9 seconds still
    // fits, so it must come out exact.
    for (const Case& c : cases) EXPECT_EQ(to_ticks(c.seconds), c.ticks) << c.seconds << " s";
    constexpr float kFloatMax = std::numeric_limits<float>::max();
    struct FloatCase {
        float seconds;
        Ticks ticks;
    } float_cases[] = {
        {std::nanf(""), 0},
        {static_cast<float>(kInf), kMax},
        {static_cast<float>(-kInf), -kMax},
        {1e20f, kMax},
        {-1e20f, -kMax},
        {kFloatMax, kMax},
        {-kFloatMax, -kMax},
        {1e-40f, 0},
        {-0.25f, -kTicksPerSecond / 4},
    };
    for (const FloatCase& c : float_cases) EXPECT_EQ(to_ticks(c.seconds), c.ticks) << c.seconds << " s as a float";
}

TEST(Ticks, TheCheckedConversionRefusesWhatTheSaturatingOneWouldHold) {
    // The integer division drops the part second, so longest is a whole number of seconds that
    // fits, while one second more passes kMax and is refused.
    const double longest = static_cast<double>(kMax / kTicksPerSecond);
    struct Case {
        double seconds;
        std::optional<Ticks> ticks;
    } cases[] = {
        {0.2, kTicksPerSecond / 5},
        {-1, -kTicksPerSecond},
        {0, 0},
        {longest, static_cast<Ticks>(longest) * kTicksPerSecond},
        {-longest, -static_cast<Ticks>(longest) * kTicksPerSecond},
        {longest + 1, std::nullopt},
        {-longest - 1, std::nullopt},
        {1e20, std::nullopt},
        {-1e20, std::nullopt},
        {kNaN, std::nullopt},
        {kInf, std::nullopt},
        {-kInf, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ticks_from_seconds_checked(c.seconds), c.ticks) << c.seconds << " s";
}

TEST(Ticks, SumsHoldAtTheEndsOfTheRange) {
    constexpr Ticks hi = std::numeric_limits<Ticks>::max(), lo = std::numeric_limits<Ticks>::min();
    EXPECT_EQ(add_ticks(hi, 1), hi);
    EXPECT_EQ(add_ticks(hi - 5, kMax), hi);
    EXPECT_EQ(add_ticks(lo, -1), lo);
    // The ends have opposite signs, so their sum cannot overflow: the lowest value lies one
    // further from zero than the highest, which leaves -1.
    EXPECT_EQ(add_ticks(hi, lo), -1);
    EXPECT_EQ(add_ticks(5, -7), -2);
}

class Waits : public Component {
public:
    int resumes = 0, calls = 0;
    Routine wait(double s) {
        co_await seconds(s);
        ++resumes;
    }
    Routine loop(double s) {
        for (;;) {
            co_await seconds(s);
            ++resumes;
        }
    }
    void Ping() { ++calls; }
    static void reflect(TypeBuilder<Waits>& t) { t.op("Ping", &Waits::Ping); }
};
GS_REGISTER(Waits)

class TimeLimits : public EngineTest {
protected:
    Waits& waits() { return *make("W")->add_component<Waits>(); }
};

TEST_F(TimeLimits, AHugeTimeScaleIsHeldSoAOneSecondWaitEndsAndGameTimeOnlyMovesForward) {
    Waits& w = waits();
    time::set_scale(1e20f);
    EXPECT_EQ(time::scale(), engine::Clock::kMaxTimeScale);
    w.start_routine(w.wait(1));
    // At scale 1 a frame is a sixtieth of a second. The cap must be high enough for this single
    // frame to cover the whole second.
    frames(1);
    EXPECT_EQ(w.resumes, 1);
    // The field written directly is held as well, and a scale that is not a number is refused.
    world().time_scale = std::numeric_limits<float>::infinity();
    Ticks before = time::ticks();
    frames(1);
    EXPECT_EQ(time::ticks() - before, static_cast<Ticks>(engine::Clock::kMaxTimeScale) * (kTicksPerSecond / 60));
    time::set_scale(1);
    time::set_scale(std::nanf(""));
    EXPECT_EQ(time::scale(), 1.0f);
    EXPECT_TRUE(log.contains("Time scale must be a number"));
    for (float s : {-1e20f, 0.0f, 1e20f, 1.0f}) {
        time::set_scale(s);
        Ticks t = time::ticks();
        frames(3);
        EXPECT_GE(time::ticks(), t) << "scale " << s;
    }
}

TEST_F(TimeLimits, WaitsAndDelayedCallsOfAbsurdLengthsBehave) {
    Waits& past = waits();
    past.start_routine(past.wait(-1e20));
    Waits& never = waits();
    never.start_routine(never.wait(1e20));
    never.start_routine(never.wait(kInf));
    Waits& calls = waits();
    calls.invoke("Ping", -1e20f);
    calls.invoke("Ping", std::nanf(""));
    frames(1);
    EXPECT_EQ(past.resumes, 1) << "a wait into the past is due on the next frame";
    EXPECT_EQ(calls.calls, 2);
    calls.invoke("Ping", 1e20f);
    // These 600 frames are ten seconds, in which a due time that had wrapped round would look
    // overdue. The delayed call must also still be pending, not dropped.
    frames(600);
    EXPECT_EQ(never.resumes, 0);
    EXPECT_EQ(calls.calls, 2);
    EXPECT_TRUE(calls.is_invoking("Ping"));
}

TEST_F(TimeLimits, GameTimeAtTheEndOfItsRangeStaysThereAndWaitsStillResumeOncePerFrame) {
    Waits& w = waits();
    // Half a frame short of the end: the first frame would step past it by the other half, and the
    // second starts from the end itself.
    world().game_ticks = std::numeric_limits<Ticks>::max() - kTicksPerSecond / 120;
    frames(2);
    EXPECT_EQ(time::ticks(), std::numeric_limits<Ticks>::max());
    // Five seconds from here is out of range, so the due time is held at the end, which the clock
    // has already reached. Each wait is then due on the next frame, giving three resumes in three
    // frames.
    w.start_routine(w.loop(5));
    GameObject* doomed = make("Doomed");
    scene::destroy(doomed, 10);
    frames(3);
    EXPECT_EQ(w.resumes, 3);
    EXPECT_EQ(scene::find("/Doomed"), nullptr);
    EXPECT_EQ(time::ticks(), std::numeric_limits<Ticks>::max());
}

}  // namespace
}  // namespace gs::testing
