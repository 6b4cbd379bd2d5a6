// The pixel-dispersal kit at the fixed 60 fps step: its timeline of particle bursts and fades, the
// substitute materials, the rule that disabling ends an effect and enabling starts a new one, and
// the fading modes' one table.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "kits/dispersal/dispersal.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "support/engine_fixture.h"

namespace gs::testing {
namespace {

// Runs one dispersal effect over two targets and compares particle counts, visibility, alpha,
// materials and running state with the expected timeline at chosen moments. A test sets the mode
// and timings, calls begin() to enable the component, then until() to step to a time measured from
// that start. Since begin() resets the frame count that until() works from, it has to come first
// for every new effect. Changing the time scale produces very long frames or a pause. The mode
// table is checked separately, without an engine.
class DispersalKit : public EngineTest {
protected:
    GameObject* first = nullptr;
    GameObject* second = nullptr;
    ParticleSystem* sparks = nullptr;
    PixelDispersal* kit = nullptr;

    void SetUp() override {
        first = target("First");
        second = target("Second");
        sparks = make("Sparks")->add_component<ParticleSystem>();
        // Configured while disabled, so that nothing starts before the test says so.
        GameObject* holder = make("Effect");
        holder->set_active(false);
        kit = holder->add_component<PixelDispersal>();
        // The order matters: the component is added to an inactive object and disabled before that
        // object is activated. Activating first would start an effect with no targets or source.
        kit->set_enabled(false);
        holder->set_active(true);
        kit->targets = {Ref<GameObject>(first), Ref<GameObject>(second)};
        kit->particleSource = Ref<ParticleSystem>(sparks);
        // One part therefore lasts 0.5 + 1 = 1.5 s, and an out-in effect 1.5 + 0.5 + 1.5 = 3.5 s.
        kit->fadingDelay = 0.5f;
        kit->fadingDuration = 1;
        kit->outInDuration = 0.5f;
        kit->executionInterval = 0.25f;
    }

