// The dispersal controller: what PlayAction writes into the monster's dispersal component, the
// mode flip, the Go trigger, its registration, and the whole death and revive cycle in the gameplay
// scene.
#include <string>
#include <vector>

#include "game/cutscenes/DispersePlayer.h"
#include "game/mission/GameManager.h"
#include "game/mission/Roles.h"
#include "kits/character/character.h"
#include "kits/dispersal/dispersal.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "support/gameplay_fixture.h"

namespace gs::testing {
namespace {

using FOM = DispersePlayer::FOM;

// Builds a dispersal component with two targets and two material slots, plus a DispersePlayer
// whose settings are known values. The tests change those settings, call the player directly or
// set Go, then read back the component's fields, the targets' renderers and the log. Log lines are
// how a started effect is counted, so a test that starts one early clears the log before
// measuring.
class Disperser : public GameTest {
protected:
    GameObject* monster = nullptr;
    GameObject* part = nullptr;
    ParticleSystem* sparks = nullptr;
    PixelDispersal* kit = nullptr;
    DispersePlayer* player = nullptr;

    void SetUp() override {
        monster = visible("Monster");
        monster->set_tag("Player");
        part = visible("Tail");
        sparks = make("Sparks")->add_component<ParticleSystem>();
        GameObject* holder = make("Kit");
        // The holder stays inactive until the component has been disabled, so the component is
        // never both enabled and on an active object during setup. No effect should be running
        // when a test body begins.
        holder->set_active(false);
        kit = holder->add_component<PixelDispersal>();
        kit->set_enabled(false);
        holder->set_active(true);
        kit->targets = {Ref<GameObject>(monster), Ref<GameObject>(part)};
        kit->materialSubstitutes = {"skin", "scales"};

        player = make("Disperser")->add_component<DispersePlayer>();
        player->disperseScript = Ref<PixelDispersal>(kit);
        player->effects = sparks->game_object().ref();
        player->executionInterval = 0.1f;
        player->maxPartilceMultiplier = 2;
        player->fadingMode = FOM::outInstantly;
        player->fadingDelay = 0.25f;
        player->fadingDuration = 0.5f;
        player->outInDuration = 0.75f;
        player->audioClip = "crumble";
        // One frame lets the player start, and registration in the role happens there, so test
        // bodies begin with it registered.
        frames(1);
    }
    GameObject* visible(const std::string& name) {
        GameObject* o = make(name);
        o->add_component<Renderer>();
        return o;
    }
    // Counts starts in whatever mode, because the text stops before the mode number. The count
    // runs from the last log.clear().
    size_t plays() { return log.count("Dispersal /Kit started"); }
};

TEST_F(Disperser, RegistersItselfBeforeItsFirstFrame) {
    EXPECT_EQ(DispersePlayer::instance.get(), player);
    EXPECT_EQ(roles::dispersal.get(), static_cast<DispersalRole*>(player));

    // A second controller takes the role over when it starts on the next frame, not when it is
    // created.
    auto* later = make("Later")->add_component<DispersePlayer>();
    EXPECT_EQ(roles::dispersal.get(), static_cast<DispersalRole*>(player)) << "not before its start";
    frames(1);
    EXPECT_EQ(roles::dispersal.get(), static_cast<DispersalRole*>(later));
    // The displaced controller goes first: its destruction must leave the role with its successor.
    // Destroying the current holder afterwards empties the role.
    scene::destroy(&player->game_object());
    frames(1);
    EXPECT_EQ(roles::dispersal.get(), static_cast<DispersalRole*>(later)) << "only the registered one clears the role";
    scene::destroy(&later->game_object());
    frames(1);
    EXPECT_EQ(roles::dispersal.get(), nullptr);
}

TEST_F(Disperser, PlayActionWritesItsConfigurationAndRestartsTheEffect) {
    kit->particleSource = Ref<ParticleSystem>(sparks);
    // Enabling the component directly gets an effect going without the player. The assertion below
    // makes sure particles were emitted, otherwise the zero expected after PlayAction would prove
    // nothing.
    kit->set_enabled(true);
    frames(30);
    ASSERT_GT(kit->particles_emitted(), 0);
    player->materialSubstitute = "dissolve";
    player->fadingMode = FOM::outByCutoff;
    log.clear();

    player->PlayAction();
    EXPECT_EQ(kit->particleSource.get(), sparks);
    EXPECT_EQ(kit->maxParticleMultiplier, 2);
    EXPECT_EQ(kit->fadingMode, FadingMode::outByCutoff);
    EXPECT_EQ(kit->materialSubstitutes, (std::vector<std::string>{"dissolve", "scales"})) << "first slot only";
    EXPECT_EQ(kit->executionInterval, 0.1f);
    EXPECT_EQ(kit->fadingDelay, 0.25f);
    EXPECT_EQ(kit->fadingDuration, 0.5f);
    EXPECT_EQ(kit->outInDuration, 0.75f);
    EXPECT_EQ(kit->audioClip, "crumble");
    // The start caused by enabling the component was logged before the clear, so the one counted
    // here belongs to PlayAction.
    EXPECT_EQ(plays(), 1u);
    EXPECT_TRUE(log.contains("Dispersal /Kit started in mode 4"));
    EXPECT_TRUE(kit->is_running());
    // No frame has run since PlayAction, so the restarted effect has had no time to emit and its
    // counter must read zero.
    EXPECT_EQ(kit->particles_emitted(), 0) << "a new effect, not the old one continued";
}

TEST_F(Disperser, WithoutASubstituteMaterialTheSlotsStayAsTheyWere) {
    player->materialSubstitute = "";
    player->PlayAction();
    EXPECT_EQ(kit->materialSubstitutes, (std::vector<std::string>{"skin", "scales"}));
}

// With an empty slot list there is no index 0 to write to. The player must neither grow the list
// nor give up on the rest of its work.
TEST_F(Disperser, ASubstituteForAComponentWithoutSlotsIsSkippedWithAWarning) {
    kit->materialSubstitutes.clear();
    player->materialSubstitute = "dissolve";
    player->PlayAction();
    EXPECT_TRUE(kit->materialSubstitutes.empty());
    EXPECT_TRUE(log.contains("DispersePlayer /Disperser: dispersal /Kit has no substitute slot 0"));
    EXPECT_EQ(kit->audioClip, "crumble") << "the rest of the configuration still applies";
    EXPECT_TRUE(kit->is_running());
}

TEST_F(Disperser, TheInGroupHidesEveryTargetBeforeTheEffectAndEveryOtherModeShowsThem) {
    // With the component's object inactive the restart cannot start an effect, so what is seen
    // is the controller's own switching.
    kit->game_object().set_active(false);
    // Runs one value past each end of the valid range 0 to 12, so that -1 and 13 are shown to fall
    // in the group that makes the targets visible.
    for (int mode = -1; mode <= 13; ++mode) {
        const bool in = mode >= 5 && mode <= 8;
        // Each renderer is first put in the opposite of the expected state, so a PlayAction that
        // left it alone would fail. For mode 5 the targets start visible and must end hidden; for
        // mode 4 they start hidden and must end visible.
        for (GameObject* t : {monster, part}) t->get_component<Renderer>()->set_enabled(in);
        player->fadingMode = static_cast<FOM>(mode);
        player->PlayAction();
        EXPECT_EQ(shown(monster), !in) << "mode " << mode;
        EXPECT_EQ(shown(part), !in) << "mode " << mode;
    }

    // With it active the effect then takes over: the gather-in keeps them hidden until its fade.
    kit->game_object().set_active(true);
    player->fadingMode = FOM::inByCutoff;
    player->PlayAction();
    EXPECT_FALSE(shown(monster));
    EXPECT_TRUE(kit->is_running());
    // The 0.25 s delay is 15 frames at 60 fps: still hidden after 14, visible on the next.
    frames(14);
    EXPECT_FALSE(shown(monster));
    frames(1);
    EXPECT_TRUE(shown(monster)) << "at the end of the 0.25 s delay";
}

TEST_F(Disperser, AFadingModeOutsideTheKitsRangeLeavesTheComponentsModeInForce) {
    for (int bad : {13, -1, 100}) {
        // Both fields are reset on each pass. The mode must survive PlayAction, while the delay
        // must go from 0 to the player's 0.25, which shows that a rejected mode does not stop the
        // other settings.
        kit->fadingMode = FadingMode::outByTransparencyColor;
        kit->fadingDelay = 0;
        player->fadingMode = static_cast<FOM>(bad);
        player->PlayAction();
        EXPECT_EQ(kit->fadingMode, FadingMode::outByTransparencyColor) << bad;
        EXPECT_EQ(kit->fadingDelay, 0.25f) << bad << ": the other settings change";
    }
    // The two ends of the valid range are accepted. FOMConvert is called by itself here, so the
    // mode reaches the component without a play.
    for (int good : {0, 12}) {
        player->fadingMode = static_cast<FOM>(good);
        player->FOMConvert();
        EXPECT_EQ(kit->fadingMode, static_cast<FadingMode>(good));
    }
}

// The flip is not symmetric: outInstantly leads to inByCutoff, and the other starting values
// tried, including the out-of-range 42, lead to outInstantly.
TEST_F(Disperser, ChangeModeFlipsBetweenBreakingApartAndGatheringIn) {
    struct Case {
        FOM from, to;
    } cases[] = {{FOM::outInstantly, FOM::inByCutoff},    {FOM::inByCutoff, FOM::outInstantly},
                 {FOM::none, FOM::outInstantly},          {FOM::inInstantly, FOM::outInstantly},
                 {FOM::outInByCutoff, FOM::outInstantly}, {static_cast<FOM>(42), FOM::outInstantly}};
    for (const Case& c : cases) {
        player->fadingMode = c.from;
        player->ChangeMode();
        EXPECT_EQ(player->fadingMode, c.to) << static_cast<int>(c.from);
    }
    // Any other start settles on the two after one flip.
    player->fadingMode = FOM::outByTransparencyColor;
    std::vector<FOM> seen;
    for (int i = 0; i < 4; ++i) {
        player->ChangeMode();
        seen.push_back(player->fadingMode);
    }
    EXPECT_EQ(seen, (std::vector<FOM>{FOM::outInstantly, FOM::inByCutoff, FOM::outInstantly, FOM::inByCutoff}));
}

TEST_F(Disperser, GoPlaysOnceAFrameAndFlipsTheModeTwoSecondsAfterEachPlay) {
    // Frame by frame: the plays seen and the mode after each frame.
    std::vector<size_t> plays_at;
    std::vector<FOM> mode_at;
    // Samples are taken after each frame, so index i holds the state at the end of frame i + 1.
    // Both vectors keep growing over the two calls, which gives 230 samples.
    auto run = [&](int n) {
        for (int i = 0; i < n; ++i) {
            frames(1);
            plays_at.push_back(plays());
            mode_at.push_back(player->fadingMode);
        }
    };
    player->Go = true;
    player->Go = true;  // twice within one frame is one trigger
    run(30);
    // The trigger resets itself once it has been acted on, so a caller only has to set it.
    EXPECT_FALSE(player->Go);
    player->Go = true;
    run(200);
    EXPECT_EQ(plays_at[0], 1u);
    EXPECT_EQ(plays_at[29], 1u);
    EXPECT_EQ(plays_at[30], 2u) << "the second trigger, half a second later";
    EXPECT_EQ(plays_at.back(), 2u);
    // Played in frames 1 and 31 (indices 0 and 30): flips in frames 121 and 151.
    EXPECT_EQ(mode_at[119], FOM::outInstantly);
    EXPECT_EQ(mode_at[120], FOM::inByCutoff);
    EXPECT_EQ(mode_at[149], FOM::inByCutoff);
    // The second play schedules a flip of its own and does not cancel or delay the first. The play
    // in frame 31 flips the mode 120 frames later, in frame 151, which undoes the flip made in
    // frame 121.
    EXPECT_EQ(mode_at[150], FOM::outInstantly);
    EXPECT_EQ(mode_at.back(), FOM::outInstantly);
}

TEST_F(Disperser, APauseHoldsTheFlipThatGoScheduled) {
    player->Go = true;
    // The play happens in the first of these frames, so 59 frames of the two-second wait have
    // passed when the pause begins. The 600 paused frames add nothing, the next 60 bring the wait
    // to 119, and the single frame after them completes 120.
    frames(60);
    time::set_scale(0);
    frames(600);
    EXPECT_EQ(player->fadingMode, FOM::outInstantly);
    time::set_scale(1);
    frames(60);
    EXPECT_EQ(player->fadingMode, FOM::outInstantly);
    frames(1);
    EXPECT_EQ(player->fadingMode, FOM::inByCutoff) << "two seconds of game time after the play";
}

TEST_F(Disperser, WithoutADispersalComponentPlayActionOnlyWarns) {
    player->disperseScript = {};
    // Going through Go rather than calling PlayAction checks that the per-frame path also copes
    // with an empty reference.
    player->Go = true;
    frames(1);
    EXPECT_TRUE(log.contains("DispersePlayer /Disperser: no dispersal component to play"));
    EXPECT_FALSE(log.contains("Exception"));
    EXPECT_EQ(plays(), 0u);
}

// The monster's death and revive in the gameplay scene, through the level's own controller; its
// timing is set here so that the test does not follow the level's tuning.
class DeathCycle : public GameplayTest {
protected:
    DispersePlayer* player = nullptr;

    void SetUp() override {
        load();
        // The mission controller holds a more general type, so the cast gives null if the level
        // has some other controller there, and the assertion then stops the test.
        player = dynamic_cast<DispersePlayer*>(gm()._Disperse.get());
        ASSERT_TRUE(player) << "the level's controller is the mission controller's _Disperse";
        ASSERT_EQ(player->disperseScript.get(), monster().get_component<PixelDispersal>());
        // A delay of 15 frames and a fade of 60 frames at 60 fps; the frame counts after the
        // revive depend on both.
        player->fadingDelay = 0.25f;
        player->fadingDuration = 1;
        log.clear();
    }
    // Calls monster() anew each time, so a check made after a revive does not rest on a reference
    // taken before it.
    bool monster_shown() { return shown(&monster()); }
};

TEST_F(DeathCycle, TheMonsterBreaksApartTwoSecondsAfterDyingAndTheMissionFailsTwoSecondsLater) {
    ASSERT_EQ(roles::dispersal.get(), static_cast<DispersalRole*>(player));
    ASSERT_EQ(DispersePlayer::instance.get(), player);
    ASSERT_EQ(player->fadingMode, FOM::outInstantly);
    ASSERT_TRUE(monster_shown());
    CharacterHealth& health = *monster().get_component<CharacterHealth>();
    // Damage beyond the current health kills the monster whatever health the level gives it.
    health.apply_damage(health.currentHealth + 50);
    ASSERT_TRUE(monster().get_component<CharacterMotor>()->is_dead());

    // Two seconds are 120 frames, so the break-up must be absent after 119 and present after one
    // more. The same split is used below for the failure.
    frames(119);
    EXPECT_FALSE(log.contains("Dispersal /Monster started"));
    EXPECT_TRUE(monster_shown());
    frames(1);
    EXPECT_TRUE(log.contains("Dispersal /Monster started in mode 1"));
    EXPECT_FALSE(monster_shown());
    EXPECT_TRUE(player->disperseScript->is_running());

    frames(119);
    EXPECT_FALSE(gm().FailPanel->active_self());
    EXPECT_EQ(player->fadingMode, FOM::outInstantly);
    frames(1);
    EXPECT_TRUE(gm().FailPanel->active_self());
    EXPECT_EQ(time::scale(), 0.0f);
    // The flip falls on the same frame as the failure, which sets the time scale to 0. It runs on
    // game time, so a flip due any later would be held by that pause and the revive would play the
    // wrong mode.
    EXPECT_EQ(player->fadingMode, FOM::inByCutoff) << "ready for the monster to re-form";

    // The revive points the controller at the new monster, which gathers in from nothing.
    Ref<GameObject> old = gm().TpsPlayer;
    log.clear();
    gm().GameRevive();
    GameObject* fresh = gm().TpsPlayer.get();
    ASSERT_NE(fresh, old.get());
    PixelDispersal* fresh_kit = fresh->get_component<PixelDispersal>();
    EXPECT_EQ(player->disperseScript.get(), fresh_kit);
    EXPECT_EQ(fresh_kit->fadingMode, FadingMode::inByCutoff);
    EXPECT_TRUE(fresh_kit->is_running());
    EXPECT_TRUE(log.contains("Dispersal /Monster started in mode 8"));
    EXPECT_FALSE(monster_shown());
    frames(14);
    EXPECT_FALSE(monster_shown());
    frames(1);
    EXPECT_TRUE(monster_shown());
    // The delay ends with the renderer on but fully transparent. Alpha then climbs over 60 frames,
    // which gives 0.5 after 30 and 1 after 60.
    EXPECT_EQ(monster().get_component<Renderer>()->color.a, 0);
    frames(30);
    EXPECT_NEAR(monster().get_component<Renderer>()->color.a, 0.5f, 1e-5);
    frames(30);
    EXPECT_EQ(monster().get_component<Renderer>()->color.a, 1);
    EXPECT_FALSE(fresh_kit->is_running());

    // Three seconds after the revive the mode is ready for the next death.
    frames(104);
    EXPECT_EQ(player->fadingMode, FOM::inByCutoff);
    // Frames since the revive: 14 + 1 + 30 + 30 + 104 = 179, so this is the 180th.
    frames(1);
    EXPECT_EQ(player->fadingMode, FOM::outInstantly);
    EXPECT_FALSE(log.contains("Exception"));
}

TEST_F(DeathCycle, EveryBreakUpAndEveryReFormingEmitsParticlesAcrossTwoRevives) {
    // The particle source is the controller's own, so no revive takes it away with the old monster.
    ParticleSystem* source = player->effects.get() ? player->effects->get_component<ParticleSystem>() : nullptr;
    ASSERT_TRUE(source);
    for (int death = 1; death <= 3; ++death) {
        // Health and dispersal component are fetched again for each death, because a revive
        // replaces the monster object.
        CharacterHealth& health = *monster().get_component<CharacterHealth>();
        health.apply_damage(health.currentHealth + 50);
        // The break-up starts 120 frames after the death, which leaves 10 frames for particles to
        // appear. The 110 frames further down reach 240, when the mission fails.
        frames(130);
        PixelDispersal& kit = *monster().get_component<PixelDispersal>();
        EXPECT_GT(kit.particles_emitted(), 0) << "break-up " << death;
        EXPECT_GT(source->particle_count(), 0) << "break-up " << death;
        frames(110);
        ASSERT_TRUE(gm().FailPanel->active_self()) << "death " << death;
        if (death == 3) break;

        gm().GameRevive();
        frames(10);
        EXPECT_GT(monster().get_component<PixelDispersal>()->particles_emitted(), 0) << "re-forming " << death;
        EXPECT_EQ(player->effects.get(), &source->game_object()) << "the source outlived revive " << death;
        // With the 10 frames above this makes 190, past the 180 the mode needs to flip back. A
        // death before that would play the gather-in instead of the break-up.
        frames(180);
        ASSERT_EQ(player->fadingMode, FOM::outInstantly) << "ready for death " << death + 1;
    }
    EXPECT_FALSE(log.contains("Exception"));
}

}  // namespace
}  // namespace gs::testing