    GameObject* target(const std::string& name) {
        GameObject* o = make(name);
        auto* r = o->add_component<Renderer>();
        r->material = "skin";
        r->color = {0.3f, 0.5f, 0.3f, 1};
        return o;
    }
    static Renderer& look(GameObject* o) { return *o->get_component<Renderer>(); }
    /// Runs frames until `t` seconds have passed since the effect started.
    void until(double t) {
        // Rounding keeps a time such as 1.5 - 1/60 at 89 frames even if the subtraction falls
        // slightly short, where truncation could give 88. A time already reached runs no frame.
        while (elapsed_frames < static_cast<int>(std::lround(t * 60))) {
            frames(1);
            ++elapsed_frames;
        }
    }
    // The component must be disabled beforehand for this to start an effect. on_enable applies the
    // look for time zero within the call, so targets can be checked before any frame.
    void begin() {
        kit->set_enabled(true);
        elapsed_frames = 0;
    }
    int elapsed_frames = 0;
};

TEST_F(DispersalKit, EnablingStartsAnEffectThatLogsPlaysItsSourceAndEndsWithItsFades) {
    kit->fadingMode = FadingMode::outByTransparencyColor;
    begin();
    EXPECT_TRUE(kit->is_running());
    EXPECT_TRUE(sparks->is_playing());
    // Enabling starts the source but sends no burst; the first update does that.
    EXPECT_EQ(kit->particles_emitted(), 0);
    EXPECT_TRUE(log.contains("Dispersal /Effect started in mode 3"));
    // Frame 89 is the last one inside the 1.5 s effect; the update on frame 90 finds the end
    // reached and stops both.
    until(1.5 - 1.0 / 60);
    EXPECT_TRUE(kit->is_running());
    EXPECT_TRUE(sparks->is_playing());
    until(1.5);
    EXPECT_FALSE(kit->is_running());
    EXPECT_FALSE(sparks->is_playing());
}

TEST_F(DispersalKit, BurstsComeEveryIntervalUntilTheEffectEnds) {
    kit->fadingMode = FadingMode::none;
    kit->fadingDelay = 0;
    kit->fadingDuration = 1;
    kit->maxParticleMultiplier = 1.5f;  // 12 a burst
    begin();
    until(1.0 / 60);
    EXPECT_EQ(kit->particles_emitted(), 12) << "the first burst falls at the start";
    until(0.25 - 1.0 / 60);
    EXPECT_EQ(kit->particles_emitted(), 12);
    until(0.25);
    EXPECT_EQ(kit->particles_emitted(), 24);
    until(3);
    // The burst index is capped at (end - 1) / interval, which is 3 for a 1 s effect, so indices 0
    // to 3 give 4 * 12 = 48 and the one due at exactly 1 s is left out.
    EXPECT_EQ(kit->particles_emitted(), 48) << "bursts at 0, 0.25, 0.5 and 0.75 s; none at the end";
    EXPECT_EQ(sparks->particle_count(), 0) << "each particle lives one second";
}

TEST_F(DispersalKit, ABurstIsEightParticlesTimesTheMultiplierRoundedAndNeverFewerThanOne) {
    struct Case {
        float multiplier;
        int burst;
    } cases[] = {{1, 8}, {2.5f, 20}, {0.19f, 2}, {0.06f, 1}, {0, 1}, {-3, 1}, {NAN, 1}};
    kit->fadingMode = FadingMode::none;
    // 0.19 * 8 = 1.52 rounds to 2, while 0.06 * 8 = 0.48 rounds to 0 and is raised to 1. NaN fails
    // the comparison with 1 and takes the same floor.
    for (const Case& c : cases) {
        // Restarting sets the emitted count back to zero, and one frame is far shorter than the
        // 0.25 s interval, so each case sees a single burst.
        kit->set_enabled(false);
        kit->maxParticleMultiplier = c.multiplier;
        begin();
        until(1.0 / 60);
        EXPECT_EQ(kit->particles_emitted(), c.burst) << c.multiplier;
    }
}

TEST_F(DispersalKit, WithoutAUsableIntervalItSendsOneBurstAFrame) {
    kit->fadingMode = FadingMode::none;
    kit->executionInterval = 0;
    begin();
    until(0.5);
    // The effect lasts 1.5 s here, so all 30 updates fall before its end and each sends 8.
    EXPECT_EQ(kit->particles_emitted(), 30 * 8);
}

// Samples of the first target's look, seconds into the effect; delay 0.5 s, fade 1 s, out-in 0.5 s.
struct Sample {
    double t;
    bool shown;
    float alpha;
};
// The mode is a plain int so that the table can also hold 13, a value outside the enum.
struct ModeCase {
    int mode;
    bool starts_shown;  // as the controllers leave the targets: "in" modes start hidden
    double end;         // seconds until the effect is over
    std::vector<Sample> samples;
};

TEST_F(DispersalKit, EachModeFadesTheTargetsOnItsOwnTimeline) {
    const std::vector<Sample> untouched{{0, true, 1}, {1, true, 1}, {1.5, true, 1}};
    // The fade runs from 0.5 to 1.5 s: at 1.25 s it is 0.75 through, leaving alpha 0.25. Hiding
    // waits for the end of the fade.
    const std::vector<Sample> gradual_out{
        {0, true, 1}, {0.25, true, 1}, {1, true, 0.5f}, {1.25, true, 0.25f}, {1.5, false, 0}};
    // During the delay nothing is written, so the targets stay hidden with alpha 1; the fade's
    // first moment shows them at alpha 0.
    const std::vector<Sample> gradual_in{
        {0, false, 1}, {0.25, false, 1}, {0.5, true, 0}, {1, true, 0.5f}, {1.5, true, 1}};
    // The in part starts at 1.5 + 0.5 = 2 s and has its own 0.5 s delay, so the targets keep the
    // hidden look of the out part until 2.5 s.
    const std::vector<Sample> gradual_out_in{{0, true, 1},     {1, true, 0.5f}, {1.5, false, 0}, {1.75, false, 0},
                                             {2.25, false, 0}, {2.5, true, 0},  {3, true, 0.5f}, {3.5, true, 1}};
    // Instant modes switch at the start of a part and skip its delay, which is why mode 9 shows
    // its targets again at 2 s, yet still runs to 3.5 s. Instant outs leave alpha at 1. Modes 0
    // and 13 touch no target but last one part.
    const ModeCase cases[] = {
        {0, true, 1.5, untouched},
        {1, true, 1.5, {{0, false, 1}, {1, false, 1}, {1.5, false, 1}}},
        {2, true, 1.5, gradual_out},
        {3, true, 1.5, gradual_out},
        {4, true, 1.5, gradual_out},
        {5, false, 1.5, {{0, true, 1}, {1.5, true, 1}}},
        {6, false, 1.5, gradual_in},
        {7, false, 1.5, gradual_in},
        {8, false, 1.5, gradual_in},
        {9, true, 3.5, {{0, false, 1}, {1.75, false, 1}, {2, true, 1}, {3.5, true, 1}}},
        {10, true, 3.5, gradual_out_in},
        {11, true, 3.5, gradual_out_in},
        {12, true, 3.5, gradual_out_in},
        {13, true, 1.5, untouched},
    };
    for (const ModeCase& c : cases) {
        kit->set_enabled(false);
        // The previous mode may have left the targets hidden or clear, and a mode does not write
        // anything during its first delay, so the starting look is set by hand.
        for (GameObject* t : {first, second}) {
            look(t).set_enabled(c.starts_shown);
            look(t).color.a = 1;
        }
        kit->fadingMode = static_cast<FadingMode>(c.mode);
        begin();
        for (const Sample& s : c.samples) {
            // A sample at 0 runs no frame and so checks what enabling alone applied.
            until(s.t);
            for (GameObject* t : {first, second}) {
                EXPECT_EQ(look(t).enabled(), s.shown) << "mode " << c.mode << " at " << s.t << " s, " << t->name();
                EXPECT_NEAR(look(t).color.a, s.alpha, 1e-5) << "mode " << c.mode << " at " << s.t << " s";
            }
            EXPECT_EQ(kit->is_running(), s.t < c.end) << "mode " << c.mode << " at " << s.t << " s";
        }
        until(c.end);
        EXPECT_FALSE(kit->is_running()) << "mode " << c.mode;
        EXPECT_FALSE(sparks->is_playing()) << "mode " << c.mode;
    }
}

TEST_F(DispersalKit, AFrameThatSkipsAcrossAFadeLeavesTheTargetsWhereTheTimelinePutsThem) {
    kit->fadingMode = FadingMode::outInByCutoff;
    begin();
    time::set_scale(105);  // one frame: 1.75 s, past the whole out fade into the wait
    frames(1);
    // No update fell within the fade from 0.5 to 1.5 s, so this look comes from the elapsed time
    // alone, not from steps added up frame by frame.
    EXPECT_FALSE(look(first).enabled());
    EXPECT_EQ(look(first).color.a, 0);
    time::set_scale(600);  // ten seconds more: past the end
    frames(1);
    // At 11.75 s the time is clamped to the effect's end at 3.5 s, which gives the in part's final
    // look.
    EXPECT_TRUE(look(first).enabled());
    EXPECT_EQ(look(first).color.a, 1);
    EXPECT_FALSE(kit->is_running());
}

TEST_F(DispersalKit, AFadeOfNoDurationSwitchesAtTheEndOfItsDelay) {
    kit->fadingMode = FadingMode::outByTransparencyTintColor;
    // With no fade the part is as long as its delay, so at 0.5 s the final look applies directly
    // and the effect ends on the same frame.
    kit->fadingDuration = 0;
    begin();
    until(0.5 - 1.0 / 60);
    EXPECT_TRUE(look(first).enabled());
    EXPECT_EQ(look(first).color.a, 1);
    until(0.5);
    EXPECT_FALSE(look(first).enabled());
    EXPECT_EQ(look(first).color.a, 0);
    EXPECT_FALSE(kit->is_running());
}

TEST_F(DispersalKit, SubstituteMaterialsArriveWithTheFadeOnTheirOwnTargetOnly) {
    GameObject* gone = target("Gone");
    GameObject* third = target("Third");
    kit->targets = {Ref<GameObject>(first), Ref<GameObject>(second), Ref<GameObject>(gone), Ref<GameObject>(third)};
    // An empty slot keeps its target's material; Third, past the end of the list, has no slot.
    kit->materialSubstitutes = {"dissolve", "", "ash"};
    // Slot 2 now refers to a destroyed object. Materials are matched by index, so skipping it must
    // not pass "ash" on to Third.
    scene::destroy(gone);
    frames(1);
    struct Case {
        FadingMode mode;
        double fade_starts;
    } cases[] = {{FadingMode::outByCutoff, 0.5}, {FadingMode::outInstantly, 0}};
    for (const Case& c : cases) {
        kit->set_enabled(false);
        for (GameObject* t : {first, second, third}) look(t).material = "skin";
        kit->fadingMode = c.mode;
        begin();
        // An instant mode swaps the material inside begin(), so it has no earlier moment to look
        // at.
        if (c.fade_starts > 0) {
            until(c.fade_starts - 1.0 / 60);
            EXPECT_EQ(look(first).material, "skin") << "mode " << static_cast<int>(c.mode) << ": not before the fade";
        }
        // At exactly 0.5 s the fade has made no progress, but the substitute is already in place.
        until(c.fade_starts);
        EXPECT_EQ(look(first).material, "dissolve") << "mode " << static_cast<int>(c.mode);
        EXPECT_EQ(look(second).material, "skin") << "mode " << static_cast<int>(c.mode);
        EXPECT_EQ(look(third).material, "skin") << "mode " << static_cast<int>(c.mode);
    }
    EXPECT_FALSE(log.contains("Exception"));
}

TEST_F(DispersalKit, DisablingEndsTheEffectAtOnceAndLeavesTheTargetsAsTheyAre) {
    kit->fadingMode = FadingMode::outByTransparencyColor;
    begin();
    until(1);
    ASSERT_NEAR(look(first).color.a, 0.5f, 1e-5);
    const int emitted = kit->particles_emitted();
    kit->set_enabled(false);
    EXPECT_FALSE(kit->is_running());
    EXPECT_FALSE(sparks->is_playing());
    // Three more seconds would carry a running effect past its end at 1.5 s and hide the targets,
    // so an unchanged half alpha proves it stopped.
    frames(180);
    EXPECT_TRUE(look(first).enabled());
    EXPECT_NEAR(look(first).color.a, 0.5f, 1e-5);
    EXPECT_EQ(kit->particles_emitted(), emitted);

    // Deactivating its object ends it the same way.
    kit->set_enabled(true);
    frames(1);
    ASSERT_TRUE(kit->is_running());
    kit->game_object().set_active(false);
    EXPECT_FALSE(kit->is_running());
    EXPECT_FALSE(sparks->is_playing());
}

TEST_F(DispersalKit, EnablingAgainStartsAFreshEffectFromNow) {
    kit->fadingMode = FadingMode::outByTransparencyColor;
    begin();
    until(1);
    kit->set_enabled(false);
    log.clear();
    kit->fadingMode = FadingMode::inByCutoff;
    begin();
    EXPECT_TRUE(log.contains("Dispersal /Effect started in mode 8"));
    EXPECT_TRUE(kit->is_running());
    EXPECT_TRUE(sparks->is_playing());
    EXPECT_EQ(kit->particles_emitted(), 0);
    until(1);
    EXPECT_TRUE(look(first).enabled());
    // Half a second into the new fade gives 0.5. Counted from the first start, 2 s would have
    // passed and the targets would be fully shown.
    EXPECT_NEAR(look(first).color.a, 0.5f, 1e-5) << "the new timeline runs from the restart";
}

TEST_F(DispersalKit, APauseHoldsTheEffect) {
    kit->fadingMode = FadingMode::outByTransparencyColor;
    begin();
    until(1);
    int emitted = kit->particles_emitted();
    time::set_scale(0);
    // The updates still run, but elapsed time stands still: they reapply the same look, and the
    // next burst, due at 1.25 s, does not come.
    frames(600);
    EXPECT_NEAR(look(first).color.a, 0.5f, 1e-5);
    EXPECT_EQ(kit->particles_emitted(), emitted);
    EXPECT_TRUE(kit->is_running());
    time::set_scale(1);
    // Thirty frames bring the effect from 1 s to its end at 1.5 s, so the 600 paused frames
    // counted for nothing.
    frames(30);
    EXPECT_NEAR(look(first).color.a, 0, 1e-5);
    EXPECT_FALSE(look(first).enabled());
}

// The table is written by hand beside the enum: one left out or out of order shows here.
TEST(FadingModes, AreThirteenUniquelyNamedMembersNumberedZeroToTwelveWithTheInGroupFiveToEight) {
    const auto members = enum_members(FadingMode{});
    std::set<std::string_view> names;
    for (size_t i = 0; i < members.size(); ++i) {
        // Each value must equal its index, so two swapped entries fail here, as does an omission,
        // which shifts the entries after it.
        EXPECT_EQ(members[i].value, static_cast<int64_t>(i)) << members[i].name;
        names.insert(members[i].name);
        const auto mode = static_cast<FadingMode>(i);
        EXPECT_EQ(is_in_mode(mode), i >= 5 && i <= 8) << members[i].name;
        EXPECT_TRUE(is_known_mode(mode));
    }
    EXPECT_EQ(names.size(), 13u) << "a member left out of the table reads as an empty name";
    // These are the nearest values outside the range on either side. The enum has int as its fixed
    // underlying type, so the casts are well defined.
    for (int bad : {-1, 13}) EXPECT_FALSE(is_known_mode(static_cast<FadingMode>(bad))) << bad;
}

}  // namespace
}  // namespace gs::testing
